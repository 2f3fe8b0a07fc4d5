// The Game phase's party, messenger, skill-level, refine and fishing records. Each record is read and
// checked whole. The party's members and the skill levels go to the player, the friend list to the
// messenger, the fishing motions to the characters (a catch is named from the item table), and the
// game window is told what the record says.
#include <algorithm>
#include <string>

#include "ItemManager.h"
#include "NerimPrintable.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"

namespace {

#pragma pack(push, 1)
// leader_vid identifies a character. The handler looks it up to find the name, because the record
// itself carries none.
struct TPacketGCPartyInvite {
  BYTE header;
  DWORD leader_vid;
};
struct TPacketGCPartyAdd {
  BYTE header;
  DWORD pid;
  char name[CHARACTER_NAME_MAX_LEN + 1];
};
// The affects are applied by their index, 0 to 6. Packed, the record is 1 + 4 + 1 + 1 + 7 * 2 = 21
// bytes, which the assertion below holds it to.
struct TPacketGCPartyUpdate {
  BYTE header;
  DWORD pid;
  BYTE state;
  BYTE percent_hp;
  int16_t affects[7];
};
struct TPacketGCPartyLink {  // 91 and 92
  BYTE header;
  DWORD pid;
  DWORD vid;
};
// Only this head has a fixed size. What follows depends on the subheader: a single name, or for
// the list a run of state and name pairs up to the end of the packet.
struct TPacketGCMessengerHead {
  BYTE header;
  WORD size;
  BYTE subheader;
};
// The index into levels is the skill number, 0 to 254, and not the slot the player shows the skill
// in.
struct TPacketGCSkillLevel {
  BYTE header;
  BYTE levels[255];
};
struct TPlayerSkill {
  BYTE grade;
  BYTE level;
  BYTE unused[4];
};
// Also indexed by skill number, with six bytes for each skill: 1 + 255 * 6 = 1531.
struct TPacketGCSkillLevelNew {
  BYTE header;
  TPlayerSkill skills[255];
};
struct TRefineMaterial {
  DWORD vnum;
  DWORD count;
};
// All five materials are in the record whatever material_count says, so its size stays fixed at 63
// bytes. Keeping the header out of the struct lets both refine records share it.
struct TPacketGCRefineInformationBody {  // 95 after its header; 119 after its header and kind
  WORD pos;
  DWORD src_vnum;
  DWORD result_vnum;
  BYTE material_count;
  int64_t cost;
  DWORD prob;
  TRefineMaterial materials[5];
};
// info changes its meaning with the subheader: the fisher's vid for START to FAIL, and an item
// number for FISH.
struct TPacketGCFishing {
  BYTE header;
  BYTE subheader;
  DWORD info;
  BYTE dir;
};
#pragma pack(pop)

// The structs are filled straight from the packet bytes, so a changed field or constant would
// shift everything after it. These assertions stop the build instead. Here 30 leaves 25 bytes for
// the name, 24 characters and a NUL.
static_assert(sizeof(TPacketGCPartyAdd) == 30);
static_assert(sizeof(TPacketGCPartyUpdate) == 21);
static_assert(sizeof(TPacketGCPartyLink) == 9);
static_assert(sizeof(TPacketGCSkillLevel) == 256);
static_assert(sizeof(TPacketGCSkillLevelNew) == 1531);
static_assert(sizeof(TPacketGCRefineInformationBody) == 63);
static_assert(sizeof(TPacketGCFishing) == 7);

// The values run 0, 1, 2 and then 4. A subheader of 3 reaches the handler's default and is
// ignored.
enum {
  MESSENGER_SUBHEADER_GC_LIST,
  MESSENGER_SUBHEADER_GC_LOGIN,
  MESSENGER_SUBHEADER_GC_LOGOUT,
  MESSENGER_SUBHEADER_GC_REMOVE_FRIEND = 4,
};
// A friend's name keeps at most this many characters, whatever length the server gives it.
constexpr size_t kFriendNameMax = CHARACTER_NAME_MAX_LEN;

// The order matters: RecvFishing tests for values up to FAIL (4) to pick out the records that name
// a character. A new value placed before FAIL would be taken for one of those.
enum {
  FISHING_SUBHEADER_GC_START,
  FISHING_SUBHEADER_GC_STOP,
  FISHING_SUBHEADER_GC_REACT,
  FISHING_SUBHEADER_GC_SUCCESS,
  FISHING_SUBHEADER_GC_FAIL,
  FISHING_SUBHEADER_GC_FISH,
};

}  // namespace

// ---- party ----

