/*
 * Builds and deletes the floating labels over characters and ground items and the chat bubbles
 * over characters. Three maps, keyed by character or item id, own tails taken from one pool, and
 * two lists point at the character and item tails that are showing. Registering looks up the
 * character where there is one, makes the texts and images, measures the name and stores the tail;
 * the attach and detach calls then change parts of a stored tag. New texts ask for the tail font,
 * which also sets the scale shared by the layout offsets and the bubble width. A tail must leave
 * its showing list before it goes back to the pool.
 */
#include "PythonTextTail.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "ActorInstance.h"
#include "ApplicationStringTable.h"
#include "CountryFlag.h"
#include "DefaultFont.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "GraphicMarkInstance.h"
#include "GraphicText.h"
#include "GraphicTextInstance.h"
#include "GuildMarkManager.h"
#include "InstanceBase.h"
#include "NerimTrace.h"
#include "PythonCharacterManager.h"
#include "PythonGuild.h"
#include "ResourceManager.h"
#include "Timer.h"
#include "VornPackManager.h"

// These three change together in __SetTailScale; the values here are those of scale 1.
float CPythonTextTail::s_nerimTailLine = 1.0f;
float CPythonTextTail::c_fyGuildNamePosition = 15.0f;
float CPythonTextTail::c_fyMarkPosition = 26.0f;
CResource* CPythonTextTail::ms_pFont = nullptr;

namespace text_tail {

constexpr long kDefaultLivingTime = 5000;
constexpr long kMaxLivingTime = 86400000;  // a day
constexpr int kDefaultTailSize = 16;
constexpr int kPlainTailSize = 12;  // the default font's own size: scale 1
constexpr int kMaxTailSize = 20;
constexpr float kItemHeight = -10.0f;
constexpr float kFlagScale = 0.8f;
constexpr const char* kNamesConfig = "nerim-names.cfg";
constexpr const char* kPhoneImage = "d:/tolv work/ui/game/nerim_phone.tga";
constexpr const char* kRankImage = "d:/tolv work/effect/etc/ranking_battle/ranker_%d.tga";
constexpr const char* kNoGuildName = "Noname";
// Also stands in for the mark when there is no mark manager, so one comparison covers both cases.
constexpr DWORD kInvalidMarkID = 0xFFFFFFFF;
constexpr DWORD kMarksPerImage = 1280;
constexpr UINT kNoTitleGrade = 20;

const D3DXCOLOR c_TextTail_Item_Color(1.0f, 1.0f, 1.0f, 1.0f);
const D3DXCOLOR c_TextTail_Chat_Color(1.0f, 1.0f, 1.0f, 1.0f);
const D3DXCOLOR c_TextTail_Info_Color(1.0f, 0.785f, 0.785f, 1.0f);
// The packed forms of the chat and info colours above: 0.785 * 255 rounds to 200, which is C8.
constexpr DWORD kChatTextColor = 0xFFFFFFFF;
constexpr DWORD kInfoTextColor = 0xFFFFC8C8;
// A chat bubble's rows keep within this width (times the tails' font scale).
constexpr float kBubbleWidth = 200.0f;
const D3DXCOLOR kGuildNameColor(239.0f / 255.0f, 211.0f / 255.0f, 1.0f, 1.0f);
const D3DXCOLOR kOwnerColor(1.0f, 1.0f, 0.0f, 1.0f);

// Read when a bubble is registered, so a change leaves the expiry of bubbles already up as it was.
long gs_TextTail_LivingTime = kDefaultLivingTime;
int bPKTitleEnable = 1;

// The type is checked before the cast, so a null or a resource of another kind gives null and
// callers need one test.
CGraphicText* AsFont(CResource* resource) {
  return resource && resource->IsType(CGraphicText::Type()) ? static_cast<CGraphicText*>(resource) : nullptr;
}

// "<face>:<size><rest>" of a default font "<face>:<digits><rest>"; empty without a ':'.
std::string ResizedFontName(const std::string& name, int size) {
  // Only the digits right after the first ':' are replaced and what follows is kept:
  // "Tahoma:12.fnt" at 16 becomes "Tahoma:16.fnt". With no digits there, the size is simply
  // inserted.
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return std::string();
  size_t digitsEnd = colon + 1;
  while (digitsEnd < name.size() && name[digitsEnd] >= '0' && name[digitsEnd] <= '9') ++digitsEnd;
  return name.substr(0, colon + 1) + std::to_string(size) + name.substr(digitsEnd);
}

// The name tags' font: the size is read from "nerim-names.cfg" once an application, and the default
// font at that size is looked up again only when the default font changes; it is kept with one
// reference.
class CTailFont {
 public:
  // The size, read on the first call after Reset: no file gives 16, an unreadable one 12, and a size
  // outside 12..20 is 12.
  int Size() {
    if (!m_isSizeRead) {
      m_size = ReadSize();
      m_isSizeRead = true;
    }
    return m_size;
  }

