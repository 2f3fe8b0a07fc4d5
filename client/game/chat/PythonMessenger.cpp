/*
 * Keeps the friend and guild name lists and reports changes to one script handler. Additions first
 * pass a size check, then update the container, and only then reach the handler through __Call, so
 * a script that queries the lists from its callback sees the new state. Without a handler the
 * lists are still maintained, and RefreshGuildMember can replay the guild part once one is set.
 */
#include "PythonMessenger.h"

#include <Python.h>

#include <utility>
#include <vector>

#include "NerimPrintable.h"
#include "NerimTrace.h"
#include "PythonUtils.h"

CPythonMessenger::CPythonMessenger() = default;

CPythonMessenger::~CPythonMessenger() = default;

void CPythonMessenger::Destroy() {
  m_FriendNameMap.clear();
  m_GuildMemberStateMap.clear();
  m_isFriendRefused = false;
  m_isGuildMemberRefused = false;
}

// The handler is held for the call's length: a method that replaces it must not free the object
// it runs on.
void CPythonMessenger::__Call(const char* method, int group, const char* name) {
  const CScriptObjectRef handler = m_poMessengerHandler;
  if (!handler) return;
  // A null name selects the one-argument form, which OnRemoveAllList uses.
  PyObject* args = name ? ZibarPy_BuildValue("(is)", group, name) : ZibarPy_BuildValue("(i)", group);
  PyCallClassMemberFunc(handler.Get(), method, args);
}

// ---- friends

bool CPythonMessenger::__AcceptFriend(const char* name) {
  // A listed name passes even when the list is full, so its state changes are still reported: with
  // 4096 names stored, a known one returns true and a new one goes on to the refusal.
  if (m_FriendNameMap.size() < kMaxFriends || m_FriendNameMap.count(name) != 0) return true;
  if (!m_isFriendRefused)
    TraceError("CPythonMessenger - %zu friends listed, new ones are refused (first: %s)", m_FriendNameMap.size(),
               nerim::updater::Printable(name).c_str());
  // Set after the first trace to silence later ones. Removing single friends makes room again but
  // leaves this flag set; only Destroy resets it.
  m_isFriendRefused = true;
  return false;
}

void CPythonMessenger::OnFriendLogin(const char* name) {
  if (!__AcceptFriend(name)) return;
  m_FriendNameMap.insert(name);
  __Call("OnLogin", MESSENGER_GROUP_INDEX_FRIEND, name);
}

void CPythonMessenger::OnFriendLogout(const char* name) {
  if (!__AcceptFriend(name)) return;
  // The set holds no online state, so a friend first heard of through a logout is listed just as
  // after a login.
  m_FriendNameMap.insert(name);
  __Call("OnLogout", MESSENGER_GROUP_INDEX_FRIEND, name);
}

void CPythonMessenger::RemoveFriend(const char* name) {
  m_FriendNameMap.erase(name);
  __Call("OnRemoveList", MESSENGER_GROUP_INDEX_FRIEND, name);
}

bool CPythonMessenger::IsFriendByKey(const char* name) const {
  return m_FriendNameMap.count(name) != 0;
}

// ---- the guild's other members

bool CPythonMessenger::__AcceptGuildMember(const char* name) {
  if (m_GuildMemberStateMap.size() < kMaxGuildMembers || m_GuildMemberStateMap.count(name) != 0) return true;
  if (!m_isGuildMemberRefused)
    TraceError("CPythonMessenger - %zu guild members listed, new ones are refused (first: %s)",
               m_GuildMemberStateMap.size(), nerim::updater::Printable(name).c_str());
  m_isGuildMemberRefused = true;
  return false;
}

void CPythonMessenger::AppendGuildMember(const char* name) {
  // A listed member keeps its state; going on would mark an online one as offline. A new name
  // enters through the logout path, which applies the limit, stores 0 and tells the handler.
  if (m_GuildMemberStateMap.count(name) != 0) return;
  LogoutGuildMember(name);
}

void CPythonMessenger::LoginGuildMember(const char* name) {
  if (!__AcceptGuildMember(name)) return;
  m_GuildMemberStateMap[name] = 1;
  __Call("OnLogin", MESSENGER_GROUP_INDEX_GUILD, name);
}

void CPythonMessenger::LogoutGuildMember(const char* name) {
  if (!__AcceptGuildMember(name)) return;
  m_GuildMemberStateMap[name] = 0;
  __Call("OnLogout", MESSENGER_GROUP_INDEX_GUILD, name);
}

void CPythonMessenger::RemoveGuildMember(const char* name) {
  // Erasing an absent name does nothing, but the handler is told all the same.
  m_GuildMemberStateMap.erase(name);
  __Call("OnRemoveList", MESSENGER_GROUP_INDEX_GUILD, name);
}

void CPythonMessenger::RemoveAllGuildMember() {
  m_GuildMemberStateMap.clear();
  m_isGuildMemberRefused = false;
  __Call("OnRemoveAllList", MESSENGER_GROUP_INDEX_GUILD, nullptr);
}

void CPythonMessenger::RefreshGuildMember() {
  if (!m_poMessengerHandler) return;
  // The strings are copied too, so name.c_str() stays valid even if the handler removes that
  // member during its call.
  const std::vector<std::pair<std::string, BYTE>> members(m_GuildMemberStateMap.begin(), m_GuildMemberStateMap.end());
  for (const auto& [name, state] : members)
    __Call(state != 0 ? "OnLogin" : "OnLogout", MESSENGER_GROUP_INDEX_GUILD, name.c_str());
}

void CPythonMessenger::SetMessengerHandler(PyObject* handler) {
  // None is stored as null so that the plain handler tests in __Call and RefreshGuildMember cover
  // both.
  m_poMessengerHandler.Reset(handler == Py_None ? nullptr : handler);
}
