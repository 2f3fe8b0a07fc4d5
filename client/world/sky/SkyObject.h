#pragma once

// The sky around the camera: a quad of the sky with its four colour transitions, and the base of
// the sky kinds, which keeps the position the sky follows, the cloud layer (its texture, quads,
// world and texture matrices and scrolling), the images by file name and the sky's world matrix.
// The sky box builds the faces; the outdoor map moves the sky to the camera and updates it every
// frame. Game thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ColorTransitionHelper.h"
#include "GraphicBase.h"
#include "Screen.h"
#include "d3dx9.h"

class CGraphicImageInstance;

// One quad of the sky, drawn as a strip of two triangles in vertex order 0, 1, 2, 3. Transition k
// drives vertex m_Indices[k]: in a band of a side face, transitions 0 and 2 colour the lower edge
// and 1 and 3 the upper edge.
class CSkyObjectQuad {
 public:
  static constexpr uint8_t m_Indices[4] = {0, 2, 1, 3};

  CSkyObjectQuad();
  virtual ~CSkyObjectQuad();

  void SetVertex(uint8_t index, const SPDTVertexRaw& vertex);
  const SPDTVertexRaw& GetVertex(uint8_t index) const { return m_Vertex[index & 3]; }
  void SetSrcColor(uint8_t transition, const D3DXCOLOR& colour);
  void SetTransition(uint8_t transition, const D3DXCOLOR& colour, uint32_t durationMs);
  void StartTransition();
  // Moves every transition to now and writes its colour into its vertex; true while any of them is
  // still changing.
  bool Update();
  void Render() const;

 private:
  SPDTVertexRaw m_Vertex[4] = {};
  CColorTransitionHelper m_Helper[4];
};

class CSkyObject : public CScreen {
 public:
  // A face of the sky: its name, its texture file and its quads.
  struct SFace {
    std::string m_strFaceName;
    std::string m_strFaceTextureFileName;
    std::vector<CSkyObjectQuad> m_SkyObjectQuadVector;

    void Render() const;
  };

  enum : uint8_t {
    RENDER_MODE_GRADIENT = 1,
    RENDER_MODE_TEXTURED = 2,
  };

  CSkyObject();
  ~CSkyObject() override;

  virtual void Destroy() {}
  virtual void Render() = 0;
  virtual void Update() = 0;
  virtual void StartTransition() {}

  // ---- the cloud
  void SetCloudTexture(const std::string& fileName);
  void SetCloudScale(const D3DXVECTOR2& scale);
  void SetCloudHeight(float height) { m_fCloudHeight = height; }
  void SetCloudTextureScale(const D3DXVECTOR2& scale);
  void SetCloudScrollSpeed(const D3DXVECTOR2& speed) { m_v2CloudScrollSpeed = speed; }
  // The cloud layer: nothing without a cloud texture or its image.
  void RenderCloud();

  // The point the sky follows (the camera's eye).
  void SetPosition(const D3DXVECTOR3& position) { m_v3Position = position; }
  void SetRenderMode(uint8_t mode) { m_byRenderMode = mode; }
  // Deletes every image; the face and cloud file names stay.
  void Unload();

  // ---- what the tests read
  const SFace& GetCloudFace() const { return m_FaceCloud; }
  const D3DXVECTOR2& GetCloudTextureOffset() const { return m_v2CloudTextureOffset; }
  const D3DXMATRIX& GetWorldMatrix() const { return m_matWorld; }
  const D3DXMATRIX& GetCloudWorldMatrix() const { return m_matWorldCloud; }
  const D3DXMATRIX& GetCloudTextureMatrix() const { return m_matTexCloud; }
  uint8_t GetRenderMode() const { return m_byRenderMode; }
  bool IsTransitionStarted() const { return m_bTransitionStarted; }
  size_t GetImageCount() const { return m_GraphicImageInstanceMap.size(); }
  // The image a file name holds, or null (also for a name never seen).
  CGraphicImageInstance* GetImage(const std::string& fileName) const;

 protected:
  using TImageInstanceMap = std::map<std::string, CGraphicImageInstance*>;

  // The image of a file: the entry when the name is known (it may hold none), else the resource's
  // image when it is one, entered under the name either way. The message, when given, is logged
  // for a file that is no image.
  CGraphicImageInstance* __GetImage(const std::string& fileName, const char* failMessage);
  // The position into the world matrices, when it moved or the scale changed.
  void __UpdatePosition();
  // Every quad of the face; false once all of its transitions have arrived.
  static bool __UpdateTransitions(SFace& face);
  // The vertices of one quad from four corners by the corner rule: corner k goes to vertex
  // m_Indices[k] with texture coordinates (0, 1), (0, 0), (1, 1), (1, 0).
  static void __SetQuadCorners(CSkyObjectQuad& quad, const D3DXVECTOR3 corners[4]);

  D3DXVECTOR3 m_v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);

  std::string m_strCloudTextureFileName;
  SFace m_FaceCloud;
  D3DXMATRIX m_matWorldCloud;
  D3DXMATRIX m_matTexCloud;
  D3DXVECTOR2 m_v2CloudScale = D3DXVECTOR2(0.0f, 0.0f);
  float m_fCloudHeight = 0.0f;
  D3DXVECTOR2 m_v2CloudTextureScale = D3DXVECTOR2(0.0f, 0.0f);
  D3DXVECTOR2 m_v2CloudScrollSpeed = D3DXVECTOR2(0.0f, 0.0f);
  D3DXVECTOR2 m_v2CloudTextureOffset = D3DXVECTOR2(0.0f, 0.0f);
  uint32_t m_dwlastCloudUpdateTime = 0;  // game milliseconds

  TImageInstanceMap m_GraphicImageInstanceMap;  // owned instances; an entry may hold none

  D3DXMATRIX m_matWorld;
  D3DXVECTOR3 m_v3LastPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  D3DXVECTOR3 m_v3Scale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
  uint8_t m_byRenderMode = 0;
  bool m_bTransitionStarted = false;
  bool m_bSkyMatrixUpdated = false;  // the scale changed: the translation is written again
};
