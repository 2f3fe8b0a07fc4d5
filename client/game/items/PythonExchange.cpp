/*
 * Stores both sides of a trade in two structs of the same type, m_self and m_victim. The paired
 * methods for self and target differ only in the struct they use; names, item writes, sockets and
 * attributes go through shared static helpers, so both sides follow the same rules. A write with
 * an index out of range is ignored, and vnums, counts and sockets then read as 0. The open flag
 * lives outside the structs, so trading state and offers change independently.
 */
#include "PythonExchange.h"

#include <cstring>

namespace {

// Valid slots are 0 to 23. The indices are signed, so a negative one has to be refused as well as
// 24 and up.
bool IsSlot(int slot) {
  return slot >= 0 && slot < CPythonExchange::EXCHANGE_ITEM_MAX_NUM;
}

bool IsSocket(int socket) {
  return socket >= 0 && socket < ITEM_SOCKET_SLOT_MAX_NUM;
}

bool IsAttribute(int attribute) {
  return attribute >= 0 && attribute < ITEM_ATTRIBUTE_SLOT_MAX_NUM;
}

}  // namespace

CPythonExchange::CPythonExchange() {
  // The two structs have no member initialisers, so without this call the getters could read
  // indeterminate values before the first trade.
  Clear();
}

CPythonExchange::~CPythonExchange() = default;

void CPythonExchange::Clear() {
  // Zeroing the bytes requires TExchangeData to stay plain data; a member such as std::string
  // would be corrupted by it. m_isTrading and m_elk_mode keep their values.
  std::memset(&m_self, 0, sizeof(m_self));
  std::memset(&m_victim, 0, sizeof(m_victim));
}

void CPythonExchange::Start() {
  // Only raises the flag: names, items and money from an earlier trade stay unless Clear is
  // called.
  m_isTrading = true;
}

void CPythonExchange::End() {
  m_isTrading = false;
}

bool CPythonExchange::isTrading() {
  return m_isTrading;
}

// ---- one side

void CPythonExchange::SetName(TExchangeData& side, const char* name) {
  // The whole field is zeroed first, so a shorter new name leaves no tail of the old one; a null
  // name ends up empty.
  std::memset(side.name, 0, sizeof(side.name));
  // A longer name is cut at the field's size: of 30 characters the first 24 are kept, with no zero
  // byte after them.
  if (name) std::memcpy(side.name, name, strnlen(name, sizeof(side.name)));
}

std::string CPythonExchange::GetName(const TExchangeData& side) {
  return std::string(side.name, strnlen(side.name, sizeof(side.name)));
}

void CPythonExchange::SetItem(TExchangeData& side, int slot, DWORD vnum, BYTE count) {
  if (!IsSlot(slot)) return;
  side.item_vnum[slot] = vnum;
  side.item_count[slot] = count;
}

void CPythonExchange::SetSocket(TExchangeData& side, int slot, int socket, DWORD value) {
  // Both indices are tested before the two-dimensional access, as a socket index past its row
  // would land in the next slot's sockets.
  if (!IsSlot(slot) || !IsSocket(socket)) return;
  side.item_metin[slot][socket] = value;
}

void CPythonExchange::SetAttribute(TExchangeData& side, int slot, int attribute, BYTE type, short value) {
  if (!IsSlot(slot) || !IsAttribute(attribute)) return;
  side.item_attr[slot][attribute].bType = type;
  side.item_attr[slot][attribute].sValue = value;
}

void CPythonExchange::DelItem(TExchangeData& side, int slot) {
  // Only the vnum and count go to 0; the slot's sockets and attributes stay until they are set
  // again or Clear runs.
  SetItem(side, slot, 0, 0);
}

DWORD CPythonExchange::GetSocket(const TExchangeData& side, int slot, int socket) {
  // The answer 0 stands both for a stored 0 and for an index out of range.
  return IsSlot(slot) && IsSocket(socket) ? side.item_metin[slot][socket] : 0;
}

void CPythonExchange::GetAttribute(const TExchangeData& side, int slot, int attribute, BYTE* type,
                                   short* value) {
  if (!IsSlot(slot)) return;
  if (!IsAttribute(attribute)) {
    *type = 0;
    *value = 0;
    return;
  }
  *type = side.item_attr[slot][attribute].bType;
  *value = side.item_attr[slot][attribute].sValue;
}

// ---- self and target

void CPythonExchange::SetSelfName(const char* name) {
  SetName(m_self, name);
}

