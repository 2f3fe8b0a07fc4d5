// The 166-byte key (layout, hash, equality) and the in-memory program cache on a real GL context.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "FfpTestEnv.h"
#include "FfpTestKeys.h"
#include "LogCapture.h"

namespace {

using namespace ffptest;
using zd3d::FFCache;
using zd3d::FFKey;
using zd3d::FFProgram;

// Counts matching lines, not matches: each line adds 0 or 1, even if the text occurs in it twice.
size_t CountLines(const std::vector<nerim::test::SystemLogLine>& lines, const std::string& text) {
  size_t n = 0;
  for (const auto& line : lines) n += line.text.find(text) != std::string::npos;
  return n;
}

TEST(FFKey, FieldsSitAtTheirBytes) {
  FFKey k;
  const uint8_t* base = k.bytes();
  struct Field {
    const char* name;
    const uint8_t* at;
    size_t byte;
  };
  // Stage s starts at byte 38 + 16 * s. So stage[3].texIndex is 38 + 48 + 12 = 98, and
  // stage[7].projected is 38 + 112 + 15 = 165, the last byte of the key. Moving a field changes
  // the hash of every key that sets it.
  const Field fields[] = {
      {"rhw", &k.rhw, 0},
      {"normal", &k.normal, 1},
      {"diffuse", &k.diffuse, 2},
      {"specular", &k.specular, 3},
      {"texSize[0]", &k.texSize[0], 4},
      {"texSize[7]", &k.texSize[7], 11},
      {"pointList", &k.pointList, 12},
      {"lighting", &k.lighting, 13},
      {"specularEnable", &k.specularEnable, 14},
      {"localViewer", &k.localViewer, 15},
      {"normalizeNormals", &k.normalizeNormals, 16},
      {"diffuseSource", &k.diffuseSource, 17},
      {"ambientSource", &k.ambientSource, 18},
      {"specularSource", &k.specularSource, 19},
      {"emissiveSource", &k.emissiveSource, 20},
      {"lightCount", &k.lightCount, 21},
      {"lightType[0]", &k.lightType[0], 22},
      {"lightType[7]", &k.lightType[7], 29},
      {"fogKind", &k.fogKind, 30},
      {"fogMode", &k.fogMode, 31},
      {"rangeFog", &k.rangeFog, 32},
      {"alphaFunc", &k.alphaFunc, 33},
      {"addSpecular", &k.addSpecular, 34},
      {"stageCount", &k.stageCount, 35},
      {"zero", &k.zero[0], 36},
      {"stage[0].colorOp", &k.stage[0].colorOp, 38},
      {"stage[0].projected", &k.stage[0].projected, 38 + 15},
      {"stage[1].colorOp", &k.stage[1].colorOp, 54},
      {"stage[3].texIndex", &k.stage[3].texIndex, 38 + 48 + 12},
      {"stage[7].alphaArg2", &k.stage[7].alphaArg2, 38 + 112 + 7},
      {"stage[7].projected", &k.stage[7].projected, 165},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(static_cast<size_t>(f.at - base), f.byte);
  }
  // A fresh key is all zero: no byte is left to chance.
  FFKey garbage;
  // The fill makes a skipped byte visible: if assigning a fresh key left one out, such as the two
  // at 36 and 37, it would still read 0xA5.
  std::memset(garbage.bytes(), 0xA5, sizeof garbage);
  garbage = FFKey();
  for (size_t i = 0; i < sizeof(FFKey); ++i) ASSERT_EQ(garbage.bytes()[i], 0) << i;
}

TEST(FFKey, HashMatchesReferenceValues) {
  FFKey zero;
  // The fixed values pin the start value, the mixing steps and the byte order. Comparing two
  // hashes made by the same code would not notice a change in any of them.
  EXPECT_EQ(zd3d::FFKeyHash(zero), 0x9c0930c7343cc5abull);
  FFKey k;
  k.rhw = 1;
  k.stageCount = 1;
  k.stage[0].colorOp = 4;
  k.stage[0].projected = 1;
  // This sets byte 165, the very last one, so the expected hash also depends on the loop reaching
  // the end of the key.
  k.stage[7].projected = 7;
  EXPECT_EQ(zd3d::FFKeyHash(k), 0x188e65e75f5a1fbfull);
  EXPECT_EQ(zd3d::FFHashBytes(zd3d::kFFHashStart, "abc", 3), 0xe16801510db89efdull);
  // The source hash runs over the fragment text, then the vertex text, without separators.
  EXPECT_EQ(zd3d::SourceHash("ab", "c"), 0xe16801510db89efdull);
  // Order counts: these arguments hash as "cab", not "abc". Since nothing separates the two texts,
  // only their joined bytes matter, and moving the split point alone would not change the result.
  EXPECT_NE(zd3d::SourceHash("c", "ab"), 0xe16801510db89efdull);
}

TEST(FFKey, EveryByteSplitsKeys) {
  const FFKey zero;
  const uint64_t zeroHash = zd3d::FFKeyHash(zero);
  // The unused bytes at 36 and 37 are covered as well. They take part in hash and equality, so
  // code that fills a key must leave them at zero or equal states will build separate programs.
  for (size_t i = 0; i < sizeof(FFKey); ++i) {
    FFKey k;
    k.bytes()[i] = 1;
    EXPECT_FALSE(zd3d::FFKeyEq(k, zero)) << i;
    EXPECT_NE(zd3d::FFKeyHash(k), zeroHash) << i;
    FFKey copy = k;
    EXPECT_TRUE(copy == k) << i;
    EXPECT_EQ(zd3d::FFKeyHash(copy), zd3d::FFKeyHash(k)) << i;
  }
}

TEST(FFCache, HitReturnsTheSameRecordWithoutBuilding) {
  BinaryCacheScope off("");
  OnGame([] {
    FFCache cache;
    // The counters are global and keep running from test to test, so a copy is taken here and only
    // differences are checked.
    const zd3d::FFBuildCounters before = zd3d::g_ffCounters;
    const uint64_t progCount = zd3d::g_stats.n[zd3d::kStatProg];
    FFProgram* a = cache.Get(DefaultTexturedLit());
    FFProgram* b = cache.Get(RhwFogAlphaTest());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->program, 0u);
    EXPECT_NE(b->program, 0u);
    EXPECT_TRUE(a->key == DefaultTexturedLit());
    // The first record was handed out before the second was added, so this also checks that adding
    // an entry did not move it. Callers hold these pointers.
    EXPECT_EQ(cache.Get(DefaultTexturedLit()), a);
    EXPECT_EQ(cache.Get(RhwFogAlphaTest()), b);
    EXPECT_EQ(cache.Size(), 2u);
    // Four calls to Get, two keys, two builds: the repeated calls must not reach the builder.
    EXPECT_EQ(zd3d::g_ffCounters.builds - before.builds, 2u);
    EXPECT_EQ(zd3d::g_ffCounters.compiles - before.compiles, 2u);
    // Each build is timed under "prog".
    EXPECT_EQ(zd3d::g_stats.n[zd3d::kStatProg] - progCount, 2u);
    // Serials start at 0 so the first draw uploads everything.
    EXPECT_EQ(a->transformSerial + a->worldViewSerial + a->textureMatrixSerial + a->materialSerial +
                  a->lightSerial + a->fogSerial + a->textureFactorSerial + a->alphaRefSerial + a->borderSerial +
                  a->viewportSerial,
              0u);

    // The GL names are copied out first because Clear empties the cache, and a and b must not be
    // read after that.
    const GLuint pa = a->program, pb = b->program;
    cache.Clear();
    glUseProgram(0);  // a deleted program lives on while it is current
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_FALSE(glIsProgram(pa));
    EXPECT_FALSE(glIsProgram(pb));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  });
}