  // The default font at the size; null when there is none (a name without ':' among them).
  CGraphicText* Resized(CResource* defaultFont) {
    // The default font must not be null here; NerimTailFont checks that before it calls.
    const std::string& defaultName = defaultFont->GetFileNameString();
    // A failed lookup is remembered as well: a null m_font is returned again without asking the
    // resources until the default font changes or Forget runs. The size is not compared, so Size
    // has to be called before the first lookup.
    if (defaultFont == m_defaultFont && defaultName == m_defaultName) return m_font;
    Forget();
    m_defaultFont = defaultFont;
    m_defaultName = defaultName;
    const std::string name = ResizedFontName(defaultName, m_size);
    CResourceManager* resources = CResourceManager::ms_singleton;
    m_font = !name.empty() && resources ? AsFont(resources->GetTypeResourcePointer(name.c_str(), -1)) : nullptr;
    // The reference keeps the font alive while callers are handed the bare pointer; Forget gives
    // it back.
    if (m_font) m_font->AddReference();
    return m_font;
  }

  // The key is cleared along with the font, so the next call to Resized looks the font up afresh
  // instead of returning the null left here.
  void Forget() {
    if (m_font) m_font->Release();
    m_font = nullptr;
    m_defaultFont = nullptr;
    m_defaultName.clear();
  }

  // A new application reads the size again.
  void Reset() { m_isSizeRead = false; }

 private:
  static int ReadSize() {
    int size = kDefaultTailSize;
    // A file that cannot be opened leaves the default of 16 in place, while one that opens without
    // a leading number drops to 12.
    if (std::FILE* file = std::fopen(kNamesConfig, "r")) {
      if (std::fscanf(file, "%d", &size) != 1) size = kPlainTailSize;
      std::fclose(file);
    }
    // A size out of range is not moved to the nearest limit: 40 gives 12, not 20.
    return size < kPlainTailSize || size > kMaxTailSize ? kPlainTailSize : size;
  }

  bool m_isSizeRead = false;
  int m_size = kDefaultTailSize;
  // No reference is taken on this one; it serves only to be compared.
  CResource* m_defaultFont = nullptr;  // the default font m_font was looked up for
  // Compared as well as the pointer, because another font may come to sit at the address of one
  // that was freed.
  std::string m_defaultName;
  CGraphicText* m_font = nullptr;  // one reference held
};

CTailFont gs_tailFont;

// One colour channel in 8 bits: clamped to 0..1 (NaN is 0), times 255, rounded.
DWORD ChannelByte(float value) {
  if (value >= 1.0f) return 255;
  // Written as a negated test so that NaN, which fails every ordered comparison, ends up here and
  // never reaches the cast.
  if (!(value > 0.0f)) return 0;
  // Adding a half before the cast truncates gives rounding: 0.785 becomes 200.675 and then 200.
  return static_cast<DWORD>(value * 255.0f + 0.5f);
}

uint32_t GameMs() {
  CTimer* timer = CTimer::ms_singleton;
  return timer ? timer->GetCurrentMillisecond() : 0;
}

// A new image instance showing a picture of the packs; null when the file is not there or is no
// picture that loads.
template <typename T>
T* NewPackImage(const std::string& path) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CResourceManager* resources = CResourceManager::ms_singleton;
  // The packs are asked first, so a path that is not in them never reaches the resource manager.
  if (path.empty() || !packs || !resources || !packs->isExist(path.c_str())) return nullptr;
  CResource* resource = resources->GetResourcePointer(path.c_str());
  if (!resource || !resource->IsType(CGraphicImage::Type())) return nullptr;
  T* instance = T::New();
  instance->SetImagePointer(static_cast<CGraphicImage*>(resource));
  // A picture without a width or height counts as not loaded. The instance then goes back through
  // T::Delete, so the caller owns an instance only when the result is not null.
  if (instance->GetWidth() > 0 && instance->GetHeight() > 0) return instance;
  T::Delete(instance);
  return nullptr;
}

CGraphicTextInstance* NewTailText() {
  CGraphicTextInstance* text = CGraphicTextInstance::New();
  // Asking for the font also refreshes the shared scale, so making a text keeps the layout offsets
  // in step with the font it uses.
  text->SetTextPointer(NerimTailFont());
  return text;
}

// A title or level line: outlined, its right end and bottom at its position.
CGraphicTextInstance* NewSideText() {
  CGraphicTextInstance* text = NewTailText();
  text->SetOutline(true);
  text->SetHorizonalAlign(CGraphicTextInstance::HORIZONTAL_ALIGN_RIGHT);
  text->SetVerticalAlign(CGraphicTextInstance::VERTICAL_ALIGN_BOTTOM);
  return text;
}

