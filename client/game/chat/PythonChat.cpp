/*
 * Keeps the chat history and lays it out on any number of boards, each with its own type filter,
 * scroll position and state; it also holds the whisper windows by name and the list of ignored
 * characters. AppendChat wraps a text into rows, and each row becomes a pooled line owned by the
 * history, while the boards only borrow pointers to it. Update places and fades a board's lines
 * and releases delayed messages, then Render draws them where Update put them. UpdateMousePos has
 * to come before the Updates of a frame, because placing the lines records which flag lies under
 * the mouse.
 */
#include "PythonChat.h"

#include <Python.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AbstractApplication.h"
#include "CountryFlag.h"
#include "DefaultFont.h"
#include "GraphicText.h"
#include "NerimPrintable.h"
#include "NerimTrace.h"
#include "PythonSystem.h"
#include "PythonUtils.h"
#include "ResourceManager.h"
#include "Timer.h"
#include "Util.h"
#include "VornPackManager.h"
#include "Whisper.h"

// The storage for the history's lines: created by the CPythonChat constructor and freed by Destroy
// once each line has been returned.
CDynamicPool<CPythonChat::SChatLine> CPythonChat::SChatLine::ms_kPool;

namespace {

// The mouse as the application gave it this frame, and the flag the layouts found under it.
int gs_mx = 0;
int gs_my = 0;
// Both results are emptied by UpdateMousePos and filled again while lines are placed, so they hold
// a value only when a shown flag is under the mouse.
std::string gs_Country;
BYTE gb_Empire = 0;

constexpr int kPoolBlock = 64;
constexpr float kViewFadeSeconds = 5.0f;
// In the view state this many of the newest lines stay opaque until they reach the fade age; older
// ones fade at once.
constexpr size_t kViewOpaqueLines = 4;
// Height already taken before the first line is counted in ArrangeShowingChat.
constexpr int kArrangeStart = 12;
constexpr float kFlagWidth = 19.8f;
constexpr float kFlagHeight = 13.6f;
constexpr float kCountryFlagAdvance = 21.0f;
constexpr float kEmpireFlagAdvance = 21.8f;
// Windows code page for Arabic; with it, flags and text run leftwards from the board's x.
constexpr UINT kRightToLeftCodePage = 1256;

// Indexed by chat type, so the rows must keep the order of the type enumeration.
const D3DXCOLOR kDefaultColors[CPythonChat::CHAT_TYPE_MAX_NUM] = {
    D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f),                                // talking
    D3DXCOLOR(1.0f, 0.785f, 0.785f, 1.0f),                            // info
    D3DXCOLOR(1.0f, 0.902f, 0.730f, 1.0f),                            // notice
    D3DXCOLOR(0.542f, 1.0f, 0.949f, 1.0f),                            // party
    D3DXCOLOR(0.906f, 0.847f, 1.0f, 1.0f),                            // guild
    D3DXCOLOR(0.658f, 1.0f, 0.835f, 1.0f),                            // command
    D3DXCOLOR(0.658f, 1.0f, 0.835f, 1.0f),                            // shout
    D3DXCOLOR(74.0f / 255.0f, 225.0f / 255.0f, 74.0f / 255.0f, 1.0f),  // whisper
    D3DXCOLOR(1.0f, 0.902f, 0.730f, 1.0f),                            // big notice
    D3DXCOLOR(1.0f, 0.902f, 0.730f, 1.0f),                            // monarch notice
    D3DXCOLOR(0.8f, 0.0f, 0.8f, 1.0f),                                // dice information
    D3DXCOLOR(1.0f, 0.785f, 0.785f, 1.0f),                            // mission message
};
const D3DXCOLOR kHighlight1(1.0f, 249.0f / 255.0f, 158.0f / 255.0f, 1.0f);
const D3DXCOLOR kHighlight2(1.0f, 27.0f / 255.0f, 188.0f / 255.0f, 1.0f);
const D3DXCOLOR kOutsideTypeColor(0.0f, 0.0f, 1.0f, 1.0f);

bool IsChatType(int type) {
  return type >= 0 && type < CPythonChat::CHAT_TYPE_MAX_NUM;
}

// One colour channel in 8 bits: 255 at or above 1, 0 at or below 0 (and for NaN), else rounded.
DWORD ChannelByte(float value) {
  if (value >= 1.0f) return 255;
  // The negated test also catches NaN, which would pass a plain "value <= 0" and reach the cast to
  // an integer.
  if (!(value > 0.0f)) return 0;
  return static_cast<DWORD>(value * 255.0f + 0.5f);
}

