// Doubles of what the game connection asks of the characters and player subsystem, for tests, fuzz
// targets and benchmarks: a player and a character manager that answer as they are set up and
// record what they are told ("SetRace(7)", ...), or only count it. And a game connection fed from
// memory, with its Game-phase dispatcher, decoders and the setters nothing of the game calls yet in
// reach.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AbstractCharacterManager.h"
#include "AbstractChat.h"
#include "AbstractPlayer.h"
#include "NetPackets.h"
#include "PythonNetworkStream.h"

namespace nerim::test::net {

// Registered as the player while it lives.
class RecordingPlayer : public IAbstractPlayer {
 public:
  // When false, calls are counted only (no strings are made).
  bool record = true;
  size_t count = 0;
  std::vector<std::string> calls;

  // The main character: its VID, and whether it has an instance (then it may act).
  DWORD mainVID = 0;
  bool hasMainActor = false;
  std::string name = "hero";
  // Cells (window, cell) holding wearable equipment, and the item numbers of cells.
  std::set<std::pair<int, int>> equipment;
  std::map<std::pair<int, int>, DWORD> items;

  std::vector<std::string> TakeCalls();

  const char* GetName() override;
  bool IsMainCharacterIndex(DWORD vid) override;
  CInstanceBase* NEW_GetMainActorPtr() override;
  void SetRace(DWORD race) override;
  void SetWeaponPower(DWORD minPower, DWORD maxPower, DWORD minMagicPower, DWORD maxMagicPower,
                      DWORD addPower) override;
  void SetTarget(DWORD vid, int flag, bool forceChange) override;
  void SetComboSkillFlag(int flag) override;
  void NotifyCharacterUpdate(DWORD vid) override;
  DWORD GetItemIndex(SItemPos pos) override;
  bool IsEquipItemInSlot(SItemPos pos) override;
  void SetItemData(SItemPos pos, const packet_item& item) override;
  void SetItemCount(SItemPos pos, BYTE count) override;
  void SetItemRavokSocket(SItemPos pos, int socketIndex, long value) override;
  void SetItemAttribute(SItemPos pos, int attributeIndex, BYTE type, short value) override;
  void AddQuickSlot(int slot, BYTE type, BYTE position) override;
  void DeleteQuickSlot(int slot) override;
  void MoveQuickSlot(int slot, int target) override;
  // Clear, SetName and SetMainCharacterIndex are recorded as calls; the points are kept in status
  // (a points packet sets all 255 of them), and Clear empties it.
  std::map<DWORD, int64_t> status;
  void Clear() override;
  void SetName(const char* name) override;
  void SetMainCharacterIndex(DWORD vid) override;
  void SetStatus(DWORD type, int64_t value) override;
  void SetObserverMode(bool on) override;
  void StartStaminaConsume(DWORD consumePerSecond, DWORD currentStamina) override;
  void StopStaminaConsume(DWORD currentStamina) override;

  // ---- what the characters ask. The answers come from the fields below; every call is recorded
  // ("IsSamePartyMember(3, 4)", ...) except the pure reads GetStatus and the Zididoro lookups.
  std::set<DWORD> party;  // VIDs in the player's party
  bool observer = false;
  bool autoHunting = false;
  std::set<DWORD> queuedStones;
  std::map<DWORD, SZididoroEffect> zididoro;   // by id
  std::map<BYTE, std::string> zididoroFiles;   // by kind
  void NotifyChangePKMode() override;
  bool IsSamePartyMember(DWORD vid1, DWORD vid2) override;
  bool IsPartyMemberByVID(DWORD vid) override;
  int64_t GetStatus(DWORD type) override;
  bool IsObserverMode() override;
  void StartEmotionProcess() override;
  void EndEmotionProcess() override;
  void NotifyDeletingCharacterInstance(DWORD vid) override;
  void CheckZididoroEffect(DWORD vid) override;
  const SZididoroEffect* GetZididoroEffect(DWORD id) override;
  const char* GetZididoroEffectFileName(BYTE kind) override;
  bool IsAutoHunting() override;
  void SetAutoHuntDieCheck(int seconds) override;
  void OnAutoHuntBlocked() override;
  bool IsAutoFarmQueued(DWORD vid) override;

 private:
  template <typename... T>
  void Note(const char* method, T... values);
  char m_mainActor = 0;  // its address is the opaque instance
};

// Registered as the character manager while it lives: the VIDs in live have an opaque instance
// (never to be followed), and the instances a test keeps by VID are real ones, found, walked in VID
// order and made main.
class RecordingCharacterManager : public IAbstractCharacterManager {
 public:
  std::set<DWORD> live;
  std::vector<DWORD> lookups;
  bool recordLookups = true;  // false: lookups stays empty (benchmarks, fuzz targets)
  std::map<DWORD, CInstanceBase*> instances;  // not owned
  DWORD mainVID = 0;                          // 0: none
  CInstanceBase* GetInstancePtr(DWORD vid) override;
  CInstanceBase* GetMainInstancePtr() override;
  void SetMainInstance(DWORD vid) override;
  void ClearMainInstance() override;
  void VisitInstances(TInstanceVisitor visit, void* context) override;

 private:
  char m_instance = 0;
};

// Registered as the chat while it lives: each line as "type|text|colour mode|empire|flag".
class RecordingChat : public IAbstractChat {
 public:
  std::vector<std::string> lines;
  void AppendChat(int type, const char* text, BYTE colorMode, BYTE empire, const char* countryFlag) override;
  std::vector<std::string> TakeLines();
};

// The game connection fed from memory instead of a socket: what a readable poll hands the phase,
// and what the requests queued.
class FedGameStream : public CPythonNetworkStream {
 public:
  // Appends bytes to what waits (as much as the buffer takes); the count taken.
  size_t Feed(const uint8_t* data, size_t size);
  size_t Feed(const Bytes& bytes) { return Feed(bytes.data(), bytes.size()); }
  // The bytes queued for sending, taken.
  Bytes TakeSent();
  void DropSent() { m_sendBufInputPos = m_sendBufOutputPos = 0; }
  // Fills the send buffer (with nothing that is kept) until room bytes are free.
  void LeaveSendRoom(int room) {
    m_sendBufOutputPos = 0;
    m_sendBufInputPos = m_sendBufSize - room;
  }

  using CPythonNetworkStream::GamePhase;
  using CPythonNetworkStream::OnProcess;
  using CPythonNetworkStream::__DispatchGamePacket;
  using CPythonNetworkStream::__DecodeBuffNPCUseSkill;
  using CPythonNetworkStream::__DecodeCharacterAdditionalInfo;
  using CPythonNetworkStream::__DecodeCharacterAppend;
  using CPythonNetworkStream::__DecodeCharacterAppendNew;
  using CPythonNetworkStream::__DecodeCharacterDelete;
  using CPythonNetworkStream::__DecodeCharacterMove;
  using CPythonNetworkStream::__DecodeCharacterUpdate;
  using CPythonNetworkStream::__DecodeOwnership;
  using CPythonNetworkStream::__DecodeSyncPositionElement;
  using CPythonNetworkStream::__DecodeSyncPositionHead;
  using CPythonNetworkStream::SBuffNPCSkillUse;
  using CPythonNetworkStream::SetBettingGuildWarValues;
  // Frames the next packet (CheckPacket); false when none is complete.
  bool Frame(BYTE* header) { return CheckPacket(header); }
  // The framed packet's bytes not read yet; then the stream past it.
  int Unread() const { return m_kPacket.GetRemaining(); }
  void EndPacket();
};

}  // namespace nerim::test::net