void SetLine(CGraphicTextInstance& line, const char* text, const D3DXCOLOR& colour) {
  // A null text shows as an empty line. The alpha of the colour is dropped: lines set here are
  // opaque.
  line.SetValue(text ? text : "");
  line.SetColor(colour.r, colour.g, colour.b, 1.0f);
  line.Update();
}

// Takes the pointer by reference and clears it, so a part that is absent or already deleted can be
// passed again.
template <typename T>
void DeletePart(T*& part) {
  if (part) T::Delete(part);
  part = nullptr;
}

// The box a tail's name alone gives: the text's whole-pixel size, its half width rounded toward zero.
void SetBoxFromName(CPythonTextTail::STextTail& tail) {
  // A name 101 wide and 14 high gives 101 / 2 = 50, so the box runs from -52 to 52 across and from
  // -2 to 14 down, relative to the tail's position. The text must have been set before it is
  // measured.
  int width = 0, height = 0;
  tail.nameText->GetTextSize(&width, &height);
  tail.boxLeft = static_cast<float>(-(width / 2) - 2);
  tail.boxTop = -2.0f;
  tail.boxRight = static_cast<float>(width / 2 + 2);
  tail.boxBottom = static_cast<float>(height);
}

CInstanceBase* FindCharacter(DWORD vid) {
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  return characters ? characters->GetInstancePtr(vid) : nullptr;
}

}  // namespace text_tail

// ---- the fonts and the living time -------------------------------------------------------------

CGraphicText* NerimTailFont() {
  // The size is read before anything else because Resized builds the font name from the stored
  // size.
  const int size = text_tail::gs_tailFont.Size();
  CResource* defaultFont = DefaultFont_GetResource();
  // Without a default font the one held by Initialize is used, and the scale stays as it was.
  if (!defaultFont) return text_tail::AsFont(CPythonTextTail::ms_pFont);
  // Size 12 skips the lookup and takes the same path as a failed one: the default font itself at
  // scale 1, so the layout matches the font really in use.
  CGraphicText* resized = size == text_tail::kPlainTailSize ? nullptr : text_tail::gs_tailFont.Resized(defaultFont);
  if (!resized) {
    CPythonTextTail::__SetTailScale(1.0f);
    return text_tail::AsFont(defaultFont);
  }
  // The casts matter: 16 / 12 in integers would be 1, while the scale wanted is about 1.33.
  CPythonTextTail::__SetTailScale(static_cast<float>(size) / static_cast<float>(text_tail::kPlainTailSize));
  return resized;
}

void CPythonTextTail::__SetTailScale(float scale) {
  s_nerimTailLine = scale;
  c_fyGuildNamePosition = 15.0f * scale;
  // Only the text part grows with the font; the 11 above it is fixed. At 16 / 12 the guild name
  // sits at 20 and the mark at 31, against 15 and 26 at scale 1.
  c_fyMarkPosition = 15.0f * scale + 11.0f;
}

CGraphicText* NerimNamesFont() {
  return NerimTailFont();
}

void TextTail_SetLivingTime(long milliseconds) {
  // A negative time becomes 0, which keeps the later conversion to an unsigned number from turning
  // it into a huge one.
  text_tail::gs_TextTail_LivingTime = std::clamp(milliseconds, 0L, text_tail::kMaxLivingTime);
}

long TextTail_GetLivingTime() {
  return text_tail::gs_TextTail_LivingTime;
}

// ---- lifecycle ---------------------------------------------------------------------------------

CPythonTextTail::CPythonTextTail() {
  m_TextTailPool.Create(64);
  // What the first name tag of an application decides, and the switches the scripts set.
  text_tail::gs_tailFont.Reset();
  text_tail::gs_TextTail_LivingTime = text_tail::kDefaultLivingTime;
  text_tail::bPKTitleEnable = 1;
  m_szMerged[0] = '\0';
}

CPythonTextTail::~CPythonTextTail() {
  Destroy();
}

// May be called again: the same font returns early without a second reference, a new one replaces
// the old, and when no default font is found the one already held stays.
void CPythonTextTail::Initialize() {
  CResource* font = DefaultFont_GetResource();
  if (!font) {
    TraceError("CPythonTextTail::Initialize - CANNOT_FIND_DEFAULT_FONT");
    return;
  }
  if (font == ms_pFont) return;
  // The new font is referenced before the old one is released, and the single reference held in
  // ms_pFont is given up in Destroy.
  font->AddReference();
  if (ms_pFont) ms_pFont->Release();
  ms_pFont = font;
}