// Alpha is in the top byte, then red, green and blue: the info colour (1, 0.785, 0.785, 1) packs
// to 0xFFFFC8C8.
DWORD PackColor(const D3DXCOLOR& color) {
  return (ChannelByte(color.a) << 24) | (ChannelByte(color.r) << 16) | (ChannelByte(color.g) << 8) |
         ChannelByte(color.b);
}

// Snaps each channel to a step of 1/255, so 0.785 becomes 200/255, about 0.7843.
D3DXCOLOR Quantised(const D3DXCOLOR& color) {
  return D3DXCOLOR(ChannelByte(color.r) / 255.0f, ChannelByte(color.g) / 255.0f, ChannelByte(color.b) / 255.0f,
                   ChannelByte(color.a) / 255.0f);
}

// Without an application the clock stands at 0, so ages computed from it do not grow.
float GlobalTime() {
  IAbstractApplication* application = IAbstractApplication::ms_singleton;
  return application ? application->GetGlobalTime() : 0.0f;
}

bool IsRightToLeft() {
  return GetDefaultCodePage() == kRightToLeftCodePage;
}

bool IsShowCountryFlag() {
  CPythonSystem* system = CPythonSystem::ms_singleton;
  return system && system->IsShowCountryFlag();
}

bool IsShowEmpireFlag() {
  CPythonSystem* system = CPythonSystem::ms_singleton;
  return system && system->IsShowEmpireFlag();
}

// The type is checked before the downcast; a resource of another kind counts as no font.
CGraphicText* AsFont(CResource* resource) {
  return resource && resource->IsType(CGraphicText::Type()) ? static_cast<CGraphicText*>(resource) : nullptr;
}

// The chat's font: the default font's face at size 19 ("face:12i.fnt" gives "face:19i.fnt"), or
// the default font itself when no such resource can be had.
CGraphicText* NerimChatFont() {
  CResource* defaultFont = DefaultFont_GetResource();
  if (!defaultFont) return nullptr;
  const std::string& name = defaultFont->GetFileNameString();
  const size_t colon = name.find(':');
  if (name.empty() || colon == std::string::npos) return AsFont(defaultFont);
  // Only the digits right after the colon are replaced. In "face:12i.fnt" the scan stops at "i",
  // so the rest of the name, with its style letter, is kept.
  size_t digitsEnd = colon + 1;
  while (digitsEnd < name.size() && name[digitsEnd] >= '0' && name[digitsEnd] <= '9') ++digitsEnd;
  const std::string chatName = name.substr(0, colon + 1) + "19" + name.substr(digitsEnd);
  CResourceManager* resources = CResourceManager::ms_singleton;
  CGraphicText* chatFont = resources ? AsFont(resources->GetTypeResourcePointer(chatName.c_str(), -1)) : nullptr;
  return chatFont ? chatFont : AsFont(defaultFont);
}

}  // namespace

// ---- what the whisper windows share -------------------------------------------------------------

CGraphicText* CPythonChat::GetChatFont() {
  // The cached lookup needs the chat object; without one the font is resolved anew on each call.
  CPythonChat* chat = CSingleton<CPythonChat>::ms_singleton;
  return chat ? chat->__FindChatFont() : NerimChatFont();
}

CGraphicText* CPythonChat::__FindChatFont() {
  // A line is appended far more often than the default font changes: the lookup of the resized font
  // is made again only for another default font.
  CResource* defaultFont = DefaultFont_GetResource();
  if (!defaultFont) return nullptr;
  // The default font is remembered without a reference, so its address could come to belong to
  // another resource. The name is compared as well for that reason.
  if (m_pkChatFont && defaultFont == m_pkChatFontDefault &&
      defaultFont->GetFileNameString() == m_strChatFontDefaultName)
    return m_pkChatFont;
  __ForgetChatFont();
  CGraphicText* font = NerimChatFont();
  if (!font) return nullptr;
  // The cache holds its own reference, which __ForgetChatFont releases. A failed lookup stores
  // nothing, so the next call tries again.
  font->AddReference();
  m_pkChatFont = font;
  m_pkChatFontDefault = defaultFont;
  m_strChatFontDefaultName = defaultFont->GetFileNameString();
  return font;
}

void CPythonChat::__ForgetChatFont() {
  if (m_pkChatFont) m_pkChatFont->Release();
  m_pkChatFont = nullptr;
  m_pkChatFontDefault = nullptr;
  m_strChatFontDefaultName.clear();
}

