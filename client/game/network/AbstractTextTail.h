#pragma once

// The name tags over characters and the speech bubbles over speakers, as the characters and the game
// connection ask for them (the HUD's CPythonTextTail implements it): a tag per VID with its colour
// and height, and its title, level, country flag and phone marker lines; a chat line's bubble over
// its speaker.

#include <windows.h>

#include "Singleton.h"
#include "d3dx9.h"

class IAbstractTextTail : public TAbstractSingleton<IAbstractTextTail> {
 public:
  IAbstractTextTail() = default;
  ~IAbstractTextTail() override = default;

  // The character's tag, `height` above its base.
  virtual void RegisterCharacterTextTail(DWORD guildID, DWORD vid, const D3DXCOLOR& colour, float height) = 0;
  virtual void DeleteCharacterTextTail(DWORD vid) = 0;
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
};
