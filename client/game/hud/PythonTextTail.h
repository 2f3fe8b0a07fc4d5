#pragma once

// The text tails: the 2D labels that follow objects of the world. The name tag over every character
// (its name in its colour, the guild mark and name, title, level, country flag, phone marker and
// battle-rank icon), the name over every ground item (with its owner line), and the chat and info
// bubbles over speakers. The characters register and refresh their tags (IAbstractTextTail), the
// ground items their names, the game connection the chat bubbles; the scripts run the frame's
// passes through the textTail module, each pass working on what the one before left:
//   UpdateAllTextTail   distances to the main character; speakers' tags shown
//   ShowAllTextTail     (or the single show calls) fill the showing lists
//   UpdateShowingTextTail  projects the shown tails and the bubbles to the screen
//   ArrangeTextTail     lays them out, item names pushed apart; expired bubbles go
//   Render              the shop names, then (unless the input block holds) the tags, with the
//                       monsters of one race standing together folded into one "Wolf (3)"
// The passes are in PythonTextTailLayout.cpp.
//
// A bubble follows its character by VID: every pass drops the bubbles whose character is gone or
// carries another actor. Tails and their drawables come from pools; the showing lists are vectors
// kept across frames. Game thread only.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AbstractTextTail.h"
#include "Pool.h"
#include "Singleton.h"
#include "d3dx9.h"

class CGraphicExpandedImageInstance;
class CGraphicImageInstance;
class CGraphicMarkInstance;
class CGraphicObjectInstance;
class CGraphicText;
class CGraphicTextInstance;
class CInstanceBase;
class CResource;

// The name tags' font: the default font's face at the size "nerim-names.cfg" holds (decided on the
// first call of an application: 16 without the file, 12 when it holds no number or one outside
// 12..20), found as "<face>:<size><rest>" through the resource manager; the default font at scale 1
// for size 12, for a default font without ':' or when no such font exists. Null without a default
// font.
CGraphicText* NerimTailFont();
// The shop entities' names use the name tags' font.
CGraphicText* NerimNamesFont();

// The life of chat and info bubbles in milliseconds, held within 0 to 86,400,000 (a day); 5000 at
// the start of an application.
void TextTail_SetLivingTime(long milliseconds);
long TextTail_GetLivingTime();

// The item names' layout (PythonTextTailLayout.cpp): the screen cut into cells, each listing in list
// order the places in the showing list of the names whose boxes reach into it: the names not arranged
// yet where they were projected (waiting), and the names arranged where they ended (placed). A name
// beyond the cells is listed in the nearest. Storage kept across frames.
struct SItemTailGrid {
  double left = 0.0, top = 0.0, cellWidth = 1.0, cellHeight = 1.0;
  int columns = 0, rows = 0;
  std::vector<std::vector<uint32_t>> waiting, placed;
};

class CPythonTextTail : public CSingleton<CPythonTextTail>, public IAbstractTextTail {
 public:
  using CSingleton<CPythonTextTail>::ms_singleton;

  static constexpr DWORD kNoPick = 0xFFFFFFFF;

  struct STextTail {
    CGraphicTextInstance* nameText = nullptr;        // the name, item name, chat or info text
    CGraphicTextInstance* ownerText = nullptr;       // items: the owner line
    CGraphicMarkInstance* guildMark = nullptr;       // characters: the guild mark
    CGraphicTextInstance* guildNameText = nullptr;   // characters: the guild name
    CGraphicTextInstance* titleText = nullptr;       // characters: the title
    CGraphicTextInstance* levelText = nullptr;       // characters: the level
    CGraphicExpandedImageInstance* flagImage = nullptr;   // characters: the country flag
    CGraphicExpandedImageInstance* phoneImage = nullptr;  // characters: the phone marker
    CGraphicImageInstance* rankImage = nullptr;           // characters: the battle-rank icon
    CGraphicObjectInstance* ownerObject = nullptr;   // followed, not owned
    DWORD vid = 0;                                   // the character's VID or the item's id
    float x = -100.0f, y = -100.0f, z = 0.0f;        // screen anchor and depth
    float distance = 0.0f;                           // on the ground, to the main character
    D3DXCOLOR color{1.0f, 1.0f, 1.0f, 1.0f};
    int isChat = 0;                                  // bubbles: 1 chat, 0 info
    float boxLeft = 0.0f, boxTop = 0.0f, boxRight = 0.0f, boxBottom = 0.0f;  // relative to (x, y)
    uint32_t expireTime = 0;                         // bubbles: on the game clock
    float heightOffset = 0.0f;                       // added to the owner's height before projecting
    std::string baseName;                            // the text before any merge
    int mergeCount = 1;                              // tails the shown text stands for
    bool mergedAway = false;                         // folded into an earlier tail's text
    bool showing = false;                            // listed in its showing list
    // Chat bubbles: the rows over nameText (which holds the last) of a line wider than a bubble,
    // top first.
    std::vector<CGraphicTextInstance*> upperRows;

    STextTail() = default;
    virtual ~STextTail() = default;
  };

  typedef std::map<DWORD, STextTail*> TTextTailMap;
  typedef std::vector<STextTail*> TTextTailList;

  CPythonTextTail();
  ~CPythonTextTail() override;

  // ---- lifecycle
  // Keeps the default font (logs when there is none).
  void Initialize();
  // Every tail and its drawables go; the maps, the showing lists and the pool are emptied.
  void Clear();
  // The application's teardown: the same, and the name tags' font is let go.
  void Destroy();

