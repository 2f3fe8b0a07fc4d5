#pragma once

// The chat model: the last 300 chat lines, laid out for the chat boards (chat sets) the scripts
// create, coloured by chat type, faded on view boards, with the sender's country and empire flags;
// the ignored names, the lines that appear after a delay, and the whisper windows (Whisper.h). It
// draws only when the scripts call the boards' Update and Render through the chat module; the game
// connection and the player append lines through IAbstractChat.
//
// A line that leaves the history leaves every board's shown lines first, so no board keeps it.
// Game thread only.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AbstractChat.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicTextInstance.h"
#include "Pool.h"
#include "Singleton.h"
#include "d3dx9math.h"

class CGraphicText;
class CWhisper;
struct _object;
typedef struct _object PyObject;

class CPythonChat : public CSingleton<CPythonChat>, public IAbstractChat {
 public:
  enum EChatType {
    CHAT_TYPE_TALKING,
    CHAT_TYPE_INFO,
    CHAT_TYPE_NOTICE,
    CHAT_TYPE_PARTY,
    CHAT_TYPE_GUILD,
    CHAT_TYPE_COMMAND,
    CHAT_TYPE_SHOUT,
    CHAT_TYPE_WHISPER,
    CHAT_TYPE_BIG_NOTICE,
    CHAT_TYPE_MONARCH_NOTICE,
    CHAT_TYPE_DICE_INFO,
    CHAT_TYPE_MISSION,
    CHAT_TYPE_MAX_NUM,
  };
  enum EBoardState { BOARD_STATE_VIEW, BOARD_STATE_EDIT, BOARD_STATE_LOG };
  enum {
    CHAT_LINE_MAX_NUM = 300,
    CHAT_LINE_COLOR_ARRAY_MAX_NUM = 3,
    // Whisper windows open at once: each keeps up to 300 lines, and every sender's name makes one.
    WHISPER_WINDOW_MAX_NUM = 100,
  };

  struct SChatLine {
    int iType = 0;
    float fAppendedTime = 0.0f;
    D3DXCOLOR aColor[CHAT_LINE_COLOR_ARRAY_MAX_NUM];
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

    SChatLine() = default;
    virtual ~SChatLine() = default;
    // The line's colour on set 0, 1 or 2; every larger set shares one colour of all lines.
    D3DXCOLOR& GetColorRef(DWORD set);
  };

  struct SChatSet {
    static constexpr int ms_iChatModeSize = CHAT_TYPE_MAX_NUM;

    int m_ix = 0;
    int m_iy = 0;
    int m_iHeight = 0;
    int m_iStep = 24;
    float m_fEndPos = 1.0f;
    int m_iBoardState = BOARD_STATE_VIEW;
    std::vector<int> m_iMode = std::vector<int>(ms_iChatModeSize, 1);
    std::deque<SChatLine*> m_ShowingChatLineList;  // oldest first
  };

  CPythonChat();
  ~CPythonChat() override;

  // ---- the history
  void AppendChat(int type, const char* text, BYTE colorMode, BYTE empire, const char* countryFlag) override;
  // The line is appended by the first Update of any set once the game clock has passed now + delay.
  void AppendChatWithDelay(int type, const char* text, int delay);
  // The width the boards' lines keep within (0: none): a line appended wider than it goes into the
  // history as several, broken between words (the flags on the first only); a word wider than the
  // width stays whole.
  void SetWrapWidth(int width) { m_iWrapWidth = std::max(0, width); }
  int GetWrapWidth() const { return m_iWrapWidth; }
  void SetChatColor(unsigned type, unsigned r, unsigned g, unsigned b);
  void IgnoreCharacter(const char* name);
  bool IsIgnoreCharacter(const char* name) const;
  // Every shown line of every set gets appended time 0: view boards fade them out.
  void Close();
  // Whisper windows, sets and history go, the pools are freed and the colours return to their
  // defaults; the ignored names and the delayed lines stay.
  void Destroy();

  // ---- the boards. Every call naming a set that does not exist does nothing (getters answer 0).
  int CreateChatSet(DWORD set);
  void Update(DWORD set);
  void Render(DWORD set);
  void SetBoardState(DWORD set, int state);
  void SetPosition(DWORD set, int x, int y);
  void SetHeight(DWORD set, int height);
  void SetStep(DWORD set, int step);
  // Types outside 0..11 change nothing.
  void ToggleChatMode(DWORD set, int type);
  void EnableChatMode(DWORD set, int type);
  void DisableChatMode(DWORD set, int type);
  // Clamped to [0, 1] (NaN is 0); re-arranges only when it changes the stored position.
  void SetEndPos(DWORD set, float position);
  void ArrangeShowingChat(DWORD set);
  int GetLineCount(DWORD set);
  int GetVisibleLineCount(DWORD set);
  int GetLineStep(DWORD set);

