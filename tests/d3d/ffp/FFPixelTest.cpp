// The generated programs evaluated by GL: pre-transformed vertices drawn into a tiny target and
// read back, compared with the Direct3D fixed-function formulas computed here on the CPU.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FfpTestEnv.h"
#include "FfpTestKeys.h"

namespace {

using namespace ffptest;
using zd3d::FFKey;
using zd3d::FFStage;

constexpr int kW = 4, kH = 4;

// Plain aggregate of four floats in red, green, blue, alpha order, so it can be brace-initialised;
// index 3 is alpha wherever the formulas below read it.
struct V4 {
  float c[4];
  float& operator[](int i) { return c[i]; }
  float operator[](int i) const { return c[i]; }
};
using Rgba8 = std::array<uint8_t, 4>;

V4 FromBytes(const Rgba8& b) { return {{b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f}}; }

// The colours every case starts from (red, green, blue, alpha).
const Rgba8 kDiffuseRgba = {204, 102, 51, 153};
// In each channel the four registers differ by at least 13 byte steps, far above the tolerance of
// 2 in Near, so selecting the wrong register shows up. Red, for example, is 204, 13, 77 and 26.
const Rgba8 kSpecularRgba = {13, 26, 38, 77};
const Rgba8 kTextureRgba = {77, 179, 128, 64};
const Rgba8 kFactorRgba = {26, 51, 230, 179};

// Draw describes this layout to GL with offsetof and sizeof, so a field can move, but a change of
// type or element count needs the matching glVertexAttribPointer call changed too.
struct Vertex {
  float x, y, z, rhw;
  uint8_t diffuse[4];   // D3DCOLOR bytes: blue, green, red, alpha
  uint8_t specular[4];
  float u, v;
};

// Swaps red and blue. Draw passes these bytes to GL in memory order, so the program under test has
// to swap them back for the pixels read to match the RGBA values expected here.
void ToD3DColor(const Rgba8& rgba, uint8_t* out) {
  out[0] = rgba[2];
  out[1] = rgba[1];
  out[2] = rgba[0];
  out[3] = rgba[3];
}

// A 4x4 colour target, a texture for stage 0 and the vertex data (game thread).
class Target {
 public:
  // Needs the GL context current, which is why the tests build it inside OnGame. The framebuffer
  // and vertex array stay bound after construction, and Complete, Clear, Draw and Read rely on
  // that instead of binding them again.
  Target() {
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    // A null pointer allocates storage with undefined contents, so each test clears the target
    // before it draws.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    glViewport(0, 0, kW, kH);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glGenTextures(1, &texture_);
    SetTexture({kTextureRgba}, 1);
  }
  // Unbinds before deleting, and leaves no program current. The tests keep the Target in an inner
  // block so that this runs before cache.Clear(), while the context is still current.
  ~Target() {
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &color_);
    glDeleteTextures(1, &texture_);
  }
  // The object owns its GL names; a copy's destructor would delete objects the other one still
  // uses.
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  bool Complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

  // Texels in rows, nearest sampling.
  void SetTexture(const std::vector<Rgba8>& texels, int width) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The height is the texel count divided by width, so the count should be a multiple of a
    // nonzero width. Two texels with width 2 give a 2x1 image.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, static_cast<GLsizei>(texels.size()) / width, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texels.data());
    // GL's default minification filter expects mipmaps, and with only level 0 defined the texture
    // would be incomplete. Nearest sampling also returns exact texel bytes to compare.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  void Clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // Uniform values of the draw; the viewport is the whole target.
  void Uniforms(const zd3d::FFProgram& p, const V4& factor, float alphaRef) {
    // glUniform calls write to the current program, so this comes first. The program stays current
    // afterwards, which lets the border test add its own uniforms before drawing.
    glUseProgram(p.program);
    // The draw path's mapping of screen pixels (unflipped target, origin 0, 0).
    if (p.uRhw >= 0) glUniform4f(p.uRhw, 2.0f / kW, -1.0f + 1.0f / kW, -2.0f / kH, 1.0f - 1.0f / kH);
    if (p.uTF >= 0) glUniform4f(p.uTF, factor[0], factor[1], factor[2], factor[3]);
    // The reference is in byte steps from 0 to 255, not in the 0 to 1 range of the factor.
    if (p.uAR >= 0) glUniform1f(p.uAR, alphaRef);
  }

