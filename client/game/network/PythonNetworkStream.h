#pragma once

// The one connection to the game server. The server drives its phases with the phase packet
// (OffLine, HandShake, Login, Select, Loading, Game); each phase has a dispatcher that frames the
// next packet (CheckPacket, over the header table) and hands it to its handler. The scripts are
// told of each step through the handler object and the phase windows, called by method name.
// Game thread only.
//
// Framing gives a packet's header, start and total; handlers read it through m_kPacket, which
// stops at the packet's end, and after the handler the stream stands at start + total whatever
// the handler did. A total that cannot be a packet (shorter than its header and length field, or
// longer than the receive buffer) closes the connection as a loss; an unknown header quits.
//
// The handler and the phase windows are held counted while registered: a script that drops its
// last reference to a registered window cannot leave the connection calling a freed object.
//
// Not built yet, so not called: the start-up loading thread's join and the locale names when the
// Select phase begins, the guild-mark download of phase 3, the unread-whisper badge, the map's
// readiness (direct enter ends in "SetLoadingPhase"), the network actor manager, the shop
// add-on's packet 139 (consumed whole and traced), and the Loading and Game dispatchers.

#include <Python.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NetPacketHeaderMap.h"
#include "NetPacketReader.h"
#include "NetStream.h"
#include "Packet.h"
#include "PythonUtils.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"

class CPythonNetworkStream : public CNetworkStream, public CSingleton<CPythonNetworkStream> {
 public:
  enum {
    PHASE_WINDOW_LOGO,
    PHASE_WINDOW_LOGIN,
    PHASE_WINDOW_SELECT,
    PHASE_WINDOW_CREATE,
    PHASE_WINDOW_LOAD,
    PHASE_WINDOW_GAME,
    PHASE_WINDOW_EMPIRE,
    PHASE_WINDOW_NUM,
  };
  enum { SERVER_COMMAND_PARSER_WINDOW = PHASE_WINDOW_NUM, WINDOW_SLOT_NUM };
  enum { PLAYER_PER_ACCOUNT = PLAYER_PER_ACCOUNT4 };

  // Slot data types of GetAccountCharacterSlotDatau/z (the net module's constants).
  enum {
    ACCOUNT_CHARACTER_SLOT_ID,
    ACCOUNT_CHARACTER_SLOT_NAME,
    ACCOUNT_CHARACTER_SLOT_RACE,
    ACCOUNT_CHARACTER_SLOT_LEVEL,
    ACCOUNT_CHARACTER_SLOT_STR,
    ACCOUNT_CHARACTER_SLOT_DEX,
    ACCOUNT_CHARACTER_SLOT_HTH,
    ACCOUNT_CHARACTER_SLOT_INT,
    ACCOUNT_CHARACTER_SLOT_PLAYTIME,
    ACCOUNT_CHARACTER_SLOT_FORM,
    ACCOUNT_CHARACTER_SLOT_ADDR,
    ACCOUNT_CHARACTER_SLOT_PORT,
    ACCOUNT_CHARACTER_SLOT_GUILD_ID,
    ACCOUNT_CHARACTER_SLOT_GUILD_NAME,
    ACCOUNT_CHARACTER_SLOT_CHANGE_NAME_FLAG,
    ACCOUNT_CHARACTER_SLOT_HAIR,
    ACCOUNT_CHARACTER_SLOT_ACCE,
    ACCOUNT_CHARACTER_SLOT_LAST_PLAYTIME,
  };

  // Receive and send buffers of a new connection.
  static constexpr int kBufferSize = 64 * 1024;
  // Headers remembered for the error traces.
  static constexpr size_t kLastHeaderCount = 11;

  CPythonNetworkStream();
  ~CPythonNetworkStream() override;

  // ---- connection and login ----
  void ConnectLoginServer(const char* host, unsigned port);
  void ConnectGameServer(unsigned slot);
  void __DirectEnterMode_Set(unsigned slot);
  bool __DirectEnterMode_IsSet() const { return m_isEnableDirectEnter; }
  void __DirectEnterMode_Initialize();

