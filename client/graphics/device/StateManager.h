#pragma once

// The one door from drawing code to the device's states. It keeps a copy of every state the
// engine uses and forwards a set only when the value differs from the copy, so drawing code may
// set everything it needs before each draw; save and restore stacks let a routine change a state
// and put the previous value back without knowing it. Outside a scene only the view, projection
// and world transforms may be set: they are cached and sent when the scene begins.
// Game thread only; nothing is locked.

#include <vector>

#include "Singleton.h"
#include "d3d9.h"
#include "d3dx9.h"

enum {
  STATEMANAGER_MAX_RENDERSTATES = 256,
  STATEMANAGER_MAX_TEXTURESTATES = 128,
  STATEMANAGER_MAX_STAGES = 8,
  STATEMANAGER_MAX_TRANSFORMSTATES = 300,
  STATEMANAGER_MAX_STREAMS = 16,
  STATEMANAGER_MAX_LIGHTS = 8,
  STATEMANAGER_MAX_VCONSTANTS = 96,
  STATEMANAGER_MAX_PCONSTANTS = 8,
};

// A value no caller uses: after a reset, the next set of any texture-stage or sampler state
// reaches the device.
constexpr DWORD STATEMANAGER_UNKNOWN_VALUE = 0x7FFFFFFF;

// The device's own render states, read once when the manager is made.
extern DWORD gs_DefaultRenderStates[STATEMANAGER_MAX_RENDERSTATES];

struct CStreamData {
  IDirect3DVertexBuffer9* m_lpStreamData;
  UINT m_Stride;
};

struct CIndexData {
  IDirect3DIndexBuffer9* m_lpIndexData;
  UINT m_IndexBase;
};

// The cached device state.
class CStateManagerState {
 public:
  void ResetState();

  DWORD m_RenderStates[STATEMANAGER_MAX_RENDERSTATES];
  DWORD m_TextureStates[STATEMANAGER_MAX_STAGES][STATEMANAGER_MAX_TEXTURESTATES];
  DWORD m_SamplerStates[STATEMANAGER_MAX_STAGES][STATEMANAGER_MAX_TEXTURESTATES];
  IDirect3DBaseTexture9* m_Textures[STATEMANAGER_MAX_STAGES];
  IDirect3DPixelShader9* m_PixelShader;
  IDirect3DVertexShader9* m_VertexShader;
  IDirect3DVertexDeclaration9* m_VertexDeclaration;
  DWORD m_dwFVF;
  D3DXMATRIX m_Matrices[STATEMANAGER_MAX_TRANSFORMSTATES];
  D3DMATERIAL9 m_D3DMaterial;
  CStreamData m_StreamData[STATEMANAGER_MAX_STREAMS];
  CIndexData m_IndexData;
  BOOL m_bVertexProcessing;
};

class CStateManager : public CSingleton<CStateManager> {
 public:
  explicit CStateManager(IDirect3DDevice9Ex* device);
  virtual ~CStateManager();

  // Resets the cache to the device's defaults, empties every save stack and sets the engine's
  // default states. An open scene is ended first, so device and cache agree that none is open.
  void SetDefaultState();

  bool BeginScene();
  void EndScene();
  bool IsInScene() const { return m_bScene; }

  // ---- cached states (the setters drawing code calls most are inline: a repeated value costs a
  // compare)
  void SetRenderState(D3DRENDERSTATETYPE type, DWORD value) {
    if (static_cast<DWORD>(type) >= STATEMANAGER_MAX_RENDERSTATES) return __OutOfRange();
    DWORD& cached = m_CurrentState.m_RenderStates[type];
    if (cached == value) return;
    m_lpD3DDev->SetRenderState(type, value);
    cached = value;
  }
  DWORD GetRenderState(D3DRENDERSTATETYPE type) const {
    if (static_cast<DWORD>(type) >= STATEMANAGER_MAX_RENDERSTATES) {
      __OutOfRange();
      return 0;
    }
    return m_CurrentState.m_RenderStates[type];
  }
  void GetRenderState(D3DRENDERSTATETYPE type, DWORD* value) const;
  // Save and restore are inline as well: every text and image draw brackets itself with them.
  void SaveRenderState(D3DRENDERSTATETYPE type, DWORD value) {
    if (static_cast<DWORD>(type) >= STATEMANAGER_MAX_RENDERSTATES) return __OutOfRange();
    m_RenderStateStack[type].push_back(m_CurrentState.m_RenderStates[type]);
    SetRenderState(type, value);
  }
  void RestoreRenderState(D3DRENDERSTATETYPE type) {
    if (static_cast<DWORD>(type) >= STATEMANAGER_MAX_RENDERSTATES) return __OutOfRange();
    std::vector<DWORD>& stack = m_RenderStateStack[type];
    if (stack.empty()) return __OutOfRange();
    SetRenderState(type, stack.back());
    stack.pop_back();
  }