void CPythonTextTail::Clear() {
  // The parts are deleted tail by tail before the pool goes, since the tails hold the pointers to
  // them.
  for (TTextTailMap* map : {&m_CharacterTextTailMap, &m_ItemTextTailMap, &m_ChatTailMap}) {
    for (auto& [key, tail] : *map) DeleteTextTail(tail);
    map->clear();
  }
  // The lists point at the tails just freed, so they are emptied outright instead of being
  // unlinked one at a time.
  m_CharacterTextTailList.clear();
  m_ItemTextTailList.clear();
  m_TextTailPool.Destroy();
}

void CPythonTextTail::Destroy() {
  // The tails go before the fonts, because their texts were given those fonts. The destructor
  // comes through here too, after any explicit call, and then finds empty maps and null font
  // pointers.
  Clear();
  // The fonts are held until the resources go, which comes after this in the teardown.
  text_tail::gs_tailFont.Forget();
  if (ms_pFont) ms_pFont->Release();
  ms_pFont = nullptr;
}

// ---- registration ------------------------------------------------------------------------------

CPythonTextTail::STextTail* CPythonTextTail::RegisterTextTail(DWORD vid, const char* text,
                                                              CGraphicObjectInstance* owner, float height,
                                                              const D3DXCOLOR& colour) {
  // The part common to names, items and bubbles. The tail is not yet in any map: the caller must
  // store it, or nothing would return it to the pool.
  STextTail* tail = m_TextTailPool.Alloc();
  tail->vid = vid;
  tail->ownerObject = owner;
  tail->heightOffset = height;
  tail->nameText = text_tail::NewTailText();
  tail->nameText->SetHorizonalAlign(CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER);
  // The text is set and updated before SetBoxFromName, which measures it.
  text_tail::SetLine(*tail->nameText, text, colour);
  text_tail::SetBoxFromName(*tail);
  tail->color = colour;
  // Keeps the text as it was given; for a bubble, nameText will hold just the last row.
  tail->baseName = text ? text : "";
  return tail;
}

void CPythonTextTail::RegisterCharacterTextTail(DWORD guildID, DWORD vid, const D3DXCOLOR& colour, float addHeight) {
  CInstanceBase* instance = text_tail::FindCharacter(vid);
  if (!instance) return;
  // A taken VID keeps its tag: the characters delete a tag before registering it again.
  if (m_CharacterTextTailMap.count(vid)) return;

  CActorInstance& actor = instance->GetGraphicThingInstanceRef();
  // The height is the actor's at this moment plus the caller's addition.
  STextTail* tail = RegisterTextTail(vid, instance->GetNameString(), &actor, actor.GetHeight() + addHeight, colour);
  tail->nameText->SetOutline(true);
  tail->nameText->SetVerticalAlign(CGraphicTextInstance::VERTICAL_ALIGN_BOTTOM);
  // RegisterTextTail has already updated the text, so it is updated once more after the outline
  // and alignment change.
  tail->nameText->Update();

  if (guildID != 0) {
    // The guild's mark: cell id % 1280 of atlas image id / 1280; a guild without a known mark keeps
    // an empty drawable, which draws nothing.
    tail->guildMark = CGraphicMarkInstance::New();
    CGuildMarkManager* marks = CGuildMarkManager::ms_singleton;
    const DWORD markID = marks ? marks->GetMarkID(guildID) : text_tail::kInvalidMarkID;
    std::string markFile;
    // The id test comes first: without a manager the id is the invalid one, so marks is not
    // touched when it is null. Mark 1300, for example, is cell 20 of image 1.
    if (markID != text_tail::kInvalidMarkID && marks->GetMarkImageFilename(markID / text_tail::kMarksPerImage, markFile)) {
      tail->guildMark->SetImageFileName(markFile.c_str());
      tail->guildMark->Load();
      tail->guildMark->SetIndex(markID % text_tail::kMarksPerImage);
    }
    std::string guildName;
    CPythonGuild* guilds = CPythonGuild::ms_singleton;
    // A guild whose name is not known still gets a name line, with the placeholder.
    if (!guilds || !guilds->GetGuildName(guildID, &guildName)) guildName = text_tail::kNoGuildName;
    tail->guildNameText = text_tail::NewTailText();
    tail->guildNameText->SetOutline(true);
    tail->guildNameText->SetHorizonalAlign(CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER);
    tail->guildNameText->SetVerticalAlign(CGraphicTextInstance::VERTICAL_ALIGN_BOTTOM);
    text_tail::SetLine(*tail->guildNameText, guildName.c_str(), text_tail::kGuildNameColor);
  }

  // The battle rank's icon, off the war maps.
  const int rank = instance->GetBattleInfo(0);
  // Ranks 1 to 3 pick the picture whose file name carries that number. If it cannot be loaded the
  // pointer stays null and the tag has no icon.
  if (instance->IsPC() && rank >= 1 && rank <= 3 && !CInstanceBase::IsMapaGuerras()) {
    char path[128];
    std::snprintf(path, sizeof path, text_tail::kRankImage, rank);
    tail->rankImage = text_tail::NewPackImage<CGraphicImageInstance>(path);
  }
  m_CharacterTextTailMap.emplace(vid, tail);
}

