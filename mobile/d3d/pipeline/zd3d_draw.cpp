// The draw path of zd3d::Device: one Direct3D 8 draw call into GL ES 3 calls. The fixed-function
// key and program, raster state, viewport, textures and samplers, uniforms by change serial,
// vertex streams and index rebasing. Every GL state change goes through the mirror.
#include <GLES3/gl3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "NerimMainIOS.h"
#include "ScissorNative.h"
#include "zd3d_buffer.h"
#include "zd3d_device.h"
#include "zd3d_egl.h"
#include "zd3d_texture.h"
#include "zd3d_log.h"

namespace {

// Turns Direct3D 8 draw calls into GL ES draws. A draw entry point works out the vertex count,
// PrepareDraw brings program, raster state, textures, uniforms and scissor up to date, and the
// stream functions point the attributes at buffers before GL draws. Dirty flags say which state to
// apply again, serials say which uniforms a program lacks, and the mirror remembers what GL
// already has. While nothing relevant changed, PrepareDraw skips SettleDraw and refreshes the
// uniforms alone. A draw that cannot be set up is dropped, mostly with D3D_OK.
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY_EXT

// Render states and stage states the draw path reads.
enum : int {
  // The values are those of D3DRENDERSTATETYPE and index renderStates directly, so they cannot be
  // renumbered.
  RS_ZENABLE = 7,
  RS_ZWRITEENABLE = 14,
  RS_ALPHATESTENABLE = 15,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULLMODE = 22,
  RS_ZFUNC = 23,
  RS_ALPHAREF = 24,
  RS_ALPHAFUNC = 25,
  RS_ALPHABLENDENABLE = 27,
  RS_FOGENABLE = 28,
  RS_SPECULARENABLE = 29,
  RS_FOGCOLOR = 34,
  RS_FOGTABLEMODE = 35,
  RS_FOGSTART = 36,
  RS_FOGEND = 37,
  RS_FOGDENSITY = 38,
  RS_ZBIAS = 47,
  RS_RANGEFOGENABLE = 48,
  RS_STENCILENABLE = 52,
  RS_STENCILFAIL = 53,
  RS_STENCILZFAIL = 54,
  RS_STENCILPASS = 55,
  RS_STENCILFUNC = 56,
  RS_STENCILREF = 57,
  RS_STENCILMASK = 58,
  RS_STENCILWRITEMASK = 59,
  RS_TEXTUREFACTOR = 60,
  RS_LIGHTING = 137,
  RS_AMBIENT = 139,
  RS_FOGVERTEXMODE = 140,
  RS_COLORVERTEX = 141,
  RS_LOCALVIEWER = 142,
  RS_NORMALIZENORMALS = 143,
  RS_DIFFUSEMATERIALSOURCE = 145,
  RS_SPECULARMATERIALSOURCE = 146,
  RS_AMBIENTMATERIALSOURCE = 147,
  RS_EMISSIVEMATERIALSOURCE = 148,
  RS_COLORWRITEENABLE = 168,
  RS_BLENDOP = 171,

