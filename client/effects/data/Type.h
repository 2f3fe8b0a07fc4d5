#pragma once

// What every effect data reader shares: key lists that make a value vary over an element's life
// (time events), the keys of an element's position path, how a value is taken from such a list at a
// time, and the one log line every reader writes when it rejects malformed input.

#include <d3dx9.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FiniteNumber.h"
#include "TextFileLoader.h"

// The reader of effect and projectile scripts: theirs dispatch on the current group's name.
class CEffectScriptLoader : public CTextFileLoader {
 public:
  const std::string& GetCurrentGroupName() const {
    static const std::string kNone;
    return m_pcurNode ? m_pcurNode->GetGroupName() : kNone;
  }
};

// Logs "Original effect reader rejected <source>:<check>"; callers rely on their false result.
void EffectReaderReject(const char* source, int check);

template <typename T>
struct CTimeEvent {
  float m_fTime;
  T m_Value;
};

typedef CTimeEvent<float> TTimeEventTypeFloat;
typedef std::vector<TTimeEventTypeFloat> TTimeEventTableFloat;
typedef CTimeEvent<D3DXCOLOR> TTimeEventTypeColor;
typedef std::vector<TTimeEventTypeColor> TTimeEventTableColor;

enum EMovingType {
  MOVING_TYPE_DIRECT,        // a straight line to the next key
  MOVING_TYPE_BEZIER_CURVE,  // a quadratic curve through this key's control point
};

// One key of an element's position path.
struct SEffectPosition {
  float m_fTime;
  D3DXVECTOR3 m_vecPosition;
  int m_iMovingType;
  D3DXVECTOR3 m_vecControlPoint;  // offset from m_vecPosition; zero for a direct key
};
static_assert(sizeof(SEffectPosition) == 32, "a position key is 32 bytes");
typedef std::vector<SEffectPosition> TTimeEventTablePosition;

// Reads a list of (time, value) pairs from the loader's current group. False (with the rejection
// line) when there is no current group, the key is missing or its token count is odd; the list is
// then left as it was. A list with a number that is not finite counts as missing.
bool GetTokenTimeEventFloat(CTextFileLoader& loader, const char* key, TTimeEventTableFloat* keys);

// Numbers of effect scripts. One that is not finite ("nan", "inf", or beyond a float) counts as
// missing: such a life time, cycle or frame delay would never run out. A single token reads with
// finite_number::ReadFloat (FiniteNumber.h). On false the output is left as it was.
bool GetTokenFiniteFloat(const CTextFileLoader& loader, std::string_view key, float* out);
// Exactly count finite values, or false and nothing written.
bool GetTokenFiniteFloats(const CTextFileLoader& loader, std::string_view key, float* out, size_t count);

template <typename V>
bool GetTokenFiniteVector3(const CTextFileLoader& loader, std::string_view key, V* out) {
  float v[3];
  if (!GetTokenFiniteFloats(loader, key, v, 3)) return false;
  out->x = v[0];
  out->y = v[1];
  out->z = v[2];
  return true;
}

template <typename C>
bool GetTokenFiniteColor(const CTextFileLoader& loader, std::string_view key, C* out) {
  float v[4];
  if (!GetTokenFiniteFloats(loader, key, v, 4)) return false;
  out->r = v[0];
  out->g = v[1];
  out->b = v[2];
  out->a = v[3];
  return true;
}

// How one segment between two keys is blended; the earlier key decides the shape.
inline float TimeEventValue(const TTimeEventTypeFloat& key) {
  return key.m_Value;
}
inline float TimeEventBlend(const TTimeEventTypeFloat& from, const TTimeEventTypeFloat& to, float f) {
  return from.m_Value + f * (to.m_Value - from.m_Value);
}
inline D3DXCOLOR TimeEventValue(const TTimeEventTypeColor& key) {
  return key.m_Value;
}
inline D3DXCOLOR TimeEventBlend(const TTimeEventTypeColor& from, const TTimeEventTypeColor& to, float f) {
  const D3DXCOLOR& a = from.m_Value;
  const D3DXCOLOR& b = to.m_Value;
  return D3DXCOLOR(a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b),
                   a.a + f * (b.a - a.a));
}
inline D3DXVECTOR3 TimeEventValue(const SEffectPosition& key) {
  return key.m_vecPosition;
}
inline D3DXVECTOR3 TimeEventBlend(const SEffectPosition& from, const SEffectPosition& to, float f) {
  const D3DXVECTOR3& p = from.m_vecPosition;
  const D3DXVECTOR3& n = to.m_vecPosition;
  if (from.m_iMovingType == MOVING_TYPE_BEZIER_CURVE) {
    const D3DXVECTOR3 c = p + from.m_vecControlPoint;
    const float g = 1.0f - f;
    return p * (g * g) + c * (2.0f * f * g) + n * (f * f);
  }
  return p + (n - p) * f;
}

// The value of a key list at time t. Lists hold their keys in script order and are expected in
// ascending time: before the first key and after the last the end keys hold; at a key's exact time
// the first key of that time gives the value; between two keys the earlier one's segment blends.
// Keys out of order give some value of the list, never a read outside it.
template <typename K>
auto GetTimeEventBlendValue(float t, const std::vector<K>& keys) -> decltype(TimeEventValue(keys.front())) {
  using V = decltype(TimeEventValue(keys.front()));
  if (keys.empty()) {
    V zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    return zero;
  }
  // Also a time that is not a number.
  if (keys.size() == 1 || !(t >= keys.front().m_fTime)) return TimeEventValue(keys.front());
  if (t > keys.back().m_fTime) return TimeEventValue(keys.back());
  // The first key not before t; it exists (the last key is not before t), and the key before it
  // was compared as before t.
  auto next = std::lower_bound(keys.begin(), keys.end(), t,
                               [](const K& key, float time) { return key.m_fTime < time; });
  if (next->m_fTime == t || next == keys.begin()) return TimeEventValue(*next);
  const K& previous = *(next - 1);
  const float f = (t - previous.m_fTime) / (next->m_fTime - previous.m_fTime);
  return TimeEventBlend(previous, *next, f);
}
