/*
 * Runs quest dialogues: a script is parsed into a pooled event set, and the set's slot index is
 * the handle callers use. UpdateEventSet places the lines, counts the delay down by the frame's
 * elapsed time and runs commands through __ProcessEventSet; typed letters gather in one current
 * line, which __InsertLine moves to the finished list before opening the next, and RenderEventSet
 * draws the visible window of both. Commands can call back into the dialogue windows, so a set is
 * released through m_DeferredSets, which is drained once m_iRunDepth is back to zero. Width,
 * position and handler belong to a registered set, so they are set after registration.
 */
#include "PythonEventManager.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <utility>

#include "DefaultFont.h"
#include "GraphicText.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"
#include "Timer.h"
#include "Util.h"
#include "Utils.h"
#include "VornPackManager.h"

namespace python_event_manager {

// 1256 is the Windows Arabic code page; under it lines are anchored from the right edge of the
// text area instead of the left.
constexpr UINT kRightToLeftCodePage = 1256;
// ScriptGroup.Create's failure value. It must be tested before the line count is cast to int,
// where it would become -1.
constexpr DWORD kParseError = 0xFFFFFFFFu;

// "남은 시간 : %d초" (time left: %d seconds), EUC-KR.
const char kDefaultLeftTimeString[] = "\xB3\xB2\xC0\xBA \xBD\xC3\xB0\xA3 : %d\xC3\xCA";

bool IsRightToLeft() {
  return GetDefaultCodePage() == kRightToLeftCodePage;
}

int ClampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool IsDriveLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A pack path the server may name: relative, with no ".." part. The file layer drops a drive ("c:")
// and one separator after it, so what follows them must not start at the disk's root either.
bool IsSafeCinemaPath(const std::string& path) {
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) {
    start = 2;
    if (start < path.size() && IsSeparator(path[start])) ++start;
  }
  if (start < path.size() && IsSeparator(path[start])) return false;
  // The bound is <= so that an empty last part, as in "a/", is still a valid compare at the end of
  // the string. Whole parts are compared: "a/../b" is refused, "a..b" passes, and so does an empty
  // path.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// The scripts give positions, widths and line windows of any int: sums are made wide and held.
int AddHeld(int a, int b) {
  // Holds at the limits instead of overflowing: INT_MAX plus 16 stays INT_MAX.
  return ClampToInt(static_cast<int64_t>(a) + b);
}

// No clamp is needed here, since a float can hold the size of the sum of two ints, if not each of
// its digits.
float Sum(int a, int b) {
  return static_cast<float>(static_cast<int64_t>(a) + b);
}

// Steps over the digits at *p; false when there are more than two (a width or a precision that
// would print for ever).
bool SkipTwoDigits(const char** p) {
  // Steps over the whole run of digits, even past two, so *p ends on the first non-digit either
  // way. The cast matters because isdigit is undefined for negative char values, which bytes above
  // 0x7F may be.
  int digits = 0;
  while (std::isdigit(static_cast<unsigned char>(**p))) {
    ++*p;
    ++digits;
  }
  return digits <= 2;
}

CGraphicText* DefaultFont() {
  // The type is tested before the static_cast, which would not notice a resource of another kind.
  // Null means no usable font, and __InsertLine then opens no line.
  CResource* font = DefaultFont_GetResource();
  return font && font->IsType(CGraphicText::Type()) ? static_cast<CGraphicText*>(font) : nullptr;
}

}  // namespace python_event_manager

using namespace python_event_manager;

namespace python_event_manager {

// Whether line i lies in the set's window of visible lines.
bool IsVisible(const CPythonEventManager::SEventSet& set, int i) {
  return i >= set.iVisibleStartLine &&
         static_cast<int64_t>(i) < static_cast<int64_t>(set.iVisibleStartLine) + set.iVisibleLineCount;
}

}  // namespace python_event_manager

const std::string& GetArgumentString(const char* name, const script::TArgList& args) {
  // Static, so the reference returned for a missing argument stays valid after the call. A found
  // value is a reference into args and lasts only as long as that list; with duplicate names the
  // first one wins.
  static const std::string kEmpty;
  for (const script::SArgumet& argument : args)
    if (argument.strName == name) return argument.strValue;
  return kEmpty;
}

