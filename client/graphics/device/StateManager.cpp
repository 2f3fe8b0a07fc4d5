/*
 * Holds a copy of the Direct3D 9 pipeline state and passes changes on to the device, so that reads
 * come from memory and several setters can skip a value already set. Save methods push the cached
 * value on a stack before setting a new one, and Restore methods set the last one again, so the
 * pairs must nest. Transforms set outside a scene wait in the cache until BeginScene sends them.
 * SetDefaultState rebuilds cache and device together and must follow creation and each device
 * reset.
 */
#include "StateManager.h"

#include <algorithm>
#include <cassert>
#include <cstring>

// Filled once from the device by the constructor and copied into the cache by ResetState, which
// therefore needs no further reads from the device.
DWORD gs_DefaultRenderStates[STATEMANAGER_MAX_RENDERSTATES];
// Static, so the light copies start as zeroes and outlive a single state manager.
D3DLIGHT9 CStateManager::m_kLightData[STATEMANAGER_MAX_LIGHTS];
BOOL CStateManager::m_abLightEnable[STATEMANAGER_MAX_LIGHTS];

namespace {

// For the members of CStateManager that return nothing.
#define STATEMANAGER_REQUIRE(condition)      \
  do {                                       \
    if (!(condition)) return __OutOfRange(); \
  } while (0)

// Serves samplers as well as texture stages. The values are unsigned, so a negative number passed
// by mistake becomes huge and fails the upper limit.
bool ValidStage(DWORD stage, DWORD type) {
  return stage < STATEMANAGER_MAX_STAGES && type < STATEMANAGER_MAX_TEXTURESTATES;
}

// Used in an assert alone, which disappears with NDEBUG; the attribute silences the
// unused-function warning that would follow.
[[maybe_unused]] bool MayTransformOutsideScene(D3DTRANSFORMSTATETYPE type) {
  return type == D3DTS_VIEW || type == D3DTS_PROJECTION || type == D3DTS_WORLD;
}

// The engine's render states, set in this order by SetDefaultState; the software vertex
// processing switch goes between the two lists.
struct SRenderStateValue {
  D3DRENDERSTATETYPE type;
  DWORD value;
};

// Reference 1 with GREATEREQUAL makes the alpha test drop pixels of alpha 0 alone, once a caller
// turns the test on; it starts disabled in the second list. The four material sources keep
// lighting from reading vertex colours.
constexpr SRenderStateValue kLeadingStates[] = {
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_ALPHAREF, 1},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
    {D3DRS_FOGSTART, 0},  // the bits of 0.0f
    {D3DRS_FOGEND, 0},
    {D3DRS_FOGDENSITY, 0},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_AMBIENT, 0},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPLANEENABLE, 0},
};

// Blending, fog and alpha test start disabled, but the blend factors and the fog mode are already
// chosen, so a caller that wants ordinary transparency has to switch on D3DRS_ALPHABLENDENABLE and
// nothing else. Clockwise faces are culled, so the winding of vertices matters.
constexpr SRenderStateValue kTrailingStates[] = {
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_CONTINUOUS},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xFFFFFFFF},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_CULLMODE, D3DCULL_CW},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0xFF000000},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_DITHERENABLE, TRUE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_COLORVERTEX, FALSE},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
};

}  // namespace

// Getters that must return a value call this directly and then return a fallback, as the macro
// suits void methods alone.
void CStateManager::__OutOfRange() {
  assert(false && "state index outside the cache");
}

// ---- the cached record --------------------------------------------------------------------------

