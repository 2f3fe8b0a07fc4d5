/*
 * Reads the script keys that every effect element shares, then hands over to the derived class.
 * LoadScript takes the start time and position path from the loader's current group and ends in
 * OnLoadScript. GetPosition later blends the stored keys for a given time. Clear resets the start
 * time before calling OnClear.
 */
#include "EffectElementBase.h"

#include <cstring>
#include <utility>

namespace {

const char kEffectElementSource[] = "client/EffectLib/EffectElementBase";
constexpr int kCheckPositionKeys = 71;

}  // namespace

void CEffectElementBase::Clear() {
  m_fStartTime = 0.0f;
  OnClear();
}

bool CEffectElementBase::LoadScript(CTextFileLoader& loader) {
  float startTime = 0.0f;
  m_fStartTime = GetTokenFiniteFloat(loader, "starttime", &startTime) ? startTime : 0.0f;

  const CTokenVector* tokens = nullptr;
  if (loader.GetTokenVector("timeeventposition", &tokens)) {
    TTimeEventTablePosition keys;
    bool finite = true;
    const CTokenVector& t = *tokens;
    size_t i = 0;
    while (i < t.size()) {
      SEffectPosition key;
      std::memset(&key, 0, sizeof key);
      size_t length = 0;
      // A row is time, type, x, y, z, and a curve adds three control point numbers, so rows take 5
      // or 8 tokens. Ten tokens can be two direct rows, while a direct row followed by 3 tokens is
      // rejected. The size test keeps t[i + 1] inside the list.
      if (t.size() - i >= 2 && t[i + 1] == "MOVING_TYPE_DIRECT") {
        key.m_iMovingType = MOVING_TYPE_DIRECT;
        length = 5;
      } else if (t.size() - i >= 2 && t[i + 1] == "MOVING_TYPE_BEZIER_CURVE") {
        key.m_iMovingType = MOVING_TYPE_BEZIER_CURVE;
        length = 8;
      }
      if (length == 0 || t.size() - i < length) {
        m_TimeEventTablePosition = std::move(keys);  // the complete keys before the bad one
        EffectReaderReject(kEffectElementSource, kCheckPositionKeys);
        return false;
      }
      finite = finite && finite_number::ReadFloat(t[i], &key.m_fTime) &&
               finite_number::ReadFloat(t[i + 2], &key.m_vecPosition.x) &&
               finite_number::ReadFloat(t[i + 3], &key.m_vecPosition.y) &&
               finite_number::ReadFloat(t[i + 4], &key.m_vecPosition.z);
      if (length == 8)
        finite = finite && finite_number::ReadFloat(t[i + 5], &key.m_vecControlPoint.x) &&
                 finite_number::ReadFloat(t[i + 6], &key.m_vecControlPoint.y) &&
                 finite_number::ReadFloat(t[i + 7], &key.m_vecControlPoint.z);
      keys.push_back(key);
      i += length;
    }
    // A path with a number that is not finite counts as missing and leaves the keys as they were.
    if (finite) m_TimeEventTablePosition = std::move(keys);
  }
  return OnLoadScript(loader);
}

void CEffectElementBase::GetPosition(float time, D3DXVECTOR3& position) const {
  position = GetTimeEventBlendValue(time, m_TimeEventTablePosition);
}
