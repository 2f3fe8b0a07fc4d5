#pragma once

// A map's environment set: the two directional lights (background and character), the material,
// fog, colour filter, sky box, clouds and lens flare, read from a group/key file (".msenv") over
// the defaults. The map manager keeps one record per registered file; the renderers read it.

#include <string>
#include <vector>

#include "d3d9.h"
#include "d3dx9.h"

struct SGradientColor {
  D3DXCOLOR m_FirstColor{0.0f, 0.0f, 0.0f, 0.0f};   // top of a band of the sky
  D3DXCOLOR m_SecondColor{0.0f, 0.0f, 0.0f, 0.0f};  // bottom of the band
};

typedef std::vector<SGradientColor> TGradientColorVector;

struct SEnvironmentData {
  enum { ENV_DIRLIGHT_BACKGROUND, ENV_DIRLIGHT_CHARACTER, ENV_DIRLIGHT_NUM };

  BOOL bDirLightEnable[ENV_DIRLIGHT_NUM]{};
  D3DLIGHT9 DirLights[ENV_DIRLIGHT_NUM]{};
  D3DMATERIAL9 Material{};

  BOOL bFogEnable = 0;
  BOOL bDensityFog = 0;
  float fFogNearDistance = 0.0f;
  float fFogFarDistance = 0.0f;
  D3DXCOLOR FogColor{0.0f, 0.0f, 0.0f, 0.0f};
  BYTE byFogLevel = 0;

  BOOL bFilteringEnable = 0;
  D3DXCOLOR FilteringColor{0.0f, 0.0f, 0.0f, 0.0f};
  BYTE byFilteringAlphaSrc = 0;
  BYTE byFilteringAlphaDest = 0;

  D3DXVECTOR3 v3SkyBoxScale{0.0f, 0.0f, 0.0f};
  BOOL bSkyBoxTextureRenderMode = 0;
  BYTE bySkyBoxGradientLevelUpper = 0;
  BYTE bySkyBoxGradientLevelLower = 0;
  // Front, back, left, right, top, bottom.
  std::string strSkyBoxFaceFileName[6];

  D3DXVECTOR2 v2CloudScale{0.0f, 0.0f};
  float fCloudHeight = 0.0f;
  D3DXVECTOR2 v2CloudTextureScale{0.0f, 0.0f};
  D3DXVECTOR2 v2CloudSpeed{0.0f, 0.0f};
  std::string strCloudTextureFileName;
  SGradientColor CloudGradientColor;
  TGradientColorVector SkyBoxGradientColorVector;

  BOOL bLensFlareEnable = 0;
  D3DXCOLOR LensFlareBrightnessColor{0.0f, 0.0f, 0.0f, 0.0f};
  float fLensFlareMaxBrightness = 0.0f;
  BOOL bMainFlareEnable = 0;
  std::string strMainFlareTextureFileName;
  float fMainFlareSize = 0.0f;

  BOOL bReserved = 0;

  // The trees' wind; no key of the file sets it.
  float fWindStrength = 0.2f;

  float GetFogNearDistance() const { return fFogNearDistance; }
  float GetFogFarDistance() const { return fFogFarDistance; }
};

// Every default; the six sky face names are left as they are.
void Environment_Init(SEnvironmentData& data);
// Overlays the file: a missing group or key keeps what the record holds. False (the record
// untouched) when the file cannot be read.
bool Environment_Load(SEnvironmentData& data, const char* fileName);