CPythonEventManager::CRunScope::~CRunScope() {
  // Lowers the depth first, so only the outermost scope drains the list. __FreeDeferred opens a
  // scope of its own, but that one finds the list already empty and does not start another drain.
  if (--m_manager.m_iRunDepth == 0 && !m_manager.m_DeferredSets.empty()) m_manager.__FreeDeferred();
}

CPythonEventManager::~CPythonEventManager() {
  Destroy();
}

// ---- slots

bool CPythonEventManager::__CheckEventSetIndex(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_EventSetVector.size();
}

CPythonEventManager::SEventSet* CPythonEventManager::__GetSet(int index) const {
  // Null covers both an index out of range and an emptied slot, so a script holding an old handle
  // gets a no-op or a default from the methods that test it.
  return __CheckEventSetIndex(index) ? m_EventSetVector[static_cast<size_t>(index)] : nullptr;
}

CPythonEventManager::SEventSet* CPythonEventManager::GetEventSet(int index) {
  return __GetSet(index);
}

int CPythonEventManager::__GetEmptyEventSetSlot() {
  // Takes the lowest hole and never shifts the others, as indices are handles held elsewhere. The
  // index of a cleared set can therefore come back as a different dialogue.
  for (size_t i = 0; i < m_EventSetVector.size(); ++i)
    if (!m_EventSetVector[i]) return static_cast<int>(i);
  m_EventSetVector.push_back(nullptr);
  return static_cast<int>(m_EventSetVector.size() - 1);
}

// ---- registration

bool CPythonEventManager::__CanRegister(size_t bytes) const {
  if (bytes > MAX_SCRIPT_BYTES) {
    TraceError("CPythonEventManager::RegisterEventSet - a text of %zu bytes refused (at most %zu)", bytes,
               MAX_SCRIPT_BYTES);
    return false;
  }
  // Counted afresh from the slots, so there is no running total to keep in step. Sets that left
  // their slot but still wait in m_DeferredSets are not counted.
  size_t sets = 0, liveBytes = 0;
  for (const SEventSet* set : m_EventSetVector) {
    if (!set) continue;
    ++sets;
    liveBytes += set->textBytes;
  }
  if (sets >= MAX_EVENT_SETS) {
    TraceError("CPythonEventManager::RegisterEventSet - refused: %zu dialogues are open", sets);
    return false;
  }
  // Four texts of the largest size fill the limit: 4 times 32 KB is 128 KB. With 120 KB open, a
  // text of 10 KB is refused.
  if (liveBytes + bytes > MAX_LIVE_SCRIPT_BYTES) {
    TraceError(
        "CPythonEventManager::RegisterEventSet - a text of %zu bytes refused: the open dialogues hold %zu",
        bytes, liveBytes);
    return false;
  }
  return true;
}

int CPythonEventManager::RegisterEventSet(const char* fileName) {
  if (!fileName || !CVornPackManager::ms_singleton) return -1;
  CMappedFile file;
  const void* data = nullptr;
  // data points into the mapped file, so file has to stay alive until the bytes are copied into
  // text below.
  if (!CVornPackManager::Instance().Get(file, fileName, &data)) return -1;
  if (!__CanRegister(file.Size())) return -1;
  // One byte longer, the last one 0: the parser stops at the first zero byte.
  std::string text(static_cast<const char*>(data), file.Size());
  text.push_back('\0');
  // From here the set belongs to this call until __RegisterParsed puts it in a slot; each failure
  // path must hand it to __DropEventSet or the pool slot stays taken.
  SEventSet* set = m_EventSetPool.Alloc();
  const DWORD lines = set->ScriptGroup.Create(text);
  if (lines == kParseError) {
    __DropEventSet(set);
    return -1;
  }
  return __RegisterParsed(set, lines, file.Size());
}

int CPythonEventManager::RegisterEventSetFromString(const std::string& text) {
  if (!__CanRegister(text.size())) return -1;
  SEventSet* set = m_EventSetPool.Alloc();
  const DWORD lines = set->ScriptGroup.Create(text);
  if (lines == kParseError) {
    __DropEventSet(set);
    return -1;
  }
  std::string cinema;
  // The first command is looked at before the set gets a slot, so a script that merely names a
  // cinema never takes up an index or counts against the limits.
  if (!__PeekCinema(*set, &cinema)) return __RegisterParsed(set, lines, text.size());
  // The named pack file replaces the server's text.
  __DropEventSet(set);
  // The path was copied out of the set, so it is still valid after the drop above. It comes from
  // the server's text and is checked before the pack manager sees it.
  if (!IsSafeCinemaPath(cinema)) {
    TraceError("CPythonEventManager::RegisterEventSetFromString - RUN_CINEMA refused: %s", cinema.c_str());
    return -1;
  }
  // The file passes the size limits on its own account. RegisterEventSet does not look for
  // RUN_CINEMA, so a cinema file is not swapped for another one at this stage.
  return RegisterEventSet(cinema.c_str());
}

