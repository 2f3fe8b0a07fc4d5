// The forest: main trees by key, the instances placed from them, the runtime clock and wind, and
// the graphics forest's device side.
#include "SpeedTreeForest.h"

#include <algorithm>

#include "MappedFile.h"
#include "NerimTrace.h"
#include "VornPackManager.h"

// Loads each tree file once under the caller's key and hands out placed instances, which their
// main tree makes and lists, so clearing or changing the wind walks the main trees to reach them.
// Light and fog setters just store values; SetRenderingDevice passes the light held at that moment
// to the runtime. The graphics forest owns the vertex declarations and lends them to
// CSpeedTreeWrapper as shared static pointers, which therefore have to be published again after a
// change and withdrawn before release.
CSpeedTreeForest::CSpeedTreeForest() = default;

CSpeedTreeForest::~CSpeedTreeForest() {
  Clear();
}

// A known key returns its tree without looking at fileName, so a null name works as a pure lookup.
// On failure out is left as it was.
bool CSpeedTreeForest::GetMainTree(uint32_t key, std::shared_ptr<CSpeedTreeWrapper>& out,
                                   const char* fileName) {
  const auto found = m_pMainTreeMap.find(key);
  if (found != m_pMainTreeMap.end()) {
    out = found->second;
    return true;
  }
  if (!fileName || !CVornPackManager::ms_singleton) return false;
  CMappedFile file;
  const void* data = nullptr;
  if (!CVornPackManager::Instance().Get(file, fileName, &data)) return false;
  auto tree = std::make_shared<CSpeedTreeWrapper>();
  if (!tree->LoadTree(fileName, static_cast<const uint8_t*>(data), file.Size(), 1, -1.0f, -1.0f))
    return false;
  // The map takes its copy before out takes the pointer by move; the other way round would store
  // an empty pointer.
  m_pMainTreeMap.emplace(key, tree);
  out = std::move(tree);
  return true;
}

std::shared_ptr<CSpeedTreeWrapper> CSpeedTreeForest::CreateInstance(float x, float y, float z, uint32_t key,
                                                                    const char* fileName) {
  std::shared_ptr<CSpeedTreeWrapper> main;
  if (!GetMainTree(key, main, fileName)) return nullptr;
  std::shared_ptr<CSpeedTreeWrapper> instance = main->MakeInstance();
  if (!instance) return nullptr;
  instance->SetPosition(x, y, z);
  // Placed first, so the registration happens with the instance already at its final position.
  instance->RegisterBoundingSphere();
  return instance;
}

void CSpeedTreeForest::DeleteInstance(const std::shared_ptr<CSpeedTreeWrapper>& instance) {
  if (!instance || !instance->m_pInstanceOf) return;
  instance->m_pInstanceOf->DeleteInstance(instance);
}

void CSpeedTreeForest::Clear() {
  for (auto& [key, main] : m_pMainTreeMap) {
    std::vector<std::shared_ptr<CSpeedTreeWrapper>> instances;
    // The list is emptied before the loop, so nothing an instance does to its main tree's list can
    // upset the iteration. The local vector also keeps the instances alive until main->Clear() has
    // run.
    instances.swap(main->m_vInstances);
    for (const std::shared_ptr<CSpeedTreeWrapper>& instance : instances) instance->Clear();
    main->Clear();
  }
  m_pMainTreeMap.clear();
}

// The first call sets the zero point: calls with 100.0 and then 100.5 give the runtime 0 and 0.5.
// Clear does not restart the clock.
void CSpeedTreeForest::UpdateSystem(float seconds) {
  if (!m_bClockStarted) {
    m_bClockStarted = true;
    m_fStartTime = seconds;
  }
  CSpeedTreeRT::SetTime(seconds - m_fStartTime);
}

void CSpeedTreeForest::SetWindStrength(float strength) {
  if (strength == m_fWindStrength) return;
  m_fWindStrength = strength;
  for (auto& [key, main] : m_pMainTreeMap)
    for (const std::shared_ptr<CSpeedTreeWrapper>& instance : main->m_vInstances)
      instance->m_pSpeedTree->SetWindStrength(strength, -1.0f, -1.0f);
}

// Packs direction into floats 0-2, ambient into 4-7 and diffuse into 8-11. A null argument keeps
// that group's previous values.
void CSpeedTreeForest::SetLight(const float* direction, const float* ambient, const float* diffuse) {
  if (direction) std::copy(direction, direction + 3, m_afLighting);
  m_afLighting[3] = 1.0f;
  if (ambient) std::copy(ambient, ambient + 4, m_afLighting + 4);
  if (diffuse) std::copy(diffuse, diffuse + 4, m_afLighting + 8);
}

void CSpeedTreeForest::SetFog(float start, float end) {
  m_afFog[0] = start;
  m_afFog[1] = end;
  // Reciprocal of the fog range, so end must differ from start: 1000 and 5000 give 0.00025.
  m_afFog[2] = 1.0f / (end - start);
  m_afFog[3] = 0.0f;
}

