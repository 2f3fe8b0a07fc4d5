#pragma once

// The quest dialogue engine: one event set per open dialogue, each a parsed quest script (the
// server's, or a cinematic file of the packs) whose commands run against a millisecond countdown
// every frame, typing letters into pooled text lines and calling back into the dialogue window (the
// set's event handler) and the game's interface window. A slot index is the handle the scripts and
// the connection pass around. Game thread only.
//
// Script objects: a set's handler is its dialogue window, held weakly (the scripts' collection
// destroys the window; a dropped window is called no more), or counted when its class takes no weak
// references; the interface window is held counted until replaced or Destroy. A callback may clear a
// set, even the one whose command is running, and a window let go may run a __del__ that clears sets
// or calls Destroy: a cleared set leaves its slot at once and goes back to the pool only once no
// command runs and no set is being freed, and its window is let go after it is back.
//
// What the server and the packs send is bounded: a set's text (the server's or a cinematic file's;
// every command takes at least one of its bytes), the open sets and the bytes of text they hold.

#include <windows.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "AbstractEventManager.h"
#include "GraphicTextInstance.h"
#include "Parser.h"
#include "Pool.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"

class CPythonEventManager : public CSingleton<CPythonEventManager>, public IAbstractEventManager {
 public:
  enum {
    BOX_VISIBLE_LINE_COUNT = 15,
    LINE_HEIGHT = 16,               // the local y's step per line
    BUTTON_HEIGHT = 21,             // the local y's step before a button
    DEFAULT_DELAY = 3,              // milliseconds after each letter
    DEFAULT_RESTRICTED_COUNT = 30,  // letters in a line
    POOL_BLOCK = 64,
  };
  // A parsed text costs about 180 bytes for each letter it types.
  static constexpr size_t MAX_SCRIPT_BYTES = 32 * 1024;        // one set's text
  static constexpr size_t MAX_LIVE_SCRIPT_BYTES = 128 * 1024;  // the texts of the open sets
  static constexpr size_t MAX_EVENT_SETS = 64;                 // the open sets
  static constexpr size_t MAX_LEFT_TIME_FORMAT = 255;          // what the printing buffer holds

  enum EButtonType { BUTTON_TYPE_NEXT, BUTTON_TYPE_DONE, BUTTON_TYPE_CANCEL };
  enum ECommand {
    EVENT_TYPE_LETTER,
    EVENT_TYPE_COLOR,
    EVENT_TYPE_DELAY,
    EVENT_TYPE_ENTER,
    EVENT_TYPE_WAIT,
    EVENT_TYPE_CLEAR,
    EVENT_TYPE_QUESTION,
    EVENT_TYPE_NEXT,
    EVENT_TYPE_DONE,
    EVENT_TYPE_LEFT_IMAGE,
    EVENT_TYPE_TOP_IMAGE,
    EVENT_TYPE_BACKGROUND_IMAGE,
    EVENT_TYPE_IMAGE,
    EVENT_TYPE_ADD_MAP_SIGNAL,
    EVENT_TYPE_CLEAR_MAP_SIGNAL,
    EVENT_TYPE_SET_MESSAGE_POSITION,
    EVENT_TYPE_ADJUST_MESSAGE_POSITION,
    EVENT_TYPE_SET_CENTER_MAP_POSITION,
    EVENT_TYPE_QUEST_BUTTON,
    EVENT_TYPE_QUEST_BUTTON_CLOSE,
    EVENT_TYPE_SLEEP,
    EVENT_TYPE_SET_CAMERA,
    EVENT_TYPE_BLEND_CAMERA,
    EVENT_TYPE_RESTORE_CAMERA,
    EVENT_TYPE_FADE_OUT,
    EVENT_TYPE_FADE_IN,
    EVENT_TYPE_WHITE_OUT,
    EVENT_TYPE_WHITE_IN,
    EVENT_TYPE_CLEAR_TEXT,
    EVENT_TYPE_TEXT_HORIZONTAL_ALIGN_CENTER,
    EVENT_TYPE_TITLE_IMAGE,
    EVENT_TYPE_RUN_CINEMA,
    EVENT_TYPE_DUNGEON_RESULT,
    EVENT_TYPE_ITEM_NAME,
    EVENT_TYPE_MONSTER_NAME,
    EVENT_TYPE_COLOR256,
    EVENT_TYPE_WINDOW_SIZE,
    EVENT_TYPE_INPUT,
    EVENT_TYPE_CONFIRM_WAIT,
    EVENT_TYPE_END_CONFIRM_WAIT,
    EVENT_TYPE_INSERT_IMAGE,
    EVENT_TYPE_INSERT_MULTIPLE_IMAGES,
    EVENT_TYPE_SELECT_ITEM,
    EVENT_TYPE_SET_KEYBOARD_MOUSE_LOCK,
    EVENT_TYPE_RESTORE_CAMERA_EXCEPT_POSITION,
    EVENT_TYPE_CLOSE_CINEMA,
    EVENT_TYPE_INSERT_IMAGE_SHOW_ITEM_TOOLTIP,
    EVENT_TYPE_MAX_NUM,
  };