// The caller owns the returned image and must give it back with
// CGraphicExpandedImageInstance::Delete. Null means no flag, which callers treat as normal.
CGraphicExpandedImageInstance* CPythonChat::NewFlagImage(const std::string& path) {
  if (path.empty()) return nullptr;
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CResourceManager* resources = CResourceManager::ms_singleton;
  // The pack is asked first, so a flag that has no picture never gets as far as a resource
  // request.
  if (!packs || !resources || !packs->isExist(path.c_str())) return nullptr;
  CResource* resource = resources->GetResourcePointer(path.c_str());
  if (!resource || !resource->IsType(CGraphicImage::Type())) return nullptr;
  CGraphicExpandedImageInstance* flag = CGraphicExpandedImageInstance::New();
  flag->SetImagePointer(static_cast<CGraphicImage*>(resource));
  // A picture that did not load has no size to scale from: no flag.
  if (flag->GetWidth() <= 0 || flag->GetHeight() <= 0) {
    CGraphicExpandedImageInstance::Delete(flag);
    return nullptr;
  }
  // Pictures of any size end up 19.8 by 13.6: one of 33 by 17 gets the factors 0.6 and 0.8.
  flag->SetScale(kFlagWidth / static_cast<float>(flag->GetWidth()),
                 kFlagHeight / static_cast<float>(flag->GetHeight()));
  return flag;
}

// Tests against the flag's current position, so SetPosition must come first.
bool CPythonChat::IsMouseOverFlag(CGraphicExpandedImageInstance& flag) {
  return flag.IsMouseOverIn(gs_mx, gs_my);
}

void CPythonChat::SetFlagUnderMouse(const std::string& country) {
  gs_Country = country;
}

void CPythonChat::SetFlagUnderMouse(BYTE empire) {
  gb_Empire = empire;
}

// ---- lines --------------------------------------------------------------------------------------

CPythonChat::SChatLine* CPythonChat::SChatLine::New() {
  return ms_kPool.Alloc();
}

// Leaves type, colours and time alone, since __AppendLine sets them for every line it takes. The
// flag pointers are nulled so that a reused line cannot delete its old images again.
void CPythonChat::SChatLine::Clear() {
  Instance.Destroy();
  CGraphicExpandedImageInstance::Delete(pCountryFlag);
  CGraphicExpandedImageInstance::Delete(pEmpireFlag);
  pCountryFlag = nullptr;
  pEmpireFlag = nullptr;
  strCountry.clear();
  bEmpire = 0;
}

void CPythonChat::SChatLine::Delete(SChatLine* line) {
  if (!line) return;
  line->Clear();
  ms_kPool.Free(line);
}

void CPythonChat::SChatLine::DestroySystem() {
  ms_kPool.Destroy();
}

// A line has one colour per board number below the limit, which lets one board fade it while
// another shows it fully. Higher numbers get one colour common to all lines.
D3DXCOLOR& CPythonChat::SChatLine::GetColorRef(DWORD set) {
  if (set < CHAT_LINE_COLOR_ARRAY_MAX_NUM) return aColor[set];
  static D3DXCOLOR s_kColorOfOtherSets(1.0f, 0.0f, 0.0f, 1.0f);
  return s_kColorOfOtherSets;
}

// ---- the model ----------------------------------------------------------------------------------

CPythonChat::CPythonChat() {
  SChatLine::ms_kPool.Create(kPoolBlock);
  CWhisper::ms_kPool.Create(kPoolBlock);
  CWhisper::SChatLine::ms_kPool.Create(kPoolBlock);
  __ResetColors();
}

CPythonChat::~CPythonChat() {
  // Destroy leaves delayed messages and ignored names in place, so they are cleared separately
  // here.
  Destroy();
  m_DelayedChatList.clear();
  m_IgnoreCharacterSet.clear();
}

// Undoes SetChatColor for lines still to come; existing lines carry copies of their colour and
// keep it.
void CPythonChat::__ResetColors() {
  for (int type = 0; type < CHAT_TYPE_MAX_NUM; ++type) m_akD3DXClrChat[type] = kDefaultColors[type];
}

void CPythonChat::__DestroyWhispers() {
  for (auto& [name, whisper] : m_WhisperMap) {
    whisper->Destroy();
    CWhisper::Delete(whisper);
  }
  m_WhisperMap.clear();
}

