/*
 * Checked readers for the numbers and key lists of effect scripts. Each one parses into a local
 * and writes the caller's output only after every value has passed, which lets callers keep or set
 * a default on false. Only the key list reader logs its own rejection.
 */
#include "Type.h"

#include <cmath>

#include "NerimTrace.h"

namespace {

const char kEffectTypeSource[] = "client/EffectLib/Type";

}  // namespace

void EffectReaderReject(const char* source, int check) {
  TraceError("Original effect reader rejected %s:%d", source, check);
}

bool GetTokenFiniteFloat(const CTextFileLoader& loader, std::string_view key, float* out) {
  float value = 0.0f;
  if (!loader.GetTokenFloat(key, &value) || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

bool GetTokenFiniteFloats(const CTextFileLoader& loader, std::string_view key, float* out, size_t count) {
  float values[4] = {};
  // The local buffer holds four floats, so a larger count must be refused before the read.
  if (count > 4 || !loader.GetTokenFloats(key, values, count)) return false;
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  std::copy(values, values + count, out);
  return true;
}

bool GetTokenTimeEventFloat(CTextFileLoader& loader, const char* key, TTimeEventTableFloat* keys) {
  const CTokenVector* tokens = nullptr;
  if (!loader.GetTokenVector(key, &tokens)) {
    EffectReaderReject(kEffectTypeSource, 14);
    return false;
  }
  if (tokens->size() % 2 != 0) {
    EffectReaderReject(kEffectTypeSource, 20);
    return false;
  }
  // Tokens alternate time and value: "0 1 0.5 2" becomes the keys (0, 1) and (0.5, 2). Their order
  // in time is not checked.
  TTimeEventTableFloat read(tokens->size() / 2);
  for (size_t i = 0; i < read.size(); ++i) {
    if (!finite_number::ReadFloat((*tokens)[2 * i], &read[i].m_fTime) ||
        !finite_number::ReadFloat((*tokens)[2 * i + 1], &read[i].m_Value)) {
      EffectReaderReject(kEffectTypeSource, 14);  // as if the key were missing
      return false;
    }
  }
  *keys = std::move(read);
  return true;
}