TEST(FFCache, UniformLocationsAndSamplerUnits) {
  BinaryCacheScope off("");
  OnGame([] {
    FFCache cache;
    {
      SCOPED_TRACE("three lights");
      const FFProgram* p = cache.Get(ThreeLights());
      ASSERT_NE(p->program, 0u);
      // GL reports -1 for a uniform that the linked program does not use, so a location of 0 or
      // more shows that the name was declared and is really read.
      const std::pair<const char*, int> used[] = {
          {"uMVP", p->uMVP}, {"uWV", p->uWV}, {"uNM", p->uNM}, {"uMA", p->uMA},           {"uME", p->uME},
          {"uMP", p->uMP},   {"uAmb", p->uAmb}, {"uLD", p->uLD}, {"uLS", p->uLS},         {"uLA", p->uLA},
          {"uLP", p->uLP},   {"uLR", p->uLR}, {"uLT", p->uLT}, {"uLC", p->uLC},           {"uFog", p->uFog},
          {"uFogColor", p->uFogColor}};
      for (const auto& [name, loc] : used) EXPECT_GE(loc, 0) << name;
      // Diffuse and specular come from the vertex colours, so their material uniforms go unused,
      // and no stage reads the texture factor.
      for (int loc : {p->uMD, p->uMS, p->uTF, p->uRhw, p->uAR, p->uBorder, p->uTM[0]}) EXPECT_EQ(loc, -1);
      // The light arrays are sized by the light count.
      GLint size = 0;
      GLenum type = 0;
      GLuint index = GL_INVALID_INDEX;
      const char* name = "uLD[0]";
      // The array is asked for by its first element. An unknown name raises no GL error but yields
      // GL_INVALID_INDEX, hence the check before the index is used.
      glGetUniformIndices(p->program, 1, &name, &index);
      ASSERT_NE(index, GL_INVALID_INDEX);
      char buf[32];
      glGetActiveUniform(p->program, index, sizeof buf, nullptr, &size, &type, buf);
      // The size counts array elements, not floats: three vec4 entries give 3, one for each light
      // in the key.
      EXPECT_EQ(size, 3);
    }
    {
      SCOPED_TRACE("pre-transformed");
      const FFProgram* p = cache.Get(RhwFogAlphaTest());
      ASSERT_NE(p->program, 0u);
      EXPECT_GE(p->uRhw, 0);
      EXPECT_GE(p->uAR, 0);
      EXPECT_GE(p->uFogColor, 0);
      // The fog factor comes with the vertex, so only the fog colour is needed and uFog is absent.
      // Positions go through uRhw, which leaves the matrices, normals and lights without a use.
      for (int loc : {p->uMVP, p->uWV, p->uNM, p->uMD, p->uLD, p->uFog}) EXPECT_EQ(loc, -1);
    }
    {
      SCOPED_TRACE("multi stage");
      const FFProgram* p = cache.Get(MultiStage());
      ASSERT_NE(p->program, 0u);
      EXPECT_GE(p->uTM[0], 0);
      EXPECT_GE(p->uTM[1], 0);
      EXPECT_EQ(p->uTM[2], -1);
      EXPECT_GE(p->uBorder, 0);
      EXPECT_GE(p->uFog, 0);  // table fog reads it in the fragment shader
      // Nothing has been drawn yet, so the units must have been set while the program was built.
      // Unit 0 would pass by GL's default of 0; it is uS1 that proves the assignment.
      for (int unit : {0, 1}) {
        const std::string name = "uS" + std::to_string(unit);
        const GLint loc = glGetUniformLocation(p->program, name.c_str());
        ASSERT_GE(loc, 0) << name;
        // Starting at -1 keeps a query that writes nothing from passing as unit 0.
        GLint value = -1;
        glGetUniformiv(p->program, loc, &value);
        EXPECT_EQ(value, unit) << name;
      }
      // Stage 3 has no texture bound: no sampler at all.
      EXPECT_EQ(glGetUniformLocation(p->program, "uS3"), -1);
    }
    cache.Clear();
  });
}