void CPythonChat::Destroy() {
  // Order matters: windows and lines return to their pools before the pools are destroyed, and the
  // boards drop their borrowed pointers before the lines go.
  __DestroyWhispers();
  m_ChatSetMap.clear();
  for (SChatLine* line : m_ChatLineDeque) SChatLine::Delete(line);
  m_ChatLineDeque.clear();
  SChatLine::DestroySystem();
  CWhisper::SChatLine::DestroySystem();
  CWhisper::DestroySystem();
  __ResetColors();
  __ForgetChatFont();
  m_iWrapWidth = 0;
}

// Must run before a line is reused, or a board would show the new text at the old line's place.
void CPythonChat::__RemoveFromShownLines(SChatLine* line) {
  for (auto& [id, set] : m_ChatSetMap) {
    std::deque<SChatLine*>& shown = set.m_ShowingChatLineList;
    // The oldest line of the history is the oldest a board shows, when it shows it.
    if (!shown.empty() && shown.front() == line) {
      shown.pop_front();
      continue;
    }
    auto found = std::find(shown.begin(), shown.end(), line);
    if (found != shown.end()) shown.erase(found);
  }
}

CPythonChat::SChatLine* CPythonChat::__TakeLine() {
  // Up to the limit a line comes from the pool; from then on the history keeps its size and
  // recycles.
  if (m_ChatLineDeque.size() < CHAT_LINE_MAX_NUM) return SChatLine::New();
  // The oldest line leaves the history and every board, and is used again for the new one.
  SChatLine* oldest = m_ChatLineDeque.front();
  m_ChatLineDeque.pop_front();
  __RemoveFromShownLines(oldest);
  oldest->Clear();
  return oldest;
}

namespace {

// Whether "#ebvs" appears anywhere: a text that holds it is never shown.
bool HasHiddenMark(const char* text) {
  // The search resumes one character after each "#", so "##ebvs" is found at its second mark.
  for (const char* mark = std::strchr(text, '#'); mark; mark = std::strchr(mark + 1, '#'))
    if (std::strncmp(mark, "#ebvs", 5) == 0) return true;
  return false;
}

}  // namespace

void CPythonChat::AppendChat(int type, const char* text, BYTE colorMode, BYTE empire, const char* countryFlag) {
  if (!text || HasHiddenMark(text)) return;
  CGraphicText* font = __FindChatFont();
  if (!font) {
    TraceError("CPythonChat::AppendChat - CANNOT_FIND_DEFAULT_FONT");
    return;
  }
  // No wrap width set means one line per text, whatever its length.
  if (m_iWrapWidth <= 0) {
    __AppendLine(type, text, colorMode, empire, countryFlag, font);
    return;
  }
  // The flags shown stand before the first row's text.
  const bool country = countryFlag && *countryFlag && IsShowCountryFlag();
  // The flag advances rounded up to whole pixels. With a wrap width of 300 and both flags shown,
  // the first row gets 257 and the later ones 300.
  const int flags = (country ? 21 : 0) + (empire != 0 && IsShowEmpireFlag() ? 22 : 0);
  const std::vector<std::string> rows = WrapAtWords(font, text, m_iWrapWidth - flags, m_iWrapWidth);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Only the first row carries the flags. Each row is a history line of its own, so a long text
    // counts several times towards the limit.
    if (i == 0)
      __AppendLine(type, rows[i].c_str(), colorMode, empire, countryFlag, font);
    else
      __AppendLine(type, rows[i].c_str(), colorMode, 0, "", font);
  }
}