void CStateManagerState::ResetState() {
  // Rewrites the cache without touching the device. The copied render states are those the device
  // had at creation, so they are true for a new or freshly reset device.
  std::memcpy(m_RenderStates, gs_DefaultRenderStates, sizeof m_RenderStates);
  for (DWORD stage = 0; stage < STATEMANAGER_MAX_STAGES; ++stage) {
    // Marks the entry as not known, since stage and sampler states are not read back from the
    // device as the render states are.
    std::fill(std::begin(m_TextureStates[stage]), std::end(m_TextureStates[stage]),
              STATEMANAGER_UNKNOWN_VALUE);
    std::fill(std::begin(m_SamplerStates[stage]), std::end(m_SamplerStates[stage]),
              STATEMANAGER_UNKNOWN_VALUE);
    m_Textures[stage] = nullptr;
  }
  m_PixelShader = nullptr;
  m_VertexShader = nullptr;
  m_VertexDeclaration = nullptr;
  m_dwFVF = D3DFVF_XYZ;
  for (D3DXMATRIX& matrix : m_Matrices) D3DXMatrixIdentity(&matrix);
  for (CStreamData& stream : m_StreamData) stream = {nullptr, 0};
  m_IndexData = {nullptr, 0};
  m_bVertexProcessing = FALSE;
}

// ---- construction and the frame ---------------------------------------------------------------

CStateManager::CStateManager(IDirect3DDevice9Ex* device)
    : m_lpD3DDev(device),
      m_bScene(false),
      m_dwBestMinFilter(D3DTEXF_ANISOTROPIC),
      m_dwBestMagFilter(D3DTEXF_ANISOTROPIC) {
  // Clears the record before anything reads it. The scene flag is already false here, which
  // SetDefaultState relies on when it calls EndScene.
  std::memset(&m_CurrentState, 0, sizeof m_CurrentState);
  // Must run before the first SetRenderState, or the engine's values would be recorded as the
  // device's own. The loop also passes numbers that name no render state; value starts at 0, so a
  // call that writes nothing records 0.
  for (DWORD type = 0; type < STATEMANAGER_MAX_RENDERSTATES; ++type) {
    DWORD value = 0;
    m_lpD3DDev->GetRenderState(static_cast<D3DRENDERSTATETYPE>(type), &value);
    gs_DefaultRenderStates[type] = value;
  }
  // Holds the device for the lifetime of this object; the destructor gives the reference back.
  m_lpD3DDev->AddRef();
  SetDefaultState();
}

CStateManager::~CStateManager() {
  if (m_lpD3DDev) m_lpD3DDev->Release();
  m_lpD3DDev = nullptr;
}

// Drops the saved values without setting them again. A Restore whose Save came before this call
// finds its stack empty.
void CStateManager::__ClearSaveStacks() {
  for (auto& stack : m_RenderStateStack) stack.clear();
  for (auto& stage : m_TextureStageStateStack)
    for (auto& stack : stage) stack.clear();
  for (auto& stage : m_SamplerStateStack)
    for (auto& stack : stage) stack.clear();
  for (auto& stack : m_TransformStack) stack.clear();
  m_PixelShaderStack.clear();
  m_VertexShaderStack.clear();
  m_VertexDeclarationStack.clear();
  m_FVFStack.clear();
  m_VertexProcessingStack.clear();
}

