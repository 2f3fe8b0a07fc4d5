// The Game phase's shop, private-shop sign, trade, quest list, quest dialogue and quest question
// records. The shop fills the shop model (IAbstractShop), the trade the trade state
// (IAbstractExchange), the quest records the quest list (IAbstractQuest) and the dialogue scripts the
// quest dialogue engine (IAbstractEventManager).
#include <cstring>
#include <string>

#include "AbstractEventManager.h"
#include "AbstractExchange.h"
#include "AbstractQuest.h"
#include "AbstractShop.h"
#include "NerimTrace.h"
#include "PythonLocale.h"
#include "PythonNetworkStream.h"

namespace {

#pragma pack(push, 1)
// size is not used by the handler; it measures the body by what remains in the packet.
struct TPacketGCShopHead {
  BYTE header;
  WORD size;
  BYTE subheader;
};
// The 2753 bytes are 32 + 1 + 40 * 68, so the assertion below also pins packet_shop_item at 68
// bytes.
struct TPacketGCShopStartEx_Tab {  // one tab of sub-header 10
  char name[32];
  BYTE coin_type;
  packet_shop_item items[40];
};
struct TPacketGCShopSign {
  BYTE header;
  DWORD vid;
  char sign[33];
};
// One layout serves every trade subheader. arg1 is the partner's vid for START, the item number
// for ITEM_ADD, the trade slot for ITEM_DEL, and the amount or the accept flag for the others that
// use it.
struct TPacketGCExchange {
  BYTE header;
  BYTE subheader;
  BYTE is_me;
  uint64_t arg1;
  SItemPos arg2;
  DWORD count;
  SItemPos arg3;
  int32_t alSockets[ITEM_SOCKET_SLOT_MAX_NUM];
  TPlayerItemAttribute aAttr[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
};
// The fields that follow are optional and depend on flag, so only this head can be read as a
// struct.
struct TPacketGCQuestInfoHead {
  BYTE header;
  WORD size;
  WORD index;
  BYTE flag;
};
// size counts these six bytes as well as the text behind them.
struct TPacketGCScriptHead {
  BYTE header;
  WORD size;
  BYTE skin;
  WORD unused;
};
struct TPacketGCQuestConfirm {
  BYTE header;
  char msg[65];
  DWORD timeout;
  DWORD requestPID;
};
#pragma pack(pop)

static_assert(sizeof(TPacketGCShopStartEx_Tab) == 2753);
static_assert(sizeof(TPacketGCShopSign) == 38);
static_assert(sizeof(TPacketGCExchange) == 66);
static_assert(sizeof(TPacketGCQuestConfirm) == 74);

// The item count must stay equal to the length of items in TPacketGCShopStartEx_Tab, since the tab
// loop uses it to index that array.
enum {
  SHOP_HOST_ITEM_MAX_NUM = 40,
  SHOP_TAB_COUNT_MAX = 3,
};

// The gaps are not all unused: 5 to 8 and 11 to 15 are errors, which ShopErrorText names. 4 and 9
// are in neither place and end up traced as unknown.
enum {
  SHOP_SUBHEADER_GC_START,
  SHOP_SUBHEADER_GC_END,
  SHOP_SUBHEADER_GC_UPDATE_ITEM,
  SHOP_SUBHEADER_GC_UPDATE_PRICE,
  SHOP_SUBHEADER_GC_START_EX = 10,
};

enum {
  EXCHANGE_SUBHEADER_GC_START,
  EXCHANGE_SUBHEADER_GC_ITEM_ADD,
  EXCHANGE_SUBHEADER_GC_ITEM_DEL,
  EXCHANGE_SUBHEADER_GC_ELK_ADD,
  EXCHANGE_SUBHEADER_GC_ACCEPT,
  EXCHANGE_SUBHEADER_GC_END,
  EXCHANGE_SUBHEADER_GC_ALREADY,
  EXCHANGE_SUBHEADER_GC_LESS_ELK,
  EXCHANGE_SUBHEADER_GC_CHEQUE_ADD,
  EXCHANGE_SUBHEADER_GC_LESS_CHEQUE,
};

// The bits also follow the order of the fields in the record. A flag of 10 (2 + 8) means a 31-byte
// title followed directly by a 4-byte clock value.
enum {
  QUEST_SEND_IS_BEGIN = 1 << 0,
  QUEST_SEND_TITLE = 1 << 1,
  QUEST_SEND_CLOCK_NAME = 1 << 2,
  QUEST_SEND_CLOCK_VALUE = 1 << 3,
  QUEST_SEND_COUNTER_NAME = 1 << 4,
  QUEST_SEND_COUNTER_VALUE = 1 << 5,
  QUEST_SEND_ICON_FILE = 1 << 6,
};

// The texts of the error sub-headers, by sub-header; null where the sub-header is no error.
const char* ShopErrorText(BYTE subheader) {
  switch (subheader) {
    case 5:
      return "NOT_ENOUGH_MONEY";
    case 6:
      return "SOLDOUT";
    case 7:
      return "INVENTORY_FULL";
    case 8:
      return "INVALID_POS";
    case 11:
      return "NOT_ENOUGH_MONEY_EX";
    case 12:
      return "NOT_ENOUGH_CHEQUE";
    case 13:
      return "NOT_ENOUGH_MONEY_CHEQUE";
    case 14:
      return "NOT_ENOUGH_ITEM";
    case 15:
      return "NOT_ENOUGH_EXP";
    default:
      return nullptr;
  }
}

// A fixed text field after the locale's tokens are replaced (when the locale service exists),
// formatted within the field: what the field holds before and after.
template <size_t N>
std::string LocaleText(const char (&field)[N]) {
  // N is deduced from the array, so each field brings its own limit, 31 for the quest title and 65
  // for the confirm message. The limit is applied again at the end because replacing a token can
  // make the text longer than the field.
  std::string text = NetFieldText(field);
  if (CPythonLocale* locale = CPythonLocale::ms_singleton) locale->FormatString(text);
  return NetFieldText(text.c_str(), N);
}

}  // namespace

bool CPythonNetworkStream::RecvShopPacket() {
  TPacketGCShopHead head;
  if (!m_kPacket.Read(&head)) return false;
  // The body is what the framed packet holds behind the head; a record is never read past it.
  const int body = m_kPacket.GetRemaining();
  switch (head.subheader) {
    case SHOP_SUBHEADER_GC_START: {
      // A start without a body is accepted and does nothing: the shop model stays as it was and
      // the window is not told.
      if (body == 0) return true;
      DWORD ownerVID;
      packet_shop_item items[SHOP_HOST_ITEM_MAX_NUM];
      if (!m_kPacket.Read(&ownerVID)) return false;
      // A shop of fewer than its 40 items is refused whole, before anything of it is stored.
      if (!m_kPacket.Read(&items)) {
        TraceError("CPythonNetworkStream::RecvShopPacket: shop of %d bytes is shorter than its items", body);
        return false;
      }
      // The model is filled before StartShop is called, so a script that reads the shop from there
      // finds the new items. Without a model the window is still told.
      if (IAbstractShop* shop = IAbstractShop::ms_singleton) {
        shop->Clear();
        for (DWORD position = 0; position < SHOP_HOST_ITEM_MAX_NUM; ++position)
          shop->SetItemData(position, items[position]);
      }
      __CallWindow(PHASE_WINDOW_GAME, "StartShop", "(i)", ownerVID);
      return true;
    }
    case SHOP_SUBHEADER_GC_START_EX: {
      if (body == 0) return true;
      DWORD ownerVID;
      BYTE tabCount;
      if (!m_kPacket.Read(&ownerVID) || !m_kPacket.Read(&tabCount)) return false;
      // The shop model holds three tabs: more, or fewer bytes than the tabs declared, refuse the record.
      if (tabCount > SHOP_TAB_COUNT_MAX) {
        TraceError("CPythonNetworkStream::RecvShopPacket: %u shop tabs, at most %d", tabCount,
                   SHOP_TAB_COUNT_MAX);
        return false;
      }
      // The owner and the tab count are already consumed, so the remaining bytes are the tabs
      // alone: two tabs need 2 * 2753 = 5506. Checking before Clear means a short record leaves
      // the shop already held untouched.
      if (m_kPacket.GetRemaining() < tabCount * static_cast<int>(sizeof(TPacketGCShopStartEx_Tab))) {
        TraceError("CPythonNetworkStream::RecvShopPacket: shop of %d bytes is shorter than its %u tabs", body,
                   tabCount);
        return false;
      }
      IAbstractShop* shop = IAbstractShop::ms_singleton;
      if (shop) {
        shop->Clear();
        shop->SetTabCount(tabCount);
      }
      // Every tab is there (checked above): each is read and stored in turn.
      for (BYTE i = 0; i < tabCount; ++i) {
        TPacketGCShopStartEx_Tab tab;
        if (!m_kPacket.Read(&tab)) return false;
        // The tab is read before this test, so the reader moves through all the tabs even when
        // there is no model to store them.
        if (!shop) continue;
        shop->SetTabCoinType(i, tab.coin_type);
        shop->SetTabName(i, NetFieldText(tab.name).c_str());
        for (DWORD slot = 0; slot < SHOP_HOST_ITEM_MAX_NUM; ++slot)
          shop->SetItemData(i, slot, tab.items[slot]);
      }
      __CallWindow(PHASE_WINDOW_GAME, "StartShop", "(i)", ownerVID);
      return true;
    }
    // Only the window is told. The model keeps its items until the next start record clears it.
    case SHOP_SUBHEADER_GC_END:
      __CallWindow(PHASE_WINDOW_GAME, "EndShop", "()");
      return true;
    case SHOP_SUBHEADER_GC_UPDATE_ITEM: {
      BYTE position;
      packet_shop_item item;
      if (!m_kPacket.Read(&position) || !m_kPacket.Read(&item)) return false;
      if (IAbstractShop* shop = IAbstractShop::ms_singleton) shop->SetItemData(position, item);
      __CallWindow(PHASE_WINDOW_GAME, "RefreshShop", "()");
      return true;
    }
    case SHOP_SUBHEADER_GC_UPDATE_PRICE: {
      int64_t price;
      if (!m_kPacket.Read(&price)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "SetShopSellingPrice", "(L)", price);
      return true;
    }
    default:
      // START_EX (10) has its own case above and does not get here. An unknown subheader is traced
      // but still counts as handled, so it does not fail the stream's record.
      if (const char* error = ShopErrorText(head.subheader)) {
        __CallWindow(PHASE_WINDOW_GAME, "OnShopError", "(s)", error);
      } else {
        TraceError("CPythonNetworkStream::RecvShopPacket: Unknown subheader\n");
      }
      return true;
  }
}

bool CPythonNetworkStream::RecvShopSignPacket() {
  TPacketGCShopSign packet;
  if (!m_kPacket.Read(&packet)) return false;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  const bool own = player && player->IsMainCharacterIndex(packet.vid);
  // The first byte decides: a sign that starts with a NUL means the private shop is gone, and
  // anything else means it is open.
  if (packet.sign[0]) {
    const std::string sign = NetFieldText(packet.sign);
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_PrivateShop_Appear", "(is)", packet.vid, sign.c_str());
    // The player's own shop state follows the sign the server sends for the main character; other
    // characters' signs touch the window only.
    if (own) player->OpenPrivateShop();
  } else {
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_PrivateShop_Disappear", "(i)", packet.vid);
    if (own) player->ClosePrivateShop();
  }
  return true;
}

namespace {

// The trade state's calls for one side of the trade, the player's own or the partner's: a record
// says which side it is about once, and its step calls that side's.
struct SExchangeSide {
  // The two tables below fill these fields by position. The seven signatures all differ, so
  // entries swapped within a table do not compile. A Self method put in the Target table would
  // compile, though, and would change the wrong side of the trade.
  void (IAbstractExchange::*setItem)(int slot, DWORD vnum, BYTE count);
  void (IAbstractExchange::*setSocket)(int slot, int socket, DWORD value);
  void (IAbstractExchange::*setAttribute)(int slot, int attribute, BYTE type, short value);
  void (IAbstractExchange::*delItem)(int slot);
  void (IAbstractExchange::*setElk)(int64_t elk);
  void (IAbstractExchange::*setAccept)(BYTE accept);
  void (IAbstractExchange::*setCheque)(DWORD cheque);
};
constexpr SExchangeSide kOwnSide = {
    &IAbstractExchange::SetItemToSelf,          &IAbstractExchange::SetItemRavokSocketToSelf,
    &IAbstractExchange::SetItemAttributeToSelf, &IAbstractExchange::DelItemOfSelf,
    &IAbstractExchange::SetElkToSelf,           &IAbstractExchange::SetAcceptToSelf,
    &IAbstractExchange::SetChequeToSelf,
};
constexpr SExchangeSide kPartnerSide = {
    &IAbstractExchange::SetItemToTarget,          &IAbstractExchange::SetItemRavokSocketToTarget,
    &IAbstractExchange::SetItemAttributeToTarget, &IAbstractExchange::DelItemOfTarget,
    &IAbstractExchange::SetElkToTarget,           &IAbstractExchange::SetAcceptToTarget,
    &IAbstractExchange::SetChequeToTarget,
};

// A new trade: the player's name and level, and the partner's when its character is here.
void StartExchange(IAbstractExchange& exchange, DWORD partnerVID) {
  // Clear comes first, before the names and levels are set, so that it cannot wipe what this
  // function stores.
  exchange.Clear();
  exchange.Start();
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) {
    exchange.SetSelfName(player->GetName());
    exchange.SetSelfLevel(static_cast<DWORD>(player->GetStatus(POINT_LEVEL)));
  }
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  // When the partner's character is not here, its name and level are simply not set and the trade
  // starts all the same. characters is not null inside the branch, because the partner was found
  // through it.
  if (CInstanceBase* partner = characters ? characters->GetInstancePtr(partnerVID) : nullptr) {
    exchange.SetTargetName(characters->GetNameString(partner));
    exchange.SetTargetLevel(characters->GetLevel(partner));
  }
}

// An item put on the side: its number and count in the trade slot (the cell of the trade position),
// then its sockets and its attributes.
void AddExchangeItem(IAbstractExchange& exchange, const SExchangeSide& side, const TPacketGCExchange& packet) {
  // The slot is the partner's or the player's trade slot from arg2. arg3, the inventory cell, is
  // left to the caller.
  const int slot = packet.arg2.cell;
  (exchange.*side.setItem)(slot, static_cast<DWORD>(packet.arg1), static_cast<BYTE>(packet.count));
  // All the sockets and attributes are written, zero ones included, so the values of an item that
  // was in this slot before are overwritten.
  for (int i = 0; i < ITEM_SOCKET_SLOT_MAX_NUM; ++i)
    (exchange.*side.setSocket)(slot, i, static_cast<DWORD>(packet.alSockets[i]));
  for (int i = 0; i < ITEM_ATTRIBUTE_SLOT_MAX_NUM; ++i) {
    const TPlayerItemAttribute attribute = packet.aAttr[i];
    (exchange.*side.setAttribute)(slot, i, attribute.bType, attribute.sValue);
  }
}

}  // namespace