void CPythonChat::__AppendLine(int type, const char* text, BYTE colorMode, BYTE empire,
                               const char* countryFlag, CGraphicText* font) {
  // Taking the line may recycle the oldest one, which also removes it from the boards.
  SChatLine* line = __TakeLine();
  line->iType = type;
  for (D3DXCOLOR& color : line->aColor) color = kOutsideTypeColor;
  line->Instance.SetValue(text);
  line->Instance.SetTextPointer(font);

  if (countryFlag && *countryFlag) {
    const std::string country = countryFlag;
    line->pCountryFlag = NewFlagImage(GetCountryFlagFileName(country));
    // The country is stored only with a loaded picture, so hovering cannot report a flag that is
    // not there. The empire below follows the same rule.
    if (line->pCountryFlag) line->strCountry = country;
  }
  if (empire != 0) {
    line->pEmpireFlag = NewFlagImage("d:/tolv work/ui/game/empire/" + std::to_string(unsigned(empire)) + ".tga");
    if (line->pEmpireFlag) line->bEmpire = empire;
  }
  line->fAppendedTime = GlobalTime();

  D3DXCOLOR color;
  // A highlight mode wins over the type's colour, and an unknown type gets the fixed outside
  // colour instead of reading past the table.
  if (colorMode == CHAT_COLOR_MODE_1)
    color = kHighlight1;
  else if (colorMode == CHAT_COLOR_MODE_2)
    color = kHighlight2;
  else if (!IsChatType(type))
    color = kOutsideTypeColor;
  else
    color = Quantised(m_akD3DXClrChat[type]);
  // Each board gets its own copy to fade, and a later SetChatColor does not recolour this line.
  for (D3DXCOLOR& lineColor : line->aColor) lineColor = color;

  m_ChatLineDeque.push_back(line);

  for (auto& [id, set] : m_ChatSetMap) {
    // A board being edited is laid out again, so its filter and scroll position hold; in other
    // states the line simply joins the end.
    if (set.m_iBoardState == BOARD_STATE_EDIT) {
      ArrangeShowingChat(static_cast<DWORD>(id));
      continue;
    }
    std::deque<SChatLine*>& shown = set.m_ShowingChatLineList;
    shown.push_back(line);
    if (shown.size() > CHAT_LINE_MAX_NUM) shown.pop_front();
  }
}

void CPythonChat::AppendChatWithDelay(int type, const char* text, int delay) {
  const uint32_t now = CTimer::ms_singleton ? CTimer::Instance().GetCurrentMillisecond() : 0;
  // The text is copied and waits until Update finds its time passed. The sum is modulo 2^32, so a
  // delay of -100 gives a time already past and the message is due at the next check.
  m_DelayedChatList.push_back(SWaitChat{type, text ? text : "", now + static_cast<uint32_t>(delay)});
}

void CPythonChat::SetChatColor(unsigned type, unsigned r, unsigned g, unsigned b) {
  if (type >= CHAT_TYPE_MAX_NUM) return;
  // Packed as 0xRRGGBB and read back byte by byte: a channel above 255 spills into the next.
  const unsigned packed = (r << 16) | (g << 8) | b;
  // For example, a green of 256 sets the lowest bit of red and leaves green at 0.
  m_akD3DXClrChat[type] = D3DXCOLOR(((packed >> 16) & 0xFF) / 255.0f, ((packed >> 8) & 0xFF) / 255.0f,
                                    (packed & 0xFF) / 255.0f, 1.0f);
}

void CPythonChat::IgnoreCharacter(const char* name) {
  const std::string key = name ? name : "";
  // A toggle: a name already in the set is removed, otherwise it is added.
  if (!m_IgnoreCharacterSet.erase(key)) m_IgnoreCharacterSet.insert(key);
}

bool CPythonChat::IsIgnoreCharacter(const char* name) const {
  return m_IgnoreCharacterSet.count(name ? name : "") != 0;
}

void CPythonChat::Close() {
  // Time 0 makes the lines count as old, so a board in the view state starts fading them instead
  // of dropping them at once.
  for (auto& [id, set] : m_ChatSetMap)
    for (SChatLine* line : set.m_ShowingChatLineList) line->fAppendedTime = 0.0f;
}

// ---- boards -------------------------------------------------------------------------------------

CPythonChat::SChatSet* CPythonChat::__GetChatSetPtr(DWORD set) {
  auto found = m_ChatSetMap.find(static_cast<int>(set));
  return found == m_ChatSetMap.end() ? nullptr : &found->second;
}

const CPythonChat::SChatSet* CPythonChat::GetChatSet(DWORD set) const {
  auto found = m_ChatSetMap.find(static_cast<int>(set));
  return found == m_ChatSetMap.end() ? nullptr : &found->second;
}

int CPythonChat::CreateChatSet(DWORD set) {
  // An existing board keeps its settings when it is created again.
  m_ChatSetMap.try_emplace(static_cast<int>(set));
  return static_cast<int>(set);
}

void CPythonChat::SetBoardState(DWORD set, int state) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  if (!chatSet) return;
  chatSet->m_iBoardState = state;
  // Brings back lines the view state had dropped, but with the faded alpha they had on this board;
  // the edit state then raises it again.
  ArrangeShowingChat(set);
}

void CPythonChat::SetPosition(DWORD set, int x, int y) {
  if (SChatSet* chatSet = __GetChatSetPtr(set)) {
    chatSet->m_ix = x;
    chatSet->m_iy = y;
  }
}