  void SetLoginInfo(const char* id, const char* password);
  // Empties (and wipes) the password only.
  void ClearLoginInfo();
  void SetLoginKey(DWORD loginKey) { m_dwLoginKey = loginKey; }
  DWORD GetLoginKey() const { return m_dwLoginKey; }
  const char* GetLoginID() const { return m_stID.c_str(); }
  bool HasPassword() const { return !m_stPassword.empty(); }

  // None or null is none.
  void SetHandler(PyObject* handler);
  PyObject* GetHandler() const { return m_poHandler.Get(); }
  void SetPhaseWindow(unsigned index, PyObject* window);
  void ClearPhaseWindow(unsigned index, PyObject* window);
  void SetServerCommandParserWindow(PyObject* window);
  // Lets go of the handler and every window (before the script host stops).
  void ReleaseScriptObjects();
  // The window of a slot 0..7, borrowed; null when none is registered.
  PyObject* GetPhaseWindow(unsigned index) const;

  // ---- phases ----
  void SetOffLinePhase();
  void SetHandShakePhase();
  void SetLoginPhase();
  void SetSelectPhase();
  void SetLoadingPhase();
  void SetGamePhase();
  const std::string& GetPhase() const { return m_strPhase; }
  void ClosePhase();

  void StartGame() { m_isStartGame = TRUE; }
  void SetGameOnline() { m_isGameOnline = TRUE; }
  BOOL IsGameOnline() const { return m_isGameOnline; }

  DWORD GetMainActorVID() const { return m_dwMainActorVID; }
  DWORD GetMainActorRace() const { return m_dwMainActorRace; }
  DWORD GetMainActorEmpire() const { return m_dwMainActorEmpire; }
  DWORD GetMainActorSkillGroup() const { return m_dwMainActorSkillGroup; }
  void SetEmpireID(DWORD empire) { m_dwEmpireID = empire; }
  DWORD GetEmpireID() const { return m_dwEmpireID; }
  bool IsSelectedEmpire() const { return m_dwEmpireID != 0; }
  void __ServerTimeSync_Initialize();
  DWORD GetLastPingTime() const { return m_dwLastGamePingTime; }
  DWORD GetMarkHandle() const { return m_dwMarkHandle; }
  DWORD GetMarkRandomKey() const { return m_dwMarkRandomKey; }
  DWORD GetSelectedSlot() const { return m_dwSelectedCharacterIndex; }

  void OnScriptEventStart(int a, int b);

  // ---- character slots ----
  unsigned GetAccountCharacterSlotDatau(unsigned slot, unsigned type) const;
  // Type 10 is the dotted address, lowest byte first.
  std::string GetAccountCharacterSlotDataz(unsigned slot, unsigned type) const;
  void __ClearSelectCharacterData();

  // ---- requests of the select phases ----
  bool SendLoginPacketNew(const char* id, const char* password);
  bool SendLoginPacket(const char* id, const char* password);
  bool SendSelectEmpirePacket(DWORD empire);
  bool SendSelectCharacterPacket(BYTE slot);
  bool SendCreateCharacterPacket(BYTE slot, const char* name, WORD race, BYTE shape, BYTE stat1, BYTE stat2,
                                 BYTE stat3, BYTE stat4);
  bool SendDestroyCharacterPacket(BYTE slot, const char* privateCode);
  bool SendChangeNamePacket(BYTE slot, const char* name);

  // ---- framing and the packets every phase shares ----
  // Frames the next complete packet: its header in *header, its place in m_kPacket. False when
  // none is complete yet, or when the bytes cannot be framed (see the class comment).
  bool CheckPacket(BYTE* header);
  bool RecvPhasePacket();
  bool RecvPingPacket();
  bool RecvHandshakePacket();
  bool RecvHandshakeOKPacket();
  bool RecvHybridCryptKeyPacket();
  bool RecvHybridCryptSDBPacket();
  bool RecvErrorPacket(int header);
  bool RecvDefaultPacket(int header);

  // The headers of the last complete packets, oldest first (at most 11).
  static std::vector<BYTE> GetLastHeaders();

 protected:
  void OnConnectFailure() override;
  void OnRemoteDisconnect() override;
  void OnDisconnect() override;
  bool OnProcess() override;

