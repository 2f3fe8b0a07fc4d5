#include "NetDoubles.h"

#include <cstring>
#include <sstream>

namespace nerim::test::net {

namespace {

template <typename T, typename... Rest>
void Append(std::ostringstream& out, T value, Rest... rest) {
  if constexpr (std::is_same_v<T, SItemPos>) {
    out << static_cast<int>(value.window_type) << ":" << value.cell;
  } else if constexpr (std::is_same_v<T, bool>) {
    out << (value ? "true" : "false");
  } else if constexpr (sizeof(T) == 1) {
    out << static_cast<int>(value);
  } else {
    out << value;
  }
  if constexpr (sizeof...(rest) > 0) {
    out << ", ";
    Append(out, rest...);
  }
}

// The key of a slot, copied out of the packed record (a reference into it would be misaligned).
std::pair<int, int> Slot(SItemPos pos) {
  const BYTE window = pos.window_type;
  const WORD cell = pos.cell;
  return {window, cell};
}

}  // namespace

template <typename... T>
void RecordingPlayer::Note(const char* method, T... values) {
  ++count;
  if (!record) return;
  std::ostringstream out;
  out << method << "(";
  if constexpr (sizeof...(values) > 0) Append(out, values...);
  out << ")";
  calls.push_back(out.str());
}

std::vector<std::string> RecordingPlayer::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

void RecordingPlayer::Clear() {
  status.clear();
  Note("Clear");
}

void RecordingPlayer::SetName(const char* newName) {
  Note("SetName", std::string(newName ? newName : ""));
}

void RecordingPlayer::SetMainCharacterIndex(DWORD vid) {
  Note("SetMainCharacterIndex", vid);
}

void RecordingPlayer::SetStatus(DWORD type, int64_t value) {
  ++count;
  status[type] = value;
}

const char* RecordingPlayer::GetName() {
  return name.c_str();
}

bool RecordingPlayer::IsMainCharacterIndex(DWORD vid) {
  return vid == mainVID;
}

CInstanceBase* RecordingPlayer::NEW_GetMainActorPtr() {
  return hasMainActor ? reinterpret_cast<CInstanceBase*>(&m_mainActor) : nullptr;
}

void RecordingPlayer::SetRace(DWORD race) {
  Note("SetRace", race);
}

void RecordingPlayer::SetWeaponPower(DWORD minPower, DWORD maxPower, DWORD minMagicPower, DWORD maxMagicPower,
                                     DWORD addPower) {
  Note("SetWeaponPower", minPower, maxPower, minMagicPower, maxMagicPower, addPower);
}

void RecordingPlayer::SetTarget(DWORD vid, int flag, bool forceChange) {
  Note("SetTarget", vid, flag, forceChange);
}

void RecordingPlayer::SetComboSkillFlag(int flag) {
  Note("SetComboSkillFlag", flag);
}

void RecordingPlayer::NotifyCharacterUpdate(DWORD vid) {
  Note("NotifyCharacterUpdate", vid);
}

DWORD RecordingPlayer::GetItemIndex(SItemPos pos) {
  const auto found = items.find(Slot(pos));
  return found == items.end() ? 0 : found->second;
}

bool RecordingPlayer::IsEquipItemInSlot(SItemPos pos) {
  return equipment.count(Slot(pos)) != 0;
}

void RecordingPlayer::SetItemData(SItemPos pos, const packet_item& item) {
  std::ostringstream sockets;
  for (int i = 0; i < ITEM_SOCKET_SLOT_MAX_NUM; ++i) sockets << (i ? " " : "") << item.alSockets[i];
  std::ostringstream attributes;
  for (int i = 0; i < ITEM_ATTRIBUTE_SLOT_MAX_NUM; ++i)
    attributes << (i ? " " : "") << static_cast<int>(item.aAttr[i].bType) << "=" << item.aAttr[i].sValue;
  Note("SetItemData", pos, item.vnum, item.count, item.flags, item.anti_flags, sockets.str(), attributes.str());
}

void RecordingPlayer::SetItemCount(SItemPos pos, BYTE count) {
  Note("SetItemCount", pos, count);
}

void RecordingPlayer::SetItemRavokSocket(SItemPos pos, int socketIndex, long value) {
  Note("SetItemRavokSocket", pos, socketIndex, value);
}

void RecordingPlayer::SetItemAttribute(SItemPos pos, int attributeIndex, BYTE type, short value) {
  Note("SetItemAttribute", pos, attributeIndex, type, value);
}

void RecordingPlayer::AddQuickSlot(int slot, BYTE type, BYTE position) {
  Note("AddQuickSlot", slot, type, position);
}

void RecordingPlayer::DeleteQuickSlot(int slot) {
  Note("DeleteQuickSlot", slot);
}

void RecordingPlayer::MoveQuickSlot(int slot, int target) {
  Note("MoveQuickSlot", slot, target);
}

void RecordingPlayer::SetObserverMode(bool on) {
  Note("SetObserverMode", on);
}

void RecordingPlayer::StartStaminaConsume(DWORD consumePerSecond, DWORD currentStamina) {
  Note("StartStaminaConsume", consumePerSecond, currentStamina);
}

void RecordingPlayer::StopStaminaConsume(DWORD currentStamina) {
  Note("StopStaminaConsume", currentStamina);
}

void RecordingPlayer::NotifyChangePKMode() {
  Note("NotifyChangePKMode");
}

bool RecordingPlayer::IsSamePartyMember(DWORD vid1, DWORD vid2) {
  Note("IsSamePartyMember", vid1, vid2);
  return party.count(vid1) != 0 && party.count(vid2) != 0;
}

bool RecordingPlayer::IsPartyMemberByVID(DWORD vid) {
  Note("IsPartyMemberByVID", vid);
  return party.count(vid) != 0;
}

int64_t RecordingPlayer::GetStatus(DWORD type) {
  const auto found = status.find(type);
  return found == status.end() ? 0 : found->second;
}

bool RecordingPlayer::IsObserverMode() {
  return observer;
}

void RecordingPlayer::StartEmotionProcess() {
  Note("StartEmotionProcess");
}

void RecordingPlayer::EndEmotionProcess() {
  Note("EndEmotionProcess");
}

void RecordingPlayer::NotifyDeletingCharacterInstance(DWORD vid) {
  Note("NotifyDeletingCharacterInstance", vid);
}

void RecordingPlayer::CheckZididoroEffect(DWORD vid) {
  Note("CheckZididoroEffect", vid);
}

const SZididoroEffect* RecordingPlayer::GetZididoroEffect(DWORD id) {
  const auto found = zididoro.find(id);
  return found == zididoro.end() ? nullptr : &found->second;
}

const char* RecordingPlayer::GetZididoroEffectFileName(BYTE kind) {
  const auto found = zididoroFiles.find(kind);
  return found == zididoroFiles.end() ? nullptr : found->second.c_str();
}

bool RecordingPlayer::IsAutoHunting() {
  return autoHunting;
}

void RecordingPlayer::SetAutoHuntDieCheck(int seconds) {
  Note("SetAutoHuntDieCheck", seconds);
}

void RecordingPlayer::OnAutoHuntBlocked() {
  Note("OnAutoHuntBlocked");
}

bool RecordingPlayer::IsAutoFarmQueued(DWORD vid) {
  return queuedStones.count(vid) != 0;
}

void RecordingChat::AppendChat(int type, const char* text, BYTE colorMode, BYTE empire, const char* countryFlag) {
  lines.push_back(std::to_string(type) + "|" + (text ? text : "") + "|" + std::to_string(colorMode) + "|" +
                  std::to_string(empire) + "|" + (countryFlag ? countryFlag : ""));
}

std::vector<std::string> RecordingChat::TakeLines() {
  std::vector<std::string> out;
  out.swap(lines);
  return out;
}

CInstanceBase* RecordingCharacterManager::GetInstancePtr(DWORD vid) {
  if (recordLookups) lookups.push_back(vid);
  const auto found = instances.find(vid);
  if (found != instances.end()) return found->second;
  return live.count(vid) ? reinterpret_cast<CInstanceBase*>(&m_instance) : nullptr;
}

CInstanceBase* RecordingCharacterManager::GetMainInstancePtr() {
  const auto found = instances.find(mainVID);
  return mainVID != 0 && found != instances.end() ? found->second : nullptr;
}

void RecordingCharacterManager::SetMainInstance(DWORD vid) {
  mainVID = vid;
}

void RecordingCharacterManager::ClearMainInstance() {
  mainVID = 0;
}

void RecordingCharacterManager::VisitInstances(TInstanceVisitor visit, void* context) {
  for (const auto& [vid, instance] : instances)
    if (instance && !visit(*instance, context)) return;
}

size_t FedGameStream::Feed(const uint8_t* data, size_t size) {
  // What a readable poll does first: the unread bytes move to the front.
  if (m_recvBufOutputPos > 0) {
    const int unread = m_recvBufInputPos - m_recvBufOutputPos;
    std::memmove(m_recvBuf.get(), m_recvBuf.get() + m_recvBufOutputPos, static_cast<size_t>(unread));
    m_recvBufInputPos = unread;
    m_recvBufOutputPos = 0;
  }
  const size_t room = static_cast<size_t>(m_recvBufSize - m_recvBufInputPos);
  if (size > room) size = room;
  if (size > 0) std::memcpy(m_recvBuf.get() + m_recvBufInputPos, data, size);
  m_recvBufInputPos += static_cast<int>(size);
  return size;
}

Bytes FedGameStream::TakeSent() {
  Bytes out(m_sendBuf.get() + m_sendBufOutputPos, m_sendBuf.get() + m_sendBufInputPos);
  DropSent();
  return out;
}

void FedGameStream::EndPacket() {
  if (m_kPacket.IsValid()) SetRecvReadPos(m_kPacket.GetStart() + m_kPacket.GetTotal());
  m_kPacket.End();
}

}  // namespace nerim::test::net