void CPythonChat::SetHeight(DWORD set, int height) {
  // Neither height nor step rebuilds the shown lines; that happens at the next arrangement, so set
  // them before SetBoardState or call ArrangeShowingChat afterwards.
  if (SChatSet* chatSet = __GetChatSetPtr(set)) chatSet->m_iHeight = height;
}

void CPythonChat::SetStep(DWORD set, int step) {
  if (SChatSet* chatSet = __GetChatSetPtr(set)) chatSet->m_iStep = step;
}

void CPythonChat::ToggleChatMode(DWORD set, int type) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  if (!chatSet || !IsChatType(type)) return;
  chatSet->m_iMode[type] = 1 - chatSet->m_iMode[type];
  ArrangeShowingChat(set);
}

void CPythonChat::EnableChatMode(DWORD set, int type) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  if (!chatSet || !IsChatType(type)) return;
  chatSet->m_iMode[type] = 1;
  ArrangeShowingChat(set);
}

void CPythonChat::DisableChatMode(DWORD set, int type) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  if (!chatSet || !IsChatType(type)) return;
  chatSet->m_iMode[type] = 0;
  ArrangeShowingChat(set);
}

void CPythonChat::SetEndPos(DWORD set, float position) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  if (!chatSet) return;
  // NaN is handled first because clamp would let it through to an integer conversion in
  // ArrangeShowingChat.
  const float clamped = std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f);
  if (clamped == chatSet->m_fEndPos) return;
  chatSet->m_fEndPos = clamped;
  ArrangeShowingChat(set);
}

void CPythonChat::ArrangeShowingChat(DWORD set) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  if (!chatSet) return;
  std::deque<SChatLine*>& shown = chatSet->m_ShowingChatLineList;
  shown.clear();

  // A member used as scratch space, so its capacity survives between calls.
  std::vector<SChatLine*>& enabled = m_kScratchLines;
  enabled.clear();
  for (SChatLine* line : m_ChatLineDeque)
    if (IsChatType(line->iType) && chatSet->m_iMode[line->iType]) enabled.push_back(line);
  const int64_t count = static_cast<int64_t>(enabled.size());

  // 64 bits: the scripts' heights and steps are any ints.
  const int64_t height = chatSet->m_iHeight;
  const int64_t step = chatSet->m_iStep;
  int64_t visible = step != 0 ? (height + step) / step : 0;
  visible = std::min(visible, count);
  // The scroll position picks the newest line shown. With 20 enabled lines, height 100 and step
  // 15, visible is 115 / 15 = 7; position 1 gives 7 + 12 = 19, the newest, and position 0 gives 7.
  int64_t last = visible + static_cast<int64_t>(chatSet->m_fEndPos * static_cast<float>(count - visible - 1));
  // When all lines fit, the sum can reach count, one past the end; with no enabled line this
  // yields -1 and the board stays empty.
  last = std::min(last, count - 1);
  if (last < 0) return;

  int64_t accumulated = kArrangeStart;
  for (int64_t i = last; i >= 0; --i) {
    // Walks back from the last line until the height is used up: for height 100 and step 15 the
    // sum goes 12, 27 and so on to 102, which takes 7 lines before 117 stops it.
    if (height + step <= accumulated) break;
    shown.push_front(enabled[static_cast<size_t>(i)]);
    accumulated += step;
  }
}

int CPythonChat::GetLineCount(DWORD set) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  if (!chatSet) return 0;
  int count = 0;
  // Counts the whole history through the board's filter, including what is scrolled out of view.
  for (SChatLine* line : m_ChatLineDeque)
    if (IsChatType(line->iType) && chatSet->m_iMode[line->iType]) ++count;
  return count;
}

int CPythonChat::GetVisibleLineCount(DWORD set) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  return chatSet ? static_cast<int>(chatSet->m_ShowingChatLineList.size()) : 0;
}

int CPythonChat::GetLineStep(DWORD set) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  return chatSet ? chatSet->m_iStep : 0;
}