  // A line broken off, placed relative to its set's position.
  struct STextLine {
    int ixLocal = 0;
    int iyLocal = 0;
    CGraphicTextInstance* pInstance = nullptr;
  };
  typedef std::list<STextLine> TTextLineList;

  class SEventSet {
   public:
    SEventSet() = default;
    virtual ~SEventSet() = default;

    int ix = 0, iy = 0;  // the text's screen position
    int iWidth = 0;
    int iyLocal = 0;  // where the next line goes, below iy
    bool isLock = false;
    int64_t lLastDelay = 0;  // the countdown, milliseconds
    int iCurrentLetter = 0;  // the current line's letters as visible_len counts them
    float CurrentColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::string strCurrentLine;
    CGraphicTextInstance* pCurrentTextLine = nullptr;
    TTextLineList ScriptTextLineList;
    bool isConfirmWait = false;
    CGraphicTextInstance* pConfirmTimeTextLine = nullptr;
    int iConfirmEndTime = 0;  // the second (timeGetTime / 1000) the confirm wait ends
    script::Group ScriptGroup;
    int iVisibleStartLine = 0;
    int iVisibleLineCount = BOX_VISIBLE_LINE_COUNT;
    int iAdjustLine = 0;  // the extra lines of buttons and pictures
    int64_t lDelay = DEFAULT_DELAY;
    int iRestrictedCharacterCount = DEFAULT_RESTRICTED_COUNT;
    bool isTextCenterMode = false;
    bool isWaitFrame = false;  // the fade lock
    int iTotalLineCount = 0;
    CScriptWeakRef poEventHandler;  // the dialogue window
    size_t textBytes = 0;           // its text's length, counted against the open sets' bytes
    bool isCleared = false;         // out of its slot, waiting to go back to the pool
  };

  CPythonEventManager();
  ~CPythonEventManager() override;

  // ---- registration
  int RegisterEventSet(const char* fileName);
  int RegisterEventSetFromString(const std::string& text) override;
  void ClearEventSeti(int index);

  // ---- the dialogue window's calls
  void SetRestrictedCount(int index, int count);
  void SetEventHandler(int index, PyObject* handler);
  int GetEventSetLocalYPosition(int index);
  void AddEventSetLocalYPosition(int index, int delta);
  void InsertText(int index, const char* text, int xOffset = 0);
  void UpdateEventSet(int index, int x, int y);
  void RenderEventSet(int index);
  void SetEventSetWidth(int index, int width);
  void Skip(int index);
  bool IsWait(int index);
  void EndEventProcess(int index);
  void SelectAnswer(int index, int answer);
  void SetVisibleStartLine(int index, int line);
  void SetVisibleLineCount(int index, int count) override;
  int GetLineHeight(int index);
  void SetYPosition(int index, int y);
  int GetProcessedLineCount(int index);
  void AllProcessEventSet(int index);
  int GetTotalLineCount(int index);
  // 0xAARRGGBB; the current line takes its red, green and blue.
  void SetFontColor(int index, DWORD color);
  int GetVisibleStartLine(int index);
  int GetLineCount(int index);
  void SetInterfaceWindow(PyObject* window);
  // Kept only when it prints exactly one integer ("%d" or "%i" with flags, a width and a precision of
  // at most two digits each) besides "%%", and fits the printing buffer: a frame prints it.
  void SetLeftTimeString(const char* format);
  static bool IsLeftTimeFormat(const char* format);

  // Every set and every text line goes; the interface window is let go.
  void Destroy();

