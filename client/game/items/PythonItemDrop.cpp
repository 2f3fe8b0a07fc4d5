// The fall of a dropped item: the pose it comes to rest in (its thinnest axis up or down, a random turn
// about it, tilted onto the terrain's slope) and the 300 ms arc that brings it there, spinning about a
// level axis and landing with its drop sound.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "PythonItem.h"
#include "SoundEngine.h"
#include "Timer.h"
#include "Utils.h"

D3DXQUATERNION CPythonItem::RotationArc(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const float d = D3DXVec3Dot(&a, &b);
  D3DXVECTOR3 c;
  D3DXVec3Cross(&c, &a, &b);
  const float s = std::sqrt(2.0f * (1.0f + d));
  return D3DXQUATERNION(c.x / s, c.y / s, c.z / s, s / 2.0f);
}

D3DXVECTOR3 CPythonItem::Rotate(const D3DXVECTOR3& v, const D3DXQUATERNION& q) {
  const D3DXQUATERNION vector(v.x, v.y, v.z, 0.0f);
  const D3DXQUATERNION conjugate(-q.x, -q.y, -q.z, q.w);
  D3DXQUATERNION p;
  D3DXQuaternionMultiply(&p, &vector, &q);
  D3DXQuaternionMultiply(&p, &conjugate, &p);
  return D3DXVECTOR3(p.x, p.y, p.z);
}

void CPythonItem::MakeLandingPose(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum,
                                  const D3DXVECTOR3& normal, D3DXQUATERNION* rotation,
                                  D3DXVECTOR3* spinAxis) {
  // The thinnest axis; on equal extents the lower axis.
  std::pair<float, int> extents[3] = {
      {maximum.x - minimum.x, 0}, {maximum.y - minimum.y, 1}, {maximum.z - minimum.z, 2}};
  std::sort(std::begin(extents), std::end(extents));
  const int thinnest = extents[0].second;

  float lying[3] = {frandom(-0.1f, 0.1f), frandom(-0.1f, 0.1f), frandom(-0.1f, 0.1f)};
  lying[thinnest] += (::random() % 2 == 0) ? -1.0f : 1.0f;
  D3DXVECTOR3 r(lying[0], lying[1], lying[2]);
  D3DXVec3Normalize(&r, &r);

  const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
  D3DXQUATERNION q = RotationArc(r, up);
  const float turn = frandom(0.0f, 6.2831855f);
  const D3DXQUATERNION spin(0.0f, 0.0f, std::cos(turn), std::sin(turn));
  D3DXQuaternionMultiply(&q, &q, &spin);
  D3DXVECTOR3 n = normal;
  D3DXVec3Normalize(&n, &n);
  const D3DXQUATERNION tilt = RotationArc(up, n);
  D3DXQuaternionMultiply(&q, &q, &tilt);

  *rotation = q;
  *spinAxis = D3DXVECTOR3(std::sin(turn), std::cos(turn), 0.0f);
}

bool CPythonItem::SGroundItemInstance::Update() {
  if (bDropFinished) return false;

  const DWORD now = CTimer::Instance().GetCurrentMillisecond();
  // By a signed difference, so the end holds across the clock's wrap.
  if (static_cast<int32_t>(now - dwDropEndTime) > 0) {
    RestUnseen();
    if (uDropSoundSlot < DROPSOUND_NUM) {
      if (SoundEngine* sound = SoundEngine::ms_singleton)
        sound->PlaySound3D(ms_astDropSoundFileName[uDropSoundSlot], v3LandPosition.x, v3LandPosition.y,
                           v3LandPosition.z);
    }
  } else {
    const float t = static_cast<float>(now - dwDropStartTime);
    const float length = static_cast<float>(dwDropEndTime - dwDropStartTime);
    const float r = t / length;
    const float angle = static_cast<float>(static_cast<int32_t>(dwDropEndTime - now)) * 0.03f *
                        (3.0f * r * r - 2.0f * r - 1.0f);
    D3DXQUATERNION spin, q;
    D3DXQuaternionRotationAxis(&spin, &v3SpinAxis, angle);
    D3DXQuaternionMultiply(&q, &qLandRotation, &spin);
    const float height = 100.0f - 100.0f * r * (3.0f * r - 2.0f);
    kThingInstance.SetRotationQuaternion(q);
    kThingInstance.SetPosition(v3LandPosition + Rotate(-v3ModelCenter, q) + D3DXVECTOR3(0.0f, 0.0f, height));
    kThingInstance.Transform();
    kThingInstance.Deform();
  }
  return true;
}

void CPythonItem::SGroundItemInstance::RestUnseen() {
  kThingInstance.SetRotationQuaternion(qLandRotation);
  kThingInstance.SetPosition(v3LandPosition + Rotate(-v3ModelCenter, qLandRotation));
  bDropFinished = true;
  kThingInstance.Transform();
  kThingInstance.Deform();
}