void CStateManager::SetDefaultState() {
  // The cache is about to say that no scene is open: make it true on the device as well.
  EndScene();

  D3DCAPS9 caps;
  // If the capability query fails, the zeroes stay and lead to linear filtering below.
  std::memset(&caps, 0, sizeof caps);
  m_lpD3DDev->GetDeviceCaps(&caps);
  // Remembers the best filters for SetBestFiltering. The samplers themselves start out linear
  // further down.
  m_dwBestMinFilter =
      (caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
  m_dwBestMagFilter =
      (caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
  // Caps the level at 4: a device that offers 16 gets 4, one that offers 2 gets 2.
  const DWORD anisotropy = std::min<DWORD>(caps.MaxAnisotropy, 4);
  for (DWORD sampler = 0; sampler < STATEMANAGER_MAX_STAGES; ++sampler)
    m_lpD3DDev->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, anisotropy);

  // The cache must be reset before the setters below run, because some of them compare with it and
  // skip equal values.
  m_CurrentState.ResetState();
  __ClearSaveStacks();
  m_bScene = false;

  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  // No scene is open at this point, so the three matrices go into the cache and reach the device
  // with the next BeginScene.
  SetTransform(D3DTS_WORLD, &identity);
  SetTransform(D3DTS_VIEW, &identity);
  SetTransform(D3DTS_PROJECTION, &identity);

  D3DMATERIAL9 material;
  // Specular, emissive and power stay zero; diffuse and ambient are white, so lit surfaces take
  // the colour of the light.
  std::memset(&material, 0, sizeof material);
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  SetMaterial(&material);

  for (const SRenderStateValue& state : kLeadingStates) SetRenderState(state.type, state.value);
  // Besides switching the device to hardware processing, this pushes the cached FALSE, so the
  // stack holds one entry when the method ends.
  SaveVertexProcessing(FALSE);
  for (const SRenderStateValue& state : kTrailingStates) SetRenderState(state.type, state.value);

  // Stage 0 multiplies the texture's colour by the diffuse colour, which D3DTA_CURRENT means on
  // the first stage. Alpha is taken from the texture alone through SELECTARG1.
  SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  // A disabled colour operation ends the stage chain, so stage 1 stops it here. The arguments are
  // still filled in, and a caller can switch a stage on by setting its operations.
  for (DWORD stage = 1; stage < STATEMANAGER_MAX_STAGES; ++stage) {
    SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  }
  // Each stage reads the texture coordinate set of its own number, so stage 1 uses set 1.
  for (DWORD stage = 0; stage < STATEMANAGER_MAX_STAGES; ++stage)
    SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);

  for (DWORD sampler = 0; sampler < STATEMANAGER_MAX_STAGES; ++sampler) {
    SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  }
  for (DWORD sampler = 0; sampler < STATEMANAGER_MAX_STAGES; ++sampler) {
    SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  }
  for (DWORD stage = 0; stage < STATEMANAGER_MAX_STAGES; ++stage)
    SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);

  for (DWORD stage = 0; stage < STATEMANAGER_MAX_STAGES; ++stage) SetTexture(stage, nullptr);
  SetPixelShader(nullptr);
  SetFVF(D3DFVF_XYZ);

  // One constant register is four floats. The same array feeds both calls, so
  // STATEMANAGER_MAX_PCONSTANTS must not exceed STATEMANAGER_MAX_VCONSTANTS. The constants are
  // written past the cache.
  const float zeros[STATEMANAGER_MAX_VCONSTANTS * 4] = {};
  m_lpD3DDev->SetVertexShaderConstantF(0, zeros, STATEMANAGER_MAX_VCONSTANTS);
  m_lpD3DDev->SetPixelShaderConstantF(0, zeros, STATEMANAGER_MAX_PCONSTANTS);
}

bool CStateManager::BeginScene() {
  if (!m_lpD3DDev) return false;
  // A nested call succeeds without reaching the device. Scenes are not counted, so the first
  // EndScene closes the scene for both callers.
  if (m_bScene) return true;
  if (FAILED(m_lpD3DDev->BeginScene())) return false;
  // Set after the device has accepted the scene; on failure the flag stays false and transforms
  // continue to be held back.
  m_bScene = true;
  // Sends the matrices held back since the last scene. If the view was set three times in between,
  // the device gets the last one.
  m_lpD3DDev->SetTransform(D3DTS_WORLD, &m_CurrentState.m_Matrices[D3DTS_WORLD]);
  m_lpD3DDev->SetTransform(D3DTS_PROJECTION, &m_CurrentState.m_Matrices[D3DTS_PROJECTION]);
  m_lpD3DDev->SetTransform(D3DTS_VIEW, &m_CurrentState.m_Matrices[D3DTS_VIEW]);
  return true;
}

// Harmless to repeat: without an open scene it returns at once, which lets SetDefaultState call it
// in either case.
void CStateManager::EndScene() {
  if (!m_lpD3DDev || !m_bScene) return;
  m_lpD3DDev->EndScene();
  m_bScene = false;
}

// ---- render states ------------------------------------------------------------------------------

void CStateManager::GetRenderState(D3DRENDERSTATETYPE type, DWORD* value) const {
  *value = GetRenderState(type);
}