  // ---- what the tests and benchmarks read
  SEventSet* GetEventSet(int index);
  const std::string& GetLeftTimeString() const { return m_strLeftTimeString; }
  PyObject* GetInterfaceWindow() const { return m_poInterface.Get(); }
  size_t GetSlotCount() const { return m_EventSetVector.size(); }
  size_t GetFreeTextLineCount() const { return m_TextPool.GetFreeCount(); }
  size_t GetTextLineSlotCount() const { return m_TextPool.GetSlotCount(); }
  size_t GetFreeEventSetCount() const { return m_EventSetPool.GetFreeCount(); }
  size_t GetEventSetSlotCount() const { return m_EventSetPool.GetSlotCount(); }
  // The command's index, the closing form ("/NAME") flagged; false for an unknown name.
  bool GetScriptEventIndex(const char* name, int* command, bool* closing) const;

 private:
  // A running command's scope, or a set's or a window's release: sets cleared meanwhile, and a
  // Destroy called meanwhile, wait for the last one to end.
  class CRunScope {
   public:
    explicit CRunScope(CPythonEventManager& manager) : m_manager(manager) { ++m_manager.m_iRunDepth; }
    ~CRunScope();
    CRunScope(const CRunScope&) = delete;
    CRunScope& operator=(const CRunScope&) = delete;

   private:
    CPythonEventManager& m_manager;
  };
  friend class CRunScope;

  bool __CheckEventSetIndex(int index) const;
  SEventSet* __GetSet(int index) const;
  int __GetEmptyEventSetSlot();
  void __InitEventSet(SEventSet& set);
  void __InsertLine(SEventSet& set, BOOL isCenter = FALSE, int xOffset = 0);
  void __AddLetters(SEventSet& set, const std::string& text, int letters, const float* colour);
  void __RefreshLinePosition(SEventSet& set);
  void __ClearLine(SEventSet& set);
  void __FreeLines(SEventSet& set);
  // Back to the pool, its window let go last; only inside a CRunScope.
  void __ClearEventSetp(SEventSet* set);
  // Out of its slot now; back to the pool now, or once no command runs and no set is being freed.
  void __DropEventSet(SEventSet* set);
  void __FreeDeferred();
  bool __HasLiveSets() const;

  // ---- registration
  // Whether a text of this many bytes may become a set; traced when not.
  bool __CanRegister(size_t bytes) const;
  // A parsed text's first command when it is RUN_CINEMA: the file it names.
  bool __PeekCinema(SEventSet& set, std::string* path) const;
  // The parsed set in a slot; its slot index.
  int __RegisterParsed(SEventSet* set, DWORD lines, size_t bytes);

  // ---- the commands, by kind (PythonEventManagerCommands.cpp); each false for another kind's
  bool __ProcessEventSet(SEventSet& set);
  void __RunCommand(SEventSet& set, int command, bool closing, const script::TArgList& args);
  // The typed text, its colour, pace and lines.
  bool __RunTextCommand(SEventSet& set, int command, bool closing, const script::TArgList& args);
  // Calls on the dialogue window: pictures, buttons, questions, fades, input.
  bool __RunWindowCommand(SEventSet& set, int command, const script::TArgList& args);
  // Calls on the interface window: quest buttons, a dungeon's result, the item selection.
  bool __RunInterfaceCommand(int command, const script::TArgList& args);
  // The world around the dialogue: the minimap's signals, the cameras, the cut scene's input lock.
  bool __RunSceneCommand(SEventSet& set, int command, const script::TArgList& args);
  void __AddName(SEventSet& set, int command, const script::TArgList& args);
  void __StartConfirmWait(SEventSet& set, const script::TArgList& args);
  void __EndConfirmWait();
  void __InsertImage(SEventSet& set, int command, const script::TArgList& args);
  void __MakeNextButton(SEventSet& set, int type);
  void __MakeQuestion(SEventSet& set, const script::TArgList& args);
  void __AddQuestButton(const script::TArgList& args);

  std::map<std::string, int> m_ScriptEventIndexMap;
  std::vector<SEventSet*> m_EventSetVector;
  CDynamicPool<SEventSet> m_EventSetPool;
  CDynamicPool<CGraphicTextInstance> m_TextPool;
  CScriptObjectRef m_poInterface;
  std::string m_strLeftTimeString;
  int m_iRunDepth = 0;
  std::vector<SEventSet*> m_DeferredSets;  // cleared while a command ran
};

// The argument's value (same name, same bytes), else an empty string.
const std::string& GetArgumentString(const char* name, const script::TArgList& args);
