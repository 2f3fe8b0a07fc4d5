// The Game phase's records of the feature windows: the accessory combination, the switchbot, the
// crafting list, chest drop previews, the captcha, the ranking list, another player's equipment,
// the soul roulette, the dragon-soul refine window and received voice frames. The accessory,
// switchbot and crafting records fill their models (IAbstractAcce, IAbstractSwitchbot,
// IAbstractCubeRenewal) when these exist. Each record is read and checked whole, the player is told
// its switchbot items, and the game window what the record says. A voice frame puts the speaking
// effect on its speaker and goes to voice chat.
#include <string>
#include <vector>

#include "AbstractAcce.h"
#include "AbstractCubeRenewal.h"
#include "AbstractSwitchbot.h"
#include "AbstractVoiceChat.h"
#include "NerimTrace.h"
#include "PythonApplication.h"
#include "PythonNetworkStream.h"

namespace {

// The characters' effect over a speaker (EFFECT_VOICE_CHAT).
constexpr DWORD kVoiceChatEffect = 291;

#pragma pack(push, 1)
// Seven bytes of head; the entries behind it run to the end of the packet, and the handler takes
// their number from the remaining bytes instead of from size.
struct TPacketGCChestDropInfoHead {
  BYTE header;
  WORD size;
  DWORD chest_vnum;
};
struct TChestDropInfo {
  BYTE value1;
  BYTE value2;
  DWORD vnum;
  BYTE value3;
};
struct TPacketGCCaptcha {
  BYTE header;
  char challenge[4096];
};
// The sizes add up to 1 + 25 + 4 * 4 + 8 + 1 + 14 + 4 = 69 bytes. The window receives the fields
// in another order than they stand here.
struct TPacketGCRankInfo {
  BYTE header;
  char name[25];
  int32_t value1;
  int32_t value2;
  int32_t value3;
  int32_t value4;
  int64_t value5;
  BYTE value6;
  char text[14];
  int32_t value7;
};
// Its size depends on the socket and attribute slot counts. The check below expects 5 + 32 * 50 =
// 1605 bytes for the whole record, so changing either count changes the wire format and stops the
// build.
struct TEquipViewItem {
  DWORD vnum;
  BYTE count;
  int32_t alSockets[ITEM_SOCKET_SLOT_MAX_NUM];
  TPlayerItemAttribute aAttr[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
};
struct TPacketGCViewEquip {
  BYTE header;
  DWORD vid;
  TEquipViewItem items[32];
};
struct TSoulRouletteEntry {
  DWORD vnum;
  BYTE count;
};
// The record has this full length for each subheader, even for those that use none or only one of
// the 20 entries: 7 + 20 * 5 = 107 bytes.
struct TPacketGCSoulRoulette {
  BYTE header;
  BYTE subheader;
  DWORD value_a;
  BYTE value_b;
  TSoulRouletteEntry entries[20];
};
struct TPacketGCDragonSoulRefine {
  BYTE header;
  BYTE subheader;
  SItemPos pos;
};
#pragma pack(pop)

static_assert(sizeof(TChestDropInfo) == 7);
static_assert(sizeof(TPacketGCCaptcha) == 4097);
static_assert(sizeof(TPacketGCRankInfo) == 69);
static_assert(sizeof(TPacketGCViewEquip) == 1605);
static_assert(sizeof(TPacketGCSoulRoulette) == 107);

// The values are the subheader bytes on the wire, counted from 0, so the order is part of the
// protocol and an insertion in the middle would shift the later ones.
enum {
  ACCE_SUBHEADER_GC_OPEN,
  ACCE_SUBHEADER_GC_CLOSE,
  ACCE_SUBHEADER_GC_ADDED,
  ACCE_SUBHEADER_GC_REMOVED,
  ACCE_SUBHEADER_GC_REFINED,
};

enum {
  SWITCHBOT_SUBHEADER_GC_TABLE,
  SWITCHBOT_SUBHEADER_GC_SLOT,
  SWITCHBOT_SUBHEADER_GC_ATTRIBUTES,
};
// Both totals include the head, because the size field they are compared with counts the whole
// record.
constexpr DWORD kSwitchbotTableTotal = sizeof(TPacketGCSwitchbotHead) + sizeof(TSwitchbotTable);
constexpr DWORD kSwitchbotSlotTotal = sizeof(TPacketGCSwitchbotHead) + sizeof(TSwitchbotSlotUpdate);
static_assert(kSwitchbotTableTotal == 251 && kSwitchbotSlotTotal == 58);

enum {
  CUBE_RENEWAL_SUBHEADER_GC_OPEN,
  CUBE_RENEWAL_SUBHEADER_GC_CLEAR,
  CUBE_RENEWAL_SUBHEADER_GC_RECIPE,
  CUBE_RENEWAL_SUBHEADER_GC_LOADED,
};

enum {
  SOUL_ROULETTE_SUBHEADER_GC_OPEN,
  SOUL_ROULETTE_SUBHEADER_GC_CLOSE,
  SOUL_ROULETTE_SUBHEADER_GC_TURN,
};

// Only these values have a branch in the handler; 5 to 10 are failure codes handled as one range
// and handed on to the scripts.
enum {
  DS_SUB_HEADER_OPEN = 0,
  DS_SUB_HEADER_REFINE_FAIL_FIRST = 5,
  DS_SUB_HEADER_REFINE_FAIL_LAST = 10,
  DS_SUB_HEADER_REFINE_SUCCEED = 11,
  DS_SUB_HEADER_OPEN_CHANGE_ATTR = 12,
};

constexpr const char* kCaptchaIncludeAgain = "1000";

}  // namespace

// The parameter is just what a failed read returns. Once the record is read the method returns
// true, also for an unknown subheader, which is only logged.
bool CPythonNetworkStream::RecvAccePacket(bool result) {
  TPacketGCAcce packet;
  if (!m_kPacket.Read(&packet)) return result;
  const bool window = packet.window != 0;
  IAbstractAcce* acce = IAbstractAcce::ms_singleton;
  switch (packet.subheader) {
    case ACCE_SUBHEADER_GC_OPEN:
      // The model is emptied before the window is told, on opening as on closing, so no material
      // from an earlier session is left when the scripts run.
      if (acce) acce->Clear();
      __CallWindow(PHASE_WINDOW_GAME, "ActAcce", "(ib)", 1, window);
      break;
    case ACCE_SUBHEADER_GC_CLOSE:
      if (acce) acce->Clear();
      __CallWindow(PHASE_WINDOW_GAME, "ActAcce", "(ib)", 2, window);
      break;
    case ACCE_SUBHEADER_GC_ADDED:
      if (acce) acce->AddMaterial(packet.price, packet.slot, packet.pos);
      // Slot 1 is the second material. Only then does the record's result go into the model and
      // the alert get raised, both before the window's general update.
      if (packet.slot == 1) {
        if (acce)
          acce->AddResult(packet.result_vnum, static_cast<DWORD>(packet.result_value1),
                          static_cast<DWORD>(packet.result_value2));
        __CallWindow(PHASE_WINDOW_GAME, "AlertAcce", "(b)", window);
      }
      __CallWindow(PHASE_WINDOW_GAME, "ActAcce", "(ib)", 3, window);
      break;
    case ACCE_SUBHEADER_GC_REMOVED:
      // Taking back slot 1 removes just that entry, while taking back slot 0 clears slot 1 as
      // well.
      if (acce) {
        acce->RemoveMaterial(packet.price, packet.slot);
        // The result goes with the first material.
        if (packet.slot == 0) acce->RemoveMaterial(packet.price, 1);
      }
      __CallWindow(PHASE_WINDOW_GAME, "ActAcce", "(ib)", 4, window);
      break;
    case ACCE_SUBHEADER_GC_REFINED:
      if (acce) {
        // Slot 1 is cleared after each refinement, but slot 0 only when result_value2 is not 0;
        // with 0 the first material stays in the model.
        if (packet.result_value2 != 0) acce->RemoveMaterial(packet.price, 0);
        acce->RemoveMaterial(packet.price, 1);
      }
      // The window gets the same code 4 as for a removal, so it cannot tell the two apart by this
      // call.
      __CallWindow(PHASE_WINDOW_GAME, "ActAcce", "(ib)", 4, window);
      break;
    default:
      TraceError("CPythonNetworkStream::RecvAccePacket: unknown subheader %d\n.", packet.subheader);
      break;
  }
  return true;
}

bool CPythonNetworkStream::RecvSwitchbotPacket() {
  TPacketGCSwitchbotHead head;
  if (!m_kPacket.Read(&head)) return false;
  // The header table frames this packet by its first 16 bits, while the record carries 32: the
  // two must agree, or the record is refused (and consumed with the framed packet).
  if (head.size != static_cast<DWORD>(m_kPacket.GetTotal())) {
    TraceError("CPythonNetworkStream::RecvSwitchbotPacket: total %u is not the framed %d", head.size,
               m_kPacket.GetTotal());
    return false;
  }
  switch (head.subheader) {
    case SWITCHBOT_SUBHEADER_GC_ATTRIBUTES: {
      // Whole entries only; a remainder is skipped with the packet.
      IAbstractSwitchbot* switchbot = IAbstractSwitchbot::ms_singleton;
      // The old map goes first, so the record replaces it as a whole. The entries are read even
      // without a model, and then dropped.
      if (switchbot) switchbot->ClearAttributeMap();
      const int count = m_kPacket.GetRemaining() / static_cast<int>(sizeof(TSwitchbottAttributeTable));
      for (int i = 0; i < count; ++i) {
        TSwitchbottAttributeTable entry;
        if (!m_kPacket.Read(&entry)) return false;
        if (switchbot) switchbot->AddAttributeToMap(entry);
      }
      return true;
    }
    case SWITCHBOT_SUBHEADER_GC_SLOT: {
      // The slot form has a fixed length, 58 bytes with its head; another size is refused before
      // the body is read.
      if (head.size != kSwitchbotSlotTotal) return false;
      TSwitchbotSlotUpdate update;
      if (!m_kPacket.Read(&update)) return false;
      if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) {
        // Addresses the item in the switchbot's own window. Count, sockets and attributes are
        // written to the player first, so the refresh below runs on the new values.
        const SItemPos cell(SWITCHBOT, update.slot);
        player->SetItemCount(cell, update.count);
        for (int i = 0; i < ITEM_SOCKET_SLOT_MAX_NUM; ++i)
          player->SetItemRavokSocket(cell, i, update.alSockets[i]);
        for (int i = 0; i < ITEM_ATTRIBUTE_SLOT_MAX_NUM; ++i)
          player->SetItemAttribute(cell, i, update.aAttr[i].bType, update.aAttr[i].sValue);
      }
      __CallWindow(PHASE_WINDOW_GAME, "RefreshSwitchbotItem", "(i)", update.slot);
      return true;
    }
    case SWITCHBOT_SUBHEADER_GC_TABLE: {
      if (head.size != kSwitchbotTableTotal) return false;
      TSwitchbotTable table;
      if (!m_kPacket.Read(&table)) return false;
      // The model takes the whole table at once, before the window is refreshed; without a model
      // the refresh is still called.
      if (IAbstractSwitchbot* switchbot = IAbstractSwitchbot::ms_singleton) switchbot->Update(table);
      __CallWindow(PHASE_WINDOW_GAME, "RefreshSwitchbotWindow", "()");
      return true;
    }
    default:
      return true;
  }
}