bool CPythonEventManager::__PeekCinema(SEventSet& set, std::string* path) const {
  script::SCmd first;
  int command = 0;
  bool closing = false;
  if (!set.ScriptGroup.ReadCmd(first) || !GetScriptEventIndex(first.name.c_str(), &command, &closing) ||
      command != EVENT_TYPE_RUN_CINEMA)
    return false;
  *path = GetArgumentString("value", first.argList);
  return true;
}

int CPythonEventManager::__RegisterParsed(SEventSet* set, DWORD lines, size_t bytes) {
  // Both callers have already ruled out kParseError, so the cast sees a real count.
  set->iTotalLineCount = static_cast<int>(lines);
  set->textBytes = bytes;
  set->pCurrentTextLine = nullptr;
  set->poEventHandler.Reset();
  // The set is fully initialised before it enters a slot, so a lookup by index never finds it half
  // set up.
  __InitEventSet(*set);
  const int slot = __GetEmptyEventSetSlot();
  m_EventSetVector[static_cast<size_t>(slot)] = set;
  return slot;
}

void CPythonEventManager::__InitEventSet(SEventSet& set) {
  set.lLastDelay = 0;
  set.iCurrentLetter = 0;
  set.ix = set.iy = 0;
  set.iWidth = 0;
  set.iyLocal = 0;
  set.isLock = false;
  std::fill(std::begin(set.CurrentColor), std::end(set.CurrentColor), 1.0f);
  set.strCurrentLine.clear();
  // Must be null before the __InsertLine at the end, which would otherwise file a stale pointer as
  // a finished line. Likewise the list is cleared without freeing its instances, so this method
  // suits only a set whose lines have already gone back to the pool.
  set.pCurrentTextLine = nullptr;
  set.ScriptTextLineList.clear();
  set.isConfirmWait = false;
  set.pConfirmTimeTextLine = nullptr;
  set.iConfirmEndTime = 0;
  set.lDelay = DEFAULT_DELAY;
  set.iRestrictedCharacterCount = DEFAULT_RESTRICTED_COUNT;
  set.iVisibleStartLine = 0;
  set.iVisibleLineCount = BOX_VISIBLE_LINE_COUNT;
  set.iAdjustLine = 0;
  set.isTextCenterMode = false;
  set.isWaitFrame = false;
  // Last, since it reads the position, width and centre mode set above. It opens the line that the
  // first letters are typed into.
  __InsertLine(set, FALSE, 0);
}

// ---- lines