bool CPythonNetworkStream::RecvPartyInvite() {
  TPacketGCPartyInvite packet;
  if (!m_kPacket.Read(&packet)) return false;
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  CInstanceBase* leader = characters ? characters->GetInstancePtr(packet.leader_vid) : nullptr;
  // An unknown leader is traced and the question is dropped, but the record was read whole, so it
  // still counts as handled. This also covers a missing character manager, so characters is not
  // null below.
  if (!leader) {
    TraceError(" CPythonNetworkStream::RecvPartyInvite - Failed to find leader instance [%u]\n",
               packet.leader_vid);
    return true;
  }
  const char* name = characters->GetNameString(leader);
  __CallWindow(PHASE_WINDOW_GAME, "RecvPartyInviteQuestion", "(is)", packet.leader_vid, name);
  Tracef(" >> RecvPartyInvite : %u, %s\n", packet.leader_vid, nerim::updater::Printable(name).c_str());
  return true;
}

bool CPythonNetworkStream::RecvPartyAdd() {
  TPacketGCPartyAdd packet;
  if (!m_kPacket.Read(&packet)) return false;
  const std::string name = NetFieldText(packet.name);
  // A member the player refuses (too many held) is not the scripts' either.
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  // Without a player nothing can refuse the member, so the window is still told.
  if (player && !player->AppendPartyMember(packet.pid, name.c_str())) return true;
  __CallWindow(PHASE_WINDOW_GAME, "AddPartyMember", "(is)", packet.pid, name.c_str());
  Tracef(" >> RecvPartyAdd : %u, %s\n", packet.pid, nerim::updater::Printable(name).c_str());
  return true;
}

bool CPythonNetworkStream::RecvPartyUpdate() {
  TPacketGCPartyUpdate packet;
  if (!m_kPacket.Read(&packet)) return false;
  // Only a member the player's party knows is updated.
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  // The state is taken before UpdatePartyMemberInfo replaces it. Read later, it would equal the
  // packet's state and the target board would not be refreshed.
  BYTE oldState;
  if (!player || !player->GetPartyMemberState(packet.pid, &oldState)) return true;
  player->UpdatePartyMemberInfo(packet.pid, packet.state, packet.percent_hp);
  for (BYTE i = 0; i < 7; ++i) player->UpdatePartyMemberAffect(packet.pid, i, packet.affects[i]);
  __CallWindow(PHASE_WINDOW_GAME, "UpdatePartyMemberInfo", "(i)", packet.pid);
  DWORD vid;
  // vid is used only when the lookup succeeds, so a member without a character here gets no board
  // refresh. A change in hit points or affects alone does not cause one either.
  if (player->PartyMemberPIDToVID(packet.pid, &vid) && oldState != packet.state)
    __CallWindow(PHASE_WINDOW_GAME, "RefreshTargetBoardByVID", "(i)", vid);
  return true;
}

bool CPythonNetworkStream::RecvPartyLink() {
  TPacketGCPartyLink packet;
  if (!m_kPacket.Read(&packet)) return false;
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->LinkPartyMember(packet.pid, packet.vid);
  __CallWindow(PHASE_WINDOW_GAME, "LinkPartyMember", "(ii)", packet.pid, packet.vid);
  Tracef(" >> RecvPartyLink : %u, %u\n", packet.pid, packet.vid);
  return true;
}

bool CPythonNetworkStream::RecvPartyUnlink() {
  TPacketGCPartyLink packet;
  if (!m_kPacket.Read(&packet)) return false;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  if (player) player->UnlinkPartyMember(packet.pid);
  // When the unlinked vid is the player's own character, the window drops the links of the whole
  // party. The player object is asked to unlink just this pid in both cases.
  if (player && player->IsMainCharacterIndex(packet.vid)) {
    __CallWindow(PHASE_WINDOW_GAME, "UnlinkAllPartyMember", "()");
  } else {
    __CallWindow(PHASE_WINDOW_GAME, "UnlinkPartyMember", "(i)", packet.pid);
  }
  Tracef(" >> RecvPartyUnlink : %u, %u\n", packet.pid, packet.vid);
  return true;
}

// ---- messenger ----

namespace {

constexpr BYTE kFriendOnline = 1;  // bit 0 of a friend list entry's state

// One friend name {u8 length; name}: false when it does not fit what the packet holds. The name
// keeps at most kFriendNameMax characters (up to a NUL); the whole field is consumed.
bool ReadFriendName(CNetworkPacketReader& packet, std::string* name) {
  // Look gives the bytes without consuming them, and Skip then moves past the whole field. With a
  // length of 30, at most 24 characters are kept but all 30 bytes are skipped, so the next list
  // entry starts at the right place.
  BYTE length;
  if (!packet.Read(&length)) return false;
  const BYTE* bytes = packet.Look(length);
  if (!bytes) return false;
  const char* text = reinterpret_cast<const char*>(bytes);
  name->assign(text, NetFieldLength(text, std::min<size_t>(length, kFriendNameMax)));
  return packet.Skip(length);
}

}  // namespace

