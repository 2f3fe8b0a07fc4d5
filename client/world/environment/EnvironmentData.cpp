/*
 * Fills an SEnvironmentData in two separate steps: Environment_Init writes the defaults, and
 * Environment_Load overlays what a text file of nested groups provides. The load does not run the
 * init itself, so a caller who wants defaults under the file's values must call Environment_Init
 * first. The loader keeps a current group that the helpers share: each successful SelectChildNode
 * is matched by a SelectParentNode, and a key is looked up in whichever group is selected at that
 * moment. Colours, vectors and floats are read through finite_number, while flags, bytes and names
 * come straight from the loader.
 */
#include "EnvironmentData.h"

#include "FiniteNumber.h"
#include "TextFileLoader.h"

namespace {

// The whole struct is zeroed first, then the fields are set. Direct3D uses only the colours and
// the direction of a directional light; position, range, attenuation and the cone angles have no
// effect on it.
void InitDirectionalLight(D3DLIGHT9& light) {
  light = D3DLIGHT9{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  light.Position = {0.0f, 0.0f, 0.0f};
  light.Direction = {0.5f, 0.5f, -0.5f};
  light.Range = 0.0f;
  light.Falloff = 1.0f;
  light.Attenuation0 = 0.0f;
  light.Attenuation1 = 1.0f;
  light.Attenuation2 = 0.0f;
  light.Theta = 0.0f;
  light.Phi = 0.0f;
}

// The light's colours as the reader's colour getter takes them.
bool ReadLightColor(const CTextFileLoader& loader, const char* key, D3DCOLORVALUE* colour) {
  // The getter works on a copy seeded with the present colour, and the light is written only after
  // success, so a failed read leaves it as it was.
  D3DXCOLOR value(*colour);
  if (!finite_number::GetTokenColor(loader, key, &value)) return false;
  *colour = {value.r, value.g, value.b, value.a};
  return true;
}

// One light's sub-group: its direction is the shared working direction, then its three keys.
void ReadEnvironmentLightGroup(CTextFileLoader& loader, const char* group, const D3DVECTOR& direction,
                               BOOL* enable, D3DLIGHT9* light) {
  // Leaving here comes before the direction is assigned: a light whose group is absent keeps its
  // old direction even when the file gives a shared one.
  if (!loader.SelectChildNode(group)) return;
  light->Direction = direction;
  loader.GetTokenBoolean("enable", enable);
  ReadLightColor(loader, "diffuse", &light->Diffuse);
  ReadLightColor(loader, "ambient", &light->Ambient);
  loader.SelectParentNode();
}

// The float values of a list key, each its leading number (0 when none); false when the key is missing
// or a value is not finite.
bool ReadEnvironmentFloats(CTextFileLoader& loader, const char* key, std::vector<float>* values) {
  const CTokenVector* tokens = nullptr;
  if (!loader.GetTokenVector(key, &tokens) || !tokens) return false;
  values->clear();
  values->reserve(tokens->size());
  for (const std::string& token : *tokens) {
    float value = 0.0f;
    // A failure midway leaves the values read so far in the vector, so callers must test the
    // result before using it.
    if (!finite_number::ReadFloat(token, &value)) return false;
    values->push_back(value);
  }
  return true;
}

// Reads exactly eight floats, r g b a of the first colour and then of the second. There is no
// length check here, so the caller must guarantee eight values from v on.
SGradientColor GradientFrom(const float* v) {
  SGradientColor colour;
  colour.m_FirstColor = D3DXCOLOR(v[0], v[1], v[2], v[3]);
  colour.m_SecondColor = D3DXCOLOR(v[4], v[5], v[6], v[7]);
  return colour;
}

// Expects the sky box group to be selected already. The two gradient levels must be read before
// the gradient list, whose length is checked against them.
void ReadSkyBox(CTextFileLoader& loader, SEnvironmentData& data) {
  static const char* const kFaceKeys[6] = {"frontfacefilename", "backfacefilename", "leftfacefilename",
                                           "rightfacefilename", "topfacefilename",  "bottomfacefilename"};
  loader.GetTokenBoolean("btexturerendermode", &data.bSkyBoxTextureRenderMode);
  finite_number::GetTokenVector3(loader, "scale", &data.v3SkyBoxScale);
  loader.GetTokenByte("gradientlevelupper", &data.bySkyBoxGradientLevelUpper);
  loader.GetTokenByte("gradientlevellower", &data.bySkyBoxGradientLevelLower);
  for (int i = 0; i < 6; ++i) loader.GetTokenString(kFaceKeys[i], &data.strSkyBoxFaceFileName[i]);
  finite_number::GetTokenVector2(loader, "cloudscale", &data.v2CloudScale);
  finite_number::GetTokenFloat(loader, "cloudheight", &data.fCloudHeight);
  finite_number::GetTokenVector2(loader, "cloudtexturescale", &data.v2CloudTextureScale);
  finite_number::GetTokenVector2(loader, "cloudspeed", &data.v2CloudSpeed);
  loader.GetTokenString("cloudtexturefilename", &data.strCloudTextureFileName);

  std::vector<float> values;
  // The empty test is needed because 0 % 8 is 0 and GradientFrom would then read past the data. Of
  // a longer list, say 16 values, only the first eight are used.
  if (ReadEnvironmentFloats(loader, "cloudcolor", &values) && !values.empty() && values.size() % 8 == 0)
    data.CloudGradientColor = GradientFrom(values.data());

  if (ReadEnvironmentFloats(loader, "gradient", &values) && values.size() % 8 == 0) {
    const size_t bands = size_t(data.bySkyBoxGradientLevelUpper) + size_t(data.bySkyBoxGradientLevelLower);
    // One band takes eight floats: levels 3 and 2 make 5 bands and need 40 values. A list of 32 is
    // ignored and the earlier bands stay.
    if (values.size() == 8 * bands) {
      data.SkyBoxGradientColorVector.clear();
      for (size_t i = 0; i < bands; ++i)
        data.SkyBoxGradientColorVector.push_back(GradientFrom(&values[8 * i]));
    }
  }
}

}  // namespace

// Strings and the gradient vector are cleared explicitly, so a record used before does not carry
// its old cloud, flare or gradient entries into the next load.
void Environment_Init(SEnvironmentData& data) {
  for (int i = 0; i < SEnvironmentData::ENV_DIRLIGHT_NUM; ++i) {
    data.bDirLightEnable[i] = FALSE;
    InitDirectionalLight(data.DirLights[i]);
  }

  data.Material = D3DMATERIAL9{};
  data.Material.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
  data.Material.Ambient = {0.8f, 0.8f, 0.8f, 1.0f};
  data.Material.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
  data.Material.Emissive = {0.8f, 0.8f, 0.8f, 1.0f};
  data.Material.Power = 0.0f;

  data.bFogEnable = TRUE;
  data.bDensityFog = TRUE;
  data.fFogNearDistance = 12800.0f;
  data.fFogFarDistance = 17920.0f;
  data.FogColor = D3DXCOLOR(0.5f, 0.5f, 0.5f, 1.0f);
  data.byFogLevel = 0;

  data.bFilteringEnable = FALSE;
  data.FilteringColor = D3DXCOLOR(0.3f, 0.1f, 0.1f, 0.0f);
  data.byFilteringAlphaSrc = 2;
  data.byFilteringAlphaDest = 2;

  data.v3SkyBoxScale = D3DXVECTOR3(3500.0f, 3500.0f, 3500.0f);
  data.bSkyBoxTextureRenderMode = FALSE;
  data.bySkyBoxGradientLevelUpper = 0;
  data.bySkyBoxGradientLevelLower = 0;

  data.v2CloudScale = D3DXVECTOR2(200000.0f, 200000.0f);
  data.fCloudHeight = 30000.0f;
  data.v2CloudTextureScale = D3DXVECTOR2(4.0f, 4.0f);
  data.v2CloudSpeed = D3DXVECTOR2(0.001f, 0.001f);
  data.strCloudTextureFileName.clear();
  data.CloudGradientColor = SGradientColor();
  data.SkyBoxGradientColorVector.clear();

  data.bLensFlareEnable = FALSE;
  data.LensFlareBrightnessColor = D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f);
  data.fLensFlareMaxBrightness = 1.0f;
  data.bMainFlareEnable = FALSE;
  data.strMainFlareTextureFileName.clear();
  data.fMainFlareSize = 0.2f;