bool CPythonNetworkStream::RecvExchangePacket() {
  TPacketGCExchange packet;
  // The full 66 bytes are read for each subheader, even for those that use none of the arguments.
  if (!m_kPacket.Read(&packet)) return false;
  IAbstractExchange* exchange = IAbstractExchange::ms_singleton;
  const bool own = packet.is_me != 0;
  // Chosen once, so the cases below need no test of their own for whose side they change. START
  // and END concern both sides and do not use it.
  const SExchangeSide& side = own ? kOwnSide : kPartnerSide;
  switch (packet.subheader) {
    case EXCHANGE_SUBHEADER_GC_START:
      // The trade state is set up before the window opens, so the script can already read the
      // names and levels from it.
      if (exchange) StartExchange(*exchange, static_cast<DWORD>(packet.arg1));
      __CallWindow(PHASE_WINDOW_GAME, "StartExchange", "()");
      break;
    case EXCHANGE_SUBHEADER_GC_ITEM_ADD:
      if (exchange) AddExchangeItem(*exchange, side, packet);
      // The player's own item came from an inventory cell (argument 3's).
      if (own) __CallWindow(PHASE_WINDOW_GAME, "AddExchangeItemSlotIndex", "(i)", packet.arg3.cell);
      __RaiseRefresh(REFRESH_INVENTORY);
      __RaiseRefresh(REFRESH_EXCHANGE);
      break;
    case EXCHANGE_SUBHEADER_GC_ITEM_DEL:
      // A removal gives its slot in arg1, unlike ITEM_ADD, which gives it in arg2.
      if (exchange) (exchange->*side.delItem)(static_cast<BYTE>(packet.arg1));
      __RaiseRefresh(REFRESH_INVENTORY);
      __RaiseRefresh(REFRESH_EXCHANGE);
      break;
    case EXCHANGE_SUBHEADER_GC_ELK_ADD:
      if (exchange) (exchange->*side.setElk)(static_cast<int64_t>(packet.arg1));
      // Money, the accept flag and cheques raise only the trade refresh; items put in or taken out
      // also raise the inventory's.
      __RaiseRefresh(REFRESH_EXCHANGE);
      break;
    case EXCHANGE_SUBHEADER_GC_ACCEPT:
      if (exchange) (exchange->*side.setAccept)(static_cast<BYTE>(packet.arg1));
      __RaiseRefresh(REFRESH_EXCHANGE);
      break;
    case EXCHANGE_SUBHEADER_GC_CHEQUE_ADD:
      if (exchange) (exchange->*side.setCheque)(static_cast<DWORD>(packet.arg1));
      __RaiseRefresh(REFRESH_EXCHANGE);
      break;
    case EXCHANGE_SUBHEADER_GC_END:
      // The window is closed before the trade state ends, the reverse of the order at START, so
      // the script still finds the trade's data while EndExchange runs.
      __CallWindow(PHASE_WINDOW_GAME, "EndExchange", "()");
      __RaiseRefresh(REFRESH_INVENTORY);
      if (exchange) exchange->End();
      break;
    // This refusal and the two for a lack of money or cheques are only traced; neither the trade
    // state nor the window changes.
    case EXCHANGE_SUBHEADER_GC_ALREADY:
      Tracef("trade_already");
      break;
    case EXCHANGE_SUBHEADER_GC_LESS_ELK:
      Tracef("trade_less_elk");
      break;
    case EXCHANGE_SUBHEADER_GC_LESS_CHEQUE:
      Tracef("trade_less_cheque");
      break;
    default:
      break;
  }
  return true;
}