// ---- texture-stage and sampler states ----------------------------------------------------------

DWORD CStateManager::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
  // The answer comes from the cache and not from the device. An index outside the table yields 0,
  // which is also a possible real value.
  if (!ValidStage(stage, type)) {
    __OutOfRange();
    return 0;
  }
  return m_CurrentState.m_TextureStates[stage][type];
}

void CStateManager::SaveTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  STATEMANAGER_REQUIRE(ValidStage(stage, type));
  // The old value must be pushed before the setter overwrites it in the cache.
  m_TextureStageStateStack[stage][type].push_back(m_CurrentState.m_TextureStates[stage][type]);
  SetTextureStageState(stage, type, value);
}

void CStateManager::RestoreTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
  STATEMANAGER_REQUIRE(ValidStage(stage, type));
  // Each pair of stage and type has a stack of its own, so saves of different states may
  // interleave. Within one pair the order is last in, first out: after saving over 4 and then over
  // 2, the first restore sets 2 and the second 4.
  std::vector<DWORD>& stack = m_TextureStageStateStack[stage][type];
  // A Restore without a matching Save changes nothing beyond the debug assert.
  STATEMANAGER_REQUIRE(!stack.empty());
  SetTextureStageState(stage, type, stack.back());
  stack.pop_back();
}

DWORD CStateManager::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const {
  if (!ValidStage(sampler, type)) {
    __OutOfRange();
    return 0;
  }
  return m_CurrentState.m_SamplerStates[sampler][type];
}

void CStateManager::SetBestFiltering(DWORD sampler) {
  SetSamplerState(sampler, D3DSAMP_MINFILTER, m_dwBestMinFilter);
  SetSamplerState(sampler, D3DSAMP_MAGFILTER, m_dwBestMagFilter);
  // Anisotropic filtering applies to minifying and magnifying; between mip levels linear is the
  // best there is.
  SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
}

// ---- textures -------------------------------------------------------------------------------------

IDirect3DBaseTexture9* CStateManager::GetTexture(DWORD stage) const {
  // Null means either that nothing is bound or that the stage is out of range. No reference is
  // added, so the caller must not release the result.
  return stage < STATEMANAGER_MAX_STAGES ? m_CurrentState.m_Textures[stage] : nullptr;
}

// ---- transforms -----------------------------------------------------------------------------------

void CStateManager::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* matrix) {
  // The type itself is the index. D3DTS_WORLD is 256, so the table has to reach past that number.
  STATEMANAGER_REQUIRE(static_cast<DWORD>(type) < STATEMANAGER_MAX_TRANSFORMSTATES);
  // The cache is written in both cases, so GetTransform returns the new matrix even before the
  // device has it.
  m_CurrentState.m_Matrices[type] = *matrix;
  if (m_bScene) {
    m_lpD3DDev->SetTransform(type, matrix);
    return;
  }
  // Outside a scene only these three are held back for BeginScene; any other is a caller's
  // mistake and stays in the cache only.
  assert(MayTransformOutsideScene(type));
}

void CStateManager::GetTransform(D3DTRANSFORMSTATETYPE type, D3DXMATRIX* matrix) const {
  STATEMANAGER_REQUIRE(static_cast<DWORD>(type) < STATEMANAGER_MAX_TRANSFORMSTATES);
  *matrix = m_CurrentState.m_Matrices[type];
}

void CStateManager::SaveTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* matrix) {
  STATEMANAGER_REQUIRE(static_cast<DWORD>(type) < STATEMANAGER_MAX_TRANSFORMSTATES);
  // Copies the whole matrix, so the saved one does not depend on the caller's storage.
  m_TransformStack[type].push_back(m_CurrentState.m_Matrices[type]);
  SetTransform(type, matrix);
}

void CStateManager::RestoreTransform(D3DTRANSFORMSTATETYPE type) {
  STATEMANAGER_REQUIRE(static_cast<DWORD>(type) < STATEMANAGER_MAX_TRANSFORMSTATES);
  std::vector<D3DXMATRIX>& stack = m_TransformStack[type];
  STATEMANAGER_REQUIRE(!stack.empty());
  // SetTransform takes a pointer, and pop_back ends the life of the element on the stack, so a
  // local copy is needed.
  const D3DXMATRIX matrix = stack.back();
  stack.pop_back();
  SetTransform(type, &matrix);
}