  data.bReserved = FALSE;
  data.fWindStrength = 0.2f;
}

bool Environment_Load(SEnvironmentData& data, const char* fileName) {
  CTextFileLoader loader;
  if (!fileName || !loader.Load(fileName)) return false;

  loader.GetTokenBoolean("reserved", &data.bReserved);

  if (loader.SelectChildNode("directionallight")) {
    // Starts from the background light's direction, so without a direction key that one is handed
    // to both lights whose groups exist.
    D3DXVECTOR3 direction(data.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND].Direction.x,
                          data.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND].Direction.y,
                          data.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND].Direction.z);
    finite_number::GetTokenVector3(loader, "direction", &direction);
    const D3DVECTOR shared = {direction.x, direction.y, direction.z};
    ReadEnvironmentLightGroup(loader, "background", shared,
                              &data.bDirLightEnable[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND],
                              &data.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND]);
    ReadEnvironmentLightGroup(loader, "character", shared,
                              &data.bDirLightEnable[SEnvironmentData::ENV_DIRLIGHT_CHARACTER],
                              &data.DirLights[SEnvironmentData::ENV_DIRLIGHT_CHARACTER]);
    // Back to the outer group; otherwise the material group would be looked up inside this one.
    loader.SelectParentNode();
  }

  if (loader.SelectChildNode("material")) {
    ReadLightColor(loader, "diffuse", &data.Material.Diffuse);
    ReadLightColor(loader, "ambient", &data.Material.Ambient);
    ReadLightColor(loader, "emissive", &data.Material.Emissive);
    loader.SelectParentNode();
  }

  if (loader.SelectChildNode("fog")) {
    const CTokenVector* level = nullptr;
    // The mere presence of foglevel selects density fog. The enable flag and both distances are
    // then not read, so they keep the record's values; without the key they are read and density
    // fog is turned off.
    if (loader.GetTokenVector("foglevel", &level) && level) {
      loader.GetTokenByte("foglevel", &data.byFogLevel);
      data.bDensityFog = TRUE;
    } else {
      data.bDensityFog = FALSE;
      loader.GetTokenBoolean("enable", &data.bFogEnable);
      finite_number::GetTokenFloat(loader, "neardistance", &data.fFogNearDistance);
      finite_number::GetTokenFloat(loader, "fardistance", &data.fFogFarDistance);
    }
    // The colour applies to both kinds of fog, so it is read outside the branch.
    finite_number::GetTokenColor(loader, "color", &data.FogColor);
    loader.SelectParentNode();
  }

  if (loader.SelectChildNode("filter")) {
    loader.GetTokenBoolean("enable", &data.bFilteringEnable);
    finite_number::GetTokenColor(loader, "color", &data.FilteringColor);
    loader.GetTokenByte("alphasrc", &data.byFilteringAlphaSrc);
    loader.GetTokenByte("alphadest", &data.byFilteringAlphaDest);
    loader.SelectParentNode();
  }

  if (loader.SelectChildNode("skybox")) {
    ReadSkyBox(loader, data);
    loader.SelectParentNode();
  }

  if (loader.SelectChildNode("lensflare")) {
    loader.GetTokenBoolean("enable", &data.bLensFlareEnable);
    finite_number::GetTokenColor(loader, "brightnesscolor", &data.LensFlareBrightnessColor);
    finite_number::GetTokenFloat(loader, "maxbrightness", &data.fLensFlareMaxBrightness);
    loader.GetTokenBoolean("mainflareenable", &data.bMainFlareEnable);
    loader.GetTokenString("mainflaretexturefilename", &data.strMainFlareTextureFileName);
    finite_number::GetTokenFloat(loader, "mainflaresize", &data.fMainFlareSize);
    loader.SelectParentNode();
  }
  return true;
}