bool CPythonNetworkStream::RecvMessenger() {
  TPacketGCMessengerHead head;
  if (!m_kPacket.Read(&head)) return false;
  IAbstractMessenger* messenger = IAbstractMessenger::ms_singleton;
  std::string name;
  switch (head.subheader) {
    case MESSENGER_SUBHEADER_GC_LIST:
      // The list has no count and ends where the packet does. An entry cut short fails the record,
      // but the friends before it have already been passed to the messenger.
      while (m_kPacket.GetRemaining() > 0) {
        BYTE state;
        if (!m_kPacket.Read(&state) || !ReadFriendName(m_kPacket, &name)) return false;
        // The entry is read before this test, so the loop still reaches the end of the packet when
        // there is no messenger.
        if (!messenger) continue;
        // Only bit 0 decides. A state of 3 counts as online and a state of 2 as offline.
        if (state & kFriendOnline)
          messenger->OnFriendLogin(name.c_str());
        else
          messenger->OnFriendLogout(name.c_str());
      }
      return true;
    case MESSENGER_SUBHEADER_GC_LOGIN:
      if (!ReadFriendName(m_kPacket, &name)) return false;
      if (messenger) messenger->OnFriendLogin(name.c_str());
      // Done after the messenger knows of the login, and with or without a messenger. A logout or
      // a removal does not refresh the board here.
      __RefreshTargetBoardByName(name.c_str());
      return true;
    case MESSENGER_SUBHEADER_GC_LOGOUT:
      if (!ReadFriendName(m_kPacket, &name)) return false;
      if (messenger) messenger->OnFriendLogout(name.c_str());
      return true;
    case MESSENGER_SUBHEADER_GC_REMOVE_FRIEND:
      if (!ReadFriendName(m_kPacket, &name)) return false;
      if (messenger) messenger->RemoveFriend(name.c_str());
      return true;
    default:
      return true;
  }
}

// ---- skills ----

bool CPythonNetworkStream::RecvSkillLevel() {
  TPacketGCSkillLevel packet;
  if (!m_kPacket.Read(&packet)) {
    Tracen("CPythonNetworkStream::RecvSkillLevel - RecvError");
    return false;
  }
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) {
    for (DWORD skill = 0; skill < 255; ++skill) {
      DWORD slot;
      // A skill number the player has no slot for is skipped, so slot is read only after the
      // lookup has filled it.
      if (player->GetSkillSlotIndex(skill, &slot)) player->SetSkillLevel(slot, packet.levels[skill]);
    }
  }
  // The refreshes are raised even without a player, since the flags belong to the stream and not
  // to the player.
  __RaiseRefresh(REFRESH_SKILL);
  __RaiseRefresh(REFRESH_STATUS);
  Tracef(" >> RecvSkillLevel\n");
  return true;
}

bool CPythonNetworkStream::RecvSkillLevelNew() {
  TPacketGCSkillLevelNew packet;
  if (!m_kPacket.Read(&packet)) {
    Tracen("CPythonNetworkStream::RecvSkillLevelNew - RecvError");
    return false;
  }
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) {
    // Slots 7 and 8 hold the learned skills of two small ranges; a later one wins.
    player->SetSkill(7, 0);
    // Both slots are emptied first, so a skill that is no longer learned does not stay in them.
    // With 112 and 114 both above level 0, slot 7 ends up holding 114.
    player->SetSkill(8, 0);
    for (DWORD skill = 0; skill < 255; ++skill) {
      const TPlayerSkill& learned = packet.skills[skill];
      if (learned.level != 0 && skill >= 116 && skill <= 119) player->SetSkill(8, skill);
      if (learned.level != 0 && skill >= 112 && skill <= 115) player->SetSkill(7, skill);
      // Runs for level 0 as well, so a skill that has dropped to 0 is passed on too.
      player->SetSkillLevel_(skill, learned.grade, learned.level);
    }
  }
  __RaiseRefresh(REFRESH_SKILL);
  __RaiseRefresh(REFRESH_STATUS);
  return true;
}

// ---- refine ----