void CPythonEventManager::__InsertLine(SEventSet& set, BOOL isCenter, int xOffset) {
  // First half: the current line, if there is one, is filed with a position relative to the set,
  // so that moving the window only needs ix and iy added again.
  if (CGraphicTextInstance* current = set.pCurrentTextLine) {
    STextLine line;
    if (current->GetHorizontalAlign() == CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER) {
      line.ixLocal = set.iWidth / 2;
    } else {
      int textWidth = 0, textHeight = 0;
      current->GetTextSize(&textWidth, &textHeight);
      // An offset centres the text on a point 20 pixels short of it: with xOffset 200 and text 60
      // wide, the left edge is 200 - 30 - 20 = 150. Right to left, the same distance is measured
      // back from iWidth: a width of 300 gives 300 - 200 + 30 + 20 = 150. A zero offset means the
      // plain edge.
      if (IsRightToLeft())
        line.ixLocal = xOffset ? ClampToInt(int64_t{set.iWidth} - xOffset + textWidth / 2 + 20) : set.iWidth;
      else
        line.ixLocal = xOffset ? ClampToInt(int64_t{xOffset} - textWidth / 2 - 20) : 0;
    }
    line.iyLocal = set.iyLocal;
    line.pInstance = current;
    set.ScriptTextLineList.push_back(line);
    set.pCurrentTextLine = nullptr;
    // Stepped before the new line is placed below, so that line opens one LINE_HEIGHT further
    // down. When there was no current line, nothing is filed and the height stays.
    set.iyLocal = AddHeld(set.iyLocal, LINE_HEIGHT);
  }

  // On this failure or the next, pCurrentTextLine stays null: text typed afterwards is still
  // counted but not shown, and users of the pointer must test it.
  CGraphicText* font = DefaultFont();
  if (!font) {
    TraceError("CPythonEventManager::InsertLine - CANNOT_FIND_DEFAULT_FONT");
    return;
  }
  CGraphicTextInstance* instance = nullptr;
  try {
    instance = m_TextPool.Alloc();
  } catch (const std::bad_alloc&) {
    TraceError("CPythonEventManager::InsertLine - OUT_OF_TEXT_LINE");
    return;
  }
  instance->SetTextPointer(font);
  instance->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
  instance->SetValue("");
  // The new line's x repeats the rule of __RefreshLinePosition, which recomputes it from the
  // current ix and iWidth; change the two together.
  float x = static_cast<float>(set.ix);
  if (isCenter || set.isTextCenterMode) {
    instance->SetHorizonalAlign(CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER);
    x += static_cast<float>(set.iWidth / 2);
  } else {
    instance->SetHorizonalAlign(CGraphicTextInstance::HORIZONTAL_ALIGN_LEFT);
    if (IsRightToLeft()) x += static_cast<float>(set.iWidth);
  }
  instance->SetPosition(x, Sum(set.iy, set.iyLocal));
  set.pCurrentTextLine = instance;
  set.iCurrentLetter = 0;
  set.strCurrentLine.clear();
}

// Typed text: shown in the current line (coloured, unless colour is null), counted, and the line
// broken at the restricted count.
void CPythonEventManager::__AddLetters(SEventSet& set, const std::string& text, int letters,
                                       const float* colour) {
  // The whole line is set again for each addition, because the instance is given a complete string
  // rather than a suffix.
  set.strCurrentLine += text;
  if (CGraphicTextInstance* current = set.pCurrentTextLine) {
    current->SetValueString(set.strCurrentLine);
    if (colour) current->SetColor(colour[0], colour[1], colour[2], 1.0f);
  }
  // letters is passed separately because the byte length of text need not equal its count of
  // letters. With a limit of 30, the letter that brings the count to 30 ends the line, and
  // __InsertLine resets the count to 0.
  set.iCurrentLetter += letters;
  if (set.iCurrentLetter >= set.iRestrictedCharacterCount) __InsertLine(set, FALSE, 0);
  // Restarts the countdown, which is how UpdateEventSet paces the typing.
  set.lLastDelay = set.lDelay;
}

void CPythonEventManager::InsertText(int index, const char* text, int xOffset) {
  SEventSet* set = __GetSet(index);
  if (!set) return;
  // Replaces whatever had been typed in the current line; null counts as empty text.
  set->strCurrentLine = text ? text : "";
  if (CGraphicTextInstance* current = set->pCurrentTextLine) {
    current->SetValueString(set->strCurrentLine);
    // Set before the line is filed, because __InsertLine picks ixLocal by alignment: a zero offset
    // centres the line, another value leaves the alignment as it was and places the line by its
    // measured width.
    if (xOffset == 0) current->SetHorizonalAlign(CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER);
    current->Update();
  }
  __InsertLine(*set, FALSE, xOffset);
}

void CPythonEventManager::__RefreshLinePosition(SEventSet& set) {
  const bool windowed = set.iVisibleStartLine >= 1;
  int i = 0;
  int runningY = 0;
  for (STextLine& line : set.ScriptTextLineList) {
    if (windowed && IsVisible(set, i)) {
      line.iyLocal = runningY;
      runningY += LINE_HEIGHT;
    }
    line.pInstance->SetPosition(Sum(set.ix, line.ixLocal), Sum(set.iy, line.iyLocal), 0.0f);
    ++i;
  }
  CGraphicTextInstance* current = set.pCurrentTextLine;
  if (!current) return;
  float x = static_cast<float>(set.ix);
  if (current->GetHorizontalAlign() == CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER)
    x += static_cast<float>(set.iWidth / 2);
  else if (IsRightToLeft())
    x += static_cast<float>(set.iWidth);
  // While scrolled, the line being typed follows the last visible finished line, and the next
  // __InsertLine carries on from that height.
  if (windowed) set.iyLocal = runningY;
  current->SetPosition(x, Sum(set.iy, set.iyLocal), 0.0f);
}

