#pragma once

// The short fading ribbon behind a swung blade. The trail samples two points of a weapon part of a
// thing instance over time (the base at the weapon's bone, the tip one blade length further), keeps
// each sample for 0.18 s, fits a smooth curve through each point's history and draws a strip
// between the two curves, light blue, its tip edge fading with age. Trails come from a pool (New,
// Delete, DestroySystem). Game thread only.

#include <deque>
#include <vector>

#include "GraphicBase.h"
#include "GraphicImageInstance.h"
#include "d3dx9.h"

class CGraphicThingInstance;

class CWeaponTrace {
 public:
  struct TSample {
    float fAge;  // seconds since it was taken
    D3DXVECTOR3 v3Position;
  };

  static constexpr float DEFAULT_LIFE_TIME = 0.18f;
  static constexpr float DEFAULT_SAMPLING_TIME = 0.003f;
  // The one image every trail is drawn with, whatever name it is given.
  static constexpr const char* TEXTURE_FILE_NAME = "lot_ade10-2.tga";

  CWeaponTrace();
  virtual ~CWeaponTrace();

  static CWeaponTrace* New();
  // Clears the trail and returns it to the pool; null is ignored.
  static void Delete(CWeaponTrace* trace);
  static void DestroySystem();

  void Clear();

  // Binds the trail to a weapon part; the bone name is not used (bone 0 is). False, and nothing
  // bound, when the part has no box or bone or either is not finite.
  bool SetWeaponInstance(CGraphicThingInstance* instance, int part, const char* boneName);
  void SetPosition(float x, float y, float z);
  void SetRotation(float degrees);
  void TurnOn() { m_isPlaying = true; }
  void TurnOff() { m_isPlaying = false; }
  void UseTexture() { m_bUseTexture = true; }
  void UseAlpha() { m_bUseTexture = false; }
  void SetTexture(const char* fileName);

  // Ages and drops samples, then samples the blade while recording.
  void Update(float reachScale);
  void Render();

  // ---- what the trail holds, for its owner and tests
  const std::deque<TSample>& GetBaseHistory() const { return m_BaseHistory; }
  const std::deque<TSample>& GetTipHistory() const { return m_TipHistory; }
  const std::vector<SPDTVertex>& GetVertices() const { return m_PDTVertexVector; }
  float GetBladeLength() const { return m_fLength; }
  bool IsPlaying() const { return m_isPlaying; }
  const CGraphicImageInstance& GetImageInstance() const { return m_ImageInstance; }
  // Builds the strip from the histories without drawing it.
  void BuildVertex();

 private:
  float m_fLastUpdate = 0.0f;
  std::deque<TSample> m_BaseHistory;  // newest at the front
  std::deque<TSample> m_TipHistory;   // newest at the front
  std::vector<SPDTVertex> m_PDTVertexVector;
  float m_fLifeTime = DEFAULT_LIFE_TIME;
  float m_fSamplingTime = DEFAULT_SAMPLING_TIME;
  CGraphicThingInstance* m_pInstance = nullptr;  // not owned
  int m_iModelInstanceIndex = 0;
  CGraphicImageInstance m_ImageInstance;
  D3DXVECTOR3 m_v3Pos{0.0f, 0.0f, 0.0f};
  float m_fRotation = 0.0f;
  float m_fLength = 0.0f;
  bool m_isPlaying = false;
  bool m_bUseTexture = false;
  int m_iBoneIndex = 0;
};
