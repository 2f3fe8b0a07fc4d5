#include "EffectElementBase.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kSource[] = "client/EffectLib/EffectElementBase";
constexpr int kCheckPositionKeys = 71;

float Number(const std::string& token) {
  return static_cast<float>(std::atof(token.c_str()));
}

}  // namespace

void CEffectElementBase::Clear() {
  m_fStartTime = 0.0f;
  OnClear();
}

bool CEffectElementBase::LoadScript(CTextFileLoader& loader) {
  float startTime = 0.0f;
  m_fStartTime = loader.GetTokenFloat("starttime", &startTime) ? startTime : 0.0f;

  const CTokenVector* tokens = nullptr;
  if (loader.GetTokenVector("timeeventposition", &tokens)) {
    m_TimeEventTablePosition.clear();
    const CTokenVector& t = *tokens;
    size_t i = 0;
    while (i < t.size()) {
      SEffectPosition key;
      std::memset(&key, 0, sizeof key);
      size_t length = 0;
      if (t.size() - i >= 2 && t[i + 1] == "MOVING_TYPE_DIRECT") {
        key.m_iMovingType = MOVING_TYPE_DIRECT;
        length = 5;
      } else if (t.size() - i >= 2 && t[i + 1] == "MOVING_TYPE_BEZIER_CURVE") {
        key.m_iMovingType = MOVING_TYPE_BEZIER_CURVE;
        length = 8;
      }
      if (length == 0 || t.size() - i < length) {
        EffectReaderReject(kSource, kCheckPositionKeys);
        return false;
      }
      key.m_fTime = Number(t[i]);
      key.m_vecPosition = D3DXVECTOR3(Number(t[i + 2]), Number(t[i + 3]), Number(t[i + 4]));
      if (length == 8)
        key.m_vecControlPoint = D3DXVECTOR3(Number(t[i + 5]), Number(t[i + 6]), Number(t[i + 7]));
      m_TimeEventTablePosition.push_back(key);
      i += length;
    }
  }
  return OnLoadScript(loader);
}

void CEffectElementBase::GetPosition(float time, D3DXVECTOR3& position) const {
  position = GetTimeEventBlendValue(time, m_TimeEventTablePosition);
}
