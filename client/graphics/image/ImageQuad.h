#pragma once

// What the image instances share: the colour packing of their diffuse colour, float-to-int
// conversions that stay defined for any script value, and the draw of one textured quad through
// the immediate vertex ring.

#include "GraphicBase.h"

namespace nerim::image {

// Each channel: 0 at or below 0, 255 at or above 1, else c x 255 + 0.5 truncated (NaN gives 0).
DWORD PackDiffuse(const D3DXCOLOR& color);

// value truncated toward zero, held inside the int range (NaN gives 0).
int TruncToInt(float value);

// An axis-aligned quad and its texture window, cut to a clip rectangle (integer edges compared as
// floats); each cut edge moves its texture coordinate in proportion, every ratio taken against the
// uncut quad. False when the quad lies wholly outside (touching an edge is not outside).
bool ClipQuad(const RECT& clip, float& x0, float& y0, float& x1, float& y1, float& u0, float& v0, float& u1,
              float& v1);

// Vertices in the order top-left, top-right, bottom-left, bottom-right; drawn as the two
// triangles of the default rectangle index buffer with the texture on stage 0 and none on
// stage 1. False, nothing drawn, when the ring refuses the vertices.
bool DrawQuad(SPDTVertex (&vertices)[4], IDirect3DBaseTexture9* texture);
// The same for an axis-aligned quad in one colour.
bool DrawRect(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, DWORD diffuse,
              IDirect3DBaseTexture9* texture);

}  // namespace nerim::image