  // ---- the mouse over a flag
  // The frame's mouse position; forgets the flag found under the last one.
  void UpdateMousePos(int x, int y);
  static const std::string& GetCountry();
  static BYTE GetEmpire();

  // ---- whispers (Whisper.h)
  // The name's window, made when missing; null (traced) when WHISPER_WINDOW_MAX_NUM windows are open
  // already: the open conversations, which the scripts show, stay as they are until cleared.
  CWhisper* CreateWhisper(const char* name);
  // Appends to the name's window, made when missing; nothing when no window can be made.
  void AppendWhisper(int type, const char* name, const char* text, BYTE empire, const std::string& country);
  bool GetWhisper(const char* name, CWhisper** whisper);
  void ClearWhisper(const char* name);
  // Calls the object's "MakeWhisperButton" with each window's name, in name order; the script may
  // clear or create windows meanwhile.
  void InitWhisper(PyObject* object);
  void SetUnreadAllWhispers(const std::string& name);

  // ---- what the whisper windows share with the boards
  // The chat font: the default font's face at size 19, else the default font; null without one. The
  // chat keeps the font it found for the default font it was found for, with a reference, until the
  // default font changes or Destroy.
  static CGraphicText* GetChatFont();
  // A flag picture of the packs drawn 19.8 x 13.6 pixels; null when the file or its picture is
  // missing.
  static CGraphicExpandedImageInstance* NewFlagImage(const std::string& path);
  static bool IsMouseOverFlag(CGraphicExpandedImageInstance& flag);
  static void SetFlagUnderMouse(const std::string& country);
  static void SetFlagUnderMouse(BYTE empire);

  // ---- for tests and benchmarks
  const std::deque<SChatLine*>& GetHistory() const { return m_ChatLineDeque; }
  const SChatSet* GetChatSet(DWORD set) const;
  size_t GetWhisperCount() const { return m_WhisperMap.size(); }
  size_t GetDelayedLineCount() const { return m_DelayedChatList.size(); }
  const D3DXCOLOR& GetChatColor(int type) const { return m_akD3DXClrChat[type]; }

 private:
  struct SWaitChat {
    int iType;
    std::string strChat;
    uint32_t dwAppendingTime;  // due, in milliseconds of the game clock
  };

  SChatSet* __GetChatSetPtr(DWORD set);
  void __ResetColors();
  void __DestroyWhispers();
  void __RemoveFromShownLines(SChatLine* line);
  void __UpdateViewMode(DWORD setId, SChatSet& set);
  void __UpdateEditMode(DWORD setId, SChatSet& set);
  void __UpdateLogMode(DWORD setId, SChatSet& set);
  // Places one line at dy (relative to the set's y) with its flags and its colour on this set.
  void __PlaceLine(DWORD setId, const SChatSet& set, SChatLine& line, int64_t dy);

  std::deque<SChatLine*> m_ChatLineDeque;  // oldest first, at most CHAT_LINE_MAX_NUM
  std::map<int, SChatSet> m_ChatSetMap;
  std::map<std::string, CWhisper*> m_WhisperMap;
  std::set<std::string> m_IgnoreCharacterSet;
  std::list<SWaitChat> m_DelayedChatList;
  D3DXCOLOR m_akD3DXClrChat[CHAT_TYPE_MAX_NUM];
  std::vector<SChatLine*> m_kScratchLines;  // the enabled lines an arrangement collects
  // A line for the history: the oldest one of a full history, out of every board, or a new one.
  SChatLine* __TakeLine();
  void __AppendLine(int type, const char* text, BYTE colorMode, BYTE empire, const char* countryFlag,
                    CGraphicText* font);
  int m_iWrapWidth = 0;

  // The chat font found last, and the default font (its address and name) it was found for.
  CGraphicText* __FindChatFont();
  void __ForgetChatFont();
  CResource* m_pkChatFontDefault = nullptr;
  std::string m_strChatFontDefaultName;
  CGraphicText* m_pkChatFont = nullptr;  // one reference held
};
