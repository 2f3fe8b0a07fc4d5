#pragma once

// Small helpers every running effect shares: the game clock, the texture factor of a colour and the
// unit vector of a direction.

#include <d3dx9.h>

#include <cstdint>

// The game clock's current and per-frame elapsed seconds; 0 without a timer (tools and tests).
float NerimEffect_GameSecond();
float NerimEffect_ElapsedSecond();

// A colour as the A8R8G8B8 texture factor: each channel 255 from 1 up, 0 from 0 down (and for a
// value that is not a number), else the value x 255 rounded.
uint32_t NerimEffect_PackColor(const D3DXCOLOR& colour);

inline D3DXVECTOR3 NerimEffect_Normalised(const D3DXVECTOR3& v) {
  D3DXVECTOR3 out;
  D3DXVec3Normalize(&out, &v);
  return out;
}