bool CPythonNetworkStream::RecvQuestInfoPacket() {
  TPacketGCQuestInfoHead head;
  if (!m_kPacket.Read(&head)) {
    Tracen("Recv Quest Info Packet Error #1");
    return false;
  }
  // Each field is there when its flag bit says so; a field the packet does not hold fails the record.
  BYTE begin = 0;
  // Everything starts as zero, so a field that was not sent becomes an empty text or 0 further
  // down. The array sizes are also the sizes read from the packet.
  char title[31] = {}, clockName[17] = {}, counterName[17] = {}, iconFile[25] = {};
  int32_t clockValue = 0, counterValue = 0;
  const BYTE flag = head.flag;
  // The reads must stay in this order. Each takes its bytes from where the last one stopped, so
  // two swapped lines would read one field's bytes as the other's.
  if ((flag & QUEST_SEND_IS_BEGIN) && !m_kPacket.Read(&begin)) return false;
  if ((flag & QUEST_SEND_TITLE) && !m_kPacket.Read(&title)) return false;
  if ((flag & QUEST_SEND_CLOCK_NAME) && !m_kPacket.Read(&clockName)) return false;
  if ((flag & QUEST_SEND_CLOCK_VALUE) && !m_kPacket.Read(&clockValue)) return false;
  if ((flag & QUEST_SEND_COUNTER_NAME) && !m_kPacket.Read(&counterName)) return false;
  if ((flag & QUEST_SEND_COUNTER_VALUE) && !m_kPacket.Read(&counterValue)) return false;
  if ((flag & QUEST_SEND_ICON_FILE) && !m_kPacket.Read(&iconFile)) return false;

  const std::string titleText = LocaleText(title);
  const std::string clockNameText = LocaleText(clockName);
  const std::string counterNameText = LocaleText(counterName);
  // The icon is a file name and skips the locale's token replacement that the three display texts
  // go through.
  const std::string iconFileText = NetFieldText(iconFile);

  const DWORD index = head.index;
  if (IAbstractQuest* quests = IAbstractQuest::ms_singleton) {
    // The begin flag selects between three actions: sent as non-zero it registers a complete
    // quest, sent as 0 it deletes the quest, and not sent at all it updates single fields of the
    // quest.
    if (flag & QUEST_SEND_IS_BEGIN) {
      if (begin) {
        IAbstractQuest::SQuestInstance quest;
        quest.dwIndex = index;
        quest.strIconFileName = iconFileText;
        quest.strTitle = titleText;
        quest.strClockName = clockNameText;
        quest.strCounterName = counterNameText;
        quest.iClockValue = clockValue;
        quest.iCounterValue = counterValue;
        quests->RegisterQuestInstance(quest);
      } else {
        quests->DeleteQuestInstance(index);
      }
    } else {
      // An update for an index that is not in the list makes the quest first, so the setters below
      // have one to work on.
      if (!quests->IsQuest(index)) quests->MakeQuest(index);
      // Texts are stored only when not empty, so an empty title, sent or not, leaves the old one
      // in place. The two values are tested by their flag bits instead, because 0 is a value that
      // may be meant.
      if (!titleText.empty()) quests->SetQuestTitle(index, titleText.c_str());
      if (!clockNameText.empty()) quests->SetQuestClockName(index, clockNameText.c_str());
      if (!counterNameText.empty()) quests->SetQuestCounterName(index, counterNameText.c_str());
      if (!iconFileText.empty()) quests->SetQuestIconFileName(index, iconFileText.c_str());
      if (flag & QUEST_SEND_CLOCK_VALUE) quests->SetQuestClockValue(index, clockValue);
      if (flag & QUEST_SEND_COUNTER_VALUE) quests->SetQuestCounterValue(index, counterValue);
    }
  }
  // begin is 0 both when the server sent 0 and when it sent nothing. Without the flag test, each
  // plain update would clear the quest from the window.
  const bool isEnd = (flag & QUEST_SEND_IS_BEGIN) && begin == 0;
  if (isEnd) __CallWindow(PHASE_WINDOW_GAME, "BINARY_ClearQuest", "(i)", head.index);
  __CallWindow(PHASE_WINDOW_GAME, "RefreshQuest", "()");
  return true;
}

