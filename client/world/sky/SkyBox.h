#pragma once

// The sky box: a cube of six faces around the camera, drawn behind everything. In gradient mode the
// four side faces are bands of colour (upper bands above the horizon, lower bands below it) with one
// quad on top and one at the bottom; in textured mode each face is one quad with its own picture.
// Colours move by transitions (the environment set hands over its gradient and cloud colours).
// Geometry exists only after Refresh. Game thread only.

#include <cstdint>
#include <string>

#include "EnvironmentData.h"
#include "SkyObject.h"

class CSkyBox : public CSkyObject {
 public:
  enum EFace : uint8_t { FACE_FRONT, FACE_BACK, FACE_LEFT, FACE_RIGHT, FACE_TOP, FACE_BOTTOM, FACE_COUNT };

  CSkyBox();
  ~CSkyBox() override;

  void Destroy() override;
  void Render() override;
  void Update() override;
  void StartTransition() override;

  void SetSkyBoxScale(const D3DXVECTOR3& scale);
  void SetGradientLevel(uint8_t upper, uint8_t lower);
  // Faces above 5 are ignored; a name already known is not loaded again.
  void SetFaceTexture(const std::string& fileName, uint8_t face);
  // The faces' and the cloud's quads for the current mode and levels.
  void Refresh();
  // Side-face quad j goes from entry j of the source to entry j of the destination (first colours
  // on the upper edge, second on the lower); the top takes the first colour of entry 0, the bottom
  // the second colour of the last entry.
  void SetSkyColor(const TGradientColorVector& source, const TGradientColorVector& destination,
                   uint32_t durationMs);
  // Every cloud quad from the first colour of the source to the first of the destination.
  void SetCloudColor(const SGradientColor& source, const SGradientColor& destination, uint32_t durationMs);

  const SFace& GetFace(uint8_t face) const { return m_Faces[face < FACE_COUNT ? face : 0]; }
  uint8_t GetGradientLevelUpper() const { return m_byGradientLevelUpper; }
  uint8_t GetGradientLevelLower() const { return m_byGradientLevelLower; }
  const D3DXVECTOR3& GetScale() const { return m_v3Scale; }

 private:
  void __RefreshGradient();
  void __RefreshTextured();
  void __RefreshCloud();

  uint8_t m_byGradientLevelUpper = 0;
  uint8_t m_byGradientLevelLower = 0;
  SFace m_Faces[FACE_COUNT];
};