  void Draw(GLenum mode, const std::vector<Vertex>& vertices) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STREAM_DRAW);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    // Each pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment, so vbo_ must
    // be bound beforehand; the last argument is then a byte offset into it. The attribute numbers
    // have to match the inputs of the generated vertex shader.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(2);
    // GL_TRUE normalises the bytes, so 204 reaches the shader as 0.8.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, diffuse)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, specular)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u)));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
  }

  // A quad over the whole target with one set of vertex values.
  void FullQuad(const Rgba8& diffuse, const Rgba8& specular, float u, float v) {
    std::vector<Vertex> quad;
    // The corners lie outside the target on every side. With the uRhw mapping for a width of 4, x
    // = -1 becomes 0.5 * -1 - 0.75 = -1.25 and x = 5 becomes 1.75, so the whole clip range is
    // covered. All corners carry the same values, so interpolation cannot change them.
    for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {kW + 1.0f, -1.0f}, {-1.0f, kH + 1.0f}, {kW + 1.0f, kH + 1.0f}}) {
      Vertex vx{x, y, 0.5f, 1.0f, {}, {}, u, v};
      ToD3DColor(diffuse, vx.diffuse);
      ToD3DColor(specular, vx.specular);
      quad.push_back(vx);
    }
    Draw(GL_TRIANGLE_STRIP, quad);
  }

  // Coordinates are GL's, with row 0 at the bottom, the reverse of Direct3D screen rows.
  Rgba8 Read(int x, int y) {
    Rgba8 pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
  }

 private:
  GLuint fbo_ = 0, color_ = 0, texture_ = 0, vao_ = 0, vbo_ = 0;
};

// Pre-transformed, coloured vertices with one 2D set, the stages given.
FFKey ScreenKey(const std::vector<FFStage>& stages, uint8_t alphaFunc = 0) {
  // The key has to describe the data Draw supplies: rhw positions, both colours and two texture
  // coordinates. AddStage does not check bounds, so the stage list must fit the key's array.
  FFKey k;
  k.rhw = 1;
  k.diffuse = 1;
  k.specular = 1;
  k.texSize[0] = 2;
  k.alphaFunc = alphaFunc;
  for (const FFStage& s : stages) AddStage(&k, s);
  return k;
}

// ---- The Direct3D combiner on the CPU ------------------------------------------------------
struct Regs {
  // RunStage writes only cur and tmp; the other four stay constant through all stages of a case.
  V4 diffuse, specular, texture, factor, cur, tmp;
};

const V4& Register(uint8_t a, const Regs& r) {
  // The low four bits select the register and the modifier bits are masked off: 0x12, a
  // complemented texture, selects 2. Current shares the default branch with unknown selectors.
  switch (a & 0x0F) {
    case kDiffuse: return r.diffuse;
    case kTexture: return r.texture;
    case kFactor: return r.factor;
    case kSpecular: return r.specular;
    case kTemp: return r.tmp;
    default: return r.cur;
  }
}

