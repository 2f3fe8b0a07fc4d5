#pragma once

// One 16 x 12 cell of a sheet image (guild marks), chosen by index, counted row by row.
// Pooled; game thread only.

#include <cstdint>
#include <string>

#include "GraphicImage.h"
#include "Pool.h"

class CGraphicMarkInstance {
 public:
  static constexpr int MARK_WIDTH = 16;
  static constexpr int MARK_HEIGHT = 12;

  static DWORD Type();
  static void DestroySystem();
  static CGraphicMarkInstance* New();
  static void Delete(CGraphicMarkInstance* instance);
  static CDynamicPool<CGraphicMarkInstance> ms_kPool;

  CGraphicMarkInstance() = default;
  virtual ~CGraphicMarkInstance();

  CGraphicMarkInstance(const CGraphicMarkInstance&) = delete;
  CGraphicMarkInstance& operator=(const CGraphicMarkInstance&) = delete;

  void SetImageFileName(const char* name) { m_stImageFileName = name ? name : ""; }
  const std::string& GetImageFileName() const { return m_stImageFileName; }
  // Takes the sheet named by the file name from the resource manager.
  void Load();

  void SetIndex(uint32_t index) { m_uIndex = index; }
  void SetScale(float scale) { m_fScale = scale; }
  void SetPosition(float x, float y);
  void SetDiffuseColor(float r, float g, float b, float a);

  // 16 and 12 once a sheet is loaded, else 0.
  int GetWidth() const;
  int GetHeight() const;
  bool IsEmpty() const;
  bool IsType(DWORD type) { return OnIsType(type); }

  void Render();

 protected:
  virtual void OnRender();
  virtual void OnSetImagePointer();
  virtual bool OnIsType(DWORD type);

  void SetImagePointer(CGraphicImage* image);

  D3DXCOLOR m_DiffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
  D3DXVECTOR2 m_v2Position{0.0f, 0.0f};
  uint32_t m_uIndex = 0;
  float m_fScale = 1.0f;
  CGraphicImage::TRef m_roImage;
  std::string m_stImageFileName;
};
