#pragma once

// The sun and its lens flare: the sun image where the background light comes from, a brightening of
// the screen that grows as the sun nears the screen centre, and eight flare pieces along the line
// from the sun through the centre. The environment set configures it; the outdoor map draws the sun
// before the scene and the flare after it. Game thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GraphicImageInstance.h"
#include "Screen.h"
#include "d3dx9.h"

// The flare pieces: one image each, a place on the line (-1 on the sun, 0 on the screen centre, 1
// opposite the sun), a half size in pixels and a colour.
class CFlare {
 public:
  struct SFlarePiece {
    CGraphicImageInstance m_imageInstance;
    float m_fPosition = 0.0f;
    float m_fWidth = 0.0f;
    const float* m_pColor = nullptr;  // red, green, blue, alpha of the piece table
  };

  CFlare();
  virtual ~CFlare();
  CFlare(const CFlare&) = delete;
  CFlare& operator=(const CFlare&) = delete;

  // Appends a piece for every entry of the table, its image from "<path>/<file>".
  void Init(const std::string& path);
  void Clear();
  // Additive quads in screen pixels; the caller has set the projection over the viewport.
  void Draw(float brightness, int width, int height, int sunX, int sunY);

  size_t GetPieceCount() const { return m_vFlares.size(); }
  const SFlarePiece& GetPiece(size_t index) const { return *m_vFlares[index]; }

 private:
  std::vector<std::unique_ptr<SFlarePiece>> m_vFlares;
};

class CLensFlare : public CScreen {
 public:
  static constexpr int kSampleCount = 225;

  CLensFlare();
  ~CLensFlare() override;
  CLensFlare(const CLensFlare&) = delete;
  CLensFlare& operator=(const CLensFlare&) = delete;

  void CharacterizeFlare(bool enable, bool mainFlareEnable, float maxBrightness, const D3DXCOLOR& color);
  // When enabled, the pieces of the folder, in place of any loaded before.
  void Initialize(const std::string& path);
  // When enabled with the main flare, the sun's size and image.
  void SetMainFlare(const std::string& fileName, float size);

  // Where the sun lies on the screen for a light travelling along the direction, whether it is in
  // front of the camera, and how bright the flare is.
  void Compute(const D3DXVECTOR3& lightDirection);
  void DrawBeforeFlare();
  void AdjustBrightness();
  void DrawFlare();

  // ---- what the tests read
  bool IsEnabled() const { return m_bEnable; }
  bool IsMainFlareEnabled() const { return m_bMainFlareEnable; }
  bool IsVisible() const { return m_bVisible; }
  float GetBrightness() const { return m_fBrightness; }
  float GetMaxBrightness() const { return m_fMaxBrightness; }
  float GetMainFlareSize() const { return m_fMainFlareSize; }
  float GetSunScreenX() const { return m_fSunScreenX; }
  float GetSunScreenY() const { return m_fSunScreenY; }
  const D3DXCOLOR& GetBrightnessColor() const { return m_BrightnessColor; }
  const CFlare& GetFlare() const { return m_Flare; }
  const CGraphicImageInstance& GetMainFlareImage() const { return m_MainFlareImage; }

 private:
  float m_fSunRelX = 0.0f, m_fSunRelY = 0.0f;
  float m_fSunScreenX = 0.0f, m_fSunScreenY = 0.0f;
  float m_fBrightness = 0.0f;
  bool m_bVisible = false;
  float m_fMainFlareSize = 0.0f;
  CFlare m_Flare;
  // Occlusion samples. Nothing fills them: they stay zeroed and equal, so the brightness is kept.
  std::unique_ptr<uint32_t[]> m_pfSamplesBefore;
  std::unique_ptr<uint32_t[]> m_pfSamplesAfter;
  bool m_bEnable = true;
  bool m_bMainFlareEnable = true;
  float m_fMaxBrightness = 1.0f;
  D3DXCOLOR m_BrightnessColor = D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f);
  CGraphicImageInstance m_MainFlareImage;
};