  void SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= STATEMANAGER_MAX_STAGES || static_cast<DWORD>(type) >= STATEMANAGER_MAX_TEXTURESTATES)
      return __OutOfRange();
    DWORD& cached = m_CurrentState.m_TextureStates[stage][type];
    if (cached == value) return;
    m_lpD3DDev->SetTextureStageState(stage, type, value);
    cached = value;
  }
  DWORD GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
  void SaveTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
  void RestoreTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type);

  void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= STATEMANAGER_MAX_STAGES || static_cast<DWORD>(type) >= STATEMANAGER_MAX_TEXTURESTATES)
      return __OutOfRange();
    DWORD& cached = m_CurrentState.m_SamplerStates[sampler][type];
    if (cached == value) return;
    m_lpD3DDev->SetSamplerState(sampler, type, value);
    cached = value;
  }
  DWORD GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const;
  void SaveSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= STATEMANAGER_MAX_STAGES || static_cast<DWORD>(type) >= STATEMANAGER_MAX_TEXTURESTATES)
      return __OutOfRange();
    m_SamplerStateStack[sampler][type].push_back(m_CurrentState.m_SamplerStates[sampler][type]);
    SetSamplerState(sampler, type, value);
  }
  void RestoreSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) {
    if (sampler >= STATEMANAGER_MAX_STAGES || static_cast<DWORD>(type) >= STATEMANAGER_MAX_TEXTURESTATES)
      return __OutOfRange();
    std::vector<DWORD>& stack = m_SamplerStateStack[sampler][type];
    if (stack.empty()) return __OutOfRange();
    SetSamplerState(sampler, type, stack.back());
    stack.pop_back();
  }
  void SetBestFiltering(DWORD sampler);

  void SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= STATEMANAGER_MAX_STAGES) return __OutOfRange();
    IDirect3DBaseTexture9*& cached = m_CurrentState.m_Textures[stage];
    if (cached == texture) return;
    m_lpD3DDev->SetTexture(stage, texture);
    cached = texture;
  }
  IDirect3DBaseTexture9* GetTexture(DWORD stage) const;

  // Inside a scene every set reaches the device, changed or not.
  void SetTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* matrix);
  void GetTransform(D3DTRANSFORMSTATETYPE type, D3DXMATRIX* matrix) const;
  void SaveTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* matrix);
  void RestoreTransform(D3DTRANSFORMSTATETYPE type);

  // A new FVF forgets the cached declaration, a new declaration the cached FVF.
  void SetFVF(DWORD fvf) {
    if (m_CurrentState.m_dwFVF == fvf) return;
    m_lpD3DDev->SetFVF(fvf);
    m_CurrentState.m_dwFVF = fvf;
    m_CurrentState.m_VertexDeclaration = nullptr;
  }
  DWORD GetFVF() const { return m_CurrentState.m_dwFVF; }
  void SaveFVF(DWORD fvf);
  void RestoreFVF();
  void SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
  void SaveVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
  void RestoreVertexDeclaration();

  void SetVertexShader(IDirect3DVertexShader9* shader);
  void SaveVertexShader(IDirect3DVertexShader9* shader);
  void RestoreVertexShader();
  void SetPixelShader(IDirect3DPixelShader9* shader);
  void SavePixelShader(IDirect3DPixelShader9* shader);
  void RestorePixelShader();

  // Always reaches the device; there is no restore.
  void SaveVertexProcessing(BOOL software);

  void SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride) {
    if (stream >= STATEMANAGER_MAX_STREAMS) return __OutOfRange();
    CStreamData& cached = m_CurrentState.m_StreamData[stream];
    if (cached.m_lpStreamData == buffer && cached.m_Stride == stride) return;
    m_lpD3DDev->SetStreamSource(stream, buffer, 0, stride);
    cached = {buffer, stride};
  }
  void SetIndices(IDirect3DIndexBuffer9* buffer, UINT baseVertexIndex);

  // ---- uncached states
  void SetMaterial(const D3DMATERIAL9* material);
  void GetMaterial(D3DMATERIAL9* material) const;
  void SetLight(DWORD index, const D3DLIGHT9* light);
  void GetLight(DWORD index, D3DLIGHT9* light) const;
  // Switches a light on the device and remembers the switch.
  void LightEnable(DWORD index, BOOL enable);
  BOOL IsLightEnabled(DWORD index) const;
  void SetScissorRect(const RECT& rect);
  void GetScissorRect(RECT* rect) const;

  // ---- draws
  void DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
  void DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride);
  void DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                            UINT primitiveCount);
  void DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minIndex, UINT numVertices,
                            UINT startIndex, UINT primitiveCount);
  void DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                              const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride);

  // The lights last set.
  static D3DLIGHT9 m_kLightData[STATEMANAGER_MAX_LIGHTS];
  // The light switches last set through LightEnable.
  static BOOL m_abLightEnable[STATEMANAGER_MAX_LIGHTS];

 private:
  void __ClearSaveStacks();
  // An index outside the cache is a caller's mistake: stopped in checked builds, ignored
  // otherwise so that it never writes past a table.
  static void __OutOfRange();

  IDirect3DDevice9Ex* m_lpD3DDev;
  bool m_bScene;
  DWORD m_dwBestMinFilter;
  DWORD m_dwBestMagFilter;
  CStateManagerState m_CurrentState;

  std::vector<DWORD> m_RenderStateStack[STATEMANAGER_MAX_RENDERSTATES];
  std::vector<DWORD> m_TextureStageStateStack[STATEMANAGER_MAX_STAGES][STATEMANAGER_MAX_TEXTURESTATES];
  std::vector<DWORD> m_SamplerStateStack[STATEMANAGER_MAX_STAGES][STATEMANAGER_MAX_TEXTURESTATES];
  std::vector<D3DXMATRIX> m_TransformStack[STATEMANAGER_MAX_TRANSFORMSTATES];
  std::vector<IDirect3DPixelShader9*> m_PixelShaderStack;
  std::vector<IDirect3DVertexShader9*> m_VertexShaderStack;
  std::vector<IDirect3DVertexDeclaration9*> m_VertexDeclarationStack;
  std::vector<DWORD> m_FVFStack;
  std::vector<BOOL> m_VertexProcessingStack;
};

// Stage 0 draws the texture times the vertex colour, in colour and alpha: how lit, textured meshes
// (trees, actors) start their stages.
inline void SetStageZeroTextureTimesDiffuse(CStateManager& state) {
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}
