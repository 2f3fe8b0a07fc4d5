// The Game phase's item shop (header 93) and event calendar (146): nested counted lists handed to
// the game window's script as values. Every count is checked against what the framed packet still
// holds before its level is read, so a count beyond the packet fails the record at once instead of
// reading on. The calendar's days and events are kept by the player as well.
#include <string>
#include <vector>

#include "NerimTrace.h"
#include "PythonNetworkStream.h"

namespace {

#pragma pack(push, 1)
struct TPacketGCFeatureHead {  // 93 and 146
  BYTE header;
  WORD size;
  WORD unused;
  BYTE subheader;
};
struct TItemShopItem {
  DWORD a;
  DWORD b;
  int64_t c;
  DWORD d;
  BYTE e;
  DWORD f;
  DWORD g;
  int64_t h;
  BYTE unused[8];
  DWORD i;
  int32_t alSockets[ITEM_SOCKET_SLOT_MAX_NUM];
  TPlayerItemAttribute aAttr[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
};
struct SIShopLogData {
  DWORD unused;
  char text1[25];
  char text2[21];
  DWORD j;
  char text3[20];
  DWORD k;
  DWORD l;
  int64_t m;
};
struct TEventStatus {
  WORD id;
  BYTE status;
  DWORD end_time;
  char text[25];
  DWORD now;
};
#pragma pack(pop)

static_assert(sizeof(TItemShopItem) == 94);
static_assert(sizeof(SIShopLogData) == 90);
static_assert(sizeof(TEventStatus) == 36);

enum {
  ITEMSHOP_SUBHEADER_GC_ITEMS = 0,
  ITEMSHOP_SUBHEADER_GC_LOGS = 1,
  ITEMSHOP_SUBHEADER_GC_BUY = 3,
  ITEMSHOP_SUBHEADER_GC_UPDATE_ITEM = 6,
};
constexpr DWORD kItemShopOpenMainPage = 9999;

enum {
  EVENT_MANAGER_SUBHEADER_GC_CALENDAR = 0,
  EVENT_MANAGER_SUBHEADER_GC_STATUS = 1,
};

// The least bytes of a category and of a sub-category (id and count), and of a calendar day.
constexpr int kCountedHeadSize = 2;

// Whether count elements of size bytes each fit the remaining bytes of the packet.
bool Fits(const CNetworkPacketReader& packet, uint64_t count, uint64_t size) {
  return count * size <= static_cast<uint64_t>(packet.GetRemaining());
}

// A time left from now, as the script takes it: 0 for no end.
int32_t TimeLeft(DWORD end, DWORD now) {
  return end ? static_cast<int32_t>(end - now) : 0;
}

// The item's sockets as a tuple of six integers (a new reference).
PyObject* SocketTuple(const TItemShopItem& item) {
  PyObject* tuple = PyTuple_New(ITEM_SOCKET_SLOT_MAX_NUM);
  if (!tuple) return nullptr;
  for (int i = 0; i < ITEM_SOCKET_SLOT_MAX_NUM; ++i)
    PyTuple_SET_ITEM(tuple, i, PyInt_FromLong(item.alSockets[i]));
  return tuple;
}

// The item's attributes as a tuple of seven (type, value) pairs (a new reference).
PyObject* AttributeTuple(const TItemShopItem& item) {
  PyObject* tuple = PyTuple_New(ITEM_ATTRIBUTE_SLOT_MAX_NUM);
  if (!tuple) return nullptr;
  for (int i = 0; i < ITEM_ATTRIBUTE_SLOT_MAX_NUM; ++i)
    PyTuple_SET_ITEM(tuple, i, Py_BuildValue("(ii)", item.aAttr[i].bType, item.aAttr[i].sValue));
  return tuple;
}

// The three texts of a purchase log entry.
struct SLogTexts {
  std::string text1, text2, text3;
};
SLogTexts LogTexts(const SIShopLogData& log) {
  return {NetFieldText(log.text1), NetFieldText(log.text2), NetFieldText(log.text3)};
}

}  // namespace

bool CPythonNetworkStream::RecvItemShop() {
  TPacketGCFeatureHead head;
  if (!m_kPacket.Read(&head)) return false;
  // An item's tuples are built only while a window takes them: a script may clear the window in the
  // middle of the list.
  const auto hasWindow = [this] { return GetPhaseWindow(PHASE_WINDOW_GAME) != nullptr; };
  switch (head.subheader) {
    case ITEMSHOP_SUBHEADER_GC_ITEMS: {
      int64_t coins;
      DWORD clearValue, categoryCount;
      if (!m_kPacket.Read(&coins) || !m_kPacket.Read(&clearValue)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "ItemShopSetDragonCoin", "(L)", coins);
      __CallWindow(PHASE_WINDOW_GAME, "ItemShopHideLoading", "()");
      __CallWindow(PHASE_WINDOW_GAME, "ItemShopClear", "(i)", clearValue);
      if (!m_kPacket.Read(&categoryCount)) return false;
      if (categoryCount == 0) return true;
      if (categoryCount == kItemShopOpenMainPage) {
        __CallWindow(PHASE_WINDOW_GAME, "ItemShopOpenMainPage", "()");
        return true;
      }
      if (!Fits(m_kPacket, categoryCount, kCountedHeadSize)) return false;
      for (DWORD category = 0; category < categoryCount; ++category) {
        BYTE categoryID, subCount;
        if (!m_kPacket.Read(&categoryID) || !m_kPacket.Read(&subCount)) return false;
        if (!Fits(m_kPacket, subCount, kCountedHeadSize)) return false;
        for (int sub = 0; sub < subCount; ++sub) {
          BYTE subID, itemCount;
          if (!m_kPacket.Read(&subID) || !m_kPacket.Read(&itemCount)) return false;
          if (!Fits(m_kPacket, itemCount, sizeof(TItemShopItem))) return false;
          for (int n = 0; n < itemCount; ++n) {
            TItemShopItem item;
            if (!m_kPacket.Read(&item)) return false;
            if (!hasWindow()) continue;
            __CallWindow(PHASE_WINDOW_GAME, "ItemShopAppendItem", "(iiiiLiiiiLiNN)", categoryID, subID,
                         item.a, item.b, item.c, item.e, item.f, item.d, item.g, item.h, item.i,
                         SocketTuple(item), AttributeTuple(item));
          }
        }
        __CallWindow(PHASE_WINDOW_GAME, "ItemShopOpenMainPage", "()");
      }
      return true;
    }
    case ITEMSHOP_SUBHEADER_GC_LOGS: {
      DWORD count;
      if (!m_kPacket.Read(&count)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "ItemShopHideLoading", "()");
      __CallWindow(PHASE_WINDOW_GAME, "ItemShopLogClear", "()");
      if (!Fits(m_kPacket, count, sizeof(SIShopLogData))) return false;
      for (DWORD n = 0; n < count; ++n) {
        SIShopLogData log;
        if (!m_kPacket.Read(&log)) return false;
        const SLogTexts texts = LogTexts(log);
        __CallWindow(PHASE_WINDOW_GAME, "ItemShopAppendLog", "(sissiiL)", texts.text2.c_str(), log.j,
                     texts.text1.c_str(), texts.text3.c_str(), log.k, log.l, log.m);
      }
      __CallWindow(PHASE_WINDOW_GAME, "ItemShopPurchasesWindow", "()");
      return true;
    }
    case ITEMSHOP_SUBHEADER_GC_BUY: {
      int64_t coins;
      BYTE logFlag;
      if (!m_kPacket.Read(&coins) || !m_kPacket.Read(&logFlag)) return false;
      if (logFlag == 1) {
        SIShopLogData log;
        if (!m_kPacket.Read(&log)) return false;
        const SLogTexts texts = LogTexts(log);
        __CallWindow(PHASE_WINDOW_GAME, "ItemShopAppendLog", "(sissiiL)", texts.text2.c_str(), log.j,
                     texts.text1.c_str(), texts.text3.c_str(), log.k, log.l, log.m);
      }
      __CallWindow(PHASE_WINDOW_GAME, "ItemShopSetDragonCoin", "(L)", coins);
      return true;
    }
    case ITEMSHOP_SUBHEADER_GC_UPDATE_ITEM: {
      TItemShopItem item;
      if (!m_kPacket.Read(&item)) return false;
      if (hasWindow()) {
        __CallWindow(PHASE_WINDOW_GAME, "ItemShopUpdateItem", "(iiLiiiiLiNN)", item.a, item.b, item.c, item.e,
                     item.f, item.d, item.g, item.h, item.i, SocketTuple(item), AttributeTuple(item));
      }
      return true;
    }
    default:
      return true;
  }
}

bool CPythonNetworkStream::RecvEventManager() {
  TPacketGCFeatureHead head;
  if (!m_kPacket.Read(&head)) return false;
  switch (head.subheader) {
    case EVENT_MANAGER_SUBHEADER_GC_STATUS: {
      TEventStatus status;
      if (!m_kPacket.Read(&status)) return false;
      const std::string text = NetFieldText(status.text);
      if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton)
        player->UpdateCalendarEvent(status.id, status.status, static_cast<int32_t>(status.end_time), text.c_str());
      __CallWindow(PHASE_WINDOW_GAME, "RefreshEventStatus", "(iiis)", status.id, status.status,
                   TimeLeft(status.end_time, status.now), text.c_str());
      return true;
    }
    case EVENT_MANAGER_SUBHEADER_GC_CALENDAR: {
      BYTE dayCount;
      DWORD now;
      if (!m_kPacket.Read(&dayCount) || !m_kPacket.Read(&now)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "ClearEventManager", "()");
      IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
      if (player) player->ClearCalendar();
      if (!Fits(m_kPacket, dayCount, kCountedHeadSize)) return false;
      for (int d = 0; d < dayCount; ++d) {
        BYTE day, eventCount;
        if (!m_kPacket.Read(&day) || !m_kPacket.Read(&eventCount)) return false;
        if (!Fits(m_kPacket, eventCount, sizeof(event_struct_))) return false;
        std::vector<event_struct_> events(eventCount);
        for (event_struct_& event : events) {
          if (!m_kPacket.Read(&event)) return false;
          event.name[sizeof(event.name) - 1] = '\0';
          event.text[sizeof(event.text) - 1] = '\0';
        }
        if (player && eventCount) player->SetCalendarDay(day, events);
        for (const event_struct_& event : events) {
          const std::string name = NetFieldText(event.name);
          const std::string text = NetFieldText(event.text);
          __CallWindow(PHASE_WINDOW_GAME, "AppendEvent", "(iiissiiiiiiiii)", day, event.id, event.kind,
                       name.c_str(), text.c_str(), event.value1, event.value2, event.values[0],
                       event.values[1], event.values[2], event.values[3],
                       static_cast<int32_t>(event.start_time - now), TimeLeft(event.end_time, now),
                       event.value3);
        }
      }
      __CallWindow(PHASE_WINDOW_GAME, "RefreshEventManager", "()");
      return true;
    }
    default:
      return true;
  }
}