// ---- vertex formats and shaders -------------------------------------------------------------------

void CStateManager::SaveFVF(DWORD fvf) {
  m_FVFStack.push_back(m_CurrentState.m_dwFVF);
  SetFVF(fvf);
}

void CStateManager::RestoreFVF() {
  // An unmatched restore is ignored silently here and for vertex declarations, whereas the shader
  // restores also assert.
  if (m_FVFStack.empty()) return;
  SetFVF(m_FVFStack.back());
  m_FVFStack.pop_back();
}

void CStateManager::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  // Declarations are compared by address; setting the current one again costs no device call.
  if (m_CurrentState.m_VertexDeclaration == declaration) return;
  m_lpD3DDev->SetVertexDeclaration(declaration);
  m_CurrentState.m_VertexDeclaration = declaration;
  // A declaration replaces the FVF on the device, so the remembered code no longer holds. After
  // SetFVF(D3DFVF_XYZ) and a declaration the cache reads 0, not D3DFVF_XYZ.
  m_CurrentState.m_dwFVF = 0;
}

void CStateManager::SaveVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  m_VertexDeclarationStack.push_back(m_CurrentState.m_VertexDeclaration);
  SetVertexDeclaration(declaration);
}

void CStateManager::RestoreVertexDeclaration() {
  if (m_VertexDeclarationStack.empty()) return;
  SetVertexDeclaration(m_VertexDeclarationStack.back());
  m_VertexDeclarationStack.pop_back();
}

void CStateManager::SetVertexShader(IDirect3DVertexShader9* shader) {
  // Skips repeated binds by comparing addresses. A null shader returns vertices to the
  // fixed-function pipeline.
  if (m_CurrentState.m_VertexShader == shader) return;
  m_lpD3DDev->SetVertexShader(shader);
  m_CurrentState.m_VertexShader = shader;
}

void CStateManager::SaveVertexShader(IDirect3DVertexShader9* shader) {
  m_VertexShaderStack.push_back(m_CurrentState.m_VertexShader);
  SetVertexShader(shader);
}

void CStateManager::RestoreVertexShader() {
  STATEMANAGER_REQUIRE(!m_VertexShaderStack.empty());
  SetVertexShader(m_VertexShaderStack.back());
  m_VertexShaderStack.pop_back();
}

void CStateManager::SetPixelShader(IDirect3DPixelShader9* shader) {
  // Works like the vertex shader: equal pointers are skipped, and null selects the texture-stage
  // states for pixels.
  if (m_CurrentState.m_PixelShader == shader) return;
  m_lpD3DDev->SetPixelShader(shader);
  m_CurrentState.m_PixelShader = shader;
}

void CStateManager::SavePixelShader(IDirect3DPixelShader9* shader) {
  m_PixelShaderStack.push_back(m_CurrentState.m_PixelShader);
  SetPixelShader(shader);
}

void CStateManager::RestorePixelShader() {
  STATEMANAGER_REQUIRE(!m_PixelShaderStack.empty());
  SetPixelShader(m_PixelShaderStack.back());
  m_PixelShaderStack.pop_back();
}

void CStateManager::SaveVertexProcessing(BOOL software) {
  m_VertexProcessingStack.push_back(m_CurrentState.m_bVertexProcessing);
  // Sent to the device even when the value is unchanged, unlike the shader setters.
  m_lpD3DDev->SetSoftwareVertexProcessing(software);
  m_CurrentState.m_bVertexProcessing = software;
}

// ---- streams --------------------------------------------------------------------------------------