  // ---- registration and parts (IAbstractTextTail for the characters and the connection)
  void RegisterCharacterTextTail(DWORD guildID, DWORD vid, const D3DXCOLOR& colour, float addHeight) override;
  void RegisterItemTextTail(DWORD id, const char* name, CGraphicObjectInstance* owner) override;
  void RegisterChatTail(DWORD vid, const char* text) override;
  void RegisterInfoTail(DWORD vid, const char* text);
  void SetCharacterTextTailColor(DWORD vid, const D3DXCOLOR& colour) override;
  void SetItemTextTailOwner(DWORD id, const char* owner) override;
  void AttachTitle(DWORD vid, const char* text, const D3DXCOLOR& colour) override;
  void DetachTitle(DWORD vid) override;
  void AttachLevel(DWORD vid, const char* text, const D3DXCOLOR& colour) override;
  void DetachLevel(DWORD vid) override;
  void AttachFlag(DWORD vid, const char* country) override;
  void DetachFlag(DWORD vid) override;
  void AttachPhone(DWORD vid, bool show) override;
  static void EnablePKTitle(int enable);
  static int IsPKTitleEnabled();
  void DeleteCharacterTextTail(DWORD vid) override;
  void ForgetCharacter(DWORD vid, const CGraphicObjectInstance* actor) override;
  void DeleteItemTextTail(DWORD id) override;

  // ---- the frame's passes (PythonTextTailLayout.cpp)
  void UpdateAllTextTail();
  void ShowAllTextTail();
  void HideAllTextTail();
  void ShowCharacterTextTail(DWORD vid);
  void ShowItemTextTail(DWORD id);
  void UpdateShowingTextTail();
  void ArrangeTextTail();
  void Render();

  // ---- queries
  // The shown item name under the point (edges included), the lowest id of those there, coloured as
  // selected; kNoPick for none.
  DWORD Pick(int x, int y) override;
  void SelectItemName(DWORD id);
  // A character tag's screen anchor and depth; false without one.
  bool GetTextTailPosition(DWORD vid, float* x, float* y, float* z) const;
  // A chat or info bubble exists for the VID.
  bool IsChatTextTail(DWORD vid) const;
  // Appends "TextTail: ChatTail n, ChrTail (Map n, List n), ItemTail (Map n, List n), Pool n".
  void GetInfo(std::string* out) const;

  // ---- for tests and benchmarks
  const TTextTailMap& GetCharacterTails() const { return m_CharacterTextTailMap; }
  const TTextTailMap& GetItemTails() const { return m_ItemTextTailMap; }
  const TTextTailMap& GetChatTails() const { return m_ChatTailMap; }
  const TTextTailList& GetShowingCharacterTails() const { return m_CharacterTextTailList; }
  const TTextTailList& GetShowingItemTails() const { return m_ItemTextTailList; }
  size_t GetPoolSize() const { return m_TextTailPool.GetSlotCount(); }
  // The scale of the name tags' font (size / 12) and the heights of the guild name and mark above
  // the name, as NerimTailFont last set them.
  static float GetTailScale() { return s_nerimTailLine; }
  static float GetGuildNameHeight() { return c_fyGuildNamePosition; }
  static float GetMarkHeight() { return c_fyMarkPosition; }
  static CResource* GetDefaultFont() { return ms_pFont; }
  // A colour as the text instances take it: 0xAARRGGBB, each channel clamped to 0..1 and rounded.
  static DWORD PackColor(const D3DXCOLOR& colour);

 private:
  friend CGraphicText* NerimTailFont();
  // The name tags' scale (the font's size / 12) and the guild name's and mark's heights it gives.
  static void __SetTailScale(float scale);

  STextTail* RegisterTextTail(DWORD vid, const char* text, CGraphicObjectInstance* owner, float height,
                              const D3DXCOLOR& colour);
  void DeleteTextTail(STextTail* tail);
  // The showing list's entry goes with the tail.
  void __EraseShowing(TTextTailList& list, STextTail* tail);
  STextTail* __FindCharacterTail(DWORD vid) const;
  STextTail* __FindItemTail(DWORD id) const;
  // The bubble of a character that is gone or carries another actor goes.
  void __DropStrayBubbles();
  void __RegisterBubble(DWORD vid, const char* text, bool chat);
  void __SetBubbleRows(STextTail& bubble, const char* text, DWORD colour);
  void __UpdateTextTail(STextTail& tail);
  // Each shown name pushed below the first name in list order it overlaps, again until it overlaps
  // none, 20 moves at most; the overlaps are looked for in the grid's cells under its box.
  void __ArrangeItemTails();
  void __ArrangeCharacterTail(STextTail& tail, bool rightToLeft, bool showFlag);
  void __ArrangeBubbles(uint32_t now);
  void __MergeMonsterTails();
  // The tag's name back to its own text.
  void __Unmerge(STextTail& tail);

  TTextTailMap m_CharacterTextTailMap;
  TTextTailMap m_ItemTextTailMap;
  TTextTailMap m_ChatTailMap;
  TTextTailList m_CharacterTextTailList;
  TTextTailList m_ItemTextTailList;
  CDynamicPool<STextTail> m_TextTailPool;
  std::string m_strOwnership;  // application string 2, or "'s"
  bool m_isOwnershipRead = false;
  char m_szMerged[256];        // the merged text's buffer
  // The merge's look at each shown tag's character, made once a frame (storage kept).
  struct SMergeInfo {
    bool monster = false;  // an enemy and not a stone
    DWORD race = 0;
  };
  std::vector<SMergeInfo> m_kMergeInfo;
  SItemTailGrid m_kItemTailGrid;

  // The name tags' font and the heights it scales (NerimTailFont); the default font Initialize keeps.
  static float s_nerimTailLine;
  static float c_fyGuildNamePosition;
  static float c_fyMarkPosition;
  static CResource* ms_pFont;
};
