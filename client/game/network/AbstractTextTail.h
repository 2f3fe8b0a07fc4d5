#pragma once

// The name tags over characters and the speech bubbles over speakers, as the characters and the game
// connection ask for them (the HUD's CPythonTextTail implements it): a tag per VID with its colour
// and height, and its title, level, country flag and phone marker lines; a chat line's bubble over
// its speaker; a ground item's name over its model, with its owner's line.

#include <windows.h>

#include "Singleton.h"
#include "d3dx9.h"

class CGraphicObjectInstance;

class IAbstractTextTail : public TAbstractSingleton<IAbstractTextTail> {
 public:
  IAbstractTextTail() = default;
  ~IAbstractTextTail() override = default;

  // The character's tag, `height` above its base.
  virtual void RegisterCharacterTextTail(DWORD guildID, DWORD vid, const D3DXCOLOR& colour, float height) = 0;
  virtual void DeleteCharacterTextTail(DWORD vid) = 0;
  // The character over `actor` is gone: the tag and the bubble that follow that actor go, whoever
  // registered them (the scripts too); a newer character on the VID keeps its own. Says nothing.
  virtual void ForgetCharacter(DWORD vid, const CGraphicObjectInstance* actor) = 0;
  virtual void SetCharacterTextTailColor(DWORD vid, const D3DXCOLOR& colour) = 0;
  virtual void AttachTitle(DWORD vid, const char* title, const D3DXCOLOR& colour) = 0;
  virtual void DetachTitle(DWORD vid) = 0;
  virtual void AttachLevel(DWORD vid, const char* level, const D3DXCOLOR& colour) = 0;
  virtual void DetachLevel(DWORD vid) = 0;
  // The country's flag picture, by the code in lower case.
  virtual void AttachFlag(DWORD vid, const char* country) = 0;
  virtual void DetachFlag(DWORD vid) = 0;
  virtual void AttachPhone(DWORD vid, bool on) = 0;
  // The speaker's chat bubble: made, or renewed with the new text.
  virtual void RegisterChatTail(DWORD vid, const char* text) = 0;

  // The ground item's name over its model (which outlives the tag); once an id.
  virtual void RegisterItemTextTail(DWORD id, const char* name, CGraphicObjectInstance* owner) = 0;
  // The owner's line under the name; an empty owner takes the line away.
  virtual void SetItemTextTailOwner(DWORD id, const char* owner) = 0;
  virtual void DeleteItemTextTail(DWORD id) = 0;
  // The id of the item whose name box holds the screen point; 0xFFFFFFFF for none.
  virtual DWORD Pick(int x, int y) = 0;
};