void CStateManager::SetIndices(IDirect3DIndexBuffer9* buffer, UINT baseVertexIndex) {
  CIndexData& cached = m_CurrentState.m_IndexData;
  // A change of either buffer or base counts as new. Direct3D 9 takes the buffer alone here; the
  // base vertex goes with each draw call.
  if (cached.m_lpIndexData == buffer && cached.m_IndexBase == baseVertexIndex) return;
  m_lpD3DDev->SetIndices(buffer);
  cached = {buffer, baseVertexIndex};
}

// ---- uncached states ------------------------------------------------------------------------------

void CStateManager::SetMaterial(const D3DMATERIAL9* material) {
  // Materials are sent without comparison. The cache takes a copy, so GetMaterial stays valid
  // after the caller's structure is gone.
  m_lpD3DDev->SetMaterial(material);
  m_CurrentState.m_D3DMaterial = *material;
}

void CStateManager::GetMaterial(D3DMATERIAL9* material) const {
  *material = m_CurrentState.m_D3DMaterial;
}

void CStateManager::SetLight(DWORD index, const D3DLIGHT9* light) {
  STATEMANAGER_REQUIRE(index < STATEMANAGER_MAX_LIGHTS);
  m_lpD3DDev->SetLight(index, light);
  // Stores a copy by index for GetLight. Setting a light does not switch it on; that needs
  // LightEnable.
  m_kLightData[index] = *light;
}

void CStateManager::GetLight(DWORD index, D3DLIGHT9* light) const {
  STATEMANAGER_REQUIRE(index < STATEMANAGER_MAX_LIGHTS);
  *light = m_kLightData[index];
}

void CStateManager::LightEnable(DWORD index, BOOL enable) {
  STATEMANAGER_REQUIRE(index < STATEMANAGER_MAX_LIGHTS);
  m_lpD3DDev->LightEnable(index, enable);
  m_abLightEnable[index] = enable;
}

BOOL CStateManager::IsLightEnabled(DWORD index) const {
  // An index out of range reads as a light that is off, with no assert.
  return index < STATEMANAGER_MAX_LIGHTS ? m_abLightEnable[index] : FALSE;
}

// Goes straight to the device and is not remembered, so GetScissorRect asks the device. The
// rectangle cuts nothing until D3DRS_SCISSORTESTENABLE is on, and SetDefaultState turns it off.
void CStateManager::SetScissorRect(const RECT& rect) {
  m_lpD3DDev->SetScissorRect(&rect);
}

void CStateManager::GetScissorRect(RECT* rect) const {
  m_lpD3DDev->GetScissorRect(rect);
}

// ---- draws ----------------------------------------------------------------------------------------

void CStateManager::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  m_lpD3DDev->DrawPrimitive(type, startVertex, primitiveCount);
}

// The data has to stay valid for the duration of the call alone. A later draw from a vertex buffer
// must set stream 0 again.
void CStateManager::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data,
                                    UINT stride) {
  m_lpD3DDev->DrawPrimitiveUP(type, primitiveCount, data, stride);
  // Drawing from user memory unbinds stream 0.
  m_CurrentState.m_StreamData[0] = {nullptr, 0};
}

void CStateManager::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                         UINT startIndex, UINT primitiveCount) {
  // The shorter overload fixes the base vertex at 0. The two differ by argument count alone: in
  // (type, 0, 8, 0, 12) the first 0 is the lowest index, while with one more argument that place
  // is the base vertex.
  m_lpD3DDev->DrawIndexedPrimitive(type, 0, minIndex, numVertices, startIndex, primitiveCount);
}

void CStateManager::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) {
  m_lpD3DDev->DrawIndexedPrimitive(type, baseVertexIndex, minIndex, numVertices, startIndex, primitiveCount);
}

void CStateManager::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                           UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) {
  m_lpD3DDev->DrawIndexedPrimitiveUP(type, minIndex, numVertices, primitiveCount, indices, indexFormat,
                                     vertices, stride);
  // This draw unbinds the index buffer as well as stream 0. Were the old entries kept, SetIndices
  // with the same buffer would return early and the next indexed draw would have no indices.
  m_CurrentState.m_IndexData = {nullptr, 0};
  m_CurrentState.m_StreamData[0] = {nullptr, 0};
}
