// The device's mirror of GL state: every state change of the draw path, the buffers and the
// textures goes through it, so a GL call is issued only when the value really changes.
// Render thread only, like all GL work.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <unordered_map>

namespace zd3d {

constexpr uint32_t kGLUnknown = 0xFFFFFFFFu;  // a binding or value the mirror does not know
constexpr int kMirrorUnits = 8;               // texture units the fixed-function stages use
constexpr int kMirrorAttribs = 12;            // attribute slots 0..11 of a layout

// Buffer-binding part of the mirror. Buffers (BufferCore::Sync) and the stream rings bind through it.
struct GLCache {
  uint32_t arrayBuffer = kGLUnknown;
  uint32_t elementBuffer = kGLUnknown;

  uint32_t& Bound(uint32_t target) { return target == GL_ELEMENT_ARRAY_BUFFER ? elementBuffer : arrayBuffer; }
  // glBindBuffer unless the record already names the buffer.
  void BindBuffer(uint32_t target, uint32_t name) {
    uint32_t& bound = Bound(target);
    if (bound == name) return;
    glBindBuffer(target, name);
    bound = name;
  }
  void Forget() { arrayBuffer = elementBuffer = kGLUnknown; }
};

// The last glVertexAttribPointer of one attribute slot.
struct GLAttribRecord {
  bool known = false;
  uint32_t buffer = 0;
  uint64_t offset = 0;  // byte offset in the buffer, or the client address when buffer is 0
  int32_t stride = 0;
  uint32_t type = 0;
  uint8_t components = 0;
  uint8_t normalized = 0;
};

struct GLStateMirror {
  GLCache buffers;

  int32_t activeUnit = -1;  // -1 unknown
  uint32_t texture[kMirrorUnits];
  uint32_t sampler[kMirrorUnits];
  uint32_t program = kGLUnknown;

  bool blend = false;
  uint32_t blendSrc = GL_ONE, blendDst = GL_ZERO;
  uint32_t blendEquation = GL_FUNC_ADD;

  bool depthTest = false;
  uint32_t depthFunc = GL_LESS;
  bool depthMask = true;

  bool cull = false;
  uint32_t frontFace = GL_CCW;

  bool stencilTest = false;
  uint32_t stencilFunc = GL_ALWAYS;
  int32_t stencilRef = 0;
  uint32_t stencilMask = 0xFFFFFFFFu;
  uint32_t stencilFail = GL_KEEP, stencilZFail = GL_KEEP, stencilPass = GL_KEEP;
  uint32_t stencilWriteMask = 0xFFFFFFFFu;

  bool colorMask[4] = {true, true, true, true};
  bool scissorTest = false;
  // The scissor registry's generation whose rectangle glScissor holds; 0 unknown (anything else
  // set the box since, or the target's description changed).
  uint64_t scissorGeneration = 0;
  bool polygonOffset = false;
  float polygonOffsetUnits = 0.0f;

  bool viewportKnown = false;
  int32_t viewportX = 0, viewportY = 0, viewportW = 0, viewportH = 0;
  bool depthRangeKnown = false;
  float depthNear = 0.0f, depthFar = 1.0f;

  uint32_t enabledAttribs = 0;  // bit n: attribute array n enabled
  GLAttribRecord attrib[kMirrorAttribs];
  // Changes with every change of enabledAttribs or attrib (Reset included), so that a caller can
  // tell that none happened since it last looked.
  uint32_t attribEpoch = 0;
  // Moves with every change of the state above but buffers and attributes (which the draw checks
  // on every draw anyway): a draw that finds it where the last one left it needs none of them set.
  uint32_t changes = 0;

  GLStateMirror() { Reset(); }

