#pragma once

// The state of one trade between the player ("self") and a partner ("target") as the server
// reports it: each side's name, level, 24 item slots with sockets and attributes, the gold (elk) and
// cheque offered and the accept flag; whether the trade is open; and the trade window's gold-entry
// mode. Written by the game connection's trade handler, read by the exchange module; the trade's
// requests go through the net module. Game thread only.

#include <windows.h>

#include <cstdint>
#include <string>

#include "AbstractExchange.h"
#include "Packet.h"
#include "Singleton.h"

class CPythonExchange : public CSingleton<CPythonExchange>, public IAbstractExchange {
 public:
  enum {
    EXCHANGE_ITEM_MAX_NUM = 24,
    EXCHANGE_NAME_MAX_LEN = CHARACTER_NAME_MAX_LEN,
  };

  // One side. The name fills its field without a terminator when it is 24 bytes long: it is only
  // read back through GetNameFrom*, which stops at the field's end.
  struct SExchangeData {
    char name[EXCHANGE_NAME_MAX_LEN];
    DWORD level;
    DWORD item_vnum[EXCHANGE_ITEM_MAX_NUM];
    BYTE item_count[EXCHANGE_ITEM_MAX_NUM];
    DWORD item_metin[EXCHANGE_ITEM_MAX_NUM][ITEM_SOCKET_SLOT_MAX_NUM];
    TPlayerItemAttribute item_attr[EXCHANGE_ITEM_MAX_NUM][ITEM_ATTRIBUTE_SLOT_MAX_NUM];
    bool accept;
    int64_t elk;
    DWORD cheque;
  };
  typedef SExchangeData TExchangeData;

  CPythonExchange();
  ~CPythonExchange() override;
  // The class's own instance (the interface's pointer is the same object).
  using CSingleton<CPythonExchange>::ms_singleton;

  void Clear() override;
  void Start() override;
  void End() override;
  bool isTrading() override;
  void SetElkMode(bool value) { m_elk_mode = value; }
  bool GetElkMode() const { return m_elk_mode; }

  void SetSelfName(const char* name) override;
  void SetTargetName(const char* name) override;
  std::string GetNameFromSelf() const;
  std::string GetNameFromTarget() const;

  void SetSelfLevel(DWORD level) override;
  void SetTargetLevel(DWORD level) override;
  DWORD GetLevelFromSelf() const;
  DWORD GetLevelFromTarget() const;

  void SetElkToSelf(int64_t elk) override;
  void SetElkToTarget(int64_t elk) override;
  int64_t GetElkFromSelf() const;
  int64_t GetElkFromTarget() const;

  void SetChequeToSelf(DWORD cheque) override;
  void SetChequeToTarget(DWORD cheque) override;
  DWORD GetChequeFromSelf() const;
  DWORD GetChequeFromTarget() const;

  void SetItemToSelf(int slot, DWORD vnum, BYTE count) override;
  void SetItemToTarget(int slot, DWORD vnum, BYTE count) override;
  void SetItemRavokSocketToSelf(int slot, int socket, DWORD value) override;
  void SetItemRavokSocketToTarget(int slot, int socket, DWORD value) override;
  void SetItemAttributeToSelf(int slot, int attribute, BYTE type, short value) override;
  void SetItemAttributeToTarget(int slot, int attribute, BYTE type, short value) override;
  void DelItemOfSelf(int slot) override;
  void DelItemOfTarget(int slot) override;

  // 0 for a slot, socket or attribute out of range; the attribute getters then leave their outputs.
  DWORD GetItemVnumFromSelf(int slot) const;
  DWORD GetItemVnumFromTarget(int slot) const;
  BYTE GetItemCountFromSelf(int slot) const;
  BYTE GetItemCountFromTarget(int slot) const;
  DWORD GetItemRavokSocketFromSelf(int slot, int socket) const;
  DWORD GetItemRavokSocketFromTarget(int slot, int socket) const;
  void GetItemAttributeFromSelf(int slot, int attribute, BYTE* type, short* value) const;
  void GetItemAttributeFromTarget(int slot, int attribute, BYTE* type, short* value) const;

  void SetAcceptToSelf(BYTE accept) override;
  void SetAcceptToTarget(BYTE accept) override;
  bool GetAcceptFromSelf() const;
  bool GetAcceptFromTarget() const;

 private:
  static void SetName(TExchangeData& side, const char* name);
  static std::string GetName(const TExchangeData& side);
  static void SetItem(TExchangeData& side, int slot, DWORD vnum, BYTE count);
  static void SetSocket(TExchangeData& side, int slot, int socket, DWORD value);
  static void SetAttribute(TExchangeData& side, int slot, int attribute, BYTE type, short value);
  static void DelItem(TExchangeData& side, int slot);
  static DWORD GetSocket(const TExchangeData& side, int slot, int socket);
  static void GetAttribute(const TExchangeData& side, int slot, int attribute, BYTE* type, short* value);

  TExchangeData m_self;
  TExchangeData m_victim;  // the partner
  bool m_isTrading = false;
  bool m_elk_mode = false;
};