// One record carries one step: opening the window, clearing the list, one recipe entry or the end
// of loading. The list lives in the model between records, so the steps depend on arriving in
// order.
bool CPythonNetworkStream::RecvCubeRenewalPacket() {
  TPacketGCCubeRenewal packet;
  if (!m_kPacket.Read(&packet)) return false;
  IAbstractCubeRenewal* cube = IAbstractCubeRenewal::ms_singleton;
  switch (packet.subheader) {
    case CUBE_RENEWAL_SUBHEADER_GC_OPEN:
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_CUBE_RENEWAL_OPEN", "()");
      break;
    case CUBE_RENEWAL_SUBHEADER_GC_CLEAR:
      if (cube) cube->ClearList();
      break;
    case CUBE_RENEWAL_SUBHEADER_GC_RECIPE:
      // Only this subheader uses the record's entry; the others act on the subheader alone.
      if (cube) cube->ReceiveList(packet.date);
      break;
    case CUBE_RENEWAL_SUBHEADER_GC_LOADED:
      if (cube) cube->LoadingList();
      break;
    default:
      break;
  }
  return true;
}

bool CPythonNetworkStream::RecvChestDropInfo() {
  TPacketGCChestDropInfoHead head;
  if (!m_kPacket.Read(&head)) return false;
  // Whole entries only; a remainder is skipped with the packet.
  const int count = m_kPacket.GetRemaining() / static_cast<int>(sizeof(TChestDropInfo));
  // With 21 bytes left the loop runs 21 / 7 = 3 times, and each entry goes to the scripts together
  // with the chest it belongs to.
  for (int i = 0; i < count; ++i) {
    TChestDropInfo entry;
    if (!m_kPacket.Read(&entry)) return false;
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_AddChestDropInfo", "(iiiii)", head.chest_vnum, entry.value1,
                 entry.value2, entry.vnum, entry.value3);
  }
  // Sent once after the last entry, and also when there were none, so the preview is redrawn a
  // single time per record.
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_RefreshChestDropInfo", "(i)", head.chest_vnum);
  return true;
}