  // These are D3DTEXTURESTAGESTATETYPE values and index the states of one stage in stageStates.
  // Direct3D 8 keeps the sampler settings, such as addressing and filters, among them.
  TSS_COLOROP = 1,
  TSS_COLORARG1 = 2,
  TSS_COLORARG2 = 3,
  TSS_ALPHAOP = 4,
  TSS_ALPHAARG1 = 5,
  TSS_ALPHAARG2 = 6,
  TSS_TEXCOORDINDEX = 11,
  TSS_ADDRESSU = 13,
  TSS_ADDRESSV = 14,
  TSS_BORDERCOLOR = 15,
  TSS_MAGFILTER = 16,
  TSS_MINFILTER = 17,
  TSS_MIPFILTER = 18,
  TSS_MAXANISOTROPY = 21,
  TSS_TEXTURETRANSFORMFLAGS = 24,
  TSS_COLORARG0 = 26,
  TSS_ALPHAARG0 = 27,
  TSS_RESULTARG = 28,
};

// Direct3D passes float states as the bits of a DWORD, so the bits are copied and not converted:
// 0x3F800000 gives 1.0.
float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Takes a packed ARGB colour and writes it in the order red, green, blue, alpha. For example
// 0xFF8000FF becomes about 0.502, 0, 1, 1.
void ColorToFloats(uint32_t c, float* out) {
  out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(c & 0xFF) / 255.0f;
  out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

// Vertices of n primitives; 0 for an unknown type or a count GL cannot draw.
uint32_t VertexCount(D3DPRIMITIVETYPE type, uint32_t n) {
  // Point list, line list, line strip, triangle list, triangle strip, triangle fan: n x kPer + kMore.
  static constexpr uint8_t kPer[7] = {0, 1, 2, 1, 3, 1, 1};
  // Both tables are indexed by the type's value, and entry 0 is a filler because the types start
  // at 1. Four triangles need 4 x 3 + 0 = 12 vertices as a list and 4 x 1 + 2 = 6 as a strip.
  static constexpr uint8_t kMore[7] = {0, 0, 0, 1, 0, 2, 2};
  const uint32_t t = static_cast<uint32_t>(type);
  // The subtraction is unsigned, so type 0 wraps to a huge number and is refused by the same test
  // as types above 6.
  if (t - 1 > 5 || n == 0) return 0;
  // Computed in 64 bits, since three times a large primitive count would wrap in 32 bits and slip
  // past the limit on the next line.
  const uint64_t c = static_cast<uint64_t>(n) * kPer[t] + kMore[t];
  return c > static_cast<uint64_t>(std::numeric_limits<GLsizei>::max()) ? 0 : static_cast<uint32_t>(c);
}

// The default stands for the triangle fan. Unknown types do not get this far, because VertexCount
// gives 0 for them and the draw calls stop there.
GLenum GLMode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

// Maps D3DBLEND values. The default covers 2, which is one, and unknown values. It also catches 12
// and 13, which set both factors at once and which ApplyRaster replaces afterwards.
GLenum BlendFactor(uint32_t v) {
  switch (v) {
    case 1: return GL_ZERO;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// D3DCMPFUNC 1..8 onto GL_NEVER..GL_ALWAYS, which share the order.
GLenum CompareFunc(uint32_t v) { return (v >= 1 && v <= 8) ? GL_NEVER + (v - 1) : GL_ALWAYS; }

// Values 4 and 5 stop at the ends of the stencil range, while 7 and 8 wrap around. Value 1 and
// unknown values keep the stencil.
GLenum StencilOp(uint32_t v) {
  switch (v) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// Mirror-once (5) shares the repeating mirror. Border (4) clamps to the edge here, and BuildKey
// records it in the key so that the shader can put the border colour in.
GLenum WrapMode(uint32_t address) {
  switch (address) {
    case 2:
    case 5: return GL_MIRRORED_REPEAT;
    case 3:
    case 4: return GL_CLAMP_TO_EDGE;  // the border colour comes from the shader
    default: return GL_REPEAT;
  }
}

// Picks where a material colour comes from: 1 is the vertex's diffuse colour, 2 its specular
// colour, 0 the material. A vertex colour the layout does not contain falls back to the material.
uint8_t MaterialSource(uint32_t v, const zd3d::VLayout& layout) {
  if (v == 2 && layout.specular) return 2;
  if (v == 1 && layout.diffuse) return 1;
  return 0;
}

bool IsOneOf(uint32_t v, std::initializer_list<uint32_t> set) {
  for (uint32_t s : set)
    if (v == s) return true;
  return false;
}

// Inverse transpose of the upper 3x3 of a row-major 4x4, row-major: the cofactor matrix divided
// by the determinant (zero when singular).
void NormalMatrix(const float* m, float* out) {
  const float a = m[0], b = m[1], c = m[2];
  const float d = m[4], e = m[5], f = m[6];
  const float g = m[8], h = m[9], i = m[10];
  const float c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
  const float c10 = -(b * i - c * h), c11 = a * i - c * g, c12 = -(a * h - b * g);
  const float c20 = b * f - c * e, c21 = -(a * f - c * d), c22 = a * e - b * d;
  const float det = a * c00 + b * c01 + c * c02;
  // Avoids dividing by a determinant near zero. The limit applies to the cube of a uniform scale:
  // at 1e-7 the determinant is 1e-21, so the result is all zeros.
  if (std::fabs(det) <= 1e-20f) {
    std::fill(out, out + 9, 0.0f);
    return;
  }
  const float r = 1.0f / det;
  // The cofactors are already the transposed adjugate, so scaling them gives the inverse transpose
  // without another transposition. A scale of (2, 1, 1) has cofactors 1, 2, 2 and determinant 2,
  // which gives 0.5, 1, 1.
  const float cof[9] = {c00, c01, c02, c10, c11, c12, c20, c21, c22};
  for (int k = 0; k < 9; ++k) out[k] = cof[k] * r;
}

// One step of the rasteriser's sub-pixel grid in pixels (at most 1/16, at least 1/256: finer
// steps would drown in float error on large targets). Render thread; asked once.
float SubpixelStep() {
  // Zero means not asked yet. The real step is at least 1/256, so the two cannot be confused.
  static float step = 0.0f;
  if (step == 0.0f) {
    // GL leaves the variable alone when it rejects the query, so a value still negative afterwards
    // marks the failure.
    GLint bits = -1;
    glGetIntegerv(GL_SUBPIXEL_BITS, &bits);
    if (bits < 0) {
      // A driver that does not know the query: the coarsest grid GL allows, and no error left
      // behind for the caller's next check.
      glGetError();
      bits = 4;
    }
    // Two to the power of minus the bit count: 4 bits give 1/16 and 8 give 1/256. A driver
    // reporting 12 bits is held at 8.
    step = std::ldexp(1.0f, -std::clamp<GLint>(bits, 4, 8));
  }
  return step;
}

// out = a x b, row-major 4x4: MatMul, built into the draw path.
[[gnu::always_inline]] inline void MatMulRows(float* out, const float* a, const float* b) {
  // Row i of the product is the rows of b weighted by row i of a: four-wide rows, summed in the
  // order of a[i][0] b[0][j] + ... + a[i][3] b[3][j].
  using Row = float __attribute__((vector_size(16)));
  // Loaded by memcpy because the float arrays need not have the 16-byte alignment that the vector
  // type would assume.
  const auto row = [](const float* p) {
    Row r;
    std::memcpy(&r, p, sizeof r);
    return r;
  };
  const Row b0 = row(b), b1 = row(b + 4), b2 = row(b + 8), b3 = row(b + 12);
  // Written out rather than through a helper, which the compiler left as four calls with the rows
  // of b on the stack.
  const Row r0 = a[0] * b0 + a[1] * b1 + a[2] * b2 + a[3] * b3;
  const Row r1 = a[4] * b0 + a[5] * b1 + a[6] * b2 + a[7] * b3;
  const Row r2 = a[8] * b0 + a[9] * b1 + a[10] * b2 + a[11] * b3;
  const Row r3 = a[12] * b0 + a[13] * b1 + a[14] * b2 + a[15] * b3;
  // All four rows are computed before the first one is stored, so out may be the same array as a
  // or b.
  std::memcpy(out, &r0, sizeof r0);
  std::memcpy(out + 4, &r1, sizeof r1);
  std::memcpy(out + 8, &r2, sizeof r2);
  std::memcpy(out + 12, &r3, sizeof r3);
}

}  // namespace

namespace zd3d {

// With row vectors the left matrix acts first: world, then view, then projection are passed from
// left to right.
void MatMul(float* out, const float* a, const float* b) { MatMulRows(out, a, b); }

// ---- key --------------------------------------------------------------------------------------

void Device::BuildKey(const VLayout& layout, bool pointList, FFKey* key) {
  // Fields that the branches below skip stay zero. States that differ just in values the draw
  // ignores therefore give equal keys and share one program.
  std::memset(static_cast<void*>(key), 0, sizeof *key);
  const uint32_t* rs = renderStates;
  key->rhw = layout.rhw;
  key->normal = layout.normal;
  key->diffuse = layout.diffuse;
  key->specular = layout.specular;
  std::memcpy(key->texSize, layout.texSize, sizeof key->texSize);
  key->pointList = pointList ? 1 : 0;

  // Vertices with rhw are already transformed and lit by the caller, so lighting is left out for
  // them whatever the state says.
  if (rs[RS_LIGHTING]) key->lighting = layout.rhw ? 0 : 1;
  if (key->lighting) {
    key->specularEnable = rs[RS_SPECULARENABLE] ? 1 : 0;
    key->localViewer = (rs[RS_LOCALVIEWER] && layout.normal) ? 1 : 0;
    key->normalizeNormals = rs[RS_NORMALIZENORMALS] ? 1 : 0;
    // With colour-per-vertex off, the four sources keep the value 0 and the colours come from the
    // material.
    if (rs[RS_COLORVERTEX]) {
      key->diffuseSource = MaterialSource(rs[RS_DIFFUSEMATERIALSOURCE], layout);
      key->ambientSource = MaterialSource(rs[RS_AMBIENTMATERIALSOURCE], layout);
      key->specularSource = key->specularEnable ? MaterialSource(rs[RS_SPECULARMATERIALSOURCE], layout) : 0;
      key->emissiveSource = MaterialSource(rs[RS_EMISSIVEMATERIALSOURCE], layout);
    }
    key->lightCount = static_cast<uint8_t>(std::min<uint32_t>(activeLightCount, 8));
    for (uint32_t i = 0; i < key->lightCount; ++i) {
      const uint32_t index = activeLights[i];
      // A light index outside the list, or an unknown type, is keyed as directional (3).
      // UploadOtherUniforms sends zero colours for an index outside the list, so both places have
      // to treat it alike.
      const uint32_t type = index < lights.size() ? static_cast<uint32_t>(lights[index].light.Type) : 3;
      key->lightType[i] = static_cast<uint8_t>(type >= 1 && type <= 3 ? type : 3);
    }
  }

  if (rs[RS_FOGENABLE]) {
    // A valid table mode wins over the vertex mode. With table mode 0, vertex mode 3 and no rhw
    // the result is kind 1, mode 3. Kind 2 is what remains when no usable mode is set, or when rhw
    // vertices have no table fog, and its fogMode stays 0.
    const uint32_t table = rs[RS_FOGTABLEMODE], vertex = rs[RS_FOGVERTEXMODE];
    if (table >= 1 && table <= 3) {
      key->fogKind = 3;
      key->fogMode = static_cast<uint8_t>(table);
    } else if (layout.rhw) {
      key->fogKind = 2;
    } else if (vertex >= 1 && vertex <= 3) {
      key->fogKind = 1;
      key->fogMode = static_cast<uint8_t>(vertex);
    } else {
      key->fogKind = 2;
    }
    key->rangeFog = (!layout.rhw && rs[RS_RANGEFOGENABLE]) ? 1 : 0;
  }

  if (rs[RS_ALPHATESTENABLE]) {
    // Function 8 passes all pixels and is stored as 0, the same as with the test switched off, so
    // both share a program. Values outside 1 to 8 are treated as 8.
    const uint32_t f = (rs[RS_ALPHAFUNC] >= 1 && rs[RS_ALPHAFUNC] <= 8) ? rs[RS_ALPHAFUNC] : 8;
    key->alphaFunc = static_cast<uint8_t>(f == 8 ? 0 : f);
  }
  key->addSpecular = (rs[RS_SPECULARENABLE] && (key->lighting || layout.specular)) ? 1 : 0;

  // The stages end at the first one whose colour operation is disabled (1) or unknown, and s is
  // then their count. Stage 0 with modulate (4) and stage 1 disabled give a count of 1, even if
  // stage 2 is set up.
  int s = 0;
  for (; s < 8; ++s) {
    const uint32_t* ss = stageStates[s];
    const uint32_t cop = ss[TSS_COLOROP];
    if (cop < 2 || cop > 26) break;
    FFStage& st = key->stage[s];
    const uint32_t aop = (ss[TSS_ALPHAOP] >= 1 && ss[TSS_ALPHAOP] <= 26) ? ss[TSS_ALPHAOP] : 1;
    st.colorOp = static_cast<uint8_t>(cop);
    st.alphaOp = static_cast<uint8_t>(aop);
    // An argument goes into the key just when the operation reads it; a leftover value would
    // otherwise split equal draws over several programs. Argument 0 belongs to multiply-add (25)
    // and lerp (26). The mask 0x3F keeps the source selector with its complement and
    // alpha-replicate bits.
    if (cop == 25 || cop == 26) st.colorArg0 = static_cast<uint8_t>(ss[TSS_COLORARG0] & 0x3F);
    if (aop == 25 || aop == 26) st.alphaArg0 = static_cast<uint8_t>(ss[TSS_ALPHAARG0] & 0x3F);
    if (!IsOneOf(cop, {3, 22, 23})) st.colorArg1 = static_cast<uint8_t>(ss[TSS_COLORARG1] & 0x3F);
    if (!IsOneOf(aop, {1, 3, 22, 23})) st.alphaArg1 = static_cast<uint8_t>(ss[TSS_ALPHAARG1] & 0x3F);
    if (!IsOneOf(cop, {2, 17, 22, 23})) st.colorArg2 = static_cast<uint8_t>(ss[TSS_COLORARG2] & 0x3F);
    if (!IsOneOf(aop, {1, 2, 17, 22, 23})) st.alphaArg2 = static_cast<uint8_t>(ss[TSS_ALPHAARG2] & 0x3F);
    // Selector 5 is the temporary register. Other values send the stage's result to the current
    // colour.
    st.resultTemp = (ss[TSS_RESULTARG] & 0x0F) == 5 ? 1 : 0;
    // Operations 13 and 15 blend by the texture's alpha without naming the texture as an argument,
    // so looking for selector 2 in the arguments alone would miss them.
    bool uses = IsOneOf(cop, {13, 15}) || IsOneOf(aop, {13, 15});
    for (uint8_t arg : {st.colorArg0, st.colorArg1, st.colorArg2, st.alphaArg0, st.alphaArg1, st.alphaArg2})
      if ((arg & 0x0F) == 2) uses = true;
    st.usesTexture = uses ? 1 : 0;
    if (!uses) continue;
    st.bound = textures[s] != nullptr ? 1 : 0;
    // A stage that wants a texture but has none keeps usesTexture set with bound at 0. Its
    // coordinate fields stay zero, and SelectProgram leaves it out of textureStages.
    if (!st.bound) continue;
    // Bit 0 marks border addressing along U and bit 1 along V, so 3 means both.
    st.border = static_cast<uint8_t>((ss[TSS_ADDRESSU] == 4 ? 1 : 0) | (ss[TSS_ADDRESSV] == 4 ? 2 : 0));
    // The low half of the state selects the coordinate set and the high half the generation mode:
    // 0x20001 gives set 1 and mode 2. Sets above 7 are held at 7.
    st.texIndex = static_cast<uint8_t>(std::min<uint32_t>(ss[TSS_TEXCOORDINDEX] & 0xFFFF, 7));
    st.texGen = static_cast<uint8_t>((ss[TSS_TEXCOORDINDEX] >> 16) & 3);
    const uint32_t flags = ss[TSS_TEXTURETRANSFORMFLAGS];
    const uint32_t count = flags & 0xFF;
    // The low byte is the number of transformed coordinates and 0x100 asks for projection, so
    // 0x103 gives count 3 and projected 1. A count above 4 switches the transform off, and
    // projection with it.
    st.transformCount = static_cast<uint8_t>(count <= 4 ? count : 0);
    st.projected = (st.transformCount >= 1 && (flags & 0x100)) ? 1 : 0;
  }
  key->stageCount = static_cast<uint8_t>(s);
}

// ---- state application ------------------------------------------------------------------------

inline const VLayout* Device::PrepareDraw(D3DPRIMITIVETYPE type) {
  if (!Egl_IsRenderThread()) {
    // The exchange lets the first such draw log and silences the rest, which could otherwise write
    // a line per draw.
    if (!offThreadWarned.exchange(true)) {
      __android_log_print(5, "ZibarD3D8", "cizim cagrisi cizim ipligi disindan - atlandi");
    }
    return nullptr;
  }
  const bool points = type == D3DPT_POINTLIST;
  const uint32_t dirty = dirtyFlags.load(std::memory_order_acquire);
  // A user interface moves the world between draws and little else: while nothing else that the
  // draw's checks read changed, what the last draw set up holds, and only the uniforms move.
  if ((dirty & kDrawInputs) || drawStale || !drawSettled || mirror.changes != settledChanges ||
      vertexShader != cachedLayoutShader || boundFramebuffer == -1 || (curKey.pointList != 0) != points) {
    // The full path is also taken when something else changed GL state through the mirror since
    // the last draw, or when points and other primitives alternate, because the key differs
    // between those two.
    if (!SettleDraw(points)) return nullptr;
  } else {
    UploadUniforms(curProgram, curKey);
  }
  // The registry's answer holds while neither it nor the target's description (which resets the
  // mirror's generation) changed.
  const uint64_t scissorGeneration = NerimNativeScissorGeneration();
  if (mirror.scissorGeneration != scissorGeneration) {
    scissorOn = NerimNativeApplyScissor(static_cast<IDirect3DDevice8*>(this), logicalWidth, logicalHeight, flipped,
                                        renderWidth, renderHeight);
    mirror.scissorGeneration = scissorGeneration;
  }
  mirror.SetScissorTest(scissorOn);
  // Recorded after the scissor change, so that the state set for this draw does not look like a
  // foreign change to the next one.
  settledChanges = mirror.changes;
  ++g_stats.draws;
  return cachedLayout;
}

// The full set-up: framebuffer, layout, program, raster state, uniforms, textures. The order
// matters, because the program's key needs the layout, and the textures to bind follow from the
// key.
bool Device::SettleDraw(bool points) {
  // Cleared first, so that an early return below sends the next draw through the full path again.
  // drawStale is reset here because ApplyTextures may raise it later in the same pass.
  drawSettled = false;
  drawStale = false;
  uint32_t dirty = dirtyFlags.load(std::memory_order_acquire);
  if ((dirty & DirtyFramebuffer) || boundFramebuffer == -1) {
    if (!ApplyFramebuffer()) return false;
    // Read again, so that flags changed by ApplyFramebuffer are acted on in this pass.
    dirty = dirtyFlags.load(std::memory_order_acquire);
  } else if (!framebufferReady) {
    return false;
  }
  const VLayout* layout = CurrentLayout();
  if (!layout || layout->count == 0) return false;

  if ((dirty & (DirtyKey | DirtyLights)) || !curProgram || (curKey.pointList != 0) != points) {
    SelectProgram(*layout, points, dirty);
  }
  // A program that could not be built has the name 0, and the draw is dropped.
  if (!curProgram || curProgram->program == 0) return false;

  // Has to come before the uniform upload, because glUniform writes to the program in use.
  mirror.UseProgram(curProgram->program);
  if (dirty & (DirtyViewport | DirtyRaster)) {
    if (dirty & DirtyViewport) {
      ApplyViewport();
      dirtyFlags &= ~DirtyViewport;
    }
    if (dirty & DirtyRaster) {
      ApplyRaster();
      dirtyFlags &= ~DirtyRaster;
    }
  }
  UploadUniforms(curProgram, curKey);
  ApplyTextures();
  drawSettled = true;
  return true;
}

void Device::SelectProgram(const VLayout& layout, bool points, uint32_t dirty) {
  // The key contains the number and types of the active lights, so the list must be current before
  // the key is built.
  if (dirty & DirtyLights) UpdateLightList();
  FFKey fresh;
  BuildKey(layout, points, &fresh);
  // A dirty key often comes out equal after all, as when a state the draw ignores was changed. The
  // program and the set of stages are then kept.
  if (!curProgram || fresh != curKey) {
    curKey = fresh;
    curProgram = ffCache.Get(curKey);
    mirror.program = kGLUnknown;  // a build makes its program current behind the mirror
    // One bit for each stage that samples a bound texture: stages 0 and 2 give 0b101.
    // ApplyTextures visits just these.
    textureStages = 0;
    for (int j = 0; j < curKey.stageCount && j < 8; ++j)
      if (curKey.stage[j].usesTexture && curKey.stage[j].bound) textureStages |= 1u << j;
  }
  dirtyFlags &= ~DirtyKey;
}

// Compares each value with the mirror and calls GL on a difference. Details of a disabled feature,
// such as the blend factors, are left alone, and the mirror goes on describing what GL has.
void Device::ApplyRaster() {
  const uint32_t* rs = renderStates;
  GLStateMirror& m = mirror;

  m.SetBlend(rs[RS_ALPHABLENDENABLE] != 0);
  if (m.blend) {
    GLenum src = BlendFactor(rs[RS_SRCBLEND]), dst = BlendFactor(rs[RS_DESTBLEND]);
    // Source factors 12 and 13 set both factors at once, and the destination state is ignored.
    // With 12, source alpha is paired with one minus source alpha, and 13 swaps the two.
    if (rs[RS_SRCBLEND] == 12) {
      src = GL_SRC_ALPHA;
      dst = GL_ONE_MINUS_SRC_ALPHA;
    } else if (rs[RS_SRCBLEND] == 13) {
      src = GL_ONE_MINUS_SRC_ALPHA;
      dst = GL_SRC_ALPHA;
    }
    if (m.blendSrc != src || m.blendDst != dst) {
      glBlendFunc(src, dst);
      m.blendSrc = src;
      m.blendDst = dst;
    }
    // Addition covers operation 1 and unknown values.
    GLenum equation = GL_FUNC_ADD;
    switch (rs[RS_BLENDOP]) {
      case 2: equation = GL_FUNC_SUBTRACT; break;
      case 3: equation = GL_FUNC_REVERSE_SUBTRACT; break;
      case 4: equation = GL_MIN; break;
      case 5: equation = GL_MAX; break;
      default: break;
    }
    if (m.blendEquation != equation) {
      glBlendEquation(equation);
      m.blendEquation = equation;
    }
  }

  // Depth testing needs a target that has a depth buffer. GL writes no depth while the test is
  // off, so the function and the write mask can wait until it is on.
  const bool depth = rs[RS_ZENABLE] != 0 && hasDepth;
  m.SetDepthTest(depth);
  if (depth) {
    const GLenum func = CompareFunc(rs[RS_ZFUNC]);
    if (m.depthFunc != func) {
      glDepthFunc(func);
      m.depthFunc = func;
    }
    m.SetDepthMask(rs[RS_ZWRITEENABLE] != 0);
  }

  const uint32_t cull = rs[RS_CULLMODE];
  m.SetCull(cull == 2 || cull == 3);
  if (m.cull) {
    // Flipped targets are drawn with y negated, which turns the winding around.
    const bool keepCw = (cull == 3) != flipped;
    const GLenum face = keepCw ? GL_CW : GL_CCW;
    if (m.frontFace != face) {
      glFrontFace(face);
      m.frontFace = face;
    }
  }

  const bool stencil = rs[RS_STENCILENABLE] != 0 && hasStencil;
  m.SetStencilTest(stencil);
  if (stencil) {
    const GLenum func = CompareFunc(rs[RS_STENCILFUNC]);
    const int32_t ref = static_cast<int32_t>(rs[RS_STENCILREF]);
    const uint32_t mask = rs[RS_STENCILMASK];
    if (m.stencilFunc != func || m.stencilRef != ref || m.stencilMask != mask) {
      glStencilFunc(func, ref, mask);
      m.stencilFunc = func;
      m.stencilRef = ref;
      m.stencilMask = mask;
    }
    const GLenum fail = StencilOp(rs[RS_STENCILFAIL]), zfail = StencilOp(rs[RS_STENCILZFAIL]),
                 pass = StencilOp(rs[RS_STENCILPASS]);
    if (m.stencilFail != fail || m.stencilZFail != zfail || m.stencilPass != pass) {
      glStencilOp(fail, zfail, pass);
      m.stencilFail = fail;
      m.stencilZFail = zfail;
      m.stencilPass = pass;
    }
    m.SetStencilWriteMask(rs[RS_STENCILWRITEMASK]);
  }

  const uint32_t write = rs[RS_COLORWRITEENABLE];
  // Bits 1, 2, 4 and 8 are red, green, blue and alpha. Alpha stays unwritten on a target that has
  // no alpha of its own in Direct3D terms.
  m.SetColorMask(write & 1, write & 2, write & 4, (write & 8) && hasAlpha);

  const uint32_t zbias = rs[RS_ZBIAS];
  m.SetPolygonOffset(zbias != 0);
  if (zbias != 0) {
    // A larger Direct3D bias brings a surface closer, while GL moves it closer with negative
    // units, so a bias of 4 becomes -4.
    const float units = -static_cast<float>(static_cast<int32_t>(zbias));
    if (m.polygonOffsetUnits != units) {
      glPolygonOffset(0.0f, units);
      m.polygonOffsetUnits = units;
    }
  }

  // The scissor test is PrepareDraw's to decide, right after this.
}

// Turns the top-left based Direct3D viewport into GL's bottom-left one and scales it when the
// target is rendered at another size. On a 480 high target a viewport at Y 0 with height 100
// starts at 480 - 100 - 0 = 380, or at 0 when flipped.
void Device::ApplyViewport() {
  const int64_t vx = viewport.X, vy = viewport.Y, vw = viewport.Width, vh = viewport.Height;
  int64_t x = vx, y = flipped ? vy : static_cast<int64_t>(logicalHeight) - vh - vy, w = vw, h = vh;
  if (renderWidth && renderHeight && logicalWidth && logicalHeight &&
      (renderWidth != logicalWidth || renderHeight != logicalHeight)) {
    const double sx = static_cast<double>(renderWidth) / logicalWidth;
    const double sy = static_cast<double>(renderHeight) / logicalHeight;
    // Both edges are scaled and rounded, and the size is their difference, so neighbouring
    // viewports meet without a gap. At a scale of 1.5, a viewport at 1 with width 1 covers 2 to 3,
    // and its neighbour at 2 starts at 3.
    const int64_t x0 = static_cast<int64_t>(std::floor(static_cast<double>(vx) * sx + 0.5));
    const int64_t y0 = static_cast<int64_t>(std::floor(static_cast<double>(y) * sy + 0.5));
    w = static_cast<int64_t>(std::floor(static_cast<double>(vx + vw) * sx + 0.5)) - x0;
    h = static_cast<int64_t>(std::floor(static_cast<double>(y + vh) * sy + 0.5)) - y0;
    x = x0;
    y = y0;
  }
  const auto clampInt = [](int64_t v) {
    // Half the 32-bit range is the limit, so that position plus size still fits into a signed int.
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min() / 2,
                                                    std::numeric_limits<int32_t>::max() / 2));
  };
  const int32_t gx = clampInt(x), gy = clampInt(y), gw = clampInt(std::max<int64_t>(w, 0)),
                gh = clampInt(std::max<int64_t>(h, 0));
  if (!mirror.viewportKnown || mirror.viewportX != gx || mirror.viewportY != gy || mirror.viewportW != gw ||
      mirror.viewportH != gh) {
    glViewport(gx, gy, gw, gh);
    mirror.viewportKnown = true;
    mirror.viewportX = gx;
    mirror.viewportY = gy;
    mirror.viewportW = gw;
    mirror.viewportH = gh;
  }
  if (!mirror.depthRangeKnown || mirror.depthNear != viewport.MinZ || mirror.depthFar != viewport.MaxZ) {
    glDepthRangef(viewport.MinZ, viewport.MaxZ);
    mirror.depthRangeKnown = true;
    mirror.depthNear = viewport.MinZ;
    mirror.depthFar = viewport.MaxZ;
  }
}

// Works in two passes over the stages in textureStages: the first syncs the textures and notes
// their GL names, the second binds them with their samplers.
inline void Device::ApplyTextures() {
  uint32_t used = textureStages;
  if (!used) return;
  // Sampler keys follow the anisotropy GL offers as well.
  if (g_glcaps.aniso != samplerAniso || g_glcaps.maxAniso != samplerMaxAniso) {
    samplerAniso = g_glcaps.aniso;
    samplerMaxAniso = g_glcaps.maxAniso;
    // Marks the samplers of all eight stages for another look, since the anisotropy limit is part
    // of their keys.
    samplerDirty = 0xFFu;
  }
  // Uploads bind on unit 0, so every texture is synced before any is bound to its unit.
  uint32_t names[8];
  for (uint32_t left = used; left; left &= left - 1) {
    const int j = std::countr_zero(left);
    Texture* texture = textures[j];
    if (!texture) {
      // Taking the stage out of the mask keeps the second pass from reading its name, which was
      // not set.
      used &= ~(1u << j);
      continue;
    }
    if (texture->Sync()) {
      names[j] = texture->glTexture;
    } else {
      // Not in GL (yet): the next draw tries again.
      names[j] = 0;
      drawStale = true;
    }
  }
  for (; used; used &= used - 1) {
    const int j = std::countr_zero(used);
    mirror.BindTexture(j, names[j]);
    mirror.BindSampler(j, GetSampler(j));
  }
}

}  // namespace zd3d

namespace {

// The sampler key of a stage's states: addressing, filters and the anisotropy GL can give.
uint64_t SamplerKey(const uint32_t* ss) {
  // Packs five states of three bits each, with the anisotropy from bit 15 up. Repeat on both axes
  // (1), linear for all three filters (2) and anisotropy 1 give 1 + 8 + 128 + 1024 + 8192 + 32768
  // = 42121.
  uint32_t a = 1;
  // Without an anisotropic filter (3) the value stays 1, so a changed maximum that has no effect
  // does not create another sampler.
  if (zd3d::g_glcaps.aniso && (ss[TSS_MINFILTER] == 3 || ss[TSS_MAGFILTER] == 3)) {
    a = ss[TSS_MAXANISOTROPY] < 2 ? 1 : ss[TSS_MAXANISOTROPY];
    a = std::min<uint32_t>(a, static_cast<uint32_t>(std::max(zd3d::g_glcaps.maxAniso, 1.0f)));
    a = std::min<uint32_t>(a, 16);
  }
  return (ss[TSS_ADDRESSU] & 7) | (ss[TSS_ADDRESSV] & 7) << 3 | (ss[TSS_MINFILTER] & 7) << 6 |
         (ss[TSS_MAGFILTER] & 7) << 9 | (ss[TSS_MIPFILTER] & 7) << 12 | static_cast<uint64_t>(a) << 15;
}

}  // namespace

namespace zd3d {

// Three steps of growing cost: a clean stage returns its sampler at once, a dirty one whose key
// came out the same keeps it, and otherwise FindSampler searches or creates.
inline uint32_t Device::GetSampler(int stage) {
  const uint32_t bit = 1u << stage;
  if (!(samplerDirty & bit)) return stageSampler[stage];
  samplerDirty &= ~bit;
  const uint64_t key = SamplerKey(stageStates[stage]);
  return key == stageSamplerKey[stage] ? stageSampler[stage] : FindSampler(stage, key);
}

// Samplers are shared by key among the stages. A state used here to build one must therefore be
// part of SamplerKey, or a stage would receive a sampler made from another stage's value.
uint32_t Device::FindSampler(int stage, uint64_t key) {
  const uint32_t* ss = stageStates[stage];
  // Takes the anisotropy back out of the key, where SamplerKey had already limited it to what GL
  // offers.
  const uint32_t a = static_cast<uint32_t>(key >> 15);
  stageSamplerKey[stage] = key;
  auto it = samplers.find(key);
  if (it != samplers.end()) return stageSampler[stage] = it->second;

  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(WrapMode(ss[TSS_ADDRESSU])));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(WrapMode(ss[TSS_ADDRESSV])));
  // Anisotropic filtering (3) counts as linear for the basic filter.
  const bool minLinear = ss[TSS_MINFILTER] >= 2;
  const uint32_t mip = ss[TSS_MIPFILTER];
  GLenum minFilter;
  // Mip filter 0 reads the base level alone, so a filter without mipmaps is chosen even if the
  // texture has further levels.
  if (mip == 0)
    minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
  else if (mip == 1)
    minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else
    minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, ss[TSS_MAGFILTER] >= 2 ? GL_LINEAR : GL_NEAREST);
  if (a > 1) glSamplerParameterf(sampler, kTextureMaxAnisotropy, static_cast<float>(a));
  samplers.emplace(key, sampler);
  return stageSampler[stage] = sampler;
}