  // The phase dispatchers: one packet per call.
  void OffLinePhase();
  void HandShakePhase();
  void LoginPhase();
  void SelectPhase();

  // The packet of the current frame.
  CNetworkPacketReader m_kPacket;

 private:
  typedef void (CPythonNetworkStream::*TPhaseFunc)();

  void __SwitchPhase(const char* name, const char* banner, TPhaseFunc process, TPhaseFunc leave);
  // Puts the stream past the framed packet (unless a callback reset the stream).
  void __EndPacket();
  void __TraceLastHeaders();
  // An impossible total: trace, drop, close as a loss.
  void __RefuseFrame(BYTE header, uint64_t total);

  bool __RecvHandshakeInHandShakePhase();
  bool __RecvLoginFailurePacket();
  bool __RecvEmpirePacket();
  bool __RecvLoginKeyPacket();
  bool __RecvUnbuiltFamilyPacket(BYTE header);
  template <int N>
  bool __RecvLoginSuccessPacket();
  bool __RecvPlayerCreateSuccessPacket();
  bool __RecvPlayerCreateFailurePacket();
  bool __RecvPlayerDestroySuccessPacket();
  bool __RecvPlayerDestroyFailurePacket();
  bool __RecvPointChangeInSelectPhase();
  bool __RecvChangeName();
  bool __RecvHybridCryptPacket(bool keys);

  // Calls a method of the handler or of a window slot; nothing (no argument built) without one.
  template <typename... T>
  void __CallHandler(const char* method, const char* format, T... args);
  template <typename... T>
  void __CallWindow(unsigned index, const char* method, const char* format, T... args);
  void __Call(const CScriptObjectRef& target, const char* method, PyObject* args);

  TPacketGCHandshake m_kHandshake{};
  DWORD m_dwPhaseStartTime = 0;
  DWORD m_dwMainActorVID = 0;
  DWORD m_dwMainActorRace = 0;
  DWORD m_dwMainActorEmpire = 0;
  DWORD m_dwMainActorSkillGroup = 0;
  BOOL m_isGameOnline = FALSE;
  BOOL m_isStartGame = FALSE;
  DWORD m_dwGuildID = 0;
  uint64_t m_qwMarkUploadValue = 0;
  DWORD m_dwEmpireID = 0;
  DWORD m_dwServerTime = 0;
  DWORD m_dwServerTimeEngine = 0;
  DWORD m_dwLastGamePingTime = 0;

  std::string m_stID;
  std::string m_stPassword;
  DWORD m_dwLoginKey = 0;

  std::string m_strPhase;
  TPhaseFunc m_phaseProcessFunc = nullptr;
  TPhaseFunc m_phaseLeaveFunc = nullptr;

  CScriptObjectRef m_poHandler;
  CScriptObjectRef m_apoPhaseWnd[WINDOW_SLOT_NUM];

  TSimplePlayerInformation m_akSimplePlayerInfo[PLAYER_PER_ACCOUNT];
  DWORD m_adwGuildID[PLAYER_PER_ACCOUNT];
  std::string m_astrGuildName[PLAYER_PER_ACCOUNT];

  DWORD m_dwMarkHandle = 0;
  DWORD m_dwMarkRandomKey = 0;

  DWORD m_dwSelectedCharacterIndex = 0;
  bool m_isEnableDirectEnter = false;
  DWORD m_dwDirectEnterSlot = 0;
  DWORD m_dwBettingMoney = 0;
  DWORD m_dwObserverCount = 0;
};

template <typename... T>
void CPythonNetworkStream::__CallHandler(const char* method, const char* format, T... args) {
  if (!m_poHandler) return;
  __Call(m_poHandler, method, ZibarPy_BuildValue(format, args...));
}

template <typename... T>
void CPythonNetworkStream::__CallWindow(unsigned index, const char* method, const char* format, T... args) {
  if (index >= WINDOW_SLOT_NUM || !m_apoPhaseWnd[index]) return;
  __Call(m_apoPhaseWnd[index], method, ZibarPy_BuildValue(format, args...));
}