bool CPythonNetworkStream::RecvCaptchaPacket() {
  TPacketGCCaptcha packet;
  if (!m_kPacket.Read(&packet)) {
    Tracen("Recv Captcha Packet Error");
    return false;
  }
  const std::string challenge = NetFieldText(packet.challenge);
  // The game window leaves screen captures while a challenge shows; "1000" lets it in again.
  if (CPythonApplication* application = CPythonApplication::ms_pInstance)
    application->SetWindowInvisible(challenge != kCaptchaIncludeAgain);
  // The scripts get the text in both cases, so "1000" reaches them as well as a real challenge.
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_ShowCaptchaChallenge", "(s)", challenge.c_str());
  return true;
}

bool CPythonNetworkStream::RecvRankInfo() {
  TPacketGCRankInfo packet;
  if (!m_kPacket.Read(&packet)) return false;
  const std::string name = NetFieldText(packet.name);
  const std::string text = NetFieldText(packet.text);
  // The format string and the arguments must match one by one. The order differs from the record:
  // value1, value4, value2, name, value5, value3, value6, text, value7. Only value5 is 64-bit,
  // hence the single L.
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_RANK_APPEND", "(iiisLiisi)", packet.value1, packet.value4,
               packet.value2, name.c_str(), packet.value5, packet.value3, packet.value6, text.c_str(),
               packet.value7);
  return true;
}