void Device::PixelCentreOffset(float* halfX, float* halfY) {
  // Direct3D samples pixel (i, j) at (i, j), GL at (i + 0.5, j + 0.5): geometry moves half a pixel
  // right and down, less one step of the rasteriser's grid. That step keeps every pixel centre off
  // the edges, so a centre that Direct3D sees on an edge lies just inside the shape whose top or
  // left edge it is: Direct3D's top-left rule on every target, whatever GL's own tie rule (the
  // window, stored bottom row first, would give ties to the bottom-left).
  const float step = SubpixelStep();
  *halfX = 0.5f - (renderWidth && logicalWidth ? step * logicalWidth / renderWidth : step);
  *halfY = 0.5f - (renderHeight && logicalHeight ? step * logicalHeight / renderHeight : step);
}

inline void Device::UploadUniforms(FFProgram* p, const FFKey& key) {
  // The dirty bits tell what changed for the program used last. Another program may have missed
  // earlier changes as well, so after a switch its serials are compared instead.
  uint32_t mask = uniformDirty;
  if (p != uniformProgram) {
    mask = StaleUniforms(p);
    uniformProgram = p;
  }
  uniformDirty = 0;
  // Groups the program has no location in upload nothing; their serials stay behind, so that
  // StaleUniforms names them again, to no effect.
  mask &= p->groups;
  if (mask & kUniformTransform) {
    p->transformSerial = transformSerial;
    if (p->uMVP >= 0) {
      // The combined matrix is kept on the device, so several programs drawing with the same
      // transforms share one multiplication.
      if (!wvpValid || wvpSerial != transformSerial) {
        // What follows the world matrix changes far less often than the world itself.
        if (!clipValid || clipViewProjectionSerial != viewProjectionSerial || clipViewportSerial != viewportSerial) {
          UpdateClipFromView();
        }
        MatMulRows(wvp, &transforms[kTsWorld].m[0][0], clipFromView);
        wvpSerial = transformSerial;
        wvpValid = true;
      }
      // Uploaded without transposing: GL reads the rows as columns, which turns Direct3D's row
      // vector times matrix into GLSL's matrix times column vector.
      glUniformMatrix4fv(p->uMVP, 1, GL_FALSE, wvp);
    }
  }
  if (mask & ~kUniformTransform) UploadOtherUniforms(p, key, mask);
}