void CPythonTextTail::RegisterItemTextTail(DWORD id, const char* name, CGraphicObjectInstance* owner) {
  // A taken id keeps its name.
  if (m_ItemTextTailMap.count(id)) return;
  // The id has to be checked before this line: the tail is made before emplace sees the key, and
  // emplace would not store it over a taken one.
  m_ItemTextTailMap.emplace(id, RegisterTextTail(id, name, owner, text_tail::kItemHeight, text_tail::c_TextTail_Item_Color));
}

void CPythonTextTail::RegisterChatTail(DWORD vid, const char* text) {
  __RegisterBubble(vid, text, true);
}

// Info and chat bubbles share one map, so a character has one bubble at a time and the later
// message replaces the earlier, whichever kind it was.
void CPythonTextTail::RegisterInfoTail(DWORD vid, const char* text) {
  __RegisterBubble(vid, text, false);
}

// A chat bubble wider than its width shows in rows: the last in nameText, those over it in
// upperRows, each centred and outlined as nameText.
void CPythonTextTail::__SetBubbleRows(STextTail& bubble, const char* text, DWORD colour) {
  // Rows of the previous message go first, as the same bubble is reused for the next one.
  for (CGraphicTextInstance*& row : bubble.upperRows) text_tail::DeletePart(row);
  bubble.upperRows.clear();
  // The bubble's width at the tails' scale, in whole pixels.
  const int width = static_cast<int>(text_tail::kBubbleWidth * s_nerimTailLine);
  const std::vector<std::string> rows = WrapAtWords(NerimTailFont(), text ? text : "", width, width);
  // Runs over all rows but the last: of three, rows 0 and 1 become upperRows and row 2 goes to
  // nameText. Writing i + 1 avoids size() - 1, which would wrap for an empty list.
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    CGraphicTextInstance* row = text_tail::NewTailText();
    row->SetHorizonalAlign(CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER);
    row->SetOutline(true);
    row->SetVerticalAlign(CGraphicTextInstance::VERTICAL_ALIGN_BOTTOM);
    row->SetValue(rows[i].c_str());
    row->SetColor(colour);
    row->Update();
    bubble.upperRows.push_back(row);
  }
  // Needs at least one row, for an empty text too.
  bubble.nameText->SetValue(rows.back().c_str());
  bubble.nameText->SetColor(colour);
  bubble.nameText->Update();
}

void CPythonTextTail::__RegisterBubble(DWORD vid, const char* text, bool chat) {
  CInstanceBase* instance = text_tail::FindCharacter(vid);
  if (!instance) return;
  CActorInstance& actor = instance->GetGraphicThingInstanceRef();
  // Taken anew on each message, so a repeat restarts the time: at 100000 ms with the default 5000
  // the bubble expires at 105000.
  const uint32_t expire = text_tail::GameMs() + static_cast<uint32_t>(text_tail::gs_TextTail_LivingTime);

  auto found = m_ChatTailMap.find(vid);
  // A bubble left over another actor of the VID goes: the new one follows this character.
  if (found != m_ChatTailMap.end() && found->second->ownerObject != &actor) {
    DeleteTextTail(found->second);
    m_ChatTailMap.erase(found);
    // Sends the code past the reuse branch below and on to making a new bubble.
    found = m_ChatTailMap.end();
  }
  if (found != m_ChatTailMap.end()) {
    // The bubble over the same actor is kept in the map and just given the new text, colour, kind
    // and expiry.
    STextTail& tail = *found->second;
    tail.color = chat ? text_tail::c_TextTail_Chat_Color : text_tail::c_TextTail_Info_Color;
    __SetBubbleRows(tail, text, chat ? text_tail::kChatTextColor : text_tail::kInfoTextColor);
    tail.baseName = text ? text : "";
    tail.isChat = chat ? 1 : 0;
    tail.expireTime = expire;
    return;
  }

  // Chat adds the character's base height and info does not: with an actor height of 180 and a
  // base height of 20, chat stands at 210 and info at 190.
  const float height = actor.GetHeight() + 10.0f + (chat ? instance->GetBaseHeight() : 0.0f);
  STextTail* tail =
      RegisterTextTail(vid, text, &actor, height, chat ? text_tail::c_TextTail_Chat_Color : text_tail::c_TextTail_Info_Color);
  tail->nameText->SetOutline(true);
  tail->nameText->SetVerticalAlign(CGraphicTextInstance::VERTICAL_ALIGN_BOTTOM);
  // RegisterTextTail put the whole message into nameText on one line; this splits it into rows, in
  // the colour the text already has.
  __SetBubbleRows(*tail, text, tail->nameText->GetColor());
  tail->isChat = chat ? 1 : 0;
  tail->expireTime = expire;
  m_ChatTailMap.emplace(vid, tail);
}

