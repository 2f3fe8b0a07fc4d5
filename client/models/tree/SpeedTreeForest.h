#pragma once

// The forest: the main trees by key (the caller's CRC of the tree file name), the instances the
// outdoor world and the actor runtime place, and the runtime clock. The graphics forest adds the
// device side and draws every placed tree pass by pass; it is the one forest of the process. Game
// thread only.

#include <cstdint>
#include <map>
#include <memory>

#include "GraphicBase.h"
#include "Singleton.h"
#include "SpeedTreeWrapper.h"

class CSpeedTreeForest {
 public:
  using TTreeMap = std::map<uint32_t, std::shared_ptr<CSpeedTreeWrapper>>;

  CSpeedTreeForest();
  virtual ~CSpeedTreeForest();
  CSpeedTreeForest(const CSpeedTreeForest&) = delete;
  CSpeedTreeForest& operator=(const CSpeedTreeForest&) = delete;

  virtual void UploadWindMatrix(unsigned int index, const float* matrix) = 0;
  virtual void Render(unsigned long flags) = 0;

  // An instance of the key's main tree placed at (x, y, z) and registered with culling; empty when
  // the tree file cannot be had or loaded.
  std::shared_ptr<CSpeedTreeWrapper> CreateInstance(float x, float y, float z, uint32_t key,
                                                    const char* fileName);
  void DeleteInstance(const std::shared_ptr<CSpeedTreeWrapper>& instance);
  // The main tree of the key, loading the file on first use. A file that fails is not remembered.
  bool GetMainTree(uint32_t key, std::shared_ptr<CSpeedTreeWrapper>& out, const char* fileName);
  void Clear();

  void UpdateSystem(float seconds);
  void SetWindStrength(float strength);
  float GetWindStrength() const { return m_fWindStrength; }
  void SetLight(const float* direction, const float* ambient, const float* diffuse);
  void SetFog(float start, float end);
  float GetFogStart() const { return m_afFog[0]; }
  float GetFogEnd() const { return m_afFog[1]; }
  const TTreeMap& GetMainTreeMap() const { return m_pMainTreeMap; }

 protected:
  TTreeMap m_pMainTreeMap;
  float m_afLighting[12] = {0, 0, 0, 1, 0.2f, 0.2f, 0.2f, 1, 0.8f, 0.8f, 0.8f, 1};
  float m_afFog[4] = {0, 0, 0, 0};
  float m_fWindStrength = 0.0f;
  bool m_bClockStarted = false;
  float m_fStartTime = 0.0f;
};

class CSpeedTreeForestDirectX : public CSpeedTreeForest,
                                public CGraphicBase,
                                public CSingleton<CSpeedTreeForestDirectX> {
 public:
  enum ERenderFlags : unsigned long {
    RENDER_BRANCHES = 1,
    RENDER_LEAVES = 2,
    RENDER_FRONDS = 4,
    RENDER_BILLBOARDS = 8,
    RENDER_ALL = 15,
  };

  CSpeedTreeForestDirectX();
  ~CSpeedTreeForestDirectX() override;

  void UploadWindMatrix(unsigned int, const float*) override {}
  void Render(unsigned long flags) override;

  bool SetRenderingDevice(IDirect3DDevice9Ex* device);
  IDirect3DDevice9Ex* GetRenderingDevice() const { return m_pDx; }
  bool InitVertexShaders();
  void UpdateCompundMatrix(const D3DXVECTOR3& eye, const D3DXMATRIX& view, const D3DXMATRIX& projection);
  // A single tree drawn outside Render: the declarations when missing, made with the graphics
  // core's device when the forest has none.
  void EnsureDeclarations();

  // The runtime camera from the eye and the third column of view x projection.
  static void SetRuntimeCamera(const D3DXVECTOR3& eye, const D3DXMATRIX& view, const D3DXMATRIX& projection);
  static IDirect3DVertexDeclaration9* CreateBranchDeclaration();

 private:
  IDirect3DDevice9Ex* m_pDx = nullptr;
  IDirect3DVertexDeclaration9* m_dwBranchVertexShader = nullptr;
  IDirect3DVertexDeclaration9* m_pLeafVertexShaderDecl = nullptr;
  IDirect3DVertexShader9* m_pLeafVertexShader = nullptr;  // never created
};