uint32_t Device::StaleUniforms(const FFProgram* p) const {
  // Position i in both lists has to match bit i of the kUniform masks. A new group needs an entry
  // in each list and a higher loop limit below.
  const uint32_t serials[] = {transformSerial, worldViewSerial, textureMatrixSerial, materialSerial,
                              lightSerial,     fogSerial,       textureFactorSerial, alphaRefSerial,
                              borderSerial,    viewportSerial};
  const uint32_t uploaded[] = {p->transformSerial, p->worldViewSerial, p->textureMatrixSerial, p->materialSerial,
                               p->lightSerial,     p->fogSerial,       p->textureFactorSerial, p->alphaRefSerial,
                               p->borderSerial,    p->viewportSerial};
  uint32_t mask = 0;
  for (int i = 0; i < 10; ++i)
    if (serials[i] != uploaded[i]) mask |= 1u << i;
  return mask;
}

// Builds the part of the transform that follows the world matrix, and notes the serials it was
// built from so that UploadUniforms can tell when it is out of date.
void Device::UpdateClipFromView() {
  const float s = flipped ? -1.0f : 1.0f;
  float halfX, halfY, vp[16];
  PixelCentreOffset(&halfX, &halfY);
  MatMul(vp, &transforms[kTsView].m[0][0], &transforms[kTsProjection].m[0][0]);
  // Direct3D clip space onto GL's: (almost) half a pixel right and down, y flipped on
  // framebuffer objects, depth 0..1 onto -1..1.
  const float iw = viewport.Width ? 2.0f * halfX / static_cast<float>(viewport.Width) : 0.0f;
  const float ih = viewport.Height ? 2.0f * halfY / static_cast<float>(viewport.Height) : 0.0f;
  // Multiplying a row vector by this gives x + iw w, s (y - ih w), 2z - w and w. After the
  // division by w the offset is the same at all depths, and z / w of 0 and 1 becomes -1 and 1.
  const float adjust[16] = {1, 0, 0, 0, 0, s, 0, 0, 0, 0, 2, 0, iw, -s * ih, -1, 1};
  MatMul(clipFromView, vp, adjust);
  clipViewProjectionSerial = viewProjectionSerial;
  clipViewportSerial = viewportSerial;
  clipValid = true;
}