void CPythonChat::__PlaceLine(DWORD setId, const SChatSet& set, SChatLine& line, int64_t dy) {
  const bool rightToLeft = IsRightToLeft();
  const float x = static_cast<float>(set.m_ix);
  const float y = static_cast<float>(set.m_iy + dy);
  float offset = 0.0f;
  if (line.pCountryFlag && IsShowCountryFlag()) {
    // With both flags, left to right, the country flag is at x, the empire flag at x + 21 and the
    // text at x + 42. Right to left they are at x - 19.8, x - 40.8 and x - 42.
    line.pCountryFlag->SetPosition(rightToLeft ? x - kFlagWidth : x, y);
    offset = rightToLeft ? -kCountryFlagAdvance : kCountryFlagAdvance;
    if (IsMouseOverFlag(*line.pCountryFlag)) gs_Country = line.strCountry;
  }
  if (line.pEmpireFlag && IsShowEmpireFlag()) {
    line.pEmpireFlag->SetPosition(x + offset - (rightToLeft ? kFlagWidth : 0.0f), y);
    // Truncation keeps the text on a whole-pixel offset: 42.8 becomes 42.
    offset = std::trunc(offset + (rightToLeft ? -kEmpireFlagAdvance : kEmpireFlagAdvance));
    if (IsMouseOverFlag(*line.pEmpireFlag)) gb_Empire = line.bEmpire;
  }
  line.Instance.SetPosition(x + offset, y, 0.0f);
  line.Instance.SetColor(PackColor(line.GetColorRef(setId)));
  line.Instance.Update();
}

void CPythonChat::__UpdateViewMode(DWORD setId, SChatSet& set) {
  const float now = GlobalTime();
  std::deque<SChatLine*>& shown = set.m_ShowingChatLineList;
  const size_t count = shown.size();
  const int64_t step = set.m_iStep;
  // Lines stack upwards from the board's y: three lines with step 15 land at -45, -30 and -15.
  // Since the newest is always at -step, dropping old lines does not move the rest.
  int64_t dy = -step * static_cast<int64_t>(count + 1);
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    SChatLine* line = shown[i];
    D3DXCOLOR& color = line->GetColorRef(setId);
    bool faded = false;
    // With six lines, the first two fade whatever their age, and the last four only after five
    // seconds.
    if (now - line->fAppendedTime >= kViewFadeSeconds || count - i > kViewOpaqueLines) {
      // Each Update takes a tenth of the remaining alpha, so a line starting at 1 falls to 0.1 or
      // less after 22 updates.
      color.a += color.a / -10.0f;
      faded = color.a <= 0.1f;
    }
    dy += step;
    __PlaceLine(setId, set, *line, dy);
    // Compacts in place; kept never passes i, so no unread entry is overwritten.
    if (!faded) shown[kept++] = line;  // a faded line stays in the history
  }
  shown.resize(kept);
}

void CPythonChat::__UpdateEditMode(DWORD setId, SChatSet& set) {
  const std::deque<SChatLine*>& shown = set.m_ShowingChatLineList;
  const int64_t count = static_cast<int64_t>(shown.size());
  const int64_t step = set.m_iStep;
  const int64_t fit = step != 0 ? static_cast<int64_t>(set.m_iHeight) / step : 0;
  // Lines at the upper edge get a lower target alpha. With height 100 and step 15, fit is 6; seven
  // lines give hidden 2, so the targets from the oldest on are 0, 0.5 and then 1.
  const int64_t hidden = std::max<int64_t>(0, count - fit + 1);
  const float increment = hidden > 0 ? 1.0f / static_cast<float>(hidden) : 0.0f;
  int64_t dy = -step * (count + 1);
  float target = 0.0f;
  for (SChatLine* line : shown) {
    D3DXCOLOR& color = line->GetColorRef(setId);
    if (hidden == 0) {
      color.a = std::min(color.a + 0.05f, 1.0f);
    } else {
      // Moves a tenth of the way to the target per update, so scrolling changes the alpha
      // gradually.
      color.a += (target - color.a) / 10.0f;
      target = std::min(target + increment, 1.0f);
    }
    dy += step;
    __PlaceLine(setId, set, *line, dy);
  }
}

void CPythonChat::__UpdateLogMode(DWORD setId, SChatSet& set) {
  const std::deque<SChatLine*>& shown = set.m_ShowingChatLineList;
  const int64_t step = set.m_iStep;
  int64_t dy = 0;
  // Walks from the newest line upwards and leaves the alpha untouched.
  for (auto line = shown.rbegin(); line != shown.rend(); ++line) {
    dy -= step;
    __PlaceLine(setId, set, **line, dy);
  }
}

