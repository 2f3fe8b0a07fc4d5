// Generated GLSL: golden text for a few keys (so any change of the generator is seen), the
// text rules that matter for the draw path, and a wide table of keys that must all compile and
// link on the GL at hand.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FfpTestEnv.h"
#include "FfpTestKeys.h"

namespace {

using namespace ffptest;
using zd3d::FFKey;
using zd3d::FFStage;

// This is a plain substring search. The parts the tests pass often carry their leading spaces,
// semicolon and newline, so a change of spacing in the generator fails them as surely as a change
// of words.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Golden files live beside this source. NERIM_UPDATE_GOLDEN=1 rewrites them from the generator
// instead of comparing (see golden/README.md).
std::filesystem::path GoldenDir() {
  return NERIM_FFP_GOLDEN_DIR;
}

// Binary mode here matches the binary write in GoldenText, so no line-end conversion can make
// equal text differ. A file that can't be opened reads as an empty string, which is why the caller
// checks that it exists first.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(FFGen, GoldenText) {
  const char* update = std::getenv("NERIM_UPDATE_GOLDEN");
  // Only the first character counts: "1" and "10" both rewrite, while "0", an empty value and an
  // unset variable compare.
  const bool rewrite = update && update[0] == '1';
  for (const NamedKey& nk : GoldenKeys()) {
    SCOPED_TRACE(nk.name);
    const std::pair<const char*, std::string> texts[] = {{".vert", zd3d::GenVS(nk.key)},
                                                         {".frag", zd3d::GenFS(nk.key)}};
    for (const auto& [suffix, text] : texts) {
      const std::filesystem::path path = GoldenDir() / (nk.name + suffix);
      // A rewriting run skips both checks below, so it proves nothing about the text; comparing
      // takes a second run without the variable.
      if (rewrite) {
        std::ofstream(path, std::ios::binary) << text;
        continue;
      }
      // A missing file ends the whole test, while differing text is only recorded, so one run can
      // report several changed files.
      ASSERT_TRUE(std::filesystem::exists(path)) << path << " (run with NERIM_UPDATE_GOLDEN=1)";
      EXPECT_EQ(text, ReadAll(path)) << path;
    }
  }
}

TEST(FFGen, DefaultTexturedLitKey) {
  const FFKey k = DefaultTexturedLit();
  const std::string vs = zd3d::GenVS(k);
  const std::string fs = zd3d::GenFS(k);
  // Texture set n sits at attribute location 4 + n: set 0 is at 4 here, and the set 3 case in
  // TextRules expects 7.
  for (const char* line : {"layout(location=0) in vec4 aPos;\n", "layout(location=1) in vec3 aNrm;\n",
                           "layout(location=4) in vec4 aT0;\n", "uniform mat4 uMVP;\n", "uniform mat4 uWV;\n",
                           "uniform mat3 uNM;\n", " vec4 md=uMD, ma=uMA, ms=uMS, me=uME;\n"}) {
    EXPECT_TRUE(Has(vs, line)) << line;
  }
  // All four material colours come from uniforms in this key, as the md, ma, ms, me line above
  // shows, so a vertex colour input would have no reader.
  EXPECT_FALSE(Has(vs, "aCol0"));
  EXPECT_FALSE(Has(vs, "uLD"));  // no light enabled: no light arrays
  EXPECT_TRUE(Has(fs, "  vec3 rc=clamp(t0.rgb*cur.rgb,0.0,1.0);\n"));
  EXPECT_TRUE(Has(fs, "  float ra=clamp(t0.a,0.0,1.0);\n"));
  EXPECT_TRUE(Has(fs, "uniform sampler2D uS0;\n"));
}