// Each line destroyed (its font released) and given back. No Update follows: without a font it
// would only log that none is set.
void CPythonEventManager::__FreeLines(SEventSet& set) {
  for (STextLine& line : set.ScriptTextLineList) {
    line.pInstance->Destroy();
    m_TextPool.Free(line.pInstance);
  }
  set.ScriptTextLineList.clear();
  if (CGraphicTextInstance* current = set.pCurrentTextLine) {
    current->Destroy();
    m_TextPool.Free(current);
  }
  set.pCurrentTextLine = nullptr;
  // The confirm line was one of them: the count-down has nowhere to show until a new wait.
  set.pConfirmTimeTextLine = nullptr;
}

void CPythonEventManager::__ClearLine(SEventSet& set) {
  // Leaves iyLocal alone, and with no current line to file __InsertLine does not step it, so the
  // fresh line opens at the height of the one just freed.
  __FreeLines(set);
  __InsertLine(set, FALSE, 0);
}

void CPythonEventManager::__ClearEventSetp(SEventSet* set) {
  if (!set) return;
  // Out of the set before it goes: letting a window go may run its __del__, which must find the set
  // gone, not half destroyed. The scope around makes what it clears or destroys wait.
  CScriptWeakRef handler = std::exchange(set->poEventHandler, CScriptWeakRef());
  __FreeLines(*set);
  set->strCurrentLine.clear();
  set->iCurrentLetter = 0;
  m_EventSetPool.Free(set);
}

void CPythonEventManager::__DropEventSet(SEventSet* set) {
  // The flag makes a second drop harmless; without it the same set could be queued twice and freed
  // twice.
  if (!set || set->isCleared) return;
  set->isCleared = true;
  // Queued even when nothing is running, so that immediate and delayed releases take the same
  // path.
  m_DeferredSets.push_back(set);
  if (m_iRunDepth == 0) __FreeDeferred();
}

void CPythonEventManager::__FreeDeferred() {
  // Keeps the depth above zero during the drain: a set dropped by a window's __del__ just joins
  // the list, and the loop picks it up instead of recursing.
  CRunScope freeing(*this);
  while (!m_DeferredSets.empty()) {
    SEventSet* set = m_DeferredSets.back();
    // Removed before the set is cleared, as clearing it can run script code that appends to this
    // same vector.
    m_DeferredSets.pop_back();
    __ClearEventSetp(set);
  }
}

bool CPythonEventManager::__HasLiveSets() const {
  // True while at least one set is out of the pool, whether in a slot, waiting for release or not
  // yet registered.
  return m_EventSetPool.GetFreeCount() != m_EventSetPool.GetSlotCount();
}

void CPythonEventManager::ClearEventSeti(int index) {
  SEventSet* set = __GetSet(index);
  if (!set) return;
  // The slot is emptied before the release, so a callback asking for this index finds nothing. The
  // slot may be reused while the old set's command is still finishing.
  m_EventSetVector[static_cast<size_t>(index)] = nullptr;
  __DropEventSet(set);
}

void CPythonEventManager::Destroy() {
  {
    // The windows let go may call back: what they clear, and a Destroy of theirs, wait for this walk.
    CRunScope walk(*this);
    m_poInterface.Reset();
    std::vector<SEventSet*> sets;
    // Swapped out first, so code called back during the walk sees an empty table and cannot change
    // the vector being walked. Null entries are ignored by __DropEventSet.
    sets.swap(m_EventSetVector);
    for (SEventSet* set : sets) __DropEventSet(set);
  }
  // The pools stay while a set lives on: the one of a running command, or one that a window let go
  // registered.
  if (m_iRunDepth > 0 || __HasLiveSets()) return;
  m_EventSetPool.Destroy();
  m_TextPool.Destroy();
}

// ---- the frame

