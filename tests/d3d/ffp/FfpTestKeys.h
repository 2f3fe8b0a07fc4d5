// Hand-built fixed-function keys for the generator and cache tests, filled the way the draw path
// fills them from device state (arguments an operation does not read stay 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zd3d_ffp.h"

namespace ffptest {

// D3DTA selectors and modifiers.
constexpr uint8_t kDiffuse = 0, kCurrent = 1, kTexture = 2, kFactor = 3, kSpecular = 4, kTemp = 5;
constexpr uint8_t kComplement = 0x10, kReplicate = 0x20;

// D3DTEXTUREOP values used by the tests.
enum Op : uint8_t {
  kDisable = 1,
  kSelect1 = 2,
  kSelect2 = 3,
  kModulate = 4,
  kModulate2x = 5,
  kModulate4x = 6,
  kAdd = 7,
  kAddSigned = 8,
  kAddSigned2x = 9,
  kSubtract = 10,
  kAddSmooth = 11,
  kBlendDiffuseAlpha = 12,
  kBlendTextureAlpha = 13,
  kBlendFactorAlpha = 14,
  kBlendTextureAlphaPM = 15,
  kBlendCurrentAlpha = 16,
  kPremodulate = 17,
  kModAlphaAddColor = 18,
  kModColorAddAlpha = 19,
  kModInvAlphaAddColor = 20,
  kModInvColorAddAlpha = 21,
  kBumpEnvMap = 22,
  kBumpEnvMapLum = 23,
  kDot3 = 24,
  kMultiplyAdd = 25,
  kLerp = 26,
};

inline bool ReadsArg0(uint8_t op) { return op == 25 || op == 26; }
inline bool ReadsArg1(uint8_t op) { return op != 1 && op != 3 && op != 22 && op != 23; }
inline bool ReadsArg2(uint8_t op) { return op != 1 && op != 2 && op != 17 && op != 22 && op != 23; }

// A stage record: arguments the operations do not read are dropped, the texture flag follows
// from the arguments and operations.
inline zd3d::FFStage Stage(uint8_t colorOp, uint8_t c1, uint8_t c2, uint8_t alphaOp, uint8_t a1, uint8_t a2,
                           uint8_t c0 = 0, uint8_t a0 = 0, bool bound = true) {
  zd3d::FFStage s;
  s.colorOp = colorOp;
  s.alphaOp = alphaOp;
  s.colorArg0 = ReadsArg0(colorOp) ? c0 : 0;
  s.colorArg1 = ReadsArg1(colorOp) ? c1 : 0;
  s.colorArg2 = ReadsArg2(colorOp) ? c2 : 0;
  s.alphaArg0 = ReadsArg0(alphaOp) ? a0 : 0;
  s.alphaArg1 = ReadsArg1(alphaOp) ? a1 : 0;
  s.alphaArg2 = ReadsArg2(alphaOp) ? a2 : 0;
  bool tex = colorOp == 13 || colorOp == 15 || alphaOp == 13 || alphaOp == 15;
  for (uint8_t a : {s.colorArg0, s.colorArg1, s.colorArg2, s.alphaArg0, s.alphaArg1, s.alphaArg2}) {
    if ((a & 0x0F) == kTexture) tex = true;
  }
  s.usesTexture = tex;
  s.bound = tex && bound;
  return s;
}

inline void AddStage(zd3d::FFKey* k, const zd3d::FFStage& s) { k->stage[k->stageCount++] = s; }

// The Direct3D default stage 0 (texture times diffuse, texture alpha).
inline zd3d::FFStage DefaultStage0(bool bound) {
  return Stage(kModulate, kTexture, kCurrent, kSelect1, kTexture, kCurrent, 0, 0, bound);
}

struct NamedKey {
  std::string name;
  zd3d::FFKey key;
};

// Default states, texture on stage 0, no light enabled, FVF position + normal + one 2D set.
inline zd3d::FFKey DefaultTexturedLit() {
  zd3d::FFKey k;
  k.normal = 1;
  k.texSize[0] = 2;
  k.lighting = 1;
  AddStage(&k, DefaultStage0(true));
  return k;
}

// Pre-transformed, coloured, textured, fog from the specular alpha, alpha test GREATEREQUAL.
inline zd3d::FFKey RhwFogAlphaTest() {
  zd3d::FFKey k;
  k.rhw = 1;
  k.diffuse = 1;
  k.specular = 1;
  k.texSize[0] = 2;
  k.fogKind = 2;
  k.alphaFunc = 7;
  k.addSpecular = 1;
  AddStage(&k, DefaultStage0(true));
  return k;
}

// Three lights of every type, specular with a local viewer, vertex colour sources, range fog.
inline zd3d::FFKey ThreeLights() {
  zd3d::FFKey k;
  k.normal = 1;
  k.diffuse = 1;
  k.specular = 1;
  k.lighting = 1;
  k.specularEnable = 1;
  k.localViewer = 1;
  k.normalizeNormals = 1;
  k.diffuseSource = 1;
  k.specularSource = 2;
  k.lightCount = 3;
  k.lightType[0] = 1;
  k.lightType[1] = 2;
  k.lightType[2] = 3;
  k.fogKind = 1;
  k.fogMode = 2;
  k.rangeFog = 1;
  k.addSpecular = 1;
  AddStage(&k, Stage(kSelect1, kDiffuse, 0, kSelect1, kDiffuse, 0));
  return k;
}

// Four stages: generated reflection coordinates with a projected transform and border addressing;
// add-signed with complemented and replicated arguments into the temporary register; a lerp
// reading it; a texture-alpha blend with no texture bound. Table fog and a point list.
inline zd3d::FFKey MultiStage() {
  zd3d::FFKey k;
  k.normal = 1;
  k.texSize[0] = 2;
  k.texSize[1] = 3;
  k.pointList = 1;
  k.fogKind = 3;
  k.fogMode = 3;
  zd3d::FFStage s0 = Stage(kSelect1, kTexture, 0, kSelect1, kTexture, 0);
  s0.border = 3;
  s0.texGen = 3;
  s0.transformCount = 3;
  s0.projected = 1;
  AddStage(&k, s0);
  zd3d::FFStage s1 = Stage(kAddSigned, kTexture | kComplement, kFactor | kReplicate, kModulate, kTexture,
                           kCurrent | kComplement);
  s1.resultTemp = 1;
  s1.texIndex = 1;
  s1.border = 1;
  s1.transformCount = 2;
  AddStage(&k, s1);
  AddStage(&k, Stage(kLerp, kCurrent, kDiffuse, kMultiplyAdd, kCurrent, kSpecular, kTemp, kTemp | kComplement));
  AddStage(&k, Stage(kBlendTextureAlpha, kCurrent, kFactor, kDisable, 0, 0, 0, 0, false));
  return k;
}

// The keys whose text is kept as golden files.
inline std::vector<NamedKey> GoldenKeys() {
  return {{"default_textured_lit", DefaultTexturedLit()},
          {"rhw_fog_alphatest", RhwFogAlphaTest()},
          {"three_lights", ThreeLights()},
          {"multi_stage", MultiStage()}};
}

}  // namespace ffptest