void CPythonChat::Update(DWORD set) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  if (!chatSet) return;
  switch (chatSet->m_iBoardState) {
    case BOARD_STATE_VIEW:
      __UpdateViewMode(set, *chatSet);
      break;
    case BOARD_STATE_EDIT:
      __UpdateEditMode(set, *chatSet);
      break;
    case BOARD_STATE_LOG:
      __UpdateLogMode(set, *chatSet);
      break;
    default:
      break;
  }

  // The delayed list is common to all boards: the first existing board updated after a message
  // falls due releases it.
  if (m_DelayedChatList.empty() || !CTimer::ms_singleton) return;
  const uint32_t now = CTimer::Instance().GetCurrentMillisecond();
  for (auto wait = m_DelayedChatList.begin(); wait != m_DelayedChatList.end();) {
    if (wait->dwAppendingTime < now) {
      // Copied out and erased before the append, so the text stays valid without its list entry.
      const SWaitChat due = *wait;
      wait = m_DelayedChatList.erase(wait);
      AppendChat(due.iType, due.strChat.c_str(), CHAT_COLOR_MODE_TYPE, 0, "");
    } else {
      ++wait;
    }
  }
}

void CPythonChat::Render(DWORD set) {
  SChatSet* chatSet = __GetChatSetPtr(set);
  if (!chatSet) return;
  const bool showCountry = IsShowCountryFlag();
  const bool showEmpire = IsShowEmpireFlag();
  for (SChatLine* line : chatSet->m_ShowingChatLineList) {
    line->Instance.Render();
    if (line->pCountryFlag && showCountry) line->pCountryFlag->Render();
    if (line->pEmpireFlag && showEmpire) line->pEmpireFlag->Render();
  }
}

// ---- the mouse ----------------------------------------------------------------------------------

void CPythonChat::UpdateMousePos(int x, int y) {
  gs_mx = x;
  gs_my = y;
  // The hover results start empty each time, so a flag the mouse has left is no longer reported.
  gs_Country.clear();
  gb_Empire = 0;
}

const std::string& CPythonChat::GetCountry() {
  return gs_Country;
}

BYTE CPythonChat::GetEmpire() {
  return gb_Empire;
}

// ---- whispers -----------------------------------------------------------------------------------

CWhisper* CPythonChat::CreateWhisper(const char* name) {
  const std::string key = name ? name : "";
  auto found = m_WhisperMap.find(key);
  // An open window is returned even when the limit is reached; only new names are refused.
  if (found != m_WhisperMap.end()) return found->second;
  if (m_WhisperMap.size() >= WHISPER_WINDOW_MAX_NUM) {
    TraceError("CPythonChat::CreateWhisper - window for \"%s\" refused: %d windows are open",
               nerim::updater::Printable(key).c_str(), static_cast<int>(WHISPER_WINDOW_MAX_NUM));
    return nullptr;
  }
  CWhisper* whisper = CWhisper::New();
  m_WhisperMap.emplace(key, whisper);
  return whisper;
}

void CPythonChat::AppendWhisper(int type, const char* name, const char* text, BYTE empire,
                                const std::string& country) {
  // Opens the window if needed; at the limit the whisper is dropped after CreateWhisper has traced
  // it.
  if (CWhisper* whisper = CreateWhisper(name)) whisper->AppendChat(type, text, empire, country);
}

bool CPythonChat::GetWhisper(const char* name, CWhisper** whisper) {
  auto found = m_WhisperMap.find(name ? name : "");
  // Unlike CreateWhisper this opens nothing, and on failure the output pointer is left as it was.
  if (found == m_WhisperMap.end()) return false;
  *whisper = found->second;
  return true;
}

void CPythonChat::ClearWhisper(const char* name) {
  auto found = m_WhisperMap.find(name ? name : "");
  if (found == m_WhisperMap.end()) return;
  // The window returns to its pool, so pointers obtained earlier for this name must not be used
  // any more.
  found->second->Destroy();
  CWhisper::Delete(found->second);
  m_WhisperMap.erase(found);
}

void CPythonChat::InitWhisper(PyObject* object) {
  // The script's button maker may clear or create whisper windows: the walk is over a copy.
  std::vector<std::string> names;
  names.reserve(m_WhisperMap.size());
  for (const auto& [name, whisper] : m_WhisperMap) names.push_back(name);
  // A window cleared during the walk still gets its call, while one created meanwhile gets none.
  for (const std::string& name : names)
    PyCallClassMemberFunc(object, "MakeWhisperButton", Py_BuildValue("(s)", name.c_str()));
}

void CPythonChat::SetUnreadAllWhispers(const std::string& name) {
  for (auto& [windowName, whisper] : m_WhisperMap)
    if (windowName != name && whisper->IsSeen()) whisper->SetSeen(false);
}
