// The outdoor map of the map tests loaded on the recording Direct3D 9 fake for its drawing: an
// environment set with fog, a gradient sky, clouds and a lens flare, the special pictures the passes
// load (as PNG under their game names, which is what the fake decodes), a camera over the player, and
// the map's protected lists reachable. Used by the tests of the passes' states and draws and of the
// environment's hook-up.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>

#include "CameraManager.h"
#include "EnvironmentData.h"
#include "MapOutdoor.h"
#include "OutdoorMap.h"
#include "StateManager.h"
#include "TerrainPatch.h"
#include "writers/ImageWriters.h"

namespace nerim::test::outdoor_drawing {

namespace w = nerim::test::world;

// The map with its frame lists and patch list open to the tests.
class DrawingMap : public CMapOutdoor {
 public:
  using CMapOutdoor::__CollectCollisionPCBlocker;
  using CMapOutdoor::__CollectCollisionShadowReceiver;
  using CMapOutdoor::__CollectShadowReceiver;
  using CMapOutdoor::m_PCBlockerVector;
  using CMapOutdoor::m_ShadowReceiverVector;
  using CMapOutdoor::OnRender;
};

// The special pictures by their game names, lower-cased the way the resource manager looks them up.
inline std::map<std::string, w::Bytes> FakeSpecialFiles() {
  std::map<std::string, w::Bytes> files;
  auto add = [&](std::string name, uint32_t argb) {
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    files[name] = WritePng(SolidImage(4, 4, argb));
  };
  for (int n = 1; n <= CMapOutdoor::kWaterFrameCount; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, CMapOutdoor::kWaterTextureFormat, n);
    add(name, 0xFF0000FFu + uint32_t(n));
  }
  add(CMapOutdoor::kWhiteTextureFileName, 0xFFFFFFFFu);
  add(CMapOutdoor::kPCBlockerAlphaFileName, 0x80FFFFFFu);
  for (const char* piece : {"flare1.dds", "flare2.dds", "flare3.dds", "flare4.dds", "flare6.dds"})
    add(std::string(CMapOutdoor::kFlareFolder) + "/" + piece, 0xFFFFFFFFu);
  add("d:/tolv work/environment/sun.dds", 0xFFFFE000u);
  add("d:/tolv work/special/cloud.dds", 0xFFFFFFFFu);
  for (int face = 0; face < 6; ++face)
    add("d:/tolv work/sky/face" + std::to_string(face) + ".dds", 0xFF808080u);
  return files;
}

// Fog, a gradient sky of two upper bands and one lower, clouds, and a lens flare with its sun.
inline SEnvironmentData DrawingEnvironment() {
  SEnvironmentData env;
  Environment_Init(env);
  env.bFogEnable = TRUE;
  env.bDensityFog = FALSE;
  env.fFogNearDistance = 4000.0f;
  env.fFogFarDistance = 9000.0f;
  env.FogColor = D3DXCOLOR(0.5f, 0.6f, 0.7f, 1.0f);
  env.bySkyBoxGradientLevelUpper = 2;
  env.bySkyBoxGradientLevelLower = 1;
  SGradientColor band;
  band.m_FirstColor = D3DXCOLOR(0.2f, 0.3f, 0.9f, 1.0f);
  band.m_SecondColor = D3DXCOLOR(0.5f, 0.6f, 1.0f, 1.0f);
  env.SkyBoxGradientColorVector.assign(3, band);
  env.strCloudTextureFileName = "d:/tolv work/special/cloud.dds";
  env.strMainFlareTextureFileName = "d:/tolv work/environment/sun.dds";
  // The sun low in the north, in front of a camera looking north.
  D3DXVECTOR3 light(0.0f, -0.95f, 0.3f);
  D3DXVec3Normalize(&light, &light);
  env.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND].Direction = {light.x, light.y, light.z};
  return env;
}

// The camera south of the player, looking north and down at it.
inline void LookAtPlayer(const D3DXVECTOR3& player, float back = 1500.0f, float up = 1200.0f) {
  CGraphicBase::SetEyeCamera(player.x, player.y - back, player.z + up, player.x, player.y, player.z, 0, 0, 1);
  CGraphicBase::SetPerspective(60.0f, 4.0f / 3.0f, 100.0f, 100000.0f);
}

}  // namespace nerim::test::outdoor_drawing