void CPythonEventManager::UpdateEventSet(int index, int x, int y) {
  SEventSet* set = __GetSet(index);
  if (!set) return;
  set->ix = x;
  set->iy = y;
  // Runs before the fade check below, so the text still follows its window while commands are
  // held.
  __RefreshLinePosition(*set);

  if (set->isConfirmWait && set->pConfirmTimeTextLine) {
    // Whole seconds, subtracted in 64 bits: timeGetTime is unsigned, and a plain subtraction would
    // wrap once the end has passed. An end of 1005 at second 1000 prints 5.
    const int64_t left =
        static_cast<int64_t>(set->iConfirmEndTime) - static_cast<int64_t>(timeGetTime() / 1000);
    // The format holds exactly one integer conversion (SetLeftTimeString checks it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    set->pConfirmTimeTextLine->SetValue(_getf(m_strLeftTimeString.c_str(), ClampToInt(left)));
#pragma GCC diagnostic pop
  }
  // A fade holds the commands and the countdown alike until EndEventProcess clears the flag.
  if (set->isWaitFrame) return;

  int64_t elapsed =
      static_cast<int64_t>(CTimer::ms_singleton ? CTimer::Instance().GetElapsedMilliecond() : 0);
  set->lLastDelay = std::max<int64_t>(set->lLastDelay - elapsed, 0);

  // set is read again after each command, and a command may clear its own set; the scope keeps
  // that memory out of the pool until the loop is done.
  CRunScope scope(*this);
  // Each pass spends the time left over from the last one. From a countdown of 0 with a delay of 3
  // and 10 ms elapsed, letters run with 10, 7, 4 and 1 ms left, then the countdown rests at 2:
  // four letters in one frame.
  while (elapsed >= 1) {
    set->lLastDelay -= elapsed;
    if (set->lLastDelay >= 0) break;
    elapsed = -set->lLastDelay;
    __ProcessEventSet(*set);
    if (set->isCleared) break;
    // Still negative means no delay was set, either by the command or because nothing ran (a lock,
    // the script's end, an unknown name). The rest of the frame's time is given up, so commands
    // that leave the countdown alone run one per frame.
    if (set->lLastDelay < 0) {
      set->lLastDelay = 0;
      break;
    }
  }
}

void CPythonEventManager::RenderEventSet(int index) {
  SEventSet* set = __GetSet(index);
  if (!set) return;
  const auto visible = [set](int i) { return IsVisible(*set, i); };
  int i = 0;
  for (STextLine& line : set->ScriptTextLineList) {
    if (visible(i)) {
      line.pInstance->Update();
      line.pInstance->Render();
    }
    ++i;
  }
  // i now equals the number of finished lines, so the line being typed counts as the next one.
  // With a start of 0 and a count of 15, it is hidden once 15 lines are finished.
  if (set->pCurrentTextLine && visible(i)) {
    set->pCurrentTextLine->Update();
    set->pCurrentTextLine->Render();
  }
}

bool CPythonEventManager::__ProcessEventSet(SEventSet& set) {
  if (set.isLock || set.isCleared) return false;
  script::SCmd cmd;
  // The end of the script sets the same lock as a wait does, so IsWait also reports true for a
  // finished dialogue.
  if (!set.ScriptGroup.GetCmd(cmd)) {
    set.isLock = true;
    return false;
  }
  int command = 0;
  bool closing = false;
  // An unknown name is logged and yields false, which also ends a run of AllProcessEventSet at
  // that point.
  if (!GetScriptEventIndex(cmd.name.c_str(), &command, &closing)) {
    const char* name = cmd.name.c_str();
    if (*name == '/') ++name;
    TraceError(" !! PARSING ERROR - Strange Command : %s\n", name);
    return false;
  }
  __RunCommand(set, command, closing, cmd.argList);
  return true;
}

void CPythonEventManager::AllProcessEventSet(int index) {
  SEventSet* set = __GetSet(index);
  if (!set) return;
  CRunScope scope(*this);
  // Runs on regardless of delays and of the fade flag, until a lock, the script's end, an unknown
  // command or the clearing of the set. The scope above keeps isCleared readable after that last
  // case.
  while (!set->isCleared && __ProcessEventSet(*set)) {
  }
}

// ---- the window's settings and questions

void CPythonEventManager::SetRestrictedCount(int index, int count) {
  SEventSet* set = __GetSet(index);
  if (!set) {
    TraceError("CPythonEventManager::SetRestrictedCount m_EventSetVector[iIndex=%d]==NULL", index);
    return;
  }
  set->iRestrictedCharacterCount = count;
}

void CPythonEventManager::SetEventHandler(int index, PyObject* handler) {
  SEventSet* set = __GetSet(index);
  if (!set) {
    TraceError("CPythonEventManager::SetEventHandler m_EventSetVector[iIndex=%d]==NULL", index);
    return;
  }
  set->poEventHandler.Reset(handler);
}