TEST(FFCache, FailedBuildIsLoggedOnceAndCachedAsProgramZero) {
  BinaryCacheScope off("");
  // Keys the draw path never makes, so that one of the two shaders cannot compile.
  FFKey badFragment;  // the stage names its texture without the key saying it reads one
  badFragment.stageCount = 1;
  // Both selects are valid operations. Only the colour argument is at fault, because the text then
  // uses t0 without declaring it.
  badFragment.stage[0].colorOp = kSelect1;
  badFragment.stage[0].alphaOp = kSelect1;
  badFragment.stage[0].colorArg1 = kTexture;
  badFragment.stage[0].alphaArg1 = kDiffuse;
  // Pre-transformed vertices have no camera-space position or normal, so the lighting code added
  // by the next lines refers to names that the vertex shader lacks.
  FFKey badVertex = RhwFogAlphaTest();  // lit without camera-space values
  badVertex.lighting = 1;
  badVertex.lightCount = 1;
  badVertex.lightType[0] = 1;
  struct Case {
    const char* name;
    FFKey key;
    const char* sourceLine;  // a line of the failing source, quoted in the message
  };
  const Case cases[] = {{"fragment", badFragment, "vec3 rc=clamp(t0.rgb,0.0,1.0);"},
                        {"vertex", badVertex, "uniform vec4 uRhw;"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, created before the build, keeps the line counts below from
    // mixing the two cases.
    nerim::test::LogCapture log;
    OnGame([&] {
      FFCache cache;
      const zd3d::FFBuildCounters before = zd3d::g_ffCounters;
      FFProgram* p = cache.Get(c.key);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->program, 0u);
      // The locations stay at -1, a value that GL's uniform calls silently ignore.
      EXPECT_EQ(p->uTF, -1);
      EXPECT_EQ(p->uRhw, -1);
      // The failure itself is cached. Without that, each draw with this key would compile and log
      // again; here three calls must leave one build and one failure.
      EXPECT_EQ(cache.Get(c.key), p);
      EXPECT_EQ(cache.Get(c.key), p);
      EXPECT_EQ(zd3d::g_ffCounters.builds - before.builds, 1u);
      EXPECT_EQ(zd3d::g_ffCounters.failures - before.failures, 1u);
      // A failed build counts under builds and failures but not under compiles, so compiles stands
      // for programs that were really made.
      EXPECT_EQ(zd3d::g_ffCounters.compiles - before.compiles, 0u);
      cache.Clear();  // nothing to delete for program 0
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
    const auto lines = log.Lines();
    EXPECT_EQ(CountLines(lines, "shader derleme hatasi:"), 1u);
    // The quoted line belongs to the shader that fails, which shows that the message carries the
    // right one of the two sources. A count of 1 also means that the source is not logged a second
    // time.
    EXPECT_EQ(CountLines(lines, c.sourceLine), 1u);
    for (const auto& line : lines) {
      if (line.text.find("shader derleme hatasi:") != std::string::npos) {
        // The message must go out at error level, not merely appear in the log.
        EXPECT_TRUE(line.error);
      }
    }
  }
}

}  // namespace