// ---- colours and parts -------------------------------------------------------------------------

void CPythonTextTail::SetCharacterTextTailColor(DWORD vid, const D3DXCOLOR& colour) {
  STextTail* tail = __FindCharacterTail(vid);
  if (!tail) return;
  // Unlike SetLine, this passes the colour's own alpha on to the text.
  tail->nameText->SetColor(PackColor(colour));
  tail->color = colour;
}

DWORD CPythonTextTail::PackColor(const D3DXCOLOR& colour) {
  // Alpha is the top byte, then red, green and blue: (1, 0.785, 0.785, 1) packs to 0xFFFFC8C8.
  return (text_tail::ChannelByte(colour.a) << 24) | (text_tail::ChannelByte(colour.r) << 16) | (text_tail::ChannelByte(colour.g) << 8) |
         text_tail::ChannelByte(colour.b);
}

void CPythonTextTail::SetItemTextTailOwner(DWORD id, const char* owner) {
  STextTail* tail = __FindItemTail(id);
  if (!tail) return;
  // The box is the name's, grown by the owner line: a new owner does not grow it twice.
  text_tail::SetBoxFromName(*tail);
  // An empty owner removes the line, and the box reset above is then already the right one.
  if (!owner || !*owner) {
    text_tail::DeletePart(tail->ownerText);
    return;
  }
  // The suffix is fetched on the first owner shown and kept from then on, with "'s" when the
  // string table has none.
  if (!m_isOwnershipRead) {
    m_strOwnership = ApplicationStringTable_GetString(2);
    if (m_strOwnership.empty()) m_strOwnership = "'s";
    m_isOwnershipRead = true;
  }
  if (!tail->ownerText) {
    tail->ownerText = text_tail::NewTailText();
    tail->ownerText->SetHorizonalAlign(CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER);
  }
  const std::string line = std::string(owner) + m_strOwnership;
  text_tail::SetLine(*tail->ownerText, line.c_str(), text_tail::kOwnerColor);
  int width = 0, height = 0;
  tail->ownerText->GetTextSize(&width, &height);
  tail->boxTop = -2.0f;
  // A 60 by 14 name gives -32 to 32 and a bottom of 14. An 80 by 14 owner line moves the bottom to
  // 14 + 14 + 4 = 32 and the sides to -41 and 41; a narrower owner line leaves the sides to the
  // name.
  tail->boxBottom += static_cast<float>(height + 4);
  tail->boxLeft = std::min(tail->boxLeft, static_cast<float>(-(width / 2) - 1));
  tail->boxRight = std::max(tail->boxRight, static_cast<float>(width / 2 + 1));
}

void CPythonTextTail::AttachTitle(DWORD vid, const char* text, const D3DXCOLOR& colour) {
  CInstanceBase* instance = text_tail::FindCharacter(vid);
  STextTail* tail = __FindCharacterTail(vid);
  // With the switch off nothing is touched, so a title attached earlier stays as it is.
  if (!text_tail::bPKTitleEnable || !tail) return;
  // Only players below the last grade carry a title.
  if (!instance || !instance->IsPC() || instance->GetNameplateTitleGrade() >= text_tail::kNoTitleGrade) {
    // Also takes away a title set earlier, for a player whose grade has since reached the limit.
    text_tail::DeletePart(tail->titleText);
    return;
  }
  if (!tail->titleText) tail->titleText = text_tail::NewSideText();
  text_tail::SetLine(*tail->titleText, text, colour);
}

void CPythonTextTail::DetachTitle(DWORD vid) {
  STextTail* tail = __FindCharacterTail(vid);
  if (text_tail::bPKTitleEnable && tail) text_tail::DeletePart(tail->titleText);
}

void CPythonTextTail::AttachLevel(DWORD vid, const char* text, const D3DXCOLOR& colour) {
  STextTail* tail = __FindCharacterTail(vid);
  if (!text_tail::bPKTitleEnable || !tail) return;
  // The line is made once and reused, so later levels change its text and colour only. No check on
  // the kind of character is made here, unlike for titles.
  if (!tail->levelText) tail->levelText = text_tail::NewSideText();
  text_tail::SetLine(*tail->levelText, text, colour);
}