int CPythonEventManager::GetEventSetLocalYPosition(int index) {
  SEventSet* set = __GetSet(index);
  return set ? set->iyLocal : 0;
}

void CPythonEventManager::AddEventSetLocalYPosition(int index, int delta) {
  if (SEventSet* set = __GetSet(index)) set->iyLocal = AddHeld(set->iyLocal, delta);
}

void CPythonEventManager::SetEventSetWidth(int index, int width) {
  // Finished lines keep the ixLocal worked out from the old width; the current line picks up the
  // new one at the next refresh.
  if (SEventSet* set = __GetSet(index)) set->iWidth = width;
}

void CPythonEventManager::Skip(int index) {
  SEventSet* set = __GetSet(index);
  if (!set) return;
  // Two cases: a waiting script is released to run its next command, while a typing one loses its
  // pending delay, since UpdateEventSet raises the negative countdown to 0 before using it.
  if (set->isLock) {
    set->isLock = false;
    set->lLastDelay = 0;
  } else {
    set->lLastDelay = -1000;
  }
}

bool CPythonEventManager::IsWait(int index) {
  SEventSet* set = __GetSet(index);
  return set && set->isLock;
}

void CPythonEventManager::EndEventProcess(int index) {
  if (SEventSet* set = __GetSet(index)) set->isWaitFrame = false;
}

void CPythonEventManager::SelectAnswer(int index, int answer) {
  // Only the index range is tested, not whether the slot holds a set, so an answer can still be
  // sent after the dialogue has left its slot.
  if (!__CheckEventSetIndex(index)) return;
  if (CPythonNetworkStream* stream = CPythonNetworkStream::ms_singleton)
    stream->SendScriptAnswerPacket(answer);
}

void CPythonEventManager::SetVisibleStartLine(int index, int line) {
  SEventSet* set = __GetSet(index);
  if (!set) return;
  // The cast turns a negative line into a huge value, so one test refuses both ends. With 10
  // finished lines, 0 to 10 are accepted, and 10 leaves just the line being typed in view.
  if (static_cast<unsigned int>(line) > set->ScriptTextLineList.size()) return;
  set->iVisibleStartLine = line;
}

void CPythonEventManager::SetVisibleLineCount(int index, int count) {
  if (SEventSet* set = __GetSet(index)) set->iVisibleLineCount = count;
}

int CPythonEventManager::GetVisibleStartLine(int index) {
  SEventSet* set = __GetSet(index);
  return set ? set->iVisibleStartLine : 0;
}

int CPythonEventManager::GetLineHeight(int index) {
  SEventSet* set = __GetSet(index);
  // The height is read from the first finished line, so it is 0 while the first line is still
  // being typed.
  if (!set || set->ScriptTextLineList.empty()) return 0;
  return set->ScriptTextLineList.front().pInstance->GetLineHeight();
}

void CPythonEventManager::SetYPosition(int index, int y) {
  // Only stored here: the lines move at the next refresh, and UpdateEventSet overwrites the value
  // with its own y.
  if (SEventSet* set = __GetSet(index)) set->iy = y;
}

int CPythonEventManager::GetProcessedLineCount(int index) {
  SEventSet* set = __GetSet(index);
  return set ? static_cast<int>(set->ScriptTextLineList.size()) : 0;
}

int CPythonEventManager::GetTotalLineCount(int index) {
  SEventSet* set = __GetSet(index);
  return set ? set->iTotalLineCount : 0;
}

int CPythonEventManager::GetLineCount(int index) {
  SEventSet* set = __GetSet(index);
  // Extra rows taken by buttons and pictures are added to the finished lines: 4 lines and an
  // adjustment of 3 give 7.
  return set ? static_cast<int>(set->ScriptTextLineList.size()) + set->iAdjustLine : 0;
}

void CPythonEventManager::SetFontColor(int index, DWORD color) {
  SEventSet* set = __GetSet(index);
  if (!set || !set->pCurrentTextLine) return;
  constexpr float kByte = 1.0f / 255.0f;
  // 0x80FF8000 gives red 1.0, green about 0.5 and blue 0; the top byte is ignored and the line
  // stays opaque. CurrentColor is untouched, so letters typed later with a colour of their own
  // recolour the line.
  const float r = static_cast<float>((color >> 16) & 0xFF) * kByte;
  const float g = static_cast<float>((color >> 8) & 0xFF) * kByte;
  const float b = static_cast<float>(color & 0xFF) * kByte;
  set->pCurrentTextLine->SetColor(r, g, b, 1.0f);
}

