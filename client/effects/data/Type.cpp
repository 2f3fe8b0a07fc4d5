#include "Type.h"

#include <cstdlib>

#include "NerimTrace.h"

namespace {

const char kSource[] = "client/EffectLib/Type";

}  // namespace

void EffectReaderReject(const char* source, int check) {
  TraceError("Original effect reader rejected %s:%d", source, check);
}

bool GetTokenTimeEventFloat(CTextFileLoader& loader, const char* key, TTimeEventTableFloat* keys) {
  const CTokenVector* tokens = nullptr;
  if (!loader.GetTokenVector(key, &tokens)) {
    EffectReaderReject(kSource, 14);
    return false;
  }
  if (tokens->size() % 2 != 0) {
    EffectReaderReject(kSource, 20);
    return false;
  }
  keys->resize(tokens->size() / 2);
  for (size_t i = 0; i < keys->size(); ++i) {
    (*keys)[i].m_fTime = static_cast<float>(std::atof((*tokens)[2 * i].c_str()));
    (*keys)[i].m_Value = static_cast<float>(std::atof((*tokens)[2 * i + 1].c_str()));
  }
  return true;
}