void CPythonTextTail::DetachLevel(DWORD vid) {
  STextTail* tail = __FindCharacterTail(vid);
  if (text_tail::bPKTitleEnable && tail) text_tail::DeletePart(tail->levelText);
}

void CPythonTextTail::AttachFlag(DWORD vid, const char* country) {
  if (!text_tail::bPKTitleEnable) return;
  STextTail* tail = __FindCharacterTail(vid);
  if (!tail) return;
  // The old flag goes before the tests below, so a buff NPC or a country without a picture ends up
  // with no flag rather than the previous one.
  text_tail::DeletePart(tail->flagImage);
  if (CInstanceBase::IsBuffNPC(vid)) return;
  // The server's code names a file: only a code of letters and digits has a flag.
  tail->flagImage =
      text_tail::NewPackImage<CGraphicExpandedImageInstance>(GetCountryFlagFileName(country ? country : ""));
  if (tail->flagImage) tail->flagImage->SetScale(text_tail::kFlagScale, text_tail::kFlagScale);
}

void CPythonTextTail::DetachFlag(DWORD vid) {
  STextTail* tail = __FindCharacterTail(vid);
  if (text_tail::bPKTitleEnable && tail) text_tail::DeletePart(tail->flagImage);
}

// Not tied to the title switch, unlike the flag, level and title. Any old icon is removed first,
// so calling with show false simply takes it away.
void CPythonTextTail::AttachPhone(DWORD vid, bool show) {
  STextTail* tail = __FindCharacterTail(vid);
  if (!tail) return;
  text_tail::DeletePart(tail->phoneImage);
  if (show) tail->phoneImage = text_tail::NewPackImage<CGraphicExpandedImageInstance>(text_tail::kPhoneImage);
}

void CPythonTextTail::EnablePKTitle(int enable) {
  // Changes no existing tag; it decides whether later attach and detach calls for titles, levels
  // and flags do anything.
  text_tail::bPKTitleEnable = enable;
}

int CPythonTextTail::IsPKTitleEnabled() {
  return text_tail::bPKTitleEnable;
}

// ---- deletion ----------------------------------------------------------------------------------

void CPythonTextTail::DeleteTextTail(STextTail* tail) {
  // Frees the parts and then the tail, but leaves the maps and lists alone. Callers must take the
  // tail out of its showing list first and drop the map entry afterwards.
  text_tail::DeletePart(tail->nameText);
  text_tail::DeletePart(tail->ownerText);
  text_tail::DeletePart(tail->guildMark);
  text_tail::DeletePart(tail->guildNameText);
  text_tail::DeletePart(tail->titleText);
  text_tail::DeletePart(tail->levelText);
  text_tail::DeletePart(tail->phoneImage);
  text_tail::DeletePart(tail->flagImage);
  text_tail::DeletePart(tail->rankImage);
  for (CGraphicTextInstance*& row : tail->upperRows) text_tail::DeletePart(row);
  tail->upperRows.clear();
  m_TextTailPool.Free(tail);
}

void CPythonTextTail::__EraseShowing(TTextTailList& list, STextTail* tail) {
  if (!tail->showing) return;
  // The flag has to match the list: a tail marked as showing must be in it, because the result of
  // find goes to erase without a test for end.
  list.erase(std::find(list.begin(), list.end(), tail));
  tail->showing = false;
}

void CPythonTextTail::DeleteCharacterTextTail(DWORD vid) {
  const auto found = m_CharacterTextTailMap.find(vid);
  if (found != m_CharacterTextTailMap.end()) {
    // Unlinked while the tail still exists, since its flag is read here and the list would
    // otherwise keep a pointer to freed memory.
    __EraseShowing(m_CharacterTextTailList, found->second);
    DeleteTextTail(found->second);
    m_CharacterTextTailMap.erase(found);
  } else {
    Tracenf("CPythonTextTail::DeleteCharacterTextTail - Find VID[%d] Error", static_cast<int>(vid));
  }
  // The bubble is looked for even when there was no tag. Bubbles have no showing list, so there is
  // nothing to unlink.
  const auto bubble = m_ChatTailMap.find(vid);
  if (bubble != m_ChatTailMap.end()) {
    DeleteTextTail(bubble->second);
    m_ChatTailMap.erase(bubble);
  }
}