// Argument a for channel ch (0 to 2 colour, 3 alpha); replicate only acts on colour.
float Arg(uint8_t a, const Regs& r, int ch) {
  const V4& reg = Register(a, r);
  // Replicate picks the alpha before the complement is taken. For the factor with both modifiers,
  // each colour channel becomes 1 - 179/255, about 0.298.
  float v = (ch < 3 && (a & kReplicate)) ? reg[3] : reg[ch];
  return (a & kComplement) ? 1.0f - v : v;
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Returns the raw result, which may fall outside 0 to 1; RunStage does the clamping. All arguments
// are fetched up front, even those the operation ignores.
float OpChannel(uint8_t op, uint8_t arg0, uint8_t arg1, uint8_t arg2, const Regs& r, int ch) {
  const float a0 = Arg(arg0, r, ch), a1 = Arg(arg1, r, ch), a2 = Arg(arg2, r, ch);
  const float a1Alpha = Arg(arg1, r, 3);
  const bool alpha = ch == 3;
  switch (op) {
    case kSelect1:
    case kPremodulate: return a1;
    case kSelect2: return a2;
    case kModulate: return a1 * a2;
    case kModulate2x: return 2 * a1 * a2;
    case kModulate4x: return 4 * a1 * a2;
    case kAdd: return a1 + a2;
    case kAddSigned: return a1 + a2 - 0.5f;
    case kAddSigned2x: return 2 * (a1 + a2 - 0.5f);
    case kSubtract: return a1 - a2;
    case kAddSmooth: return a1 + a2 - a1 * a2;
    case kBlendDiffuseAlpha: return a1 * r.diffuse[3] + a2 * (1 - r.diffuse[3]);
    case kBlendTextureAlpha: return a1 * r.texture[3] + a2 * (1 - r.texture[3]);
    case kBlendFactorAlpha: return a1 * r.factor[3] + a2 * (1 - r.factor[3]);
    // Argument 1 counts as already multiplied by the texture alpha, so only argument 2 is
    // weighted, unlike the plain texture-alpha blend.
    case kBlendTextureAlphaPM: return a1 + a2 * (1 - r.texture[3]);
    case kBlendCurrentAlpha: return a1 * r.cur[3] + a2 * (1 - r.cur[3]);
    // These four mixed operations combine argument 1's colour and alpha, which has a meaning only
    // for colour; as alpha operations they return argument 1.
    case kModAlphaAddColor: return alpha ? a1 : a1 + a1Alpha * a2;
    case kModColorAddAlpha: return alpha ? a1 : a1 * a2 + a1Alpha;
    case kModInvAlphaAddColor: return alpha ? a1 : (1 - a1Alpha) * a2 + a1;
    case kModInvColorAddAlpha: return alpha ? a1 : (1 - a1) * a2 + a1Alpha;
    case kDot3: {
      if (alpha) return 4 * (a1 - 0.5f) * (a2 - 0.5f);
      float d = 0;
      // The sum runs over all three colour channels whatever ch is, so red, green and blue get the
      // same value. For texture and complemented diffuse the sum is about 0.0802, and four times
      // that gives byte 82.
      for (int c = 0; c < 3; ++c) d += (Arg(arg1, r, c) - 0.5f) * (Arg(arg2, r, c) - 0.5f);
      return 4 * d;
    }
    case kMultiplyAdd: return a0 + a1 * a2;
    case kLerp: return a0 * a1 + (1 - a0) * a2;
    default: return r.cur[ch];  // disable and the bump operations leave current
  }
}

// One stage applied to the registers.
void RunStage(const FFStage& s, Regs* r) {
  // The result is collected in a local because every channel must read the registers as they were
  // before the stage; writing cur directly would feed new colour into later channels.
  V4 out;
  for (int c = 0; c < 3; ++c) out[c] = Clamp01(OpChannel(s.colorOp, s.colorArg0, s.colorArg1, s.colorArg2, *r, c));
  // The dot product also fills alpha, so the stage's own alpha operation is ignored.
  if (s.colorOp == kDot3) {
    out[3] = out[0];
  } else if (s.alphaOp == kDisable) {
    // The alpha comes from current even when the stage writes to the temporary register.
    out[3] = r->cur[3];
  } else {
    out[3] = Clamp01(OpChannel(s.alphaOp, s.alphaArg0, s.alphaArg1, s.alphaArg2, *r, 3));
  }
  (s.resultTemp ? r->tmp : r->cur) = out;
}

Regs StartRegs() {
  Regs r;
  r.diffuse = FromBytes(kDiffuseRgba);
  r.specular = FromBytes(kSpecularRgba);
  r.texture = FromBytes(kTextureRgba);
  r.factor = FromBytes(kFactorRgba);
  // Current starts as the diffuse colour, so a first stage that reads kCurrent sees diffuse.
  r.cur = r.diffuse;
  r.tmp = {{0, 0, 0, 0}};
  return r;
}

Rgba8 ToBytes(const V4& v) {
  Rgba8 b;
  // Rounds to nearest: 81.8 becomes 82, where a plain cast would give 81.
  for (int c = 0; c < 4; ++c) b[c] = static_cast<uint8_t>(std::lround(Clamp01(v[c]) * 255.0f));
  return b;
}

::testing::AssertionResult Near(const Rgba8& got, const Rgba8& want, int tolerance = 2) {
  for (int c = 0; c < 4; ++c) {
    // The bytes are promoted to int before subtracting, so a negative difference does not wrap.
    // The unary plus below prints them as numbers, not characters.
    if (std::abs(got[c] - want[c]) > tolerance) {
      return ::testing::AssertionFailure() << "got (" << +got[0] << "," << +got[1] << "," << +got[2] << ","
                                           << +got[3] << ") want (" << +want[0] << "," << +want[1] << ","
                                           << +want[2] << "," << +want[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

struct StageCase {
  std::string name;
  std::vector<FFStage> stages;
};

std::vector<StageCase> CombinerCases() {
  std::vector<StageCase> cases;
  // Every operation as colour and alpha operation, with distinct registers in each argument.
  for (uint8_t op = 2; op <= 26; ++op) {
    // Bump operations 22 and 23 take part too: Stage drops their arguments, and the expected
    // result is the untouched current colour, here diffuse.
    cases.push_back({"op " + std::to_string(op),
                     {Stage(op, kTexture, kDiffuse | kComplement, op, kTexture, kFactor, kFactor, kSpecular)}});
  }
  // Argument forms.
  const uint8_t forms[] = {kTexture | kComplement, kDiffuse | kReplicate, kFactor | kComplement | kReplicate,
                           kSpecular, kCurrent, kTemp, kTemp | kComplement};
  for (uint8_t a : forms) {
    cases.push_back({"select arg " + std::to_string(a), {Stage(kSelect1, a, 0, kSelect1, a, 0)}});
  }
  cases.push_back({"alpha disabled keeps current alpha", {Stage(kSelect1, kTexture, 0, kDisable, 0, 0)}});
  // The temporary register carries a result to a later stage without touching current.
  FFStage toTemp = Stage(kSelect1, kTexture, 0, kSelect1, kFactor, 0);
  // The second stage then sees diffuse in current and the first result in the temporary. Red is
  // 0.8 * 0.302, byte 62, and alpha 0.702 + 0.6 clamps to 255.
  toTemp.resultTemp = 1;
  cases.push_back({"temporary register",
                   {toTemp, Stage(kModulate, kCurrent, kTemp, kAdd, kTemp, kCurrent, 0, 0, false)}});
  // Exercises the clamp between stages. Red goes from 0.242 to 0.242 + 0.102 - 0.5, which clamps
  // to 0, and the lerp gives 0.8 * 0.051, byte 10. Carrying the negative value on would give 2.
  cases.push_back({"three stages",
                   {Stage(kModulate, kTexture, kDiffuse, kSelect1, kTexture, 0),
                    Stage(kAddSigned, kCurrent, kFactor, kModulate, kCurrent, kFactor),
                    Stage(kLerp, kSpecular, kCurrent, kSelect2, 0, kCurrent, kDiffuse)}});
  return cases;
}

TEST(FFPixel, CombinerMatchesTheFixedFunctionFormulas) {
  // Stays outside the OnGame body because its constructor and destructor run their own work
  // through OnGame. The empty path turns the binary cache off for this test.
  BinaryCacheScope off("");
  const std::vector<StageCase> cases = CombinerCases();
  OnGame([&] {
    zd3d::FFCache cache;
    {
      Target target;
      ASSERT_TRUE(target.Complete());
      for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FFKey key = ScreenKey(c.stages);
        const zd3d::FFProgram* p = cache.Get(key);
        ASSERT_NE(p->program, 0u);
        Regs regs = StartRegs();
        // Order matters: each stage reads the current and temporary values left by the one before.
        for (const FFStage& s : c.stages) RunStage(s, &regs);
        target.Clear(0, 0, 0, 0);
        target.Uniforms(*p, FromBytes(kFactorRgba), 0);
        target.FullQuad(kDiffuseRgba, kSpecularRgba, 0.5f, 0.5f);
        EXPECT_TRUE(Near(target.Read(1, 2), ToBytes(regs.cur))) << zd3d::GenFS(key);
      }
    }
    cache.Clear();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  });
}

TEST(FFPixel, MissingTextureIsOpaqueWhiteAndSpecularIsAdded) {
  BinaryCacheScope off("");
  OnGame([&] {
    zd3d::FFCache cache;
    {
      Target target;
      // The stage reads a texture but is marked unbound. Target still has its coloured texel on
      // unit 0, so sampling it instead of using white would give a different colour and alpha.
      FFKey key = ScreenKey({DefaultStage0(false)});
      key.addSpecular = 1;
      const zd3d::FFProgram* p = cache.Get(key);
      ASSERT_NE(p->program, 0u);
      target.Clear(0, 0, 0, 0);
      target.Uniforms(*p, FromBytes(kFactorRgba), 0);
      target.FullQuad(kDiffuseRgba, kSpecularRgba, 0.5f, 0.5f);
      const Rgba8 want = {204 + 13, 102 + 26, 51 + 38, 255};  // diffuse + specular, white alpha
      EXPECT_TRUE(Near(target.Read(2, 2), want));
    }
    cache.Clear();
  });
}

TEST(FFPixel, AlphaTestComparesInSteps) {
  BinaryCacheScope off("");
  struct Case {
    uint8_t func;
    uint8_t alpha;  // diffuse alpha byte
    float ref;
    bool passes;
  };
  // Function 0 means no test, so alpha 0 passes against 255. Values 1 to 7 behave as never, less,
  // equal, less-equal, greater, not-equal and greater-equal, with rows on either side of the
  // boundary for 2 to 7.
  const Case cases[] = {
      {0, 0, 255, true},   {1, 255, 0, false},  {2, 127, 128, true},  {2, 128, 128, false},
      {3, 128, 128, true}, {3, 129, 128, false}, {4, 128, 128, true},  {4, 129, 128, false},
      {5, 129, 128, true}, {5, 128, 128, false}, {6, 127, 128, true},  {6, 128, 128, false},
      {7, 128, 128, true}, {7, 127, 128, false},
  };
  OnGame([&] {
    zd3d::FFCache cache;
    {
      Target target;
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "func " << +c.func << " alpha " << +c.alpha << " ref " << c.ref);
        const FFKey key = ScreenKey({Stage(kSelect1, kDiffuse, 0, kSelect1, kDiffuse, 0)}, c.func);
        const zd3d::FFProgram* p = cache.Get(key);
        ASSERT_NE(p->program, 0u);
        target.Clear(0, 0, 1, 1);
        target.Uniforms(*p, FromBytes(kFactorRgba), c.ref);
        target.FullQuad({255, 0, 0, c.alpha}, kSpecularRgba, 0.5f, 0.5f);
        const Rgba8 got = target.Read(1, 1);
        // The quad is red over a blue clear, so a passing fragment leaves red and a discarded one
        // leaves blue.
        EXPECT_EQ(got[0] == 255 && got[2] == 0, c.passes);
      }
      // A fragment alpha of exactly 0.5 rounds to 128 and passes GREATEREQUAL 128.
      const FFKey key = ScreenKey({Stage(kSelect1, kDiffuse, 0, kSelect1, kFactor, 0)}, 7);
      const zd3d::FFProgram* p = cache.Get(key);
      for (float ref : {128.0f, 129.0f}) {
        target.Clear(0, 0, 1, 1);
        // No diffuse byte gives exactly 0.5, so the alpha comes from the factor uniform. 0.5 * 255
        // is 127.5, which must count as 128: it passes against 128 and fails against 129.
        target.Uniforms(*p, {{0, 0, 0, 0.5f}}, ref);
        target.FullQuad({255, 0, 0, 255}, kSpecularRgba, 0.5f, 0.5f);
        EXPECT_EQ(target.Read(1, 1)[0] == 255, ref == 128.0f) << ref;
      }
    }
    cache.Clear();
  });
}

TEST(FFPixel, BorderAndProjectedCoordinates) {
  BinaryCacheScope off("");
  const Rgba8 left = {255, 0, 0, 255}, right = {0, 255, 0, 255}, border = {10, 20, 30, 40};
  OnGame([&] {
    zd3d::FFCache cache;
    {
      Target target;
      target.SetTexture({left, right}, 2);
      struct Case {
        const char* name;
        uint8_t borderBits;
        uint8_t transformCount;
        uint8_t projected;
        float u, v;
        Rgba8 want;
      };
      // Border bit 1 covers U and bit 2 covers V. Without the bit for its axis, a coordinate out
      // of range falls back to the clamped edge texel. The two texels meet at u = 0.5.
      const Case cases[] = {
          {"inside", 3, 0, 0, 0.75f, 0.5f, right},
          {"u beyond 1 with U border", 1, 0, 0, 1.5f, 0.5f, border},
          {"u beyond 1 with V border only", 2, 0, 0, 1.5f, 0.5f, right},
          {"v below 0 with V border", 2, 0, 0, 0.25f, -0.5f, border},
          {"transform without projection", 0, 3, 0, 0.75f, 0.5f, right},
          {"projected by the third component", 0, 3, 1, 0.75f, 0.5f, left},  // uv / 2
      };
      for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFStage s = Stage(kSelect1, kTexture, 0, kSelect1, kTexture, 0);
        s.border = c.borderBits;
        s.transformCount = c.transformCount;
        s.projected = c.projected;
        const FFKey key = ScreenKey({s});
        const zd3d::FFProgram* p = cache.Get(key);
        ASSERT_NE(p->program, 0u);
        target.Clear(0, 0, 0, 0);
        target.Uniforms(*p, FromBytes(kFactorRgba), 0);
        if (p->uBorder >= 0) {
          float colours[8][4] = {};
          for (int ch = 0; ch < 4; ++ch) colours[0][ch] = border[ch] / 255.0f;
          // The uniform is set as an array of eight colours; this single-stage key fills entry 0
          // and leaves the rest zero.
          glUniform4fv(p->uBorder, 8, &colours[0][0]);
        }
        if (c.transformCount) {
          // Row-major Direct3D matrix: identity with z scaled by 2, read as a row-vector product.
          const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
          ASSERT_GE(p->uTM[0], 0);
          // With GL_FALSE each Direct3D row becomes a GL column, so matrix times column vector
          // equals Direct3D's row vector times matrix. Projection divides by the third component,
          // 2, so u = 0.75 becomes 0.375 and lands on the left texel.
          glUniformMatrix4fv(p->uTM[0], 1, GL_FALSE, m);
        }
        target.FullQuad(kDiffuseRgba, kSpecularRgba, c.u, c.v);
        EXPECT_TRUE(Near(target.Read(1, 1), c.want, 1));
      }
    }
    cache.Clear();
  });
}

// With the draw path's uRhw, a screen position names a pixel centre as in Direct3D.
TEST(FFPixel, PreTransformedPointsLandOnPixelCentres) {
  BinaryCacheScope off("");
  OnGame([&] {
    zd3d::FFCache cache;
    {
      Target target;
      FFKey key = ScreenKey({Stage(kSelect1, kDiffuse, 0, kSelect1, kDiffuse, 0)});
      key.pointList = 1;
      const zd3d::FFProgram* p = cache.Get(key);
      ASSERT_NE(p->program, 0u);
      target.Clear(0, 0, 0, 0);
      target.Uniforms(*p, FromBytes(kFactorRgba), 0);
      std::vector<Vertex> points;
      // By the uRhw mapping, (3, 2) becomes (0.75, -0.25), the centre of column 3 and GL row 1.
      for (auto [x, y] : {std::pair{0.0f, 0.0f}, {3.0f, 2.0f}}) {
        Vertex v{x, y, 0.5f, 1.0f, {}, {}, 0, 0};
        ToD3DColor({255, 255, 255, 255}, v.diffuse);
        points.push_back(v);
      }
      target.Draw(GL_POINTS, points);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          // Screen row y is GL row kH - 1 - y on an unflipped target.
          const bool lit = (x == 0 && y == 0) || (x == 3 && y == 2);
          // All 16 pixels are checked, so a point that is shifted or covers a neighbour fails as
          // well as a missing one.
          EXPECT_EQ(target.Read(x, kH - 1 - y)[0], lit ? 255 : 0) << x << "," << y;
        }
      }
    }
    cache.Clear();
  });
}

}  // namespace