  // In step with the GL defaults the device's Init sets (blend off ONE/ZERO/ADD, depth off LESS
  // with writes on, cull off CCW, stencil off, colour mask all on, scissor and polygon offset off,
  // no attribute enabled); buffers, textures, samplers, program, viewport, depth range, scissor
  // box and attribute pointers unknown.
  void Reset() {
    const uint32_t epoch = attribEpoch;
    const uint32_t changed = changes;
    *this = GLStateMirror(Uninit{});
    attribEpoch = epoch + 1;
    changes = changed + 1;
    buffers.Forget();
    activeUnit = -1;
    for (int i = 0; i < kMirrorUnits; ++i) texture[i] = sampler[i] = kGLUnknown;
    program = kGLUnknown;
    viewportKnown = depthRangeKnown = false;
    scissorGeneration = 0;
    enabledAttribs = 0;
    for (GLAttribRecord& a : attrib) a.known = false;
  }

  // A texture deleted at once: units that held it now hold 0 (GL rebinds them to 0 itself).
  void ForgetTexture(uint32_t name) {
    for (uint32_t& t : texture) {
      if (t == name) {
        t = 0;
        ++changes;
      }
    }
  }
  // A buffer deleted at once: bindings that held it become 0, attribute records naming it unknown.
  void ForgetBuffer(uint32_t name) {
    if (buffers.arrayBuffer == name) buffers.arrayBuffer = 0;
    if (buffers.elementBuffer == name) buffers.elementBuffer = 0;
    for (GLAttribRecord& a : attrib)
      if (a.known && a.buffer == name) a.known = false;
    ++attribEpoch;
  }

  // ---- calls through the mirror (each issued only when the value differs) ----
  void Enable(uint32_t cap, bool* state, bool on) {
    if (*state == on) return;
    if (on)
      glEnable(cap);
    else
      glDisable(cap);
    *state = on;
    ++changes;
  }
  void SetBlend(bool on) { Enable(GL_BLEND, &blend, on); }
  void SetDepthTest(bool on) { Enable(GL_DEPTH_TEST, &depthTest, on); }
  void SetCull(bool on) { Enable(GL_CULL_FACE, &cull, on); }
  void SetStencilTest(bool on) { Enable(GL_STENCIL_TEST, &stencilTest, on); }
  void SetScissorTest(bool on) { Enable(GL_SCISSOR_TEST, &scissorTest, on); }
  void SetPolygonOffset(bool on) { Enable(GL_POLYGON_OFFSET_FILL, &polygonOffset, on); }

  void SetColorMask(bool r, bool g, bool b, bool a) {
    if (colorMask[0] == r && colorMask[1] == g && colorMask[2] == b && colorMask[3] == a) return;
    glColorMask(r, g, b, a);
    colorMask[0] = r, colorMask[1] = g, colorMask[2] = b, colorMask[3] = a;
    ++changes;
  }
  void SetDepthMask(bool on) {
    if (depthMask == on) return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    depthMask = on;
    ++changes;
  }
  void SetStencilWriteMask(uint32_t mask) {
    if (stencilWriteMask == mask) return;
    glStencilMask(mask);
    stencilWriteMask = mask;
    ++changes;
  }
  void UseProgram(uint32_t name) {
    if (program == name) return;
    glUseProgram(name);
    program = name;
    ++changes;
  }
  void ActiveUnit(int32_t unit) {
    if (activeUnit == unit) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    activeUnit = unit;
  }
  // Binds a 2D texture on a unit (activating the unit only when the texture must change).
  void BindTexture(int32_t unit, uint32_t name) {
    if (unit >= 0 && unit < kMirrorUnits && texture[unit] == name) return;
    ActiveUnit(unit);
    glBindTexture(GL_TEXTURE_2D, name);
    if (unit >= 0 && unit < kMirrorUnits) texture[unit] = name;
    ++changes;
  }
  void BindSampler(int32_t unit, uint32_t name) {
    if (sampler[unit] == name) return;
    glBindSampler(unit, name);
    sampler[unit] = name;
    ++changes;
  }

 private:
  struct Uninit {};
  explicit GLStateMirror(Uninit) {}
};

// Sampler objects by sampler key (addressing, filters, anisotropy), kept for the device's life.
using SamplerCache = std::unordered_map<uint64_t, uint32_t>;

}  // namespace zd3d