// Uploads the changed groups other than the main transform. Most groups store their serial before
// looking at the locations, so a uniform the program lacks does not make its group look stale
// again.
void Device::UploadOtherUniforms(FFProgram* p, const FFKey& key, uint32_t mask) {
  const float* world = &transforms[kTsWorld].m[0][0];
  const float* view = &transforms[kTsView].m[0][0];
  const float s = flipped ? -1.0f : 1.0f;

  if (mask & kUniformWorldView) {
    p->worldViewSerial = worldViewSerial;
    if (p->uWV >= 0 || p->uNM >= 0) {
      float wv[16];
      MatMul(wv, world, view);
      if (p->uWV >= 0) glUniformMatrix4fv(p->uWV, 1, GL_FALSE, wv);
      if (p->uNM >= 0) {
        float nm[9];
        // Taken from world times view, so that normals land in view space, where the light vectors
        // below are too.
        NormalMatrix(wv, nm);
        glUniformMatrix3fv(p->uNM, 1, GL_FALSE, nm);
      }
    }
  }

  if (mask & kUniformViewport) {
    p->viewportSerial = viewportSerial;
    if (p->uRhw >= 0) {
      float halfX, halfY;
      PixelCentreOffset(&halfX, &halfY);
      // An empty viewport counts as one pixel wide or high, to keep the divisions below finite.
      const float w = viewport.Width ? static_cast<float>(viewport.Width) : 1.0f;
      const float h = viewport.Height ? static_cast<float>(viewport.Height) : 1.0f;
      const float x = static_cast<float>(viewport.X), y = static_cast<float>(viewport.Y);
      // Scale and offset that take rhw vertices from target pixels to GL's -1 to 1. Leaving the
      // half-pixel terms aside, for a viewport at X 0 with width 640, x = 0 gives -1 and x = 640
      // gives 640 x 2 / 640 - 1 = 1. The y scale is negative because Direct3D counts downwards.
      glUniform4f(p->uRhw, 2.0f / w, -1.0f - 2.0f * x / w + 2.0f * halfX / w, -2.0f * s / h,
                  s * (1.0f + 2.0f * y / h - 2.0f * halfY / h));
    }
  }

  if (mask & kUniformTextureMatrix) {
    p->textureMatrixSerial = textureMatrixSerial;
    for (int j = 0; j < key.stageCount && j < 8; ++j)
      if (p->uTM[j] >= 0) glUniformMatrix4fv(p->uTM[j], 1, GL_FALSE, &transforms[kTsTexture0 + j].m[0][0]);
  }

  if (mask & kUniformMaterial) {
    p->materialSerial = materialSerial;
    if (p->uMD >= 0) glUniform4fv(p->uMD, 1, &material.Diffuse.r);
    if (p->uMA >= 0) glUniform4fv(p->uMA, 1, &material.Ambient.r);
    if (p->uMS >= 0) glUniform4fv(p->uMS, 1, &material.Specular.r);
    if (p->uME >= 0) glUniform4fv(p->uME, 1, &material.Emissive.r);
    if (p->uMP >= 0) glUniform1f(p->uMP, material.Power);
    // The ambient render state travels with the material group, so a change of it has to advance
    // materialSerial or programs keep the old colour.
    if (p->uAmb >= 0) {
      float c[4];
      ColorToFloats(renderStates[RS_AMBIENT], c);
      glUniform4fv(p->uAmb, 1, c);
    }
  }

  if ((mask & kUniformLight) && key.lighting && key.lightCount > 0) {
    p->lightSerial = lightSerial;
    const int n = key.lightCount;
    // Room for eight lights of four floats, which is the limit BuildKey puts on lightCount.
    float ld[32], ls[32], la[32], lp[32], lr[32], lt[32], lc[32];
    for (int i = 0; i < n; ++i) {
      const uint32_t index = activeLights[i];
      D3DLIGHT8 l{};
      // An index outside the list leaves the light zeroed, so that it adds no colour.
      if (index < lights.size()) l = lights[index].light;
      std::memcpy(&ld[4 * i], &l.Diffuse, 16);
      std::memcpy(&ls[4 * i], &l.Specular, 16);
      std::memcpy(&la[4 * i], &l.Ambient, 16);
      const float px = l.Position.x, py = l.Position.y, pz = l.Position.z;
      // Positions go to view space including the translation in the view matrix's last row, and
      // directions further down go without it. A change of the view must therefore advance
      // lightSerial as well.
      for (int c = 0; c < 3; ++c)
        lp[4 * i + c] = px * view[0 * 4 + c] + py * view[1 * 4 + c] + pz * view[2 * 4 + c] + view[3 * 4 + c];
      lp[4 * i + 3] = 1.0f;
      const float dx = l.Direction.x, dy = l.Direction.y, dz = l.Direction.z;
      float d[3];
      for (int c = 0; c < 3; ++c) d[c] = dx * view[0 * 4 + c] + dy * view[1 * 4 + c] + dz * view[2 * 4 + c];
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // A zero direction is passed on as it is, since dividing by its length would give NaN.
      for (int c = 0; c < 3; ++c) lr[4 * i + c] = len > 0.0f ? d[c] / len : d[c];
      lr[4 * i + 3] = 0.0f;
      lt[4 * i + 0] = l.Attenuation0;
      lt[4 * i + 1] = l.Attenuation1;
      lt[4 * i + 2] = l.Attenuation2;
      // A range of zero or less becomes nearly the largest float, which in practice means no
      // limit.
      lt[4 * i + 3] = l.Range > 0.0f ? l.Range : 3.4e38f;
      if (l.Type == D3DLIGHT_SPOT) {
        // Theta and Phi are full cone angles, and the cosine is taken of half of each. With 60 and
        // 90 degrees the cosines are 0.866 and 0.707, and the last value is 1 / 0.159, about 6.29.
        // Cones that nearly coincide get 1e6 instead of a division by zero.
        const float ct = std::cos(l.Theta * 0.5f), cp = std::cos(l.Phi * 0.5f);
        lc[4 * i + 0] = ct;
        lc[4 * i + 1] = cp;
        lc[4 * i + 2] = l.Falloff;
        lc[4 * i + 3] = (ct - cp) > 1e-6f ? 1.0f / (ct - cp) : 1e6f;
      } else {
        std::fill(&lc[4 * i], &lc[4 * i + 4], 0.0f);
      }
    }
    if (p->uLD >= 0) glUniform4fv(p->uLD, n, ld);
    if (p->uLS >= 0) glUniform4fv(p->uLS, n, ls);
    if (p->uLA >= 0) glUniform4fv(p->uLA, n, la);
    if (p->uLP >= 0) glUniform4fv(p->uLP, n, lp);
    if (p->uLR >= 0) glUniform4fv(p->uLR, n, lr);
    if (p->uLT >= 0) glUniform4fv(p->uLT, n, lt);
    if (p->uLC >= 0) glUniform4fv(p->uLC, n, lc);
  }

  if (mask & kUniformFog) {
    p->fogSerial = fogSerial;
    if (p->uFog >= 0) {
      const float start = AsFloat(renderStates[RS_FOGSTART]), end = AsFloat(renderStates[RS_FOGEND]);
      const float density = AsFloat(renderStates[RS_FOGDENSITY]);
      const float range = end - start;
      // Sends the reciprocal of the fog distance: start 10 and end 110 give 0.01. When start and
      // end coincide, a huge factor replaces the division by zero.
      glUniform4f(p->uFog, start, end, density, std::fabs(range) <= 1e-20f ? 1e20f : 1.0f / range);
    }
    if (p->uFogColor >= 0) {
      float c[4];
      ColorToFloats(renderStates[RS_FOGCOLOR], c);
      glUniform4fv(p->uFogColor, 1, c);
    }
  }

  if (mask & kUniformTextureFactor) {
    p->textureFactorSerial = textureFactorSerial;
    if (p->uTF >= 0) {
      float c[4];
      ColorToFloats(renderStates[RS_TEXTUREFACTOR], c);
      glUniform4fv(p->uTF, 1, c);
    }
  }

  if (mask & kUniformAlphaRef) {
    p->alphaRefSerial = alphaRefSerial;
    // The reference stays on the scale of 0 to 255 and is not divided by 255, unlike the colours.
    if (p->uAR >= 0) glUniform1f(p->uAR, static_cast<float>(renderStates[RS_ALPHAREF] & 0xFF));
  }

  if (mask & kUniformBorder) {
    p->borderSerial = borderSerial;
    if (p->uBorder >= 0) {
      float c[32];
      // Colours of all eight stages are sent together, so this does not depend on how many stages
      // the key has.
      for (int j = 0; j < 8; ++j) ColorToFloats(stageStates[j][TSS_BORDERCOLOR], &c[4 * j]);
      glUniform4fv(p->uBorder, 8, c);
    }
  }
}