bool CPythonNetworkStream::RecvScriptPacket() {
  TPacketGCScriptHead head;
  if (!m_kPacket.Read(&head)) {
    TraceError("RecvScriptPacket_RecvError");
    return false;
  }
  // The head alone is 6 bytes, so 6 is the smallest size accepted, and it stands for an empty
  // text.
  if (head.size <= 5) {
    TraceError("RecvScriptPacket_SizeError");
    return false;
  }
  // A size of 106 leaves 100 bytes of text. The string is made 101 long so that its last byte can
  // hold the terminator.
  const int textSize = head.size - static_cast<int>(sizeof(head));
  if (textSize < 0) {
    TraceError("RecvScriptPacket_SizeError");
    return false;
  }
  // Read into one reused string; its last byte is 0 whatever the server sent, and the text ends at
  // its first zero byte.
  m_strScriptText.resize(static_cast<size_t>(textSize) + 1);
  if (!m_kPacket.Read(textSize, m_strScriptText.data())) {
    TraceError("RecvScriptPacket_RecvError");
    return false;
  }
  m_strScriptText.back() = '\0';
  // Cut before the locale sees it, so the token replacement and the event manager get only the
  // text up to the first zero byte.
  m_strScriptText.resize(std::strlen(m_strScriptText.c_str()));
  if (CPythonLocale* locale = CPythonLocale::ms_singleton) locale->FormatString(m_strScriptText);

  IAbstractEventManager* events = IAbstractEventManager::ms_singleton;
  if (!events) return true;
  const int slot = events->RegisterEventSetFromString(m_strScriptText);
  // -1 means that no event set was registered. There is then no slot to start, but the record
  // itself was read and counts as handled.
  if (slot == -1) return true;
  // Set on the new slot before OnScriptEventStart hands that slot on, so the event starts with its
  // line count in place.
  events->SetVisibleLineCount(slot, 30);
  OnScriptEventStart(head.skin, slot);
  return true;
}

bool CPythonNetworkStream::RecvQuestConfirmPacket() {
  TPacketGCQuestConfirm packet;
  if (!m_kPacket.Read(&packet)) {
    Tracen("RecvQuestConfirmPacket Error");
    return false;
  }
  // Only the message goes through the locale. The timeout and the asker's pid are passed on
  // unchanged for the script to use.
  const std::string question = LocaleText(packet.msg);
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_OnQuestConfirm", "(sii)", question.c_str(), packet.timeout,
               packet.requestPID);
  return true;
}
