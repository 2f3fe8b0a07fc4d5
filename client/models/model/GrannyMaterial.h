#pragma once

// One material of a model's meshes: its textures as engine images (slot 0 diffuse, slot 1 the
// second map), opaque or blend, two-sided or not, and the pair of render-state routines run around
// each draw: the diffuse pair, or the specular pair that adds a scrolling sphere map on stage 1.
// The sphere-map images and the specular texture matrix are shared by every material.
// Game thread only; nothing here is locked.

#include <cstdint>
#include <string>

#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "Ref.h"
#include "ReferenceObject.h"
#include "d3dx9.h"
#include "granny.h"

// The colour of the specular pass (red, green, blue, alpha), 0 at start; app.testSetSpecularColor
// sets it.
extern D3DXCOLOR g_fSpecularColor;

// What a caller overrides a material with.
struct SMaterialData {
  CGraphicImage* pImage = nullptr;
  float fSpecularPower = 0.0f;
  uint32_t isSpecularEnable = 0;
  uint8_t bSphereMapIndex = 0;
};

class CGrannyMaterial : public CReferenceObject {
 public:
  typedef CRef<CGrannyMaterial> TRef;

  enum EType {
    TYPE_DIFFUSE_PNT,  // opaque
    TYPE_BLEND_PNT,    // a second image in slot 1
    TYPE_MAX_NUM,
  };

  enum { SPHERE_MAP_NUM = 10 };

  // Loads the image at that path into a sphere-map slot (the application loads slots 0 and 1 when
  // it starts); a slot outside the ten is refused with a trace line.
  static void CreateSphereMap(unsigned slot, const char* fileName);
  static void DestroySphereMap();
  // Advances the specular offset; a component that reaches 1000000 starts again at 0.
  static void TranslateSpecularMatrix(float dx, float dy, float dz);

  static CGraphicImageInstance ms_akSphereMapInstance[SPHERE_MAP_NUM];
  static D3DXVECTOR3 ms_v3SpecularTrans;
  static D3DXMATRIX ms_matSpecular;

  CGrannyMaterial();
  ~CGrannyMaterial() override;

  // Textures by usage ("Blend" materials with two maps take their maps' textures), the two-sided
  // member of the extended data, the images and the type. Always true.
  bool CreateFromGrannyMaterialPointer(granny_material* material);
  // What an override starts from: the other's Granny material, images, texture names and type;
  // one-sided, no specular pass, the diffuse pair.
  void CopyForOverride(const CGrannyMaterial& other);

  void SetImagePointer(int slot, CGraphicImage* image);
  // Power, flag and sphere-map slot, with the specular pair when enabled, else the diffuse pair.
  void SetSpecularInfo(bool enable, float power, uint8_t sphereMapIndex);

  EType GetType() const { return m_eType; }
  bool IsEqual(const granny_material* material) const { return m_pgrnMaterial == material; }
  bool IsTwoSided() const { return m_bTwoSided; }
  bool IsSpecularEnabled() const { return m_bSpecularEnable != 0; }
  float GetSpecularPower() const { return m_fSpecularPower; }
  uint8_t GetSphereMapIndex() const { return m_bSphereMapIndex; }
  granny_material* GetGrannyMaterialPointer() const { return m_pgrnMaterial; }
  CGraphicImage* GetImagePointer(int slot) const;
  // The device texture of the image in slot 0 or 1; null without one.
  IDirect3DTexture9* GetD3DTexture(int slot) const;

  // Whether the material uses a texture file of that name (compared with '\' as '/' and without
  // regard to case), and in which slot: its own diffuse texture is slot 0, its opacity texture
  // slot 1.
  bool IsIn(const char* fileName, int* slot) const;

  void ApplyRenderState() { (this->*m_pfnApplyRenderState)(); }
  void RestoreRenderState() { (this->*m_pfnRestoreRenderState)(); }

  // The image resource of a texture file name: relative names are looked up beside the last model
  // file loaded by a relative name. Null when the name gives no image.
  static CGraphicImage* __GetImagePointer(const char* fileName);

 private:
  void __ApplyDiffuseRenderState();
  void __RestoreDiffuseRenderState();
  void __ApplySpecularRenderState();
  void __RestoreSpecularRenderState();
  void __SelectRenderStatePair();
  IDirect3DTexture9* __GetSphereMapTexture() const;

  granny_material* m_pgrnMaterial = nullptr;
  CGraphicImage::TRef m_roImage[2];
  EType m_eType = TYPE_DIFFUSE_PNT;
  float m_fSpecularPower = 0.0f;
  uint32_t m_bSpecularEnable = 0;
  bool m_bTwoSided = false;
  DWORD m_dwLastCullRenderStateForTwoSideRendering = D3DCULL_CCW;
  uint8_t m_bSphereMapIndex = 0;
  void (CGrannyMaterial::*m_pfnApplyRenderState)() = &CGrannyMaterial::__ApplyDiffuseRenderState;
  void (CGrannyMaterial::*m_pfnRestoreRenderState)() = &CGrannyMaterial::__RestoreDiffuseRenderState;
  // The normalised file names of the material's own diffuse and opacity textures, for IsIn.
  std::string m_stDiffuseName;
  std::string m_stOpacityName;
};