// Uploads follow this with calls on the active unit, so the unit is made active even when the
// texture is already bound there.
void Device::BindTextureUnit(int unit, uint32_t texture) {
  mirror.ActiveUnit(unit);
  mirror.BindTexture(unit, texture);
}

void Device::BindBuffer(uint32_t target, uint32_t buffer) { mirror.buffers.BindBuffer(target, buffer); }

// ---- layouts and streams ----------------------------------------------------------------------

const VLayout* Device::FindLayout() {
  const VLayout* layout = nullptr;
  // An odd handle is a vertex declaration whose index is half the handle, rounded down: 7 means
  // entry 3. An even one is an FVF code, whose layout is built at first use and then kept.
  if (vertexShader & 1) {
    const size_t index = vertexShader / 2;
    if (index < decls.size() && decls[index]) layout = &decls[index]->layout;
  } else {
    auto it = fvfLayouts.find(vertexShader);
    if (it == fvfLayouts.end()) {
      VLayout built;
      BuildFVFLayout(vertexShader, &built);
      it = fvfLayouts.emplace(vertexShader, built).first;
    }
    layout = &it->second;
  }
  // A missing declaration is remembered as null too. SettleDraw then refuses the draw.
  cachedLayoutShader = vertexShader;
  cachedLayout = layout;
  return layout;
}

