#pragma once

// The two name lists of the messenger window: the player's friends (every name the server has given
// since the lists were last emptied, online or not) and the guild's other members with their online
// state. The game connection fills them (IAbstractMessenger); every change is told to the scripts'
// messenger handler after the list changed, also when nothing changed ("OnLogin", "OnLogout",
// "OnRemoveList" with (group, name), "OnRemoveAllList" with (group)). Names are exact and
// case-sensitive. Game thread only.

#include <windows.h>

#include <map>
#include <set>
#include <string>

#include "AbstractMessenger.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"

class CPythonMessenger : public CSingleton<CPythonMessenger>, public IAbstractMessenger {
 public:
  enum EMessengerGroupIndex {
    MESSENGER_GROUP_INDEX_FRIEND,
    MESSENGER_GROUP_INDEX_GUILD,
  };

  // The names each list holds at most: far above a player's friends or a guild's members. A new
  // name past it is refused with no handler call, traced once a list until the list is emptied.
  static constexpr size_t kMaxFriends = 4096;
  static constexpr size_t kMaxGuildMembers = 4096;

  CPythonMessenger();
  ~CPythonMessenger() override;

  // Empties both lists; the handler hears nothing.
  void Destroy();

  // ---- friends
  void OnFriendLogin(const char* name) override;
  void OnFriendLogout(const char* name) override;
  void RemoveFriend(const char* name) override;
  bool IsFriendByKey(const char* name) const;

  // ---- the guild's other members
  void AppendGuildMember(const char* name) override;
  void LoginGuildMember(const char* name) override;
  void LogoutGuildMember(const char* name) override;
  void RemoveGuildMember(const char* name) override;
  void RemoveAllGuildMember() override;
  // Tells the handler every member's state again, in name order: "OnLogin" for those online,
  // "OnLogout" for the others. The handler may change the lists meanwhile: the walk is over the
  // members as they were when it began.
  void RefreshGuildMember();

  // The handler is kept alive while it is set (a script may drop its own last reference); null or
  // None clears it.
  void SetMessengerHandler(PyObject* handler);
  PyObject* GetMessengerHandler() const { return m_poMessengerHandler.Get(); }

  // ---- for tests and benchmarks
  const std::set<std::string>& GetFriends() const { return m_FriendNameMap; }
  const std::map<std::string, BYTE>& GetGuildMembers() const { return m_GuildMemberStateMap; }

 private:
  void __Call(const char* method, int group, const char* name);
  // Whether a name may be added to the friends or the guild members; a refusal is traced once.
  bool __AcceptFriend(const char* name);
  bool __AcceptGuildMember(const char* name);

  std::set<std::string> m_FriendNameMap;
  std::map<std::string, BYTE> m_GuildMemberStateMap;  // 1 while online
  bool m_isFriendRefused = false;
  bool m_isGuildMemberRefused = false;
  CScriptObjectRef m_poMessengerHandler;
};