void CPythonExchange::SetTargetName(const char* name) {
  SetName(m_victim, name);
}

std::string CPythonExchange::GetNameFromSelf() const {
  return GetName(m_self);
}

std::string CPythonExchange::GetNameFromTarget() const {
  return GetName(m_victim);
}

void CPythonExchange::SetSelfLevel(DWORD level) {
  m_self.level = level;
}

void CPythonExchange::SetTargetLevel(DWORD level) {
  m_victim.level = level;
}

DWORD CPythonExchange::GetLevelFromSelf() const {
  return m_self.level;
}

DWORD CPythonExchange::GetLevelFromTarget() const {
  return m_victim.level;
}

void CPythonExchange::SetElkToSelf(int64_t elk) {
  m_self.elk = elk;
}

void CPythonExchange::SetElkToTarget(int64_t elk) {
  m_victim.elk = elk;
}

int64_t CPythonExchange::GetElkFromSelf() const {
  return m_self.elk;
}

int64_t CPythonExchange::GetElkFromTarget() const {
  return m_victim.elk;
}

void CPythonExchange::SetChequeToSelf(DWORD cheque) {
  m_self.cheque = cheque;
}

void CPythonExchange::SetChequeToTarget(DWORD cheque) {
  m_victim.cheque = cheque;
}

DWORD CPythonExchange::GetChequeFromSelf() const {
  return m_self.cheque;
}

DWORD CPythonExchange::GetChequeFromTarget() const {
  return m_victim.cheque;
}

void CPythonExchange::SetItemToSelf(int slot, DWORD vnum, BYTE count) {
  SetItem(m_self, slot, vnum, count);
}

void CPythonExchange::SetItemToTarget(int slot, DWORD vnum, BYTE count) {
  SetItem(m_victim, slot, vnum, count);
}

void CPythonExchange::SetItemRavokSocketToSelf(int slot, int socket, DWORD value) {
  SetSocket(m_self, slot, socket, value);
}

void CPythonExchange::SetItemRavokSocketToTarget(int slot, int socket, DWORD value) {
  SetSocket(m_victim, slot, socket, value);
}

void CPythonExchange::SetItemAttributeToSelf(int slot, int attribute, BYTE type, short value) {
  SetAttribute(m_self, slot, attribute, type, value);
}

void CPythonExchange::SetItemAttributeToTarget(int slot, int attribute, BYTE type, short value) {
  SetAttribute(m_victim, slot, attribute, type, value);
}

void CPythonExchange::DelItemOfSelf(int slot) {
  DelItem(m_self, slot);
}

void CPythonExchange::DelItemOfTarget(int slot) {
  DelItem(m_victim, slot);
}

DWORD CPythonExchange::GetItemVnumFromSelf(int slot) const {
  return IsSlot(slot) ? m_self.item_vnum[slot] : 0;
}

DWORD CPythonExchange::GetItemVnumFromTarget(int slot) const {
  return IsSlot(slot) ? m_victim.item_vnum[slot] : 0;
}

BYTE CPythonExchange::GetItemCountFromSelf(int slot) const {
  return IsSlot(slot) ? m_self.item_count[slot] : 0;
}

BYTE CPythonExchange::GetItemCountFromTarget(int slot) const {
  return IsSlot(slot) ? m_victim.item_count[slot] : 0;
}

DWORD CPythonExchange::GetItemRavokSocketFromSelf(int slot, int socket) const {
  return GetSocket(m_self, slot, socket);
}

DWORD CPythonExchange::GetItemRavokSocketFromTarget(int slot, int socket) const {
  return GetSocket(m_victim, slot, socket);
}

void CPythonExchange::GetItemAttributeFromSelf(int slot, int attribute, BYTE* type, short* value) const {
  GetAttribute(m_self, slot, attribute, type, value);
}

void CPythonExchange::GetItemAttributeFromTarget(int slot, int attribute, BYTE* type, short* value) const {
  GetAttribute(m_victim, slot, attribute, type, value);
}

void CPythonExchange::SetAcceptToSelf(BYTE accept) {
  // The flag arrives as a byte and any nonzero value counts as accepted: 2 is stored as true.
  m_self.accept = accept != 0;
}

void CPythonExchange::SetAcceptToTarget(BYTE accept) {
  m_victim.accept = accept != 0;
}

bool CPythonExchange::GetAcceptFromSelf() const {
  return m_self.accept;
}

bool CPythonExchange::GetAcceptFromTarget() const {
  return m_victim.accept;
}