// Copies vertices into the ring buffer and returns the GL buffer and byte offset they went to. The
// buffer name is read after mapping, so that it belongs to the region just written.
bool Device::CopyToVertexRing(const uint8_t* source, uint64_t bytes, uint32_t* buffer, uint64_t* base) {
  uint64_t offset = 0;
  void* p = vertexRing.Map(mirror.buffers, bytes, 4, &offset);
  if (!p) return false;
  if (bytes) std::memcpy(p, source, bytes);
  vertexRing.Unmap();
  *buffer = vertexRing.CurrentBuffer();
  *base = offset;
  return true;
}

bool Device::BindStreamFromOrigin(const VLayout& layout, uint32_t startVertex, uint32_t vertexCount, int userStream,
                                  const void* userData, uint32_t userStride, uint32_t* first) {
  // The mask has exactly one bit set, which BindVertexStreams checked, and the position of that
  // bit is the stream's number: 0b100 means stream 2.
  const uint32_t s = static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(layout.streamMask)));
  if (static_cast<int>(s) == userStream)
    return BindUserStreamFromOrigin(layout, startVertex, vertexCount, userData, userStride, first);
  uint32_t buffer = 0, stride = 0;
  uint64_t base = 0, index = 0;
  const StreamSlot& slot = streams[s];
  if (!slot.buffer) return false;
  stride = slot.stride;
  // For stream 0 a stride of zero means the layout's own size. Other streams have no such
  // fallback, and the draw is dropped.
  if (stride == 0) {
    if (s != 0 || layout.stride == 0) return false;
    stride = layout.stride;
  }
  BufferCore& core = slot.buffer->core;
  if (core.Streaming()) {
    const uint64_t p = static_cast<uint64_t>(stride) * startVertex;
    if (p >= core.size) return false;
    // Copies no further than the end of the source. With size 100, stride 20, start 3 and count 4,
    // the copy starts at 60 and takes 40 bytes instead of 80.
    const uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(stride) * vertexCount, core.size - p);
    void* to = vertexRing.MapVertices(mirror.buffers, stride, vertexCount, &base, &index);
    if (!to) return false;
    if (length) std::memcpy(to, core.data + p, length);
    vertexRing.Unmap();
    buffer = vertexRing.CurrentBuffer();
  } else {
    buffer = core.Sync(GL_ARRAY_BUFFER);
    if (buffer == 0) return false;  // 0 would read the offset as a client address
    // A buffer kept in GL is used in place: base stays 0 and the start vertex becomes the first
    // index of the draw.
    index = startVertex;
  }
  return PointFromOrigin(layout, buffer, base, index, vertexCount, stride, first);
}

// The caller's memory may change or vanish once the draw call returns, so the vertices are copied
// to the ring first.
inline bool Device::BindUserStreamFromOrigin(const VLayout& layout, uint32_t startVertex, uint32_t vertexCount,
                                             const void* userData, uint32_t userStride, uint32_t* first) {
  if (!userData) return false;
  uint64_t base = 0, index = 0;
  void* to = vertexRing.MapVertices(mirror.buffers, userStride, vertexCount, &base, &index);
  if (!to) return false;
  std::memcpy(to, static_cast<const uint8_t*>(userData) + static_cast<uint64_t>(startVertex) * userStride,
              static_cast<uint64_t>(vertexCount) * userStride);
  vertexRing.Unmap();
  return PointFromOrigin(layout, vertexRing.CurrentBuffer(), base, index, vertexCount, userStride, first);
}

inline bool Device::PointFromOrigin(const VLayout& layout, uint32_t buffer, uint64_t base, uint64_t index,
                                    uint32_t vertexCount, uint32_t stride, uint32_t* first) {
  // GL counts vertices in signed ints: a draw that would end beyond them has its start folded in.
  if (index + vertexCount > static_cast<uint64_t>(std::numeric_limits<GLint>::max())) {
    // Moves the start into the byte offset. The same vertices are read, but the numbering begins
    // at 0.
    base += index * stride;
    index = 0;
  }
  *first = static_cast<uint32_t>(index);
  // If shader, buffer, base, stride and epoch match the last draw, the attribute pointers are
  // still right and GL is not called.
  const AttribBinding binding{vertexShader, buffer, base, stride, mirror.attribEpoch};
  if (binding != lastAttribs) {
    PointAttribs(layout, buffer, base, stride);
    lastAttribs = binding;
    // Read again after pointing, because setting the attributes may itself have moved the epoch
    // on. With the old value the next draw would find a difference that is not there.
    lastAttribs.epoch = mirror.attribEpoch;
  }
  return true;
}

// Points the layout's elements at one buffer. Slots left out of the mask are then disabled, so
// that arrays of an earlier layout are not read along with this one.
void Device::PointAttribs(const VLayout& layout, uint32_t buffer, uint64_t base, uint32_t stride) {
  uint32_t mask = 0;
  for (int i = 0; i < layout.count && i < kMaxVElements; ++i) {
    const VElement& e = layout.elements[i];
    if (e.slot >= kMirrorAttribs) continue;
    SetAttrib(mirror, e.slot, buffer, base + e.offset, static_cast<int32_t>(stride), e.type, e.components,
              e.normalized);
    mask |= 1u << e.slot;
  }
  DisableUnusedAttribs(mirror, mask);
}

inline bool Device::BindVertexStreams(const VLayout& layout, uint32_t startVertex, uint32_t vertexCount, int userStream,
                               const void* userData, uint32_t userStride, uint32_t* first) {
  // A layout reading one stream is drawn from the stream's origin with a first-vertex index (a
  // caller's stride of 0 excepted): the attribute pointers then stay the same from draw to draw.
  const uint32_t streamMask = layout.streamMask;
  // Callers that can pass a first vertex to GL provide this pointer. DrawIndexed does not, and its
  // start vertex goes into the byte offsets instead.
  if (first) {
    *first = 0;
    // Clearing the lowest set bit leaves zero just when a single stream is used.
    if (streamMask != 0 && (streamMask & (streamMask - 1)) == 0) {
      if (static_cast<int>(std::countr_zero(streamMask)) != userStream)
        return BindStreamFromOrigin(layout, startVertex, vertexCount, userStream, userData, userStride, first);
      if (userStride != 0)
        return BindUserStreamFromOrigin(layout, startVertex, vertexCount, userData, userStride, first);
    }
  }
  return BindStreamsFolded(layout, startVertex, vertexCount, userStream, userData, userStride);
}

// Binds several streams at once, with the start vertex folded into the byte offset of each, so
// that vertex 0 of the GL draw is startVertex.
bool Device::BindStreamsFolded(const VLayout& layout, uint32_t startVertex, uint32_t vertexCount, int userStream,
                               const void* userData, uint32_t userStride) {
  struct Resolved {
    uint32_t buffer;
    uint64_t base;
    uint32_t stride;
  };
  Resolved resolved[16];
  uint32_t done = 0;  // bit s: resolved[s] is filled
  uint32_t mask = 0;
  for (int i = 0; i < layout.count && i < kMaxVElements; ++i) {
    const VElement& e = layout.elements[i];
    if (e.stream >= 16 || e.slot >= kMirrorAttribs) continue;
    Resolved& r = resolved[e.stream];
    // Several elements may read the same stream. Its buffer is looked up or copied at the first of
    // them, and the others reuse the result.
    if (!(done & (1u << e.stream))) {
      if (static_cast<int>(e.stream) == userStream) {
        if (!userData) return false;
        r.stride = userStride;
        const uint64_t bytes = static_cast<uint64_t>(vertexCount) * userStride;
        const uint8_t* from = static_cast<const uint8_t*>(userData) + static_cast<uint64_t>(startVertex) * userStride;
        if (!CopyToVertexRing(from, bytes, &r.buffer, &r.base)) return false;
      } else {
        const StreamSlot& slot = streams[e.stream];
        if (!slot.buffer) return false;
        r.stride = slot.stride;
        if (r.stride == 0) {
          if (e.stream != 0 || layout.stride == 0) return false;
          r.stride = layout.stride;
        }
        BufferCore& core = slot.buffer->core;
        if (core.Streaming()) {
          const uint64_t p = static_cast<uint64_t>(r.stride) * startVertex;
          if (p >= core.size) return false;
          const uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(r.stride) * vertexCount, core.size - p);
          if (!CopyToVertexRing(core.data + p, length, &r.buffer, &r.base)) return false;
        } else {
          r.buffer = core.Sync(GL_ARRAY_BUFFER);
          if (r.buffer == 0) return false;  // 0 would read the offset as a client address
          // With a stride of 32 and start vertex 10, the stream begins at byte 320.
          r.base = static_cast<uint64_t>(r.stride) * startVertex;
        }
      }
      done |= 1u << e.stream;
    }
    SetAttrib(mirror, e.slot, r.buffer, r.base + e.offset, static_cast<int32_t>(r.stride), e.type, e.components,
              e.normalized);
    mask |= 1u << e.slot;
  }
  DisableUnusedAttribs(mirror, mask);
  return true;
}