void CPythonEventManager::SetInterfaceWindow(PyObject* window) {
  m_poInterface.Reset(window);
}

bool CPythonEventManager::IsLeftTimeFormat(const char* format) {
  // Length is limited because the result goes through a printing buffer of fixed size; the
  // two-digit limits below keep width and precision from outgrowing it.
  if (!format || std::strlen(format) > MAX_LEFT_TIME_FORMAT) return false;
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    // For a lone "%" at the end, p already stands on the terminating zero here; the conversion
    // test below then returns false, so the loop's own step never runs past the string.
    if (!SkipTwoDigits(&p)) return false;
    if (*p == '.') {
      ++p;
      if (!SkipTwoDigits(&p)) return false;
    }
    // Length modifiers and "*" are refused too, as they would read something other than the single
    // int UpdateEventSet passes.
    if (*p != 'd' && *p != 'i') return false;
    ++conversions;
  }
  // "%% %3d" passes with one conversion; "%d:%02d" has two and fails, since the second would read
  // an argument that is not there.
  return conversions == 1;
}

void CPythonEventManager::SetLeftTimeString(const char* format) {
  // A refused format leaves the previous one in place, so the stored string remains printable by
  // UpdateEventSet.
  if (!IsLeftTimeFormat(format)) {
    TraceError(
        "CPythonEventManager::SetLeftTimeString - the format must print one integer, its width and "
        "precision of two digits at most, in %zu bytes: %.64s",
        MAX_LEFT_TIME_FORMAT, format ? format : "");
    return;
  }
  m_strLeftTimeString = format;
}

CPythonEventManager::CPythonEventManager() : m_strLeftTimeString(kDefaultLeftTimeString) {
  // The position of a name is its ECommand value, so both lists must be kept in the same order.
  // Leaving a name out would shift those after it and leave a null pointer at the end, which the
  // loop below cannot turn into a string.
  static const char* const kNames[EVENT_TYPE_MAX_NUM] = {
      "LETTER",
      "COLOR",
      "DELAY",
      "ENTER",
      "WAIT",
      "CLEAR",
      "QUESTION",
      "NEXT",
      "DONE",
      "LEFTIMAGE",
      "TOPIMAGE",
      "BGIMAGE",
      "IMAGE",
      "ADDMAPSIGNAL",
      "CLEARMAPSIGNAL",
      "SETMSGPOS",
      "ADJMSGPOS",
      "SETCMAPPOS",
      "QUESTBUTTON",
      "QUESTBUTTON_CLOSE",
      "SLEEP",
      "SET_CAMERA",
      "BLEND_CAMERA",
      "RESTORE_CAMERA",
      "FADE_OUT",
      "FADE_IN",
      "WHITE_OUT",
      "WHITE_IN",
      "CLEAR_TEXT",
      "TEXT_HORIZONTAL_ALIGN_CENTER",
      "TITLE_IMAGE",
      "RUN_CINEMA",
      "DUNGEON_RESULT",
      "ITEM",
      "MOB",
      "COLOR256",
      "WINDOW_SIZE",
      "INPUT",
      "CONFIRM_WAIT",
      "END_CONFIRM_WAIT",
      "INSERT_IMAGE",
      "INSERT_MULTIPLE_IMAGES",
      "SELECT_ITEM",
      "SET_KEYBOARD_MOUSE_LOCK",
      "RESTORE_CAMERA_EXCEPT_POSITION",
      "CLOSE_CINEMA",
      "INSERT_IMAGE_SHOW_ITEM_TOOLTIP",
  };
  for (int i = 0; i < EVENT_TYPE_MAX_NUM; ++i) m_ScriptEventIndexMap[kNames[i]] = i;
  m_EventSetPool.Create(POOL_BLOCK);
  m_TextPool.Create(POOL_BLOCK);
}

bool CPythonEventManager::GetScriptEventIndex(const char* name, int* command, bool* closing) const {
  *closing = name[0] == '/';
  // "/LETTER" finds the same index as "LETTER", with closing set. For an unknown name closing is
  // still written, but command is left as it was.
  const auto found = m_ScriptEventIndexMap.find(*closing ? name + 1 : name);
  if (found == m_ScriptEventIndexMap.end()) return false;
  *command = found->second;
  return true;
}
