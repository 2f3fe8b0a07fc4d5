// Doubles of what the characters ask beside the player and the manager (those are NetDoubles.h's):
// the name tags, recording every call as text, and the application, recording the render-buffering
// skips and answering the frame's elapsed time the test sets.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "AbstractApplication.h"
#include "AbstractTextTail.h"
#include "ActorInstance.h"

namespace nerim::test::characters {

class TextTailDouble : public IAbstractTextTail {
 public:
  // One tag as the calls left it.
  struct Tag {
    DWORD guild = 0;
    D3DXCOLOR colour{0, 0, 0, 0};
    float height = 0.0f;
    std::string title;
    D3DXCOLOR titleColour{0, 0, 0, 0};
    std::string level;
    D3DXCOLOR levelColour{0, 0, 0, 0};
    std::string flag;
    bool phone = false;
  };

  void RegisterCharacterTextTail(DWORD guildID, DWORD vid, const D3DXCOLOR& colour, float height) override;
  void DeleteCharacterTextTail(DWORD vid) override;
  // Not recorded: the double keeps no owners (the real tails' tests check it).
  void ForgetCharacter(DWORD, const CGraphicObjectInstance*) override {}
  void SetCharacterTextTailColor(DWORD vid, const D3DXCOLOR& colour) override;
  void AttachTitle(DWORD vid, const char* title, const D3DXCOLOR& colour) override;
  void DetachTitle(DWORD vid) override;
  void AttachLevel(DWORD vid, const char* level, const D3DXCOLOR& colour) override;
  void DetachLevel(DWORD vid) override;
  void AttachFlag(DWORD vid, const char* country) override;
  void DetachFlag(DWORD vid) override;
  void AttachPhone(DWORD vid, bool on) override;
  void RegisterChatTail(DWORD vid, const char* text) override;
  // The ground items' names and owners by id; Pick answers picked.
  void RegisterItemTextTail(DWORD id, const char* name, CGraphicObjectInstance*) override {
    items[id] = {name, ""};
  }
  void SetItemTextTailOwner(DWORD id, const char* owner) override {
    if (items.count(id)) items[id].second = owner;
  }
  void DeleteItemTextTail(DWORD id) override { items.erase(id); }
  DWORD Pick(int, int) override { return picked; }

  // The calls as "Name(vid, ...)", in order; taken.
  std::vector<std::string> TakeCalls();
  bool Has(DWORD vid) const { return tags.count(vid) != 0; }

  std::map<DWORD, Tag> tags;
  // The chat bubbles' texts by VID.
  std::map<DWORD, std::string> bubbles;
  std::map<DWORD, std::pair<std::string, std::string>> items;  // name, owner
  DWORD picked = 0xFFFFFFFF;
  std::vector<std::string> calls;
  bool record = true;
};

// An actor event handler that records what it is told, as "OnUseSkill(2, 3)", ...
class EventHandlerDouble : public CActorInstance::IEventHandler {
 public:
  void OnSyncing(const SState&) override { calls.push_back("OnSyncing"); }
  void OnWaiting(const SState&) override { calls.push_back("OnWaiting"); }
  void OnMoving(const SState&) override { calls.push_back("OnMoving"); }
  void OnMove(const SState&) override { calls.push_back("OnMove"); }
  void OnStop(const SState&) override { calls.push_back("OnStop"); }
  void OnWarp(const SState&) override { calls.push_back("OnWarp"); }
  void OnSetAffect(UINT affect) override { calls.push_back("OnSetAffect(" + std::to_string(affect) + ")"); }
  void OnResetAffect(UINT affect) override {
    calls.push_back("OnResetAffect(" + std::to_string(affect) + ")");
  }
  void OnClearAffects() override { calls.push_back("OnClearAffects"); }
  void OnAttack(const SState&, WORD motion) override {
    calls.push_back("OnAttack(" + std::to_string(motion) + ")");
  }
  void OnUseSkill(const SState&, UINT motion, UINT loop) override {
    calls.push_back("OnUseSkill(" + std::to_string(motion) + ", " + std::to_string(loop) + ")");
  }
  void OnHit(UINT, CActorInstance&, BOOL) override { calls.push_back("OnHit"); }
  void OnChangeShape() override { calls.push_back("OnChangeShape"); }

  int Count(const std::string& call) const {
    int count = 0;
    for (const std::string& c : calls) count += c == call;
    return count;
  }
  std::vector<std::string> calls;
};

class ApplicationDouble : public IAbstractApplication {
 public:
  void GetMousePosition(POINT* point) override { *point = POINT{0, 0}; }
  float GetGlobalTime() override { return globalTime; }
  float GetGlobalElapsedTime() override { return elapsed; }
  void SkipRenderBuffering(DWORD milliseconds) override { skips.push_back(milliseconds); }
  void SetServerTime(time_t) override {}
  void SetCenterPosition(float x, float y, float z) override { centre = D3DXVECTOR3(x, y, z); }
  void GetCenterPosition(D3DXVECTOR3* position) const override { *position = centre; }
  time_t GetServerTimeStamp() override { return serverTimeStamp; }
  void SetEventCamera(const SCameraSetting&) override {}
  void BlendEventCamera(const SCameraSetting&, float) override {}
  void SetDefaultCamera() override {}
  void RunIMEUpdate() override {}
  void RunIMETabEvent() override {}
  void RunIMEReturnEvent() override {}
  void RunIMEChangeCodePage() override {}
  void RunIMEOpenCandidateListEvent() override {}
  void RunIMECloseCandidateListEvent() override {}
  void RunIMEOpenReadingWndEvent() override {}
  void RunIMECloseReadingWndEvent() override {}
  bool IsPressed(int key) override { return keys.count(key) != 0; }
  bool SetCursorNum(int number) override {
    cursors.push_back(number);
    return true;
  }
  int GetCursorMode() const override { return cursorMode; }
  void SetCursorVisible(int visible, bool liarCursor) override {
    visibility.push_back(std::to_string(visible) + (liarCursor ? " liar" : ""));
  }

  float globalTime = 0.0f;
  // The keys held (keyboard codes), the cursor shapes set in order, the cursor mode, and the
  // visibility calls as "0 liar", "1".
  std::set<int> keys;
  std::vector<int> cursors;
  int cursorMode = 0;
  std::vector<std::string> visibility;
  float elapsed = 0.0f;
  std::vector<DWORD> skips;
  // The centre as set (server axes) and the server's wall-clock time the test sets.
  D3DXVECTOR3 centre{0.0f, 0.0f, 0.0f};
  time_t serverTimeStamp = 0;
};

}  // namespace nerim::test::characters