// ---- draws ------------------------------------------------------------------------------------

void Device::ReleaseBoundStreamZero() {
  VertexBuffer* old = nullptr;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    old = streams[0].buffer;
    streams[0].buffer = nullptr;
    streams[0].stride = 0;
    streamZeroHeld.store(false, std::memory_order_relaxed);
  }
  // Released after the lock is gone, so that whatever the last reference sets off does not run
  // with bindMutex held.
  if (old) old->Release();
}

// Three ways to draw: straight from the GL index buffer when no stream is streaming, from the same
// buffer after copying vertices when the lowest index is 0, and otherwise with indices rebased
// into the ring. In the first case the indices need not be read at all.
void Device::DrawIndexed(D3DPRIMITIVETYPE type, uint32_t count, const void* indexData, uint32_t indexSize,
                         uint32_t glIndexBuffer, uint64_t byteOffset, uint32_t baseVertex, int userStream,
                         const void* userData, uint32_t userStride) {
  if (!indexData || count == 0) return;
  const VLayout* layout = PrepareDraw(type);
  if (!layout) return;
  const GLenum mode = GLMode(type);
  const GLenum indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  const auto drawDirect = [&] {
    mirror.buffers.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, glIndexBuffer);
    glDrawElements(mode, static_cast<GLsizei>(count), indexType,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(byteOffset)));
  };

  if (glIndexBuffer) {
    bool streaming = false;
    for (int s = 0; s < 16; ++s)
      if ((layout->streamMask & (1u << s)) && streams[s].buffer && streams[s].buffer->core.Streaming()) streaming = true;
    if (!streaming) {
      // The base vertex goes into the attribute offsets, so the indices in the GL buffer can stay
      // as they are. The count of 0 has no effect, because no stream is copied here.
      if (!BindVertexStreams(*layout, baseVertex, 0, -1, nullptr, 0)) return;
      drawDirect();
      return;
    }
  }

  // Copying needs the range of vertices the indices touch. It is measured here, since the range
  // the application passed to the draw call is not used.
  uint32_t lo = 0xFFFFFFFFu, hi = 0;
  if (indexSize == 4) {
    const uint32_t* idx = static_cast<const uint32_t*>(indexData);
    for (uint32_t i = 0; i < count; ++i) lo = std::min(lo, idx[i]), hi = std::max(hi, idx[i]);
  } else {
    const uint16_t* idx = static_cast<const uint16_t*>(indexData);
    for (uint32_t i = 0; i < count; ++i) lo = std::min<uint32_t>(lo, idx[i]), hi = std::max<uint32_t>(hi, idx[i]);
  }
  // Indices 100, 101, 102 with base vertex 50 give first 150 and span 3. Three vertices are
  // copied, and the indices become 0, 1, 2.
  const uint64_t first = static_cast<uint64_t>(lo) + baseVertex;
  const uint64_t span = static_cast<uint64_t>(hi) - lo + 1;
  // Both values are handed on as 32-bit numbers, so anything larger is refused before it could be
  // cut off.
  if (first > 0xFFFFFFFFu || span > 0xFFFFFFFFu) return;
  if (!BindVertexStreams(*layout, static_cast<uint32_t>(first), static_cast<uint32_t>(span), userStream, userData,
                         userStride)) {
    return;
  }
  // With a lowest index of 0 the copied vertices start just where the original indices expect
  // them, and no rebasing is needed.
  if (glIndexBuffer && lo == 0) {
    drawDirect();
    return;
  }

  // A span of 65536 still fits 16 bits, as its highest rebased index is 65535. The choice depends
  // on the span and not on the source format, so 32-bit indices are often narrowed.
  const bool wide = span > 0x10000;
  const uint64_t bytes = static_cast<uint64_t>(count) * (wide ? 4 : 2);
  uint64_t offset = 0;
  void* p = indexRing.Map(mirror.buffers, bytes, 4, &offset);
  if (!p) return;
  if (wide) {
    uint32_t* out = static_cast<uint32_t*>(p);
    if (indexSize == 4) {
      const uint32_t* idx = static_cast<const uint32_t*>(indexData);
      for (uint32_t i = 0; i < count; ++i) out[i] = idx[i] - lo;
    } else {
      const uint16_t* idx = static_cast<const uint16_t*>(indexData);
      for (uint32_t i = 0; i < count; ++i) out[i] = idx[i] - lo;
    }
  } else {
    uint16_t* out = static_cast<uint16_t*>(p);
    if (indexSize == 4) {
      const uint32_t* idx = static_cast<const uint32_t*>(indexData);
      for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(idx[i] - lo);
    } else {
      const uint16_t* idx = static_cast<const uint16_t*>(indexData);
      for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(idx[i] - lo);
    }
  }
  indexRing.Unmap();
  glDrawElements(mode, static_cast<GLsizei>(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
  const uint32_t c = VertexCount(primitiveType, primitiveCount);
  // Unknown types and empty draws succeed without doing anything, as do draws that cannot be set
  // up below.
  if (c == 0) return D3D_OK;
  const VLayout* layout = PrepareDraw(primitiveType);
  uint32_t first = 0;
  if (!layout || !BindVertexStreams(*layout, startVertex, c, -1, nullptr, 0, &first)) return D3D_OK;
  glDrawArrays(GLMode(primitiveType), static_cast<GLint>(first), static_cast<GLsizei>(c));
  return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                                UINT vertexStreamZeroStride) {
  const uint32_t c = VertexCount(primitiveType, primitiveCount);
  if (c != 0 && vertexStreamZeroData) {
    const VLayout* layout = PrepareDraw(primitiveType);
    uint32_t first = 0;
    // The last 0 before the data names stream 0 as the one read from the caller's memory. Other
    // streams in the layout still come from their bound buffers.
    if (layout && BindVertexStreams(*layout, 0, c, 0, vertexStreamZeroData, vertexStreamZeroStride, &first))
      glDrawArrays(GLMode(primitiveType), static_cast<GLint>(first), static_cast<GLsizei>(c));
  }
  // Done even when nothing was drawn, so that the state after the call does not depend on the
  // outcome.
  ReleaseStreamZero();
  return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT /*minIndex*/, UINT /*numVertices*/,
                                     UINT startIndex, UINT primitiveCount) {
  IndexBuffer* ib = indices;
  if (!ib) return D3DERR_INVALIDCALL;
  const uint32_t size = ib->format == D3DFMT_INDEX32 ? 4 : 2;
  const uint32_t c = VertexCount(primitiveType, primitiveCount);
  // 64-bit: a huge start index must not wrap around and pass the check.
  if ((static_cast<uint64_t>(startIndex) + c) * size > ib->core.size) return D3DERR_INVALIDCALL;
  if (c == 0) return D3D_OK;
  uint32_t glIndexBuffer = 0;
  // Off the render thread no GL upload is attempted, and PrepareDraw then refuses the draw. A
  // result of 0 makes DrawIndexed copy the indices through the ring.
  if (!ib->core.Streaming() && Egl_IsRenderThread()) glIndexBuffer = ib->core.Sync(GL_ELEMENT_ARRAY_BUFFER);
  const uint64_t byteOffset = static_cast<uint64_t>(startIndex) * size;
  // Both the CPU copy and the GL buffer's offset are passed, because DrawIndexed may have to scan
  // the indices even when it can draw from the GL buffer.
  DrawIndexed(primitiveType, c, ib->core.data + byteOffset, size, glIndexBuffer, byteOffset, baseVertexIndex, -1,
              nullptr, 0);
  return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT /*minVertexIndex*/,
                                       UINT /*numVertexIndices*/, UINT primitiveCount, const void* indexData,
                                       D3DFORMAT indexDataFormat, const void* vertexStreamZeroData,
                                       UINT vertexStreamZeroStride) {
  const uint32_t c = VertexCount(primitiveType, primitiveCount);
  if (c != 0 && indexData && vertexStreamZeroData && vertexStreamZeroStride) {
    // With no GL index buffer given, the indices are scanned and rebased, and just the vertices
    // they reach are copied from the caller's memory.
    DrawIndexed(primitiveType, c, indexData, indexDataFormat == D3DFMT_INDEX32 ? 4 : 2, 0, 0, 0, 0,
                vertexStreamZeroData, vertexStreamZeroStride);
  }
  ReleaseStreamZero();
  return D3D_OK;
}

}  // namespace zd3d
