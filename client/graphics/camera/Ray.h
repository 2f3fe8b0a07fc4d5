#pragma once

#include "d3dx9.h"

// A ray as start, end, unit direction and length.
struct CRay {
  D3DXVECTOR3 start;
  D3DXVECTOR3 end;
  D3DXVECTOR3 direction;
  float length;
};