bool CPythonNetworkStream::RecvViewEquipPacket() {
  TPacketGCViewEquip packet;
  if (!m_kPacket.Read(&packet)) return false;
  const DWORD vid = packet.vid;
  // The dialog is opened first, so the calls below have a dialog for this VID to fill.
  __CallWindow(PHASE_WINDOW_GAME, "OpenEquipmentDialog", "(i)", vid);
  // All 32 places are sent, empty ones included, each with its sockets and attributes.
  for (int i = 0; i < 32; ++i) {
    const TEquipViewItem& item = packet.items[i];
    __CallWindow(PHASE_WINDOW_GAME, "SetEquipmentDialogItem", "(iiii)", vid, i, item.vnum, item.count);
    for (int s = 0; s < ITEM_SOCKET_SLOT_MAX_NUM; ++s)
      __CallWindow(PHASE_WINDOW_GAME, "SetEquipmentDialogSocket", "(iiii)", vid, i, s, item.alSockets[s]);
    for (int a = 0; a < ITEM_ATTRIBUTE_SLOT_MAX_NUM; ++a) {
      __CallWindow(PHASE_WINDOW_GAME, "SetEquipmentDialogAttr", "(iiiii)", vid, i, a, item.aAttr[a].bType,
                   item.aAttr[a].sValue);
    }
  }
  return true;
}

bool CPythonNetworkStream::RecvSoulRoulette() {
  TPacketGCSoulRoulette packet;
  if (!m_kPacket.Read(&packet)) {
    Tracen("RecvSoulRoulette Error");
    return false;
  }
  switch (packet.subheader) {
    case SOUL_ROULETTE_SUBHEADER_GC_OPEN:
      // The icons are sent before the opening call, so the scripts have all 20 when the window
      // opens.
      for (int i = 0; i < 20; ++i) {
        __CallWindow(PHASE_WINDOW_GAME, "BINARY_ROULETTE_ICON", "(iii)", i, packet.entries[i].vnum,
                     packet.entries[i].count);
      }
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_ROULETTE_OPEN", "(ii)", packet.value_a, packet.value_b);
      break;
    case SOUL_ROULETTE_SUBHEADER_GC_CLOSE:
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_ROULETTE_CLOSE", "()");
      break;
    // A turn uses just the first entry, as item and count; the other 19 are ignored.
    case SOUL_ROULETTE_SUBHEADER_GC_TURN:
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_ROULETTE_TURN", "(ii)", packet.entries[0].vnum,
                   packet.entries[0].count);
      break;
    default:
      break;
  }
  return true;
}