void CPythonTextTail::ForgetCharacter(DWORD vid, const CGraphicObjectInstance* actor) {
  const auto tag = m_CharacterTextTailMap.find(vid);
  // The actor is compared as well as the VID, so when the VID already belongs to another
  // character, that one's tag stays. The bubble below is tested on its own in the same way.
  if (tag != m_CharacterTextTailMap.end() && tag->second->ownerObject == actor) {
    __EraseShowing(m_CharacterTextTailList, tag->second);
    DeleteTextTail(tag->second);
    m_CharacterTextTailMap.erase(tag);
  }
  const auto bubble = m_ChatTailMap.find(vid);
  if (bubble != m_ChatTailMap.end() && bubble->second->ownerObject == actor) {
    DeleteTextTail(bubble->second);
    m_ChatTailMap.erase(bubble);
  }
}

void CPythonTextTail::DeleteItemTextTail(DWORD id) {
  const auto found = m_ItemTextTailMap.find(id);
  if (found == m_ItemTextTailMap.end()) {
    Tracef(" CPythonTextTail::DeleteItemTextTail - None Item Text Tail\n");
    return;
  }
  __EraseShowing(m_ItemTextTailList, found->second);
  DeleteTextTail(found->second);
  m_ItemTextTailMap.erase(found);
}

void CPythonTextTail::__DropStrayBubbles() {
  for (auto it = m_ChatTailMap.begin(); it != m_ChatTailMap.end();) {
    CInstanceBase* instance = text_tail::FindCharacter(it->first);
    // A bubble stays only while its VID still leads to the very actor it was made for; a VID that
    // is gone or was given to another actor loses it.
    if (instance && it->second->ownerObject == &instance->GetGraphicThingInstanceRef()) {
      ++it;
      continue;
    }
    DeleteTextTail(it->second);
    // erase returns the next entry, which is why the loop header does not advance the iterator
    // itself.
    it = m_ChatTailMap.erase(it);
  }
}

// ---- queries -----------------------------------------------------------------------------------

CPythonTextTail::STextTail* CPythonTextTail::__FindCharacterTail(DWORD vid) const {
  const auto found = m_CharacterTextTailMap.find(vid);
  return found == m_CharacterTextTailMap.end() ? nullptr : found->second;
}

CPythonTextTail::STextTail* CPythonTextTail::__FindItemTail(DWORD id) const {
  const auto found = m_ItemTextTailMap.find(id);
  return found == m_ItemTextTailMap.end() ? nullptr : found->second;
}

DWORD CPythonTextTail::Pick(int x, int y) {
  // Only a shown name stands where it is drawn (a hidden one keeps where it last stood); of those
  // under the point, the lowest id.
  const float px = static_cast<float>(x), py = static_cast<float>(y);
  const STextTail* picked = nullptr;
  for (const STextTail* tail : m_ItemTextTailList) {
    // Skips ids higher than the best so far, so the result does not depend on the list's order:
    // with 7 and 3 both under the point, 3 wins.
    if (picked && tail->vid > picked->vid) continue;
    // The box is relative to the tail's position and its edges count as inside: at (100, 50) a box
    // of -32 to 32 and -2 to 14 covers x 68 to 132 and y 48 to 64.
    if (tail->x + tail->boxLeft <= px && px <= tail->x + tail->boxRight && tail->y + tail->boxTop <= py &&
        py <= tail->y + tail->boxBottom)
      picked = tail;
  }
  if (!picked) return kNoPick;
  // Picking has a visible effect: the name under the point turns green.
  SelectItemName(picked->vid);
  return picked->vid;
}

void CPythonTextTail::SelectItemName(DWORD id) {
  // Recolours the text alone; tail->color still holds the colour from before the selection.
  if (STextTail* tail = __FindItemTail(id)) tail->nameText->SetColor(0.1f, 0.9f, 0.1f, 1.0f);
}

bool CPythonTextTail::GetTextTailPosition(DWORD vid, float* x, float* y, float* z) const {
  const STextTail* tail = __FindCharacterTail(vid);
  // Without a tag the three outputs are left unwritten, so the caller must look at the result
  // first.
  if (!tail) return false;
  *x = tail->x;
  *y = tail->y;
  *z = tail->z;
  return true;
}

bool CPythonTextTail::IsChatTextTail(DWORD vid) const {
  // True for info bubbles as well, since they are kept in the same map.
  return m_ChatTailMap.count(vid) != 0;
}

void CPythonTextTail::GetInfo(std::string* out) const {
  // Map counts are the registered tails and List counts those showing. A longer line would be cut
  // at the buffer's size, and the text is added to what out already holds.
  char line[256];
  std::snprintf(line, sizeof line, "TextTail: ChatTail %zu, ChrTail (Map %zu, List %zu), ItemTail (Map %zu, List %zu), Pool %zu",
                m_ChatTailMap.size(), m_CharacterTextTailMap.size(), m_CharacterTextTailList.size(),
                m_ItemTextTailMap.size(), m_ItemTextTailList.size(), m_TextTailPool.GetSlotCount());
  out->append(line);
}