// ---- the graphics forest ------------------------------------------------------------------------

namespace {

// Offsets must match the branch vertices byte for byte: 12 for position, 4 for colour and two
// 8-byte texture coordinates, 32 in all.
const D3DVERTEXELEMENT9 kBranchElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END()};

const D3DVERTEXELEMENT9 kLeafElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

}  // namespace

CSpeedTreeForestDirectX::CSpeedTreeForestDirectX() = default;

CSpeedTreeForestDirectX::~CSpeedTreeForestDirectX() {
  // The trees go before the declarations they draw with.
  Clear();
  // The wrapper's static pointers are cleared before the releases, so they never refer to freed
  // declarations.
  CSpeedTreeWrapper::SetVertexShaders(nullptr, nullptr, nullptr);
  if (m_dwBranchVertexShader) m_dwBranchVertexShader->Release();
  if (m_pLeafVertexShaderDecl) m_pLeafVertexShaderDecl->Release();
}

bool CSpeedTreeForestDirectX::SetRenderingDevice(IDirect3DDevice9Ex* device) {
  m_pDx = device;
  if (!InitVertexShaders()) return false;
  CSpeedTreeRT::SetNumWindMatrices(4);
  // The 12 stored floats fill the front; the last four stay zero.
  float attributes[16] = {};
  std::copy(m_afLighting, m_afLighting + 12, attributes);
  CSpeedTreeRT::SetLightAttributes(0, attributes);
  CSpeedTreeRT::SetLightState(0, true);
  return true;
}

// Can be called again: a declaration that exists is kept and one that failed is retried. One
// failing does not stop the other, but the result is true only when both exist.
bool CSpeedTreeForestDirectX::InitVertexShaders() {
  if (!m_pDx) {
    TraceError("Failed to load leaf shader: null D3D device.");
    return false;
  }
  if (!m_dwBranchVertexShader &&
      FAILED(m_pDx->CreateVertexDeclaration(kBranchElements, &m_dwBranchVertexShader))) {
    m_dwBranchVertexShader = nullptr;
    TraceError("Failed to create branch vertex shader.");
  }
  if (!m_pLeafVertexShaderDecl) {
    const HRESULT hr = m_pDx->CreateVertexDeclaration(kLeafElements, &m_pLeafVertexShaderDecl);
    if (FAILED(hr)) {
      m_pLeafVertexShaderDecl = nullptr;
      TraceError("Failed to create leaf vertex declaration (hr=0x%08X).", static_cast<unsigned>(hr));
    }
  }
  CSpeedTreeWrapper::SetVertexShaders(m_dwBranchVertexShader, m_pLeafVertexShaderDecl, m_pLeafVertexShader);
  return m_dwBranchVertexShader && m_pLeafVertexShaderDecl;
}

void CSpeedTreeForestDirectX::EnsureDeclarations() {
  if (CSpeedTreeWrapper::ms_dwBranchVertexShader && CSpeedTreeWrapper::ms_pLeafVertexShaderDecl) return;
  if (m_pDx) InitVertexShaders();
  // Still null when the forest has no device or its creation failed. Keeping the new declaration
  // in the member lets the destructor release it.
  if (!m_dwBranchVertexShader) {
    m_dwBranchVertexShader = CreateBranchDeclaration();
    CSpeedTreeWrapper::SetVertexShaders(m_dwBranchVertexShader, m_pLeafVertexShaderDecl, m_pLeafVertexShader);
  }
}

// Uses the graphics core's device, so it needs no forest. The caller owns the returned reference;
// null means failure.
IDirect3DVertexDeclaration9* CSpeedTreeForestDirectX::CreateBranchDeclaration() {
  IDirect3DDevice9Ex* device = CGraphicBase::ms_lpd3dDevice;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  if (!device || FAILED(device->CreateVertexDeclaration(kBranchElements, &declaration))) {
    TraceError("Failed to create branch vertex shader.");
    return nullptr;
  }
  return declaration;
}

void CSpeedTreeForestDirectX::UpdateCompundMatrix(const D3DXVECTOR3& eye, const D3DXMATRIX& view,
                                                  const D3DXMATRIX& projection) {
  SetRuntimeCamera(eye, view, projection);
}

void CSpeedTreeForestDirectX::SetRuntimeCamera(const D3DXVECTOR3& eye, const D3DXMATRIX& view,
                                               const D3DXMATRIX& projection) {
  D3DXMATRIX compound;
  D3DXMatrixMultiply(&compound, &view, &projection);
  const float position[3] = {eye.x, eye.y, eye.z};
  // With row vectors, clip depth is x*_13 + y*_23 + z*_33 + _43, so these three point where depth
  // grows, the viewing direction in world space. The vector is not normalised: an identity view
  // with a left-handed perspective from 1 to 101 gives (0, 0, 1.01).
  const float direction[3] = {compound._13, compound._23, compound._33};
  CSpeedTreeRT::SetCamera(position, direction);
}