namespace {

// The refine dialogue's materials: the first material_count, at most the five the record holds.
int MaterialCount(const TPacketGCRefineInformationBody& body) {
  // A count of 3 gives 3 and a count of 9 gives 5, which keeps the callers' index inside
  // materials.
  return std::min<int>(body.material_count, 5);
}

}  // namespace

bool CPythonNetworkStream::RecvRefineInformationPacket() {
  BYTE header;
  TPacketGCRefineInformationBody body;
  if (!m_kPacket.Read(&header) || !m_kPacket.Read(&body)) return false;
  // The dialogue is opened before the materials are appended to it. The cost is 64 bits wide and
  // needs the format's L; an i there would misread the arguments.
  __CallWindow(PHASE_WINDOW_GAME, "OpenRefineDialog", "(iiLi)", body.pos, body.result_vnum, body.cost,
               body.prob);
  for (int i = 0; i < MaterialCount(body); ++i) {
    __CallWindow(PHASE_WINDOW_GAME, "AppendMaterialToRefineDialog", "(ii)", body.materials[i].vnum,
                 body.materials[i].count);
  }
  return true;
}

bool CPythonNetworkStream::RecvRefineInformationPacketNew() {
  // This record has one more byte, kind, between the header and the shared body, so it must be
  // read in that place. The script gets it as the last argument.
  BYTE header, kind;
  TPacketGCRefineInformationBody body;
  if (!m_kPacket.Read(&header) || !m_kPacket.Read(&kind) || !m_kPacket.Read(&body)) return false;
  __CallWindow(PHASE_WINDOW_GAME, "OpenRefineDialog", "(iiLii)", body.pos, body.result_vnum, body.cost,
               body.prob, kind);
  for (int i = 0; i < MaterialCount(body); ++i) {
    __CallWindow(PHASE_WINDOW_GAME, "AppendMaterialToRefineDialog", "(ii)", body.materials[i].vnum,
                 body.materials[i].count);
  }
  return true;
}

// ---- fishing ----

bool CPythonNetworkStream::RecvFishing() {
  TPacketGCFishing packet;
  if (!m_kPacket.Read(&packet)) return false;
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  if (packet.subheader <= FISHING_SUBHEADER_GC_FAIL) {
    CInstanceBase* fisher = characters ? characters->GetInstancePtr(packet.info) : nullptr;
    // A fisher that is not here is no error: the record is dropped as handled.
    if (!fisher) return true;
    switch (packet.subheader) {
      case FISHING_SUBHEADER_GC_START:
        // The direction is sent in steps of five: a dir of 18 becomes 90.0.
        characters->StartFishing(fisher, static_cast<float>(packet.dir) * 5.0f);
        break;
      case FISHING_SUBHEADER_GC_STOP:
        if (characters->IsFishing(fisher)) characters->StopFishing(fisher);
        break;
      case FISHING_SUBHEADER_GC_REACT:
        if (characters->IsFishing(fisher)) characters->ReactFishing(fisher);
        break;
      case FISHING_SUBHEADER_GC_SUCCESS:
        characters->CatchSuccess(fisher);
        break;
      // Only FAIL can get here, because the test above lets through nothing higher. The failure
      // message is for the player's own character, while the motion is played for whichever
      // character failed.
      default: {
        characters->CatchFail(fisher);
        IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
        if (player && player->IsMainCharacterIndex(packet.info))
          __CallWindow(PHASE_WINDOW_GAME, "OnFishingFailure", "()");
        break;
      }
    }
    return true;
  }
  if (packet.subheader != FISHING_SUBHEADER_GC_FISH) return true;
  if (packet.info == 0) {
    __CallWindow(PHASE_WINDOW_GAME, "OnFishingNotifyUnknown", "()");
    return true;
  }
  // A known catch, told by its name and whether it is a fish (type 12), while the main character
  // still fishes or once it is done.
  CItemManager* items = CItemManager::ms_singleton;
  CItemData* item = nullptr;
  // An item number missing from the item table has no name to show, so the window is told nothing.
  if (!items || !items->GetItemDataPointer(packet.info, &item)) return true;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  CInstanceBase* main = player ? player->NEW_GetMainActorPtr() : nullptr;
  // characters may still be null at this point, as the FISH path has not used it yet, and the next
  // call needs it.
  if (!main || !characters) return true;
  constexpr BYTE kFishItemType = 12;
  const int isFish = item->GetType() == kFishItemType ? 1 : 0;
  __CallWindow(PHASE_WINDOW_GAME, characters->IsFishing(main) ? "OnFishingNotify" : "OnFishingSuccess", "(is)",
               isFish, item->GetName());
  return true;
}