// Maps the subheader to window calls. Both opening forms use the same script function and differ
// in its argument, 0 or 3. Values without a branch are consumed without effect.
bool CPythonNetworkStream::RecvDragonSoulRefine() {
  TPacketGCDragonSoulRefine packet;
  if (!m_kPacket.Read(&packet)) return false;
  const BYTE sub = packet.subheader;
  if (sub == DS_SUB_HEADER_OPEN) {
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_DragonSoulRefineWindow_Open", "(i)", 0);
  } else if (sub == DS_SUB_HEADER_OPEN_CHANGE_ATTR) {
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_DragonSoulRefineWindow_Open", "(i)", 3);
  } else if (sub >= DS_SUB_HEADER_REFINE_FAIL_FIRST && sub <= DS_SUB_HEADER_REFINE_FAIL_LAST) {
    // The subheader itself is passed along, so the scripts can tell the failure codes 5 to 10
    // apart.
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_DragonSoulRefineWindow_RefineFail", "(iii)", sub,
                 packet.pos.window_type, packet.pos.cell);
  } else if (sub == DS_SUB_HEADER_REFINE_SUCCEED) {
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_DragonSoulRefineWindow_RefineSucceed", "(ii)",
                 packet.pos.window_type, packet.pos.cell);
  }
  return true;
}

bool CPythonNetworkStream::RecvVoiceChatPacket() {
  SVoiceChatPacket head;
  if (!m_kPacket.Read(&head)) {
    TraceError("FAILED TO RECEIVE VOICE CHAT PACKET");
    return false;
  }
  // The name is used as a C string: one without its NUL in the field refuses the packet.
  const bool named = NetFieldLength(head.name, sizeof(head.name)) < sizeof(head.name);
  // The total must be exactly the head plus the audio: a dataSize of 320 needs a size of
  // sizeof(head) + 320. The type must be 1 to 3 and the encoded flag 0 or 1. The buffer and the
  // read below rely on dataSize having passed here.
  if (head.size < sizeof(head) || head.size != head.dataSize + sizeof(head) || head.chatType < 1 ||
      head.chatType > 3 || head.encoded > 1 || !named) {
    TraceError("INVALID VOICE CHAT PACKET");
    return false;
  }
  // A frame without audio is valid, but shows no effect and reaches neither voice chat nor the
  // scripts.
  if (head.dataSize == 0) return true;
  // Raw frames are 16-bit samples.
  if (head.encoded == 0 && (head.dataSize & 1)) return false;
  // The buffer belongs to this call and is freed on return, so the pointer handed to voice chat is
  // valid only until then.
  std::vector<char> data(head.dataSize, 0);
  if (!m_kPacket.Read(head.dataSize, data.data())) {
    TraceError(
        "FAILED TO RECEIVE AUDIO DATA! size %u, vid %u, name %s, totalSize %u, recvBufSize %d(out %d, in %d, "
        "max %d)",
        head.dataSize, head.vid, head.name, head.size, GetRecvBufferSize(), GetRecvReadPos(),
        GetRecvFillPos(), GetRecvBufferCapacity());
    return false;
  }
  // The effect needs a known character, but the sound does not: voice chat and the scripts get the
  // frame even when the speaker's VID is not found.
  if (IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton) {
    if (CInstanceBase* speaker = characters->GetInstancePtr(head.vid))
      characters->AttachSpecialEffect(speaker, kVoiceChatEffect);
  }
  if (IAbstractVoiceChat* voiceChat = IAbstractVoiceChat::ms_singleton)
    voiceChat->OnRecvVoiceChatPacket(head, data.data());
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_OnVoice", "(si)", head.name, head.chatType);
  return true;
}
