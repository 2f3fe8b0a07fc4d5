/*
 * Turns a Granny material into engine images and draw states, and undoes those states after the
 * draw. CreateFromGrannyMaterialPointer reads the texture names, loads the images and derives the
 * type; SetSpecularInfo picks which apply and restore routines run. The sphere maps, the specular
 * offset and its matrix are static, so one TranslateSpecularMatrix call scrolls the highlight of
 * every specular material. Apply and restore must pair up on one material with its specular flag
 * and the device's alpha blending unchanged in between, because the restore side chooses its path
 * from them again.
 */
#include "GrannyMaterial.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "GraphicThing.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "StateManager.h"

D3DXCOLOR g_fSpecularColor(0.0f, 0.0f, 0.0f, 0.0f);

CGraphicImageInstance CGrannyMaterial::ms_akSphereMapInstance[CGrannyMaterial::SPHERE_MAP_NUM];
D3DXVECTOR3 CGrannyMaterial::ms_v3SpecularTrans(0.0f, 0.0f, 0.0f);
D3DXMATRIX CGrannyMaterial::ms_matSpecular(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                           0.0f, 0.0f, 0.0f, 0.0f, 1.0f);

namespace {

constexpr float kSpecularWrap = 1000000.0f;
constexpr size_t kMaxImagePath = 255;

// A null name gives an empty string, which IsIn never matches. The cast to unsigned char keeps
// tolower defined for bytes above 127. "Tree\Bark.DDS" becomes "tree/bark.dds".
std::string NormalizedName(const char* name) {
  std::string out = name ? name : "";
  for (char& c : out) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const char* TextureName(const granny_material* material, granny_material_texture_type kind) {
  const granny_texture* texture = GrannyGetMaterialTextureByType(material, kind);
  return texture ? texture->FromFileName : nullptr;
}

// 255 at or above 1, 0 at or below 0 (and for NaN), rounded in between.
DWORD Channel(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  // Adding 0.5 before the cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
  return static_cast<DWORD>(value * 255.0f + 0.5f);
}

IDirect3DTexture9* TextureOf(CGraphicImage* image) {
  return image ? image->GetTextureReference().GetD3DTexture() : nullptr;
}

float Wrapped(float value) {
  return value >= kSpecularWrap ? 0.0f : value;
}

}  // namespace

void CGrannyMaterial::CreateSphereMap(unsigned slot, const char* fileName) {
  if (slot >= SPHERE_MAP_NUM) {
    TraceError("CGrannyMaterial::CreateSphereMap: slot %u of %s is not one of the %d", slot,
               fileName ? fileName : "", SPHERE_MAP_NUM);
    return;
  }
  CResourceManager* manager = CResourceManager::ms_singleton;
  CResource* resource = manager && fileName ? manager->GetResourcePointer(fileName) : nullptr;
  CGraphicImage* image =
      resource && resource->IsType(CGraphicImage::Type()) ? static_cast<CGraphicImage*>(resource) : nullptr;
  ms_akSphereMapInstance[slot].SetImagePointer(image);
}

void CGrannyMaterial::DestroySphereMap() {
  for (CGraphicImageInstance& instance : ms_akSphereMapInstance) instance.Destroy();
}

// The matrix is rebuilt from the running offset on each call, not multiplied onto the last one.
// The specular pass uses two texture coordinates, so only x and y move the lookup.
void CGrannyMaterial::TranslateSpecularMatrix(float dx, float dy, float dz) {
  ms_v3SpecularTrans.x = Wrapped(ms_v3SpecularTrans.x + dx);
  ms_v3SpecularTrans.y = Wrapped(ms_v3SpecularTrans.y + dy);
  ms_v3SpecularTrans.z = Wrapped(ms_v3SpecularTrans.z + dz);
  D3DXMatrixTranslation(&ms_matSpecular, ms_v3SpecularTrans.x, ms_v3SpecularTrans.y, ms_v3SpecularTrans.z);
}

CGrannyMaterial::CGrannyMaterial() = default;

CGrannyMaterial::~CGrannyMaterial() = default;

CGraphicImage* CGrannyMaterial::__GetImagePointer(const char* fileName) {
  CResourceManager* manager = CResourceManager::ms_singleton;
  if (!manager || !fileName || !*fileName) return nullptr;
  const size_t length = std::strlen(fileName);
  std::string path;
  const std::string local = GetModelLocalPath();
  // The model's folder is put before names of three or more characters without a drive letter;
  // "C:/a.dds" is used as it stands. A joined path of 254 characters or more falls back to the
  // bare name.
  if (length >= 3 && fileName[1] != ':' && local.size() + length + 1 < kMaxImagePath)
    path = local + fileName;
  else
    path = fileName;
  // Texture names come from model files: a name that gives another kind of resource is no image.
  CResource* resource = manager->GetResourcePointer(path.c_str());
  return resource && resource->IsType(CGraphicImage::Type()) ? static_cast<CGraphicImage*>(resource)
                                                             : nullptr;
}

bool CGrannyMaterial::CreateFromGrannyMaterialPointer(granny_material* material) {
  m_pgrnMaterial = material;

  const char* diffuse = nullptr;
  const char* second = nullptr;
  // The name only has to begin with "Blend", in upper or lower case, so "blend_rock" counts. With
  // fewer than two maps the material goes to the lookup by usage below.
  if (material && material->MapCount >= 2 && material->Maps && material->Name &&
      strncasecmp(material->Name, "Blend", 5) == 0) {
    const granny_material_map* maps = material->Maps;
    diffuse = TextureName(maps[0].Material, GrannyDiffuseColorTexture);
    second = TextureName(maps[1].Material, GrannyDiffuseColorTexture);
  } else {
    diffuse = TextureName(material, GrannyDiffuseColorTexture);
    second = TextureName(material, GrannyOpacityTexture);
  }
  // Names for IsIn are always the material's own maps', also for a "Blend" material.
  m_stDiffuseName = NormalizedName(TextureName(material, GrannyDiffuseColorTexture));
  m_stOpacityName = NormalizedName(TextureName(material, GrannyOpacityTexture));

  m_bTwoSided = false;
  granny_variant member{};
  if (material && GrannyFindMatchingMember(material->ExtendedData.Type, material->ExtendedData.Object,
                                           "Two-sided", &member)) {
    // The zeroed second entry ends the layout, so the conversion writes a single 32-bit integer
    // into value.
    granny_data_type_definition layout[2] = {};
    layout[0].Type = GrannyInt32Member;
    layout[0].Name = "Two-sided";
    int32_t value = 0;
    GrannyConvertSingleObject(member.Type, member.Object, layout, &value);
    // Only 1 means two-sided; a missing member, 0 or 2 leaves the material one-sided.
    m_bTwoSided = value == 1;
  }

  if (diffuse) m_roImage[0] = __GetImagePointer(diffuse);
  if (second) m_roImage[1] = __GetImagePointer(second);
  // The loaded image decides, not the name: an opacity texture that gives no image leaves the
  // material TYPE_DIFFUSE_PNT.
  m_eType = m_roImage[1].IsNull() ? TYPE_DIFFUSE_PNT : TYPE_BLEND_PNT;
  return true;
}

void CGrannyMaterial::CopyForOverride(const CGrannyMaterial& other) {
  m_pgrnMaterial = other.m_pgrnMaterial;
  m_roImage[0] = other.m_roImage[0];
  m_roImage[1] = other.m_roImage[1];
  m_eType = other.m_eType;
  m_stDiffuseName = other.m_stDiffuseName;
  m_stOpacityName = other.m_stOpacityName;
  m_bTwoSided = false;
  // This also resets the routine pair, so specular values for the copy must be set after this
  // call.
  SetSpecularInfo(false, 0.0f, 0);
}

void CGrannyMaterial::SetImagePointer(int slot, CGraphicImage* image) {
  if (slot == 0 || slot == 1) m_roImage[slot] = image;
}

void CGrannyMaterial::SetSpecularInfo(bool enable, float power, uint8_t sphereMapIndex) {
  m_bSpecularEnable = enable ? 1 : 0;
  m_fSpecularPower = power;
  m_bSphereMapIndex = sphereMapIndex;
  // Runs after the flag is stored, because the choice of routines reads it.
  __SelectRenderStatePair();
}

void CGrannyMaterial::__SelectRenderStatePair() {
  if (m_bSpecularEnable) {
    m_pfnApplyRenderState = &CGrannyMaterial::__ApplySpecularRenderState;
    m_pfnRestoreRenderState = &CGrannyMaterial::__RestoreSpecularRenderState;
  } else {
    m_pfnApplyRenderState = &CGrannyMaterial::__ApplyDiffuseRenderState;
    m_pfnRestoreRenderState = &CGrannyMaterial::__RestoreDiffuseRenderState;
  }
}

CGraphicImage* CGrannyMaterial::GetImagePointer(int slot) const {
  return slot == 0 || slot == 1 ? m_roImage[slot].GetPointer() : nullptr;
}

IDirect3DTexture9* CGrannyMaterial::GetD3DTexture(int slot) const {
  return TextureOf(GetImagePointer(slot));
}

// The diffuse name is tested first, so a file used for both reports slot 0. Skipping empty stored
// names keeps a null or empty fileName from matching. The slot is written only on a match.
bool CGrannyMaterial::IsIn(const char* fileName, int* slot) const {
  const std::string name = NormalizedName(fileName);
  int found = -1;
  if (!m_stDiffuseName.empty() && name == m_stDiffuseName)
    found = 0;
  else if (!m_stOpacityName.empty() && name == m_stOpacityName)
    found = 1;
  if (found < 0) return false;
  if (slot) *slot = found;
  return true;
}

IDirect3DTexture9* CGrannyMaterial::__GetSphereMapTexture() const {
  // The index comes with the caller's material data: a slot outside the ten binds nothing.
  if (m_bSphereMapIndex >= SPHERE_MAP_NUM) return nullptr;
  const CGraphicTexture* texture = ms_akSphereMapInstance[m_bSphereMapIndex].GetTexturePointer();
  return texture ? texture->GetD3DTexture() : nullptr;
}

void CGrannyMaterial::__ApplyDiffuseRenderState() {
  CStateManager& state = CStateManager::Instance();
  state.SetTexture(0, GetD3DTexture(0));
  if (m_bTwoSided) {
    // The old cull mode is kept in the material itself, so applying twice without a restore would
    // overwrite it with D3DCULL_NONE.
    m_dwLastCullRenderStateForTwoSideRendering = state.GetRenderState(D3DRS_CULLMODE);
    state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
}

void CGrannyMaterial::__RestoreDiffuseRenderState() {
  if (m_bTwoSided)
    CStateManager::Instance().SetRenderState(D3DRS_CULLMODE, m_dwLastCullRenderStateForTwoSideRendering);
}

// Stage 0 modulates the diffuse texture by the vertex colour and takes its alpha times the texture
// factor's, whose alpha is the specular power; stage 1 adds the sphere map, looked up by the
// camera-space reflection vector through the scrolling specular matrix, weighted by that alpha.
void CGrannyMaterial::__ApplySpecularRenderState() {
  CStateManager& state = CStateManager::Instance();
  // The specular pass turns the stage alpha into the highlight's weight, which blending would read
  // as opacity, so blended draws take the diffuse path.
  if (state.GetRenderState(D3DRS_ALPHABLENDENABLE) == TRUE) {
    __ApplyDiffuseRenderState();
    return;
  }
  state.SetTexture(0, GetD3DTexture(0));
  state.SetTexture(1, __GetSphereMapTexture());
  // Channel stays within 8 bits, so the shifted parts cannot overlap: power 0.5 with pure red
  // gives 0x80FF0000.
  const DWORD factor = Channel(m_fSpecularPower) << 24 | Channel(g_fSpecularColor.r) << 16 |
                       Channel(g_fSpecularColor.g) << 8 | Channel(g_fSpecularColor.b);
  state.SetRenderState(D3DRS_TEXTUREFACTOR, factor);

  // Each state saved from here on has its restore in __RestoreSpecularRenderState; a state added
  // here needs one there too.
  state.SaveTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  state.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SaveTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  state.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SaveTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SaveTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
  state.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);

  state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  // The result is arg1 plus arg1's alpha times arg2, so the lit texture has to be arg1: colour
  // 0.4, alpha 0.5 and sphere map 0.6 give 0.4 + 0.5 * 0.6 = 0.7.
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATEALPHA_ADDCOLOR);
  state.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);

  state.SetTransform(D3DTS_TEXTURE1, &ms_matSpecular);
  state.SaveTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  // The scrolled coordinates can run far past 1, so the sphere map has to repeat instead of
  // stopping at its edge.
  state.SaveSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  state.SaveSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

void CGrannyMaterial::__RestoreSpecularRenderState() {
  CStateManager& state = CStateManager::Instance();
  // This must give the same answer as in the apply routine. If alpha blending were switched in
  // between, the saved states would stay in place or be restored without a save.
  if (state.GetRenderState(D3DRS_ALPHABLENDENABLE) == TRUE) {
    __RestoreDiffuseRenderState();
    return;
  }
  state.RestoreTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS);
  state.RestoreSamplerState(1, D3DSAMP_ADDRESSU);
  state.RestoreSamplerState(1, D3DSAMP_ADDRESSV);
  state.RestoreTextureStageState(1, D3DTSS_TEXCOORDINDEX);
  // Stage 1 is switched off rather than restored, so later draws end at stage 0 until something
  // enables it again.
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.RestoreTextureStageState(0, D3DTSS_COLORARG1);
  state.RestoreTextureStageState(0, D3DTSS_COLORARG2);
  state.RestoreTextureStageState(0, D3DTSS_COLOROP);
  state.RestoreTextureStageState(0, D3DTSS_ALPHAARG1);
  state.RestoreTextureStageState(0, D3DTSS_ALPHAARG2);
  state.RestoreTextureStageState(0, D3DTSS_ALPHAOP);
}