TEST(FFGen, TextRules) {
  // The four lists hold text that must or must not occur, first in the vertex and then in the
  // fragment source. An empty list checks nothing.
  struct Case {
    const char* name;
    FFKey key;
    std::vector<std::string> vsHas, vsLacks, fsHas, fsLacks;
  };
  std::vector<Case> cases;
  {
    // Fog arrives ready-made in the alpha of the second vertex colour. The alpha test rounds to
    // whole steps of 255 before comparing: alpha 0.5 gives floor(127.5 + 0.5) = 128 and passes a
    // reference of 128, which the bare 127.5 would fail.
    FFKey k = RhwFogAlphaTest();
    cases.push_back({"pre-transformed never declares uMVP", k, {"uniform vec4 uRhw;\n", " vF=c1.a;\n"},
                     {"uMVP", "uWV", "uNM"}, {" if(!(floor(cur.a*255.0+0.5)>=uAR)) discard;\n"}, {}});
  }
  {
    FFKey k;
    k.texSize[0] = 2;
    // Neither argument names the texture, so the operation alone must bring in the coordinates and
    // the sampler. The first argument is weighted by the texture alpha: at t0.a = 0.25 the result
    // is 0.25 of vD plus 0.75 of uTF.
    AddStage(&k, Stage(kBlendTextureAlpha, kDiffuse, kFactor, kSelect1, kDiffuse, 0));
    cases.push_back({"BLENDTEXTUREALPHA reads its own texture",
                     k,
                     {"layout(location=4) in vec4 aT0;\n"},
                     {},
                     {"uniform sampler2D uS0;\n", "  vec3 rc=clamp(mix(uTF.rgb,vD.rgb,t0.a),0.0,1.0);\n"},
                     {}});
  }
  {
    FFKey k;
    k.texSize[0] = 2;
    // With t0 fixed at 1.0, a stage that multiplies by the texture leaves the current colour as it
    // was, and no sampler is declared.
    AddStage(&k, DefaultStage0(false));
    cases.push_back({"missing texture samples as opaque white", k, {}, {}, {"  vec4 t0=vec4(1.0);\n"}, {"uS0"}});
  }
  {
    FFKey k;
    k.texSize[0] = 2;
    k.texSize[3] = 4;
    FFStage s = DefaultStage0(true);
    // The vertex format holds sets 0 and 3, but stage 0 reads set 3. An input for set 0 would be
    // declared without a reader.
    s.texIndex = 3;
    AddStage(&k, s);
    cases.push_back({"only the sets the stages read are declared",
                     k,
                     {"layout(location=7) in vec4 aT3;\n", "  tc=aT3;\n"},
                     {"aT0"},
                     {},
                     {}});
  }
  {
    FFKey k;
    k.texSize[0] = 1;
    FFStage s = DefaultStage0(true);
    s.texIndex = 9;  // out of range: constant coordinates
    AddStage(&k, s);
    cases.push_back({"out-of-range set", k, {"  tc=vec4(0.0,0.0,0.0,1.0);\n"}, {"in vec4 aT"}, {}, {}});
  }
  {
    FFKey k;
    k.lighting = 1;
    k.lightCount = 2;
    k.lightType[0] = 3;
    k.lightType[1] = 2;
    // A source of 0 takes the material uniform, 1 the first vertex colour and 2 the second. So
    // diffuse becomes c0, ambient and emissive become c1, and specular, left at 0, stays uMS.
    k.diffuseSource = 1;
    k.ambientSource = 2;
    k.emissiveSource = 2;
    cases.push_back({"lit without normals or specular",
                     k,
                     {" vec3 en=vec3(0.0,0.0,1.0);\n", " vec4 md=c0, ma=c1, ms=uMS, me=c1;\n",
                      "  vec3 L=-uLR[0].xyz; float at=1.0;\n", "  float rho=dot(-L,uLR[1].xyz);\n",
                      "uniform vec4 uLD[2], uLS[2], uLA[2], uLP[2], uLR[2], uLT[2], uLC[2];\n", " vS=vec4(0.0);\n"},
                     {"vec3 V=", "uNM", "H=normalize"},
                     {},
                     {}});
  }
  {
    FFKey k = ThreeLights();
    k.localViewer = 0;
    cases.push_back({"a viewer at infinity lies along -z of camera space",
                     k,
                     {" vec3 V=vec3(0.0,0.0,-1.0);\n"},
                     {"V=-normalize(ep)"},
                     {},
                     {}});
  }
  {
    FFKey k;
    k.stageCount = 0;
    k.alphaFunc = 1;
    k.fogKind = 3;
    k.fogMode = 1;
    // The vertex shader only hands on the depth in vF, and the fragment shader turns it into a
    // factor. With uFog.z = 0.5 and a depth of 2 that is exp(-1), about 0.37.
    cases.push_back({"no stages, alpha NEVER, table exp fog",
                     k,
                     {" vF=abs(ep.z);\n", "uniform mat4 uWV;\n"},
                     {"uniform vec4 uFog;\n"},
                     {" discard;\n", "uniform highp vec4 uFog;\n", " highp float f=clamp(exp(-uFog.z*vF),0.0,1.0);\n"},
                     {"rc="}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string vs = zd3d::GenVS(c.key);
    const std::string fs = zd3d::GenFS(c.key);
    for (const auto& s : c.vsHas) EXPECT_TRUE(Has(vs, s)) << s << "\n" << vs;
    for (const auto& s : c.vsLacks) EXPECT_FALSE(Has(vs, s)) << s << "\n" << vs;
    for (const auto& s : c.fsHas) EXPECT_TRUE(Has(fs, s)) << s << "\n" << fs;
    for (const auto& s : c.fsLacks) EXPECT_FALSE(Has(fs, s)) << s << "\n" << fs;
  }
}

// Only the key decides the text: bytes that change nothing the generator reads give the same
// sources (and so share one cache file), bytes it reads change them.
TEST(FFGen, SourcesFollowOnlyTheKey) {
  const FFKey a = DefaultTexturedLit();
  FFKey unusedSet = a;
  unusedSet.texSize[5] = 3;  // no stage reads set 5
  // Equality covers the whole key, so these two take separate entries in a cache keyed by FFKey
  // even though their text is identical.
  EXPECT_FALSE(a == unusedSet);
  EXPECT_EQ(zd3d::GenVS(a), zd3d::GenVS(unusedSet));
  EXPECT_EQ(zd3d::GenFS(a), zd3d::GenFS(unusedSet));
  FFKey normalize = a;
  normalize.normalizeNormals = 1;
  EXPECT_NE(zd3d::GenVS(a), zd3d::GenVS(normalize));
}

// Keys the draw path can make, over every operation, argument form, coordinate source,
// transform, fog, light and alpha-test setting.
std::vector<NamedKey> CompileTable() {
  std::vector<NamedKey> keys = GoldenKeys();
  for (uint8_t op = 2; op <= 26; ++op) {
    FFKey k;
    k.diffuse = 1;
    k.specular = 1;
    k.texSize[0] = 2;
    AddStage(&k, Stage(op, kTexture | kComplement, kDiffuse | kReplicate, op, kTexture, kSpecular | kComplement,
                       kFactor | kReplicate, kFactor));
    // Odd operations send the first stage's result to the temporary register that the second stage
    // reads as kTemp. With even ones kTemp is read although no stage was told to fill it, and that
    // must compile too.
    k.stage[0].resultTemp = op % 2;
    // The first stage uses operation 24 for colour and alpha alike; here it is paired with alpha
    // operation 25, so both pairings get compiled.
    AddStage(&k, Stage(op, kTemp, kCurrent | kReplicate, op == 24 ? 25 : op, kTemp, kCurrent, kSpecular,
                       kDiffuse | kComplement));
    keys.push_back({"op " + std::to_string(op), k});
  }
  for (int rhw = 0; rhw <= 1; ++rhw) {
    for (uint8_t gen = 0; gen <= 3; ++gen) {
      for (uint8_t count : {0, 1, 2, 3, 4}) {
        for (uint8_t projected = 0; projected <= 1; ++projected) {
          // This leaves nine pairs of count and projection for each coordinate source: five plain
          // and four projected. With four sources and two vertex kinds the loops add 72 keys.
          if (projected && count == 0) continue;
          FFKey k;
          k.rhw = rhw;
          k.normal = !rhw;
          // A count of 0 still needs a set to read, so the vertex format then holds two
          // components.
          k.texSize[1] = count ? count : 2;
          FFStage s = DefaultStage0(true);
          s.texIndex = 1;
          s.texGen = gen;
          s.transformCount = count;
          s.projected = projected;
          s.border = count % 4;
          AddStage(&k, s);
          keys.push_back({"texcoord rhw=" + std::to_string(rhw) + " gen=" + std::to_string(gen) +
                              " count=" + std::to_string(count) + " projected=" + std::to_string(projected),
                          k});
        }
      }
    }
  }
  for (uint8_t kind = 1; kind <= 3; ++kind) {
    for (uint8_t mode = 1; mode <= 3; ++mode) {
      for (int variant = 0; variant < 3; ++variant) {  // plain, range fog, pre-transformed
        if (variant == 2 && kind == 1) continue;
        FFKey k;
        k.rhw = variant == 2;
        k.specular = mode != 2;
        k.rangeFog = variant == 1;
        k.fogKind = kind;
        // Kind 2 carries no mode, so its three passes must differ elsewhere: alphaFunc becomes 7,
        // 0 and 1, and the specular bytes change too. Equal keys would break the size check at the
        // end of the compile test.
        k.fogMode = kind == 2 ? 0 : mode;
        // Over the nine pairs this gives 4, 5, 6, then 7, 0, 1, then 2, 3, 4, so all eight alpha
        // functions also meet fog.
        k.alphaFunc = static_cast<uint8_t>((kind * 3 + mode) % 8);
        k.addSpecular = mode == 3;
        keys.push_back({"fog kind=" + std::to_string(kind) + " mode=" + std::to_string(mode) +
                            " variant=" + std::to_string(variant),
                        k});
      }
    }
  }
  for (uint8_t lights = 0; lights <= 8; ++lights) {
    FFKey k;
    k.normal = lights % 3 != 2;
    k.diffuse = 1;
    k.specular = lights % 2;
    k.lighting = 1;
    k.specularEnable = lights % 2;
    // A local viewer is set only along with normals. Counts 1 and 5 pass the modulo test, but 5
    // has no normals, so just the one-light key gets it.
    k.localViewer = k.normal && lights % 4 == 1;
    k.normalizeNormals = lights % 2 == 0;
    k.diffuseSource = lights % 3;
    k.ambientSource = (lights + 1) % 3;
    k.specularSource = k.specularEnable ? (lights + 2) % 3 : 0;
    k.emissiveSource = lights % 2;
    k.lightCount = lights;
    // The types rotate with the count, so a slot does not keep one type: two lights get types 3
    // and 1, three lights get 1, 2 and 3.
    for (int i = 0; i < lights; ++i) k.lightType[i] = static_cast<uint8_t>(1 + (i + lights) % 3);
    k.addSpecular = k.specularEnable;
    AddStage(&k, Stage(kModulate, kCurrent, kFactor, kSelect1, kCurrent, 0));
    keys.push_back({"lights " + std::to_string(lights), k});
  }
  {
    FFKey k;  // every stage active, each reading its own set
    k.diffuse = 1;
    for (int s = 0; s < 8; ++s) {
      k.texSize[s] = static_cast<uint8_t>(1 + s % 4);
      FFStage st = Stage(static_cast<uint8_t>(kModulate + s), kTexture, kCurrent, kModulate, kTexture, kCurrent,
                         kDiffuse, 0, s != 5);
      // Stage 5 is the one without a texture. It falls back to set 0 and border 0, though the
      // vertex format still holds set 5.
      st.texIndex = static_cast<uint8_t>(st.bound ? s : 0);
      st.border = st.bound ? static_cast<uint8_t>(s % 4) : 0;
      AddStage(&k, st);
    }
    k.pointList = 1;
    keys.push_back({"eight stages", k});
  }
  for (uint8_t func = 0; func <= 7; ++func) {
    FFKey k;
    k.rhw = 1;
    k.diffuse = 1;
    k.alphaFunc = func;
    AddStage(&k, Stage(kSelect1, kDiffuse, 0, kSelect1, kDiffuse, 0));
    keys.push_back({"alpha func " + std::to_string(func), k});
  }
  return keys;
}

TEST(FFGen, EveryKeyOfTheTableCompilesAndLinks) {
  BinaryCacheScope off("");
  const std::vector<NamedKey> keys = CompileTable();
  // The loops alone add 139 keys (25 operations, 72 coordinate, 24 fog, 9 light, 1 eight-stage and
  // 8 alpha), so a loop that stops running early is likely to show here.
  ASSERT_GT(keys.size(), 100u);
  OnGame([&] {
    zd3d::FFCache cache;
    for (const NamedKey& nk : keys) {
      // A failed build still returns a record, with program 0, so the pointer is read without a
      // null check and the loop goes on to report every bad key.
      const zd3d::FFProgram* p = cache.Get(nk.key);
      EXPECT_NE(p->program, 0u) << nk.name << "\n" << zd3d::GenVS(nk.key) << "\n" << zd3d::GenFS(nk.key);
    }
    // This holds only if no two keys in the table are equal, golden ones included. A new entry
    // must differ from the others in at least one byte, not just in its name.
    EXPECT_EQ(cache.Size(), keys.size());
    cache.Clear();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  });
}

}  // namespace
