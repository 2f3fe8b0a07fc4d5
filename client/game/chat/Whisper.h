#pragma once

// One private conversation: its lines, each a wrapped multi-line text inside a box that the script's
// whisper dialog places and scrolls, with the sender's country and empire flags. A window keeps its
// newest 300 lines (the oldest go back to the pool), and an append lays out only the new line, so a
// chatty partner costs neither memory nor frame time without bound. Game thread only.

#include <windows.h>

#include <deque>
#include <string>

#include "GraphicExpandedImageInstance.h"
#include "GraphicTextInstance.h"
#include "Pool.h"

class CWhisper {
 public:
  enum { WHISPER_LINE_MAX_NUM = 300 };

  struct SChatLine {
    CGraphicTextInstance Instance;
    CGraphicExpandedImageInstance* pCountryFlag = nullptr;  // owned, from its pool
    CGraphicExpandedImageInstance* pEmpireFlag = nullptr;   // owned, from its pool
    std::string strCountry;
    BYTE bEmpire = 0;

    static CDynamicPool<SChatLine> ms_kPool;
    static SChatLine* New();
    // Destroys the text and the flags and returns the line to the pool.
    static void Delete(SChatLine* line);
    static void DestroySystem();

    // The text destroyed (its buffers kept for the next text), the flags deleted, no country or empire.
    void Clear();
  };

  static CDynamicPool<CWhisper> ms_kPool;
  static CWhisper* New();
  static void Delete(CWhisper* whisper);
  static void DestroySystem();

  CWhisper();
  ~CWhisper();
  CWhisper(const CWhisper&) = delete;
  CWhisper& operator=(const CWhisper&) = delete;

  // Every line back to the pool.
  void Destroy();

  void AppendChat(int type, const char* text, BYTE empire, const std::string& country);
  // Stores both; every line wraps at the new width.
  void SetBoxSize(float width, float height);
  // Stored as given; Render reads it clamped to [0, 1] (NaN as 0).
  void SetPosition(float position);
  // The visible lines, newest at the bottom of the box at (x, y), clipped to the box.
  void Render(float x, float y);

  bool IsSeen() const { return m_isSeen != 0; }
  void SetSeen(bool seen) { m_isSeen = seen ? 1 : 0; }

  float GetLineHeight() const { return m_fLineHeight; }
  float GetWidth() const { return m_fWidth; }
  float GetHeight() const { return m_fHeight; }
  float GetPosition() const { return m_fcurPosition; }
  const std::deque<SChatLine*>& GetLines() const { return m_ChatLineDeque; }

 private:
  float m_fLineHeight = 24.0f;
  float m_fWidth = 300.0f;
  float m_fHeight = 120.0f;
  float m_fcurPosition = 1.0f;
  BYTE m_isSeen = 0;
  std::deque<SChatLine*> m_ChatLineDeque;  // oldest first
};
