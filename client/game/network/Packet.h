#pragma once

// The records of the login and game server protocols that the connections read and write:
// little-endian, packed, texts in fixed fields.

#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>

enum {
  // Server to client, game connection.
  HEADER_GC_LOGIN_SUCCESS3 = 6,
  HEADER_GC_LOGIN_FAILURE = 7,
  HEADER_GC_CHARACTER_CREATE_SUCCESS = 8,
  HEADER_GC_CHARACTER_CREATE_FAILURE = 9,
  HEADER_GC_CHARACTER_DELETE_SUCCESS = 10,
  HEADER_GC_CHARACTER_DELETE_WRONG_SOCIAL_ID = 11,
  HEADER_GC_CHARACTER_POINT_CHANGE = 17,
  HEADER_GC_LOGIN_SUCCESS4 = 32,
  HEADER_GC_PING = 44,
  HEADER_GC_EMPIRE = 90,
  HEADER_GC_CHANGE_NAME = 107,
  HEADER_GC_AUTH_SUCCESS = 118,
  HEADER_GC_OFFLINESHOP = 139,
  HEADER_GC_HYBRIDCRYPT_KEYS = 152,
  HEADER_GC_HYBRIDCRYPT_SDB = 153,
  HEADER_GC_HANDSHAKE_OK = 252,
  HEADER_GC_PHASE = 253,
  HEADER_GC_HANDSHAKE = 255,

  // Server to client, game phase.
  HEADER_GC_CHARACTER_ADD = 1,
  HEADER_GC_CHARACTER_DEL = 2,
  HEADER_GC_MOVE = 3,
  HEADER_GC_CHAT = 4,
  HEADER_GC_SYNC_POSITION = 5,
  HEADER_GC_STUN = 13,
  HEADER_GC_DEAD = 14,
  HEADER_GC_PLAYER_POINTS = 16,
  HEADER_GC_CHANGE_SPEED = 18,
  HEADER_GC_CHARACTER_UPDATE = 19,
  HEADER_GC_ITEM_SET = 20,
  HEADER_GC_ITEM_SET2 = 21,
  HEADER_GC_ITEM_USE = 22,
  HEADER_GC_ITEM_UPDATE = 25,
  HEADER_GC_ITEM_GROUND_ADD = 26,
  HEADER_GC_ITEM_GROUND_DEL = 27,
  HEADER_GC_QUICKSLOT_ADD = 28,
  HEADER_GC_QUICKSLOT_DEL = 29,
  HEADER_GC_QUICKSLOT_SWAP = 30,
  HEADER_GC_ITEM_OWNERSHIP = 31,
  HEADER_GC_WHISPER = 34,
  HEADER_GC_MOTION = 36,
  HEADER_GC_SHOP = 38,
  HEADER_GC_SHOP_SIGN = 39,
  HEADER_GC_DUEL_START = 40,
  HEADER_GC_PVP = 41,
  HEADER_GC_EXCHANGE = 42,
  HEADER_GC_CHARACTER_POSITION = 43,
  HEADER_GC_SCRIPT = 45,
  HEADER_GC_QUEST_CONFIRM = 46,
  HEADER_GC_MOUNT = 61,
  HEADER_GC_OWNERSHIP = 62,
  HEADER_GC_TARGET = 63,
  HEADER_GC_WARP = 65,
  HEADER_GC_ADD_FLY_TARGETING = 69,
  HEADER_GC_CREATE_FLY = 70,
  HEADER_GC_FLY_TARGETING = 71,
  HEADER_GC_SKILL_LEVEL = 72,
  HEADER_GC_MESSENGER = 74,
  HEADER_GC_GUILD = 75,
  HEADER_GC_SKILL_LEVEL_NEW = 76,
  HEADER_GC_PARTY_INVITE = 77,
  HEADER_GC_PARTY_ADD = 78,
  HEADER_GC_PARTY_UPDATE = 79,
  HEADER_GC_PARTY_REMOVE = 80,
  HEADER_GC_QUEST_INFO = 81,
  HEADER_GC_REQUEST_MAKE_GUILD = 82,
  HEADER_GC_PARTY_PARAMETER = 83,
  HEADER_GC_SAFEBOX_MONEY_CHANGE = 84,
  HEADER_GC_SAFEBOX_SET = 85,
  HEADER_GC_SAFEBOX_DEL = 86,
  HEADER_GC_SAFEBOX_WRONG_PASSWORD = 87,
  HEADER_GC_SAFEBOX_SIZE = 88,
  HEADER_GC_FISHING = 89,
  HEADER_GC_PARTY_LINK = 91,
  HEADER_GC_PARTY_UNLINK = 92,
  HEADER_GC_ITEMSHOP = 93,
  HEADER_GC_REFINE_INFORMATION = 95,
  HEADER_GC_OBSERVER_ADD = 96,
  HEADER_GC_OBSERVER_REMOVE = 97,
  HEADER_GC_OBSERVER_MOVE = 98,
  HEADER_GC_VIEW_EQUIP = 99,
  HEADER_GC_TIME = 106,
  HEADER_GC_DUNGEON = 110,
  HEADER_GC_WALK_MODE = 111,
  HEADER_GC_CHANGE_SKILL_GROUP = 112,
  HEADER_GC_SPECIAL_EFFECT = 114,
  HEADER_GC_NPC_POSITION = 115,
  HEADER_GC_BOSS_POSITION = 116,
  HEADER_GC_REFINE_INFORMATION_NEW = 119,
  HEADER_GC_CHARACTER_ADD2 = 120,
  HEADER_GC_CHANNEL = 121,
  HEADER_GC_MALL_OPEN = 122,
  HEADER_GC_TARGET_UPDATE = 123,
  HEADER_GC_TARGET_DELETE = 124,
  HEADER_GC_TARGET_CREATE_NEW = 125,
  HEADER_GC_AFFECT_ADD = 126,
  HEADER_GC_AFFECT_REMOVE = 127,
  HEADER_GC_MALL_SET = 128,
  HEADER_GC_MALL_DEL = 129,
  HEADER_GC_LAND_LIST = 130,
  HEADER_GC_LOVER_INFO = 131,
  HEADER_GC_LOVE_POINT_UPDATE = 132,
  HEADER_GC_DIG_MOTION = 134,
  HEADER_GC_DAMAGE_INFO = 135,
  HEADER_GC_CHAR_ADDITIONAL_INFO = 136,
  HEADER_GC_TARGET_INFO = 140,
  HEADER_GC_SOUL_ROULETTE = 145,
  HEADER_GC_EVENT_MANAGER = 146,
  HEADER_GC_CHAMPIONS_LEAGUE_QUEUE_TIME = 155,
  HEADER_GC_MARK_UPLOAD_VALUE = 161,
  HEADER_GC_BUFF_NPC_WINDOW = 164,
  HEADER_GC_BUFF_NPC_USE_SKILL = 165,
  HEADER_GC_SWITCHBOT = 171,
  HEADER_GC_CUBE_RENEWAL = 173,
  HEADER_GC_VOICE_CHAT = 182,
  HEADER_GC_SPECIFIC_EFFECT = 208,
  HEADER_GC_DRAGON_SOUL_REFINE = 209,
  HEADER_GC_ACCE = 215,
  HEADER_GC_EVENT_SCORE = 216,
  HEADER_GC_KILL_INFO = 218,
  HEADER_GC_CHEST_DROP_INFO = 219,
  HEADER_GC_RANK_INFO = 226,
  HEADER_GC_CAPTCHA = 237,
  HEADER_GC_LOOTING = 240,

  // Server to client, login connection.
  HEADER_AC_FILLER = 0x00,
  HEADER_AC_LOGIN_FAILURE = 0x07,
  HEADER_AC_PING = 0x2C,
  HEADER_AC_AUTH_SUCCESS = 0x96,
  HEADER_AC_PANAMA_PACK = 0x97,
  HEADER_AC_HYBRIDCRYPT_KEYS = 0x98,
  HEADER_AC_HYBRIDCRYPT_SDB = 0x99,
  HEADER_AC_PHASE = 0xFD,
  HEADER_AC_HANDSHAKE = 0xFF,

  // Client to server.
  HEADER_CG_LOGIN = 1,
  HEADER_CG_CHARACTER_CREATE = 4,
  HEADER_CG_CHARACTER_DELETE = 5,
  HEADER_CG_CHARACTER_SELECT = 6,
  HEADER_CG_EMPIRE = 90,
  HEADER_CG_CHANGE_NAME = 106,
  HEADER_CG_LOGIN2 = 109,
  HEADER_CG_LOGIN3 = 111,
  HEADER_CG_PONG = 254,
  HEADER_CG_HANDSHAKE_OK = 252,
  HEADER_CG_HANDSHAKE = 255,

  // Client to server, game phase.
  HEADER_CG_ATTACK = 2,
  HEADER_CG_CHAT = 3,
  HEADER_CG_CHARACTER_MOVE = 7,
  HEADER_CG_SYNC_POSITION = 8,
  HEADER_CG_ITEM_USE = 11,
  HEADER_CG_ITEM_DROP = 12,
  HEADER_CG_ITEM_MOVE = 13,
  HEADER_CG_ITEM_PICKUP = 15,
  HEADER_CG_QUICKSLOT_ADD = 16,
  HEADER_CG_QUICKSLOT_DEL = 17,
  HEADER_CG_QUICKSLOT_SWAP = 18,
  HEADER_CG_WHISPER = 19,
  HEADER_CG_ITEM_DROP2 = 20,
  HEADER_CG_ITEM_DESTROY = 21,
  HEADER_CG_CHEST_OPEN = 22,
  HEADER_CG_ON_CLICK = 26,
  HEADER_CG_EXCHANGE = 27,
  HEADER_CG_CHARACTER_POSITION = 28,
  HEADER_CG_SCRIPT_ANSWER = 29,
  HEADER_CG_QUEST_INPUT_STRING = 30,
  HEADER_CG_QUEST_CONFIRM = 31,
  HEADER_CG_QUEST_CANCEL = 32,
  HEADER_CG_SHOP = 50,
  HEADER_CG_FLY_TARGETING = 51,
  HEADER_CG_USE_SKILL = 52,
  HEADER_CG_ADD_FLY_TARGETING = 53,
  HEADER_CG_SHOOT = 54,
  HEADER_CG_MYSHOP = 55,
  HEADER_CG_ITEM_USE_TO_ITEM = 60,
  HEADER_CG_TARGET = 61,
  HEADER_CG_SCRIPT_BUTTON = 66,
  HEADER_CG_MESSENGER = 67,
  HEADER_CG_MALL_CHECKOUT = 69,
  HEADER_CG_SAFEBOX_CHECKIN = 70,
  HEADER_CG_SAFEBOX_CHECKOUT = 71,
  HEADER_CG_PARTY_INVITE = 72,
  HEADER_CG_PARTY_INVITE_ANSWER = 73,
  HEADER_CG_PARTY_REMOVE = 74,
  HEADER_CG_PARTY_SET_STATE = 75,
  HEADER_CG_PARTY_USE_SKILL = 76,
  HEADER_CG_SAFEBOX_ITEM_MOVE = 77,
  HEADER_CG_PARTY_PARAMETER = 78,
  HEADER_CG_GUILD = 80,
  HEADER_CG_ANSWER_MAKE_GUILD = 81,
  HEADER_CG_FISHING = 82,
  HEADER_CG_GIVE_ITEM = 83,
  HEADER_CG_OFFLINESHOP = 84,
  HEADER_CG_BUFF_NPC_CREATE = 86,
  HEADER_CG_BUFF_NPC_ACTION = 87,
  HEADER_CG_TARGET_INFO_LOAD = 89,
  HEADER_CG_REFINE = 96,
  HEADER_CG_SELECT_ITEM = 114,
  HEADER_CG_SOUL_ROULETTE = 136,
  HEADER_CG_CHAMPIONS_LEAGUE_SEARCH = 150,
  HEADER_CG_CHAMPIONS_LEAGUE_TOP = 151,
  HEADER_CG_CHAMPIONS_LEAGUE_HISTORY = 152,
  HEADER_CG_CHAMPIONS_LEAGUE_HISTORY_DETAILS = 153,
  HEADER_CG_CHAMPIONS_LEAGUE_QUEUE = 154,
  HEADER_CG_SWITCHBOT = 171,
  HEADER_CG_CUBE_RENEWAL = 172,
  HEADER_CG_DRAGON_SOUL_REFINE = 205,
  HEADER_CG_VOICE_CHAT = 207,
  HEADER_CG_ACCE = 211,
  HEADER_CG_CHEST_DROP_INFO = 215,
  HEADER_CG_ITEM_COMBINATION = 225,
  HEADER_CG_ITEM_COMBINATION_CANCEL = 226,
  HEADER_CG_LOOT_FILTER = 230,
  HEADER_CG_CAPTCHA = 237,
  HEADER_CG_CLIENT_VERSION = 241,
};

// Phase values of the phase packet.
enum {
  PHASE_CLOSE = 0,
  PHASE_HANDSHAKE = 1,
  PHASE_LOGIN = 2,
  PHASE_SELECT = 3,
  PHASE_LOADING = 4,
  PHASE_GAME = 5,
  PHASE_AUTH = 10,  // login connection: send the login request
};

enum {
  ID_MAX_NUM = 30,
  PASS_MAX_NUM = 16,
  CHARACTER_NAME_MAX_LEN = 24,
  GUILD_NAME_MAX_LEN = 12,
  PLAYER_PER_ACCOUNT3 = 3,
  PLAYER_PER_ACCOUNT4 = 4,
  PRIVATE_CODE_LENGTH = 8,
  LOGIN_STATUS_MAX_LEN = 8,
  CLIENT_VERSION_MAX_LEN = 32,
  DEVICE_ID_FIELD_LEN = 19,
  FILE_NAME_LEN = 256,
  PANAMA_IV_LEN = 32,
};

#pragma pack(push, 1)

struct TPacketGCPhase {
  BYTE header;
  BYTE phase;
};

struct TPacketGCHandshake {
  BYTE bHeader;
  DWORD dwHandshake;
  DWORD dwTime;
  int32_t lDelta;
};

struct TPacketGCLoginFailure {
  BYTE header;
  char szStatus[LOGIN_STATUS_MAX_LEN + 1];
};

// One character slot exactly as the server sends it.
struct TSimplePlayerInformation {
  DWORD dwID;
  char szName[CHARACTER_NAME_MAX_LEN + 1];
  BYTE byJob;
  BYTE byLevel;
  DWORD dwPlayMinutes;
  BYTE byST, byHT, byDX, byIQ;
  DWORD wMainPart;
  BYTE bChangeName;
  DWORD wHairPart;
  DWORD dwAccePart;
  BYTE reserved[12];
  DWORD lAddr;  // lowest byte = first number of the dotted form
  WORD wPort;
  BYTE bySkillGroup;
};

template <int N>
struct TPacketGCLoginSuccess {
  BYTE bHeader;
  TSimplePlayerInformation players[N];
  DWORD guild_id[N];
  char guild_name[N][GUILD_NAME_MAX_LEN + 2];
  DWORD handle;
  DWORD random_key;
};
typedef TPacketGCLoginSuccess<PLAYER_PER_ACCOUNT3> TPacketGCLoginSuccess3;
typedef TPacketGCLoginSuccess<PLAYER_PER_ACCOUNT4> TPacketGCLoginSuccess4;

struct TPacketGCPlayerCreateSuccess {
  BYTE header;
  BYTE bAccountCharacterSlot;
  TSimplePlayerInformation kSimplePlayerInfomation;
};

struct TPacketGCCreateFailure {
  BYTE header;
  BYTE bType;
};

struct TPacketGCDestroyCharacterSuccess {
  BYTE header;
  BYTE account_index;
};

struct TPacketGCEmpire {
  BYTE bHeader;
  BYTE bEmpire;
};

struct TPacketGCChangeName {
  BYTE header;
  DWORD pid;
  char name[CHARACTER_NAME_MAX_LEN + 1];
};

struct TPacketGCAuthSuccess {
  BYTE bHeader;
  DWORD dwLoginKey;
};

// Hybrid-crypt packets: this head, then the stream.
struct TPacketGCHybridCryptHead {
  BYTE bHeader;
  WORD wDynamicPacketSize;
  DWORD iKeyStreamLen;
};

struct TPacketCGLogin2 {
  BYTE header;
  char name[ID_MAX_NUM + 1];
  DWORD login_key;
  DWORD adwClientKey[4];
};

struct TPacketCGLogin {
  BYTE header;
  char name[ID_MAX_NUM + 1];
  char pwd[PASS_MAX_NUM + 1];
};

struct TPacketCGEmpire {
  BYTE bHeader;
  BYTE bEmpire;
};

struct TPacketCGPlayerSelect {
  BYTE header;
  BYTE player_index;
  char locale[3];
};

struct TPacketCGCreateCharacter {
  BYTE header;
  BYTE index;
  char name[CHARACTER_NAME_MAX_LEN + 1];
  WORD job;
  BYTE shape;
  BYTE CON;
  BYTE INT;
  BYTE STR;
  BYTE DEX;
};

struct TPacketCGDestroyCharacter {
  BYTE header;
  BYTE index;
  char szPrivateCode[PRIVATE_CODE_LENGTH];
};

struct TPacketCGChangeName {
  BYTE header;
  BYTE index;
  char name[CHARACTER_NAME_MAX_LEN + 1];
};

// Login connection.
struct TPacketAuthSuccess {
  BYTE bHeader;
  DWORD dwLoginKey;
  BYTE bResult;
};

struct TPacketPanamaPack {
  BYTE bHeader;
  char szPackName[FILE_NAME_LEN];
  BYTE abIV[PANAMA_IV_LEN];
};

struct TPacketCGLogin3 {
  BYTE header;
  char name[ID_MAX_NUM + 1];
  char pwd[PASS_MAX_NUM + 1];
  DWORD adwClientKey[4];
  char clientVersion[CLIENT_VERSION_MAX_LEN + 1];
  char deviceId[DEVICE_ID_FIELD_LEN];
};

// ---- game phase: shared records ----

enum {
  ITEM_SOCKET_SLOT_MAX_NUM = 6,
  ITEM_ATTRIBUTE_SLOT_MAX_NUM = 7,
  SHOP_SIGN_MAX_LEN = 32,
  QUEST_INPUT_STRING_MAX_NUM = 64,
  GUILD_GRADE_NAME_MAX_LEN = 8,
  GUILD_COMMENT_MAX_LEN = 50,
  MESSENGER_NAME_MAX_LEN = 23,
  CHAT_MAX_LEN = 512,
  WHISPER_MAX_LEN = 255,
  SWITCHBOT_ALTERNATIVE_COUNT = 2,
  DRAGON_SOUL_REFINE_GRID_SIZE = 15,
  LOOT_FILTER_SETTINGS_SIZE = 92,
  CLIENT_VERSION_CODE_LEN = 10,
};

// Window types of an item's place (the player module's constants).
enum EWindows {
  RESERVED_WINDOW = 0,
  INVENTORY = 1,
  EQUIPMENT = 2,
  SAFEBOX = 3,
  MALL = 4,
  DRAGON_SOUL_INVENTORY = 5,
  SWITCHBOT = 11,
  GROUND = 12,
  BUFF_EQUIPMENT = 16,
};

// The equipment cells of the inventory window (225 body ... 229 weapon ...).
enum { c_Equipment_Start = 225, c_Equipment_End = 256, c_Equipment_Weapon = 229 };

// An item's place: a window and a cell, 3 bytes on the wire. A plain record (records that hold it
// are cleared or filled whole).
struct SItemPos {
  BYTE window_type;
  WORD cell;

  SItemPos() = default;
  SItemPos(BYTE windowType, WORD cellIndex) : window_type(windowType), cell(cellIndex) {}
  // Window 1 or 2, cells 225 to 256.
  bool IsEquipCell() const {
    return (window_type == INVENTORY || window_type == EQUIPMENT) && cell >= c_Equipment_Start &&
           cell <= c_Equipment_End;
  }
  bool operator==(const SItemPos& other) const {
    return window_type == other.window_type && cell == other.cell;
  }
};
typedef SItemPos TItemPos;

struct TPlayerItemAttribute {
  BYTE bType;
  int16_t sValue;
};

// The client's item record, kept by the player, the safebox and the mall.
struct packet_item {
  DWORD vnum;
  BYTE count;
  DWORD flags;
  DWORD anti_flags;
  int32_t alSockets[ITEM_SOCKET_SLOT_MAX_NUM];
  TPlayerItemAttribute aAttr[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
};

// One affect of the main character as the server sends it and the player keeps it (21 bytes).
struct SPacketAffectElement {
  DWORD type;
  BYTE pointIndex;
  int32_t pointValue;
  DWORD flag;
  int32_t duration;  // the time left
  int32_t value;
};

// One event of the event calendar as the server sends it and the player keeps it (81 bytes). The
// two texts are NUL-ended within their fields once stored.
struct event_struct_ {
  WORD id;
  BYTE kind;
  DWORD start_time;
  DWORD end_time;
  BYTE value1;
  BYTE value2;
  DWORD values[4];
  BYTE value3;  // the state
  BYTE unused;
  char name[25];
  char text[25];
};

// One item of a shop the server opens, as the shop packets carry it and the shop keeps it (68 bytes).
struct packet_shop_item {
  DWORD vnum;
  int64_t price;
  DWORD cheque;
  BYTE count;
  BYTE display_pos;  // not read by the client
  int32_t alSockets[ITEM_SOCKET_SLOT_MAX_NUM];
  TPlayerItemAttribute aAttr[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
  BYTE price_type;
  DWORD price_vnum;
};

// One item of a private shop as the shop model builds it.
struct SShopItemTable {
  DWORD vnum;
  BYTE count;
  SItemPos pos;
  int64_t price;
  DWORD cheque;
  BYTE display_pos;
  int32_t alSockets[ITEM_SOCKET_SLOT_MAX_NUM];
  TPlayerItemAttribute aAttr[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
  BYTE price_type;
  DWORD price_vnum;
};

// One wanted attribute set of a switchbot slot.
struct TSwitchbotAttributeAlternativeTable {
  TPlayerItemAttribute attributes[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
};

// ---- game phase: server records ----

struct TPacketGCCharacterAdd {
  BYTE header;
  DWORD dwVID;
  float angle;
  int32_t x, y, z;
  BYTE bType;
  DWORD wRaceNum;
  BYTE bMovingSpeed;
  BYTE bAttackSpeed;
  BYTE bStateFlag;
  DWORD dwAffectFlag[2];
};

// The parts of a character as the records carry them.
enum {
  CHR_EQUIPPART_ARMOR,
  CHR_EQUIPPART_WEAPON,
  CHR_EQUIPPART_HEAD,
  CHR_EQUIPPART_HAIR,
  CHR_EQUIPPART_ACCE,
  CHR_EQUIPPART_NUM
};
enum { BATTLE_INFO_NUM = 5 };

struct TPacketGCCharacterAdditionalInfo {
  BYTE header;
  DWORD dwVID;
  char name[CHARACTER_NAME_MAX_LEN + 1];
  DWORD awPart[CHR_EQUIPPART_NUM];
  BYTE bEmpire;
  DWORD dwGuildID;
  DWORD dwLevel;
  int32_t sAlignment;
  int32_t alBattleInfo[BATTLE_INFO_NUM];
  BYTE bPKMode;
  DWORD dwMountVnum;
  DWORD dwArrow;
  char country_flag[3];
};

struct TPacketGCCharacterAdd2 {
  BYTE header;
  DWORD dwVID;
  char name[CHARACTER_NAME_MAX_LEN + 1];
  float angle;
  int32_t x, y, z;
  BYTE bType;
  DWORD wRaceNum;
  DWORD awPart[CHR_EQUIPPART_NUM];
  BYTE bMovingSpeed;
  BYTE bAttackSpeed;
  BYTE bStateFlag;
  DWORD dwAffectFlag[2];
  BYTE bEmpire;
  DWORD dwGuildID;
  int32_t sAlignment;
  int32_t alBattleInfo[BATTLE_INFO_NUM];
  BYTE bPKMode;
  DWORD dwMountVnum;
  DWORD dwArrow;
};

struct TPacketGCCharacterUpdate {
  BYTE header;
  DWORD dwVID;
  DWORD awPart[CHR_EQUIPPART_NUM];
  BYTE bMovingSpeed;
  BYTE bAttackSpeed;
  BYTE bStateFlag;
  DWORD dwAffectFlag[2];
  DWORD dwGuildID;
  int32_t sAlignment;
  int32_t alBattleInfo[BATTLE_INFO_NUM];
  BYTE bPKMode;
  DWORD dwMountVnum;
  DWORD dwArrow;
};

struct TPacketGCCharacterDelete {
  BYTE header;
  DWORD dwVID;
};

struct TPacketGCMove {
  BYTE bHeader;
  BYTE bFunc;
  BYTE bArg;
  BYTE bRot;  // steps of 5 degrees
  DWORD dwVID;
  int32_t lX, lY;
  DWORD dwTime;
  DWORD dwDuration;
};

struct TPacketGCOwnership {
  BYTE bHeader;
  DWORD dwOwnerVID;
  DWORD dwVictimVID;
};

// Sync position: this head, then (size - 3) / 12 elements.
struct TPacketGCSyncPosition {
  BYTE bHeader;
  WORD wSize;
};
struct TPacketGCSyncPositionElement {
  DWORD dwVID;
  int32_t lX, lY;
};

struct TPacketGCBuffNPCUseSkill {
  BYTE header;
  DWORD dwSkillIndex;
  DWORD dwVID;
  DWORD dwSkillLevel;
};

// The records the game phase's dispatcher reads itself.
struct TPacketGCStun {
  BYTE header;
  DWORD vid;
};
struct TPacketGCChangeSpeed {
  BYTE header;
  DWORD vid;
  WORD moving_speed;
};
struct TPacketGCMotion {
  BYTE header;
  DWORD vid;
  DWORD victim_vid;
  WORD motion;
};
struct TPacketGCCharacterPosition {
  BYTE header;
  DWORD vid;
  BYTE position;
};
struct TPacketGCMount {
  BYTE header;
  DWORD vid;
  BYTE rest[13];
};
struct TPacketGCPartyRemove {
  BYTE header;
  DWORD pid;
};
struct TPacketGCPartyParameter {
  BYTE header;
  BYTE bDistributeMode;
};
struct TPacketGCTime {
  BYTE header;
  DWORD time;
};
// Dungeon: this head, then for sub-header 1 two 64-bit values x and y.
struct TPacketGCDungeon {
  BYTE header;
  WORD size;
  BYTE subheader;
};
enum { DUNGEON_SUBHEADER_GC_DESTINATION_POSITION = 1 };
struct TPacketGCDungeonDestPosition {
  int64_t x;
  int64_t y;
};
struct TPacketGCWalkMode {
  BYTE header;
  DWORD vid;
  BYTE mode;
};
struct TPacketGCChangeSkillGroup {
  BYTE header;
  BYTE skill_group;
};
struct TPacketGCChannel {
  BYTE header;
  BYTE channel;
};
// A party observer on the minimap (96 add, 97 remove, 98 move): its position in hundreds of units.
struct TPacketGCObserver {
  BYTE header;
  DWORD vid;
  WORD x, y;
};
struct TPacketGCTargetUpdate {
  BYTE header;
  DWORD dwID;
  int32_t lX, lY;
};
struct TPacketGCTargetDelete {
  BYTE header;
  DWORD dwID;
};
struct TPacketGCLoverInfo {
  BYTE header;
  char name[CHARACTER_NAME_MAX_LEN + 1];
  BYTE love_point;
};
struct TPacketGCLovePointUpdate {
  BYTE header;
  BYTE love_point;
};
struct TPacketGCChampionsLeagueQueueTime {
  BYTE header;
  DWORD value;
};
struct TPacketGCMarkUploadValue {
  BYTE header;
  uint64_t value;
};
struct TPacketGCBuffNPCWindow {
  BYTE header;
  BYTE type;
  BYTE rest[16];
};
struct TPacketGCEventScore {
  BYTE header;
  BYTE a;
  DWORD values[5];
};
struct TPacketGCKillInfo {
  BYTE header;
  BYTE a, b, c;
  char first[CHARACTER_NAME_MAX_LEN + 1];
  char second[CHARACTER_NAME_MAX_LEN + 1];
};
struct TPacketGCLooting {
  BYTE header;
  BYTE type;
  DWORD item_id;
};

// Items.
struct TPacketGCItemSet {
  BYTE header;
  SItemPos Cell;
  DWORD vnum;
  BYTE count;
  int32_t alSockets[ITEM_SOCKET_SLOT_MAX_NUM];
  TPlayerItemAttribute aAttr[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
};
// Also the safebox's (85) and the mall's (128) item record, the cell being their slot.
struct TPacketGCItemSet2 {
  BYTE header;
  SItemPos Cell;
  DWORD vnum;
  BYTE count;
  DWORD flags;
  DWORD anti_flags;
  BYTE highlight;
  int32_t alSockets[ITEM_SOCKET_SLOT_MAX_NUM];
  TPlayerItemAttribute aAttr[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
};
struct TPacketGCItemUse {
  BYTE header;
  BYTE rest[15];
};
struct TPacketGCItemUpdate {
  BYTE header;
  SItemPos Cell;
  BYTE count;
  int32_t alSockets[ITEM_SOCKET_SLOT_MAX_NUM];
  TPlayerItemAttribute aAttr[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
};
struct TPacketGCItemGroundAdd {
  BYTE bHeader;
  int32_t x, y, z;
  DWORD dwVID;
  DWORD dwVnum;
};
struct TPacketGCItemGroundDel {
  BYTE bHeader;
  DWORD dwVID;
};
struct TPacketGCItemOwnership {
  BYTE bHeader;
  DWORD dwVID;
  char szName[CHARACTER_NAME_MAX_LEN + 1];
};
struct TPacketGCQuickSlotAdd {
  BYTE header;
  BYTE pos;
  BYTE type;
  BYTE slot_pos;
};
struct TPacketGCQuickSlotDel {
  BYTE header;
  BYTE pos;
};
struct TPacketGCQuickSlotSwap {
  BYTE header;
  BYTE pos;
  BYTE change_pos;
};
struct TPacketGCSafeboxMoneyChange {
  BYTE bHeader;
  DWORD dwMoney;
};
struct TPacketGCSafeboxSlot {  // 86 and 129
  BYTE bHeader;
  BYTE pos;
};
struct TPacketGCSafeboxSize {  // 88 and 122
  BYTE bHeader;
  BYTE bSize;
};

// ---- game phase: client records ----

struct TPacketCGChat {  // then the text and its NUL
  BYTE header;
  WORD length;
  BYTE type;
};
struct TPacketCGWhisper {  // then the text and its NUL
  BYTE bHeader;
  WORD wSize;
  char szNameTo[CHARACTER_NAME_MAX_LEN + 1];
};

struct TPacketCGState {
  BYTE bHeader;
  BYTE bFunc;
  BYTE bArg;
  BYTE bRot;
  int32_t lX, lY;
  DWORD dwTime;
};
struct TPacketCGAttack {
  BYTE bHeader;
  BYTE bType;
  DWORD dwVictimVID;
  BYTE reserved[2];
};
struct TPacketCGShoot {
  BYTE bHeader;
  BYTE bType;
};
struct TPacketCGFlyTargeting {  // 51 and 53
  BYTE bHeader;
  DWORD dwTargetVID;
  int32_t lX, lY;
};
struct TPacketCGVID {  // the one-VID requests: target 61, on-click 26, target information 89
  BYTE header;
  DWORD dwVID;
};
struct TPacketCGUseSkill {
  BYTE bHeader;
  DWORD dwVnum;
  DWORD dwTargetVID;
};
struct TPacketCGCharacterPosition {
  BYTE header;
  BYTE position;
};
struct TPacketCGSyncPositionElement {
  DWORD dwVID;
  int32_t lX, lY;
};

struct TPacketCGItemUse {  // also destroy (21)
  BYTE header;
  SItemPos pos;
};
struct TPacketCGItemDrop {
  BYTE header;
  SItemPos pos;
  DWORD elk;
};
struct TPacketCGItemDrop2 {
  BYTE header;
  SItemPos pos;
  DWORD gold;
  BYTE count;
};
struct TPacketCGItemMove {
  BYTE header;
  SItemPos pos;
  SItemPos change_pos;
  BYTE num;
};
struct TPacketCGItemPickUp {
  BYTE header;
  DWORD vid;
};
struct TPacketCGQuickSlotAdd {
  BYTE header;
  BYTE pos;
  BYTE type;
  BYTE slot_pos;
};
struct TPacketCGQuickSlotDel {
  BYTE header;
  BYTE pos;
};
struct TPacketCGQuickSlotSwap {
  BYTE header;
  BYTE pos;
  BYTE change_pos;
};
struct TPacketCGChestOpen {
  BYTE header;
  SItemPos pos;
  WORD count;
};
enum {
  SHOP_SUBHEADER_CG_END,
  SHOP_SUBHEADER_CG_BUY,
  SHOP_SUBHEADER_CG_SELL,
  SHOP_SUBHEADER_CG_SELL2,
};
struct TPacketCGShopEnd {
  BYTE header;
  BYTE subheader;
};
struct TPacketCGShopBuy {
  BYTE header;
  BYTE subheader;
  BYTE count;
  BYTE pos;
};
struct TPacketCGShopSell {
  BYTE header;
  BYTE subheader;
  BYTE pos;
};
struct TPacketCGShopSell2 {
  BYTE header;
  BYTE subheader;
  WORD pos;
  BYTE count;
};
struct TPacketCGItemUseToItem {
  BYTE header;
  SItemPos source_pos;
  SItemPos target_pos;
};
struct TPacketCGMallCheckout {  // also the safebox check-out (71)
  BYTE bHeader;
  BYTE bMallPos;
  SItemPos ItemPos;
};
struct TPacketCGSafeboxCheckin {
  BYTE bHeader;
  SItemPos ItemPos;
  BYTE bSafePos;
};
struct TPacketCGSafeboxItemMove {
  BYTE header;
  SItemPos pos;
  SItemPos change_pos;
  BYTE num;
};

enum {
  MESSENGER_SUBHEADER_CG_ADD_BY_VID,
  MESSENGER_SUBHEADER_CG_ADD_BY_NAME,
  MESSENGER_SUBHEADER_CG_REMOVE,
};
struct TPacketCGMessengerAddByVID {
  BYTE header;
  BYTE subheader;
  DWORD vid;
};
struct TPacketCGMessengerName {  // add by name (1) and remove (2)
  BYTE header;
  BYTE subheader;
  char name[MESSENGER_NAME_MAX_LEN + 1];
};
struct TPacketCGPartyInvite {  // also the removal (74)
  BYTE header;
  DWORD vid;
};
struct TPacketCGPartyInviteAnswer {
  BYTE header;
  DWORD leader_pid;
  BYTE accept;
};
struct TPacketCGPartySetState {
  BYTE header;
  DWORD pid;
  BYTE byState;
  BYTE byFlag;
};
struct TPacketCGPartyUseSkill {
  BYTE header;
  BYTE bySkillIndex;
  DWORD vid;
};
struct TPacketCGPartyParameter {
  BYTE header;
  BYTE bDistributeMode;
};

enum {
  GUILD_SUBHEADER_CG_ADD_MEMBER,
  GUILD_SUBHEADER_CG_REMOVE_MEMBER,
  GUILD_SUBHEADER_CG_CHANGE_GRADE_NAME,
  GUILD_SUBHEADER_CG_CHANGE_GRADE_AUTHORITY,
  GUILD_SUBHEADER_CG_OFFER,
  GUILD_SUBHEADER_CG_POST_COMMENT,
  GUILD_SUBHEADER_CG_DELETE_COMMENT,
  GUILD_SUBHEADER_CG_REFRESH_COMMENT,
  GUILD_SUBHEADER_CG_CHANGE_MEMBER_GRADE,
  GUILD_SUBHEADER_CG_USE_SKILL,
  GUILD_SUBHEADER_CG_CHANGE_MEMBER_GENERAL,
  GUILD_SUBHEADER_CG_GUILD_INVITE_ANSWER,
  GUILD_SUBHEADER_CG_CHARGE_GSP,
  GUILD_SUBHEADER_CG_DEPOSIT_MONEY,
  GUILD_SUBHEADER_CG_WITHDRAW_MONEY,
};
struct TPacketCGGuild {  // the head of every guild request
  BYTE byHeader;
  BYTE bySubHeader;
};
struct TPacketCGGuildU32 {  // add, remove, offer, delete comment, GSP, deposit, withdraw
  TPacketCGGuild head;
  DWORD value;
};
struct TPacketCGGuildU32U8 {  // member grade, general flag, invitation answer
  TPacketCGGuild head;
  DWORD value;
  BYTE flag;
};
struct TPacketCGGuildUseSkill {
  TPacketCGGuild head;
  DWORD dwVnum;
  DWORD dwPID;
};
struct TPacketCGGuildGradeName {
  TPacketCGGuild head;
  BYTE grade;
  char name[GUILD_GRADE_NAME_MAX_LEN + 1];
};
struct TPacketCGGuildGradeAuthority {
  TPacketCGGuild head;
  BYTE grade;
  BYTE authority;
};

enum {
  EXCHANGE_SUBHEADER_CG_START,
  EXCHANGE_SUBHEADER_CG_ITEM_ADD,
  EXCHANGE_SUBHEADER_CG_ITEM_DEL,
  EXCHANGE_SUBHEADER_CG_ELK_ADD,
  EXCHANGE_SUBHEADER_CG_ACCEPT,
  EXCHANGE_SUBHEADER_CG_CANCEL,
  EXCHANGE_SUBHEADER_CG_CHEQUE_ADD,
};
struct TPacketCGExchange {
  BYTE header;
  BYTE subheader;
  uint64_t arg1;
  BYTE arg2;  // the display slot
  SItemPos Pos;
};
struct TPacketCGScriptAnswer {
  BYTE header;
  BYTE answer;
};
struct TPacketCGScriptButton {
  BYTE header;
  DWORD idx;
};
struct TPacketCGAnswerMakeGuild {
  BYTE header;
  char guild_name[GUILD_NAME_MAX_LEN + 2];
};
struct TPacketCGQuestInputString {
  BYTE bHeader;
  char szString[QUEST_INPUT_STRING_MAX_NUM + 1];
};
struct TPacketCGQuestConfirm {
  BYTE header;
  BYTE answer;
  DWORD requestPID;
};
struct TPacketCGQuestCancel {
  BYTE header;
};

struct TPacketCGItemCombination {
  BYTE header;
  WORD values[3];
};
struct TPacketCGHeaderOnly {  // 226, 32
  BYTE header;
};
struct TPacketCGSoulRoulette {
  BYTE header;
  BYTE option;
};
enum { CUBE_RENEWAL_SUB_HEADER_MAKE_ITEM = 4, CUBE_RENEWAL_SUB_HEADER_CLOSE = 5 };
struct TPacketCGCubeRenewal {
  BYTE header;
  BYTE subheader;
  int32_t index_item;
  int32_t count_item;
  int32_t index_item_improve;
};
struct TPacketCGChampionsLeagueName {  // 150 and 152
  BYTE header;
  char name[CHARACTER_NAME_MAX_LEN + 1];
};
struct TPacketCGChampionsLeagueTop {
  BYTE header;
  DWORD count;
};
struct TPacketCGChampionsLeagueHistoryDetails {
  BYTE header;
  int64_t id;
};
enum { CHAMPIONS_LEAGUE_QUEUE_JOIN, CHAMPIONS_LEAGUE_QUEUE_LEAVE, CHAMPIONS_LEAGUE_QUEUE_ANSWER };
struct TPacketCGChampionsLeagueQueue {
  BYTE header;
  BYTE subheader;
  int32_t value;
};
struct TPacketCGFishing {
  BYTE header;
  BYTE dir;
};
struct TPacketCGGiveItem {
  BYTE byHeader;
  DWORD dwTargetVID;
  SItemPos ItemPos;
  BYTE byItemCount;
};
struct TPacketCGRefine {
  BYTE header;
  WORD pos;
  BYTE type;
};
struct TPacketCGSelectItem {
  BYTE header;
  DWORD item;
};
struct TPacketCGLootFilter {
  BYTE header;
  BYTE settings[LOOT_FILTER_SETTINGS_SIZE];
};
struct TPacketCGDragonSoulRefine {
  BYTE header;
  BYTE bSubType;
  SItemPos ItemGrid[DRAGON_SOUL_REFINE_GRID_SIZE];
};
struct TPacketCGChestDropInfo {
  BYTE header;
  WORD wInventoryCell;
};
struct TPacketCGCaptcha {
  BYTE header;
  int16_t answer;
};
struct TPacketCGBuffNPCCreate {
  BYTE header;
  BYTE first;
  char name[CHARACTER_NAME_MAX_LEN + 1];
  BYTE second;
};
struct TPacketCGBuffNPCAction {
  BYTE header;
  BYTE action;
  DWORD values[4];
};
struct TPacketCGMyShop {  // then count x SShopItemTable
  BYTE bHeader;
  char szSign[SHOP_SIGN_MAX_LEN + 1];
  BYTE bCount;
};
enum { SWITCHBOT_SUBHEADER_CG_START, SWITCHBOT_SUBHEADER_CG_STOP };
struct TPacketCGSwitchbot {  // then the start's alternatives
  BYTE header;
  DWORD size;
  BYTE subheader;
  BYTE slot;
};
enum { ACCE_SUBHEADER_CG_CLOSE, ACCE_SUBHEADER_CG_ADD, ACCE_SUBHEADER_CG_REMOVE, ACCE_SUBHEADER_CG_REFINE };
struct TPacketCGAcce {
  BYTE header;
  BYTE subheader;
  BYTE flag;
  BYTE reserved[8];
  BYTE slot;
  SItemPos pos;
  BYTE reserved2[12];
};
struct TPacketCGClientVersion {
  BYTE header;
  char filename[CLIENT_VERSION_MAX_LEN + 1];
  char timestamp[CLIENT_VERSION_MAX_LEN + 1];
};

#pragma pack(pop)

static_assert(sizeof(TPacketGCHandshake) == 13);
static_assert(sizeof(SPacketAffectElement) == 21);
static_assert(sizeof(event_struct_) == 81);
static_assert(sizeof(TPacketGCLoginFailure) == 10);
static_assert(sizeof(TSimplePlayerInformation) == 71);
static_assert(sizeof(TPacketGCLoginSuccess3) == 276);
static_assert(sizeof(TPacketGCLoginSuccess4) == 365);
static_assert(sizeof(TPacketGCPlayerCreateSuccess) == 73);
static_assert(sizeof(TPacketGCChangeName) == 30);
static_assert(sizeof(TPacketGCAuthSuccess) == 5);
static_assert(sizeof(TPacketGCHybridCryptHead) == 7);
static_assert(sizeof(TPacketCGLogin2) == 52);
static_assert(sizeof(TPacketCGLogin) == 49);
static_assert(sizeof(TPacketCGPlayerSelect) == 5);
static_assert(sizeof(TPacketCGCreateCharacter) == 34);
static_assert(sizeof(TPacketCGDestroyCharacter) == 10);
static_assert(sizeof(TPacketCGChangeName) == 27);
static_assert(sizeof(TPacketAuthSuccess) == 6);
static_assert(sizeof(TPacketPanamaPack) == 289);
static_assert(sizeof(TPacketCGLogin3) == 117);

static_assert(sizeof(SItemPos) == 3);
static_assert(std::is_trivial_v<SItemPos>);
static_assert(sizeof(packet_item) == 58);
static_assert(sizeof(SShopItemTable) == 71);
static_assert(sizeof(packet_shop_item) == 68);
static_assert(sizeof(TSwitchbotAttributeAlternativeTable) == 21);
static_assert(sizeof(TPacketGCCharacterAdd) == 37);
static_assert(sizeof(TPacketGCCharacterAdditionalInfo) == 95);
static_assert(sizeof(TPacketGCCharacterAdd2) == 120);
static_assert(sizeof(TPacketGCCharacterUpdate) == 73);
static_assert(sizeof(TPacketGCCharacterDelete) == 5);
static_assert(sizeof(TPacketGCMove) == 24);
static_assert(sizeof(TPacketGCOwnership) == 9);
static_assert(sizeof(TPacketGCSyncPositionElement) == 12);
static_assert(sizeof(TPacketGCBuffNPCUseSkill) == 13);
static_assert(sizeof(TPacketGCChangeSpeed) == 7);
static_assert(sizeof(TPacketGCMotion) == 11);
static_assert(sizeof(TPacketGCCharacterPosition) == 6);
static_assert(sizeof(TPacketGCMount) == 18);
static_assert(sizeof(TPacketGCLoverInfo) == 27);
static_assert(sizeof(TPacketGCMarkUploadValue) == 9);
static_assert(sizeof(TPacketGCBuffNPCWindow) == 18);
static_assert(sizeof(TPacketGCEventScore) == 22);
static_assert(sizeof(TPacketGCKillInfo) == 54);
static_assert(sizeof(TPacketGCLooting) == 6);
static_assert(sizeof(TPacketGCObserver) == 9);
static_assert(sizeof(TPacketGCTargetUpdate) == 13);
static_assert(sizeof(TPacketGCItemSet) == 54);
static_assert(sizeof(TPacketGCItemSet2) == 63);
static_assert(sizeof(TPacketGCItemUse) == 16);
static_assert(sizeof(TPacketGCItemUpdate) == 50);
static_assert(sizeof(TPacketGCItemGroundAdd) == 21);
static_assert(sizeof(TPacketGCItemOwnership) == 30);
static_assert(sizeof(TPacketCGState) == 16);
static_assert(sizeof(TPacketCGAttack) == 8);
static_assert(sizeof(TPacketCGFlyTargeting) == 13);
static_assert(sizeof(TPacketCGUseSkill) == 9);
static_assert(sizeof(TPacketCGItemDrop) == 8);
static_assert(sizeof(TPacketCGItemDrop2) == 9);
static_assert(sizeof(TPacketCGItemMove) == 8);
static_assert(sizeof(TPacketCGShopSell2) == 5);
static_assert(sizeof(TPacketCGItemUseToItem) == 7);
static_assert(sizeof(TPacketCGMallCheckout) == 5);
static_assert(sizeof(TPacketCGSafeboxItemMove) == 8);
static_assert(sizeof(TPacketCGMessengerName) == 26);
static_assert(sizeof(TPacketCGPartySetState) == 7);
static_assert(sizeof(TPacketCGGuildGradeName) == 12);
static_assert(sizeof(TPacketCGGuildUseSkill) == 10);
static_assert(sizeof(TPacketCGExchange) == 14);
static_assert(sizeof(TPacketCGAnswerMakeGuild) == 15);
static_assert(sizeof(TPacketCGQuestInputString) == 66);
static_assert(sizeof(TPacketCGQuestConfirm) == 6);
static_assert(sizeof(TPacketCGCubeRenewal) == 14);
static_assert(sizeof(TPacketCGChampionsLeagueName) == 26);
static_assert(sizeof(TPacketCGChampionsLeagueHistoryDetails) == 9);
static_assert(sizeof(TPacketCGChampionsLeagueQueue) == 6);
static_assert(sizeof(TPacketCGGiveItem) == 9);
static_assert(sizeof(TPacketCGLootFilter) == 93);
static_assert(sizeof(TPacketCGDragonSoulRefine) == 47);
static_assert(sizeof(TPacketCGBuffNPCCreate) == 28);
static_assert(sizeof(TPacketCGBuffNPCAction) == 18);
static_assert(sizeof(TPacketCGMyShop) == 35);
static_assert(sizeof(TPacketCGSwitchbot) == 7);
static_assert(sizeof(TPacketCGAcce) == 27);
static_assert(sizeof(TPacketCGClientVersion) == 67);

// Copies at most max characters of text (up to its first NUL) into a field of size bytes and
// fills the rest with NUL; max < size, so the field always ends with a NUL.
void NetCopyText(char* field, size_t size, const char* text, size_t max);
// The text of a fixed field: up to its first NUL, never past the field.
inline size_t NetFieldLength(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n]) ++n;
  return n;
}
// The text of a fixed text field of a server record: up to its first NUL, at most width - 1
// characters. The last byte is the terminator's place: a server that fills the field without one
// loses that byte, and the text is never longer than the client's own copy of the field holds.
inline std::string NetFieldText(const char* field, size_t width) {
  return std::string(field, width == 0 ? 0 : NetFieldLength(field, width - 1));
}
template <size_t N>
std::string NetFieldText(const char (&field)[N]) {
  return NetFieldText(field, N);
}

// The answer to a server's handshake record (both connections, every phase that takes one): the
// record with its time moved on by twice its delta and no delta of its own. *serverTime is the
// server's clock the record gives (its time plus its delta). Both times are traced.
TPacketGCHandshake NetHandshakeAnswer(const TPacketGCHandshake& received, DWORD* serverTime);
// The head of a hybrid-crypt record of total bytes (head and key stream) from its first bytes:
// true when the stream after the head is exactly as long as the head says. *head is all zero for a
// record too short to hold one.
bool NetReadHybridCryptHead(const BYTE* record, int total, TPacketGCHybridCryptHead* head);

// ---- the Loading phase, entering the game, warps and the map's packets ----

enum {
  HEADER_GC_MAIN_CHARACTER = 15,
  HEADER_GC_MAIN_CHARACTER2_EMPIRE = 113,
  HEADER_GC_MAIN_CHARACTER3_BGM = 137,
  HEADER_GC_MAIN_CHARACTER4_BGM_VOL = 138,

  HEADER_CG_ENTERGAME = 10,
  HEADER_CG_MACHINE_ID = 158,
};

enum {
  POINT_MAX_NUM = 255,
  // Point types that change more than the status value.
  POINT_LEVEL = 1,
  POINT_GOLD = 11,
  POINT_ST = 12,
  POINT_HT = 13,
  POINT_DX = 14,
  POINT_IQ = 15,
  POINT_STAT_POINT_SKILL = 27,
  POINT_SUB_SKILL = 28,
  POINT_PLAYTIME = 31,
  POINT_STAT_RESET = 112,
  POINT_HORSE_SKILL = 113,
  POINT_ENERGY = 128,
  POINT_ENERGY_END_TIME = 129,
  POINT_CHEQUE = 145,
  // The field music's file name field, its terminator included.
  FIELD_MUSIC_FILE_NAME_FIELD_LEN = 25,
  MACHINE_ID_FIELD_LEN = 65,
  TARGET_NAME_FIELD_LEN = 33,
};

#pragma pack(push, 1)

struct TPacketGCMainCharacter {
  BYTE header;
  DWORD dwVID;
  DWORD wRaceNum;
  char szName[CHARACTER_NAME_MAX_LEN + 1];
  int32_t lX, lY;
  BYTE unused[4];
  BYTE bySkillGroup;
};

struct TPacketGCMainCharacter2_EMPIRE {
  BYTE header;
  DWORD dwVID;
  DWORD wRaceNum;
  char szName[CHARACTER_NAME_MAX_LEN + 1];
  int32_t lX, lY;
  BYTE unused[4];
  BYTE byEmpire;
  BYTE bySkillGroup;
};

struct TPacketGCMainCharacter3_BGM {
  BYTE header;
  DWORD dwVID;
  DWORD wRaceNum;
  char szName[CHARACTER_NAME_MAX_LEN + 1];
  char szBGMName[FIELD_MUSIC_FILE_NAME_FIELD_LEN];
  int32_t lX, lY;
  BYTE unused[4];
  BYTE byEmpire;
  BYTE bySkillGroup;
};

struct TPacketGCMainCharacter4_BGM_VOL {
  BYTE header;
  DWORD dwVID;
  DWORD wRaceNum;
  char szName[CHARACTER_NAME_MAX_LEN + 1];
  char szBGMName[FIELD_MUSIC_FILE_NAME_FIELD_LEN];
  float fBGMVol;
  int32_t lX, lY;
  BYTE unused[4];
  BYTE byEmpire;
  BYTE bySkillGroup;
};

struct TPacketGCPoints {
  BYTE header;
  int64_t points[POINT_MAX_NUM];
};

struct TPacketCGMachineID {
  BYTE header;
  char machineID[MACHINE_ID_FIELD_LEN];
};

struct TPacketGCWarp {
  BYTE bHeader;
  int32_t lX;
  int32_t lY;
  DWORD lAddr;
  WORD wPort;
};

struct TPacketGCLandListHead {
  BYTE header;
  WORD size;
};

struct TLandPacketElement {
  DWORD dwID;
  int32_t x, y;
  int32_t width, height;
  DWORD dwGuildID;
};

struct TPacketGCMarkListHead {
  BYTE header;
  WORD size;
  WORD count;
};

struct TNPCPosition {
  BYTE bType;
  char name[CHARACTER_NAME_MAX_LEN + 1];
  int32_t x, y;
};

struct TBossPosition {
  BYTE bType;
  DWORD dwRace;
  int32_t x, y;
  DWORD dwValue;
};

struct TPacketGCTargetCreateNew {
  BYTE bHeader;
  DWORD lID;
  char szTargetName[TARGET_NAME_FIELD_LEN];
  DWORD dwVID;
  BYTE byType;
};

#pragma pack(pop)

static_assert(sizeof(TPacketGCMainCharacter) == 47);
static_assert(sizeof(TPacketGCMainCharacter2_EMPIRE) == 48);
static_assert(sizeof(TPacketGCMainCharacter3_BGM) == 73);
static_assert(sizeof(TPacketGCMainCharacter4_BGM_VOL) == 77);
static_assert(sizeof(TPacketGCPoints) == 2041);
static_assert(sizeof(TPacketCGMachineID) == 66);
static_assert(sizeof(TPacketGCWarp) == 15);
static_assert(sizeof(TPacketGCLandListHead) == 3);
static_assert(sizeof(TLandPacketElement) == 24);
static_assert(sizeof(TPacketGCMarkListHead) == 5);
static_assert(sizeof(TNPCPosition) == 34);
static_assert(sizeof(TBossPosition) == 17);
static_assert(sizeof(TPacketGCTargetCreateNew) == 43);

// The voice packet, the same in both directions: sent with header 207 (distance, name and vid zero,
// for the server to fill) and relayed with header 182, followed directly by dataSize bytes of voice.
// size is the whole packet's (38 + dataSize); distance lies between the speaker and the receiver, as
// the server measures it; chatType is 1 local, 2 party, 3 guild; encoded 1 is one complete FLAC
// stream, 0 raw little-endian 16-bit samples; name is the speaker's, NUL-terminated; vid its
// character's.
enum {
  VOICE_CHAT_NAME_FIELD_LEN = 25,
};
#pragma pack(push, 1)
struct SVoiceChatPacket {
  BYTE header;
  WORD size;
  WORD dataSize;
  WORD distance;
  BYTE chatType;
  BYTE encoded;
  char name[VOICE_CHAT_NAME_FIELD_LEN];
  DWORD vid;
};
#pragma pack(pop)
static_assert(sizeof(SVoiceChatPacket) == 38);
// ---- the feature windows' server records: the accessory combination, the switchbot, crafting ----

#pragma pack(push, 1)

// The accessory combination (header 215): a window flag, the price, a material's slot and place,
// and the result's three values.
struct TPacketGCAcce {
  BYTE header;
  BYTE subheader;
  BYTE window;
  int64_t price;
  BYTE slot;
  SItemPos pos;
  DWORD result_vnum;
  int32_t result_value1;
  int32_t result_value2;
};

// The switchbot (header 171): a 32-bit total, the sub-header, a byte not read, then the payload.
struct TPacketGCSwitchbotHead {
  BYTE header;
  DWORD size;
  BYTE subheader;
  BYTE unused;
};

enum { SWITCHBOT_SLOT_MAX_NUM = 5 };

// Sub-header 1: one item of the switchbot window.
struct TSwitchbotSlotUpdate {
  BYTE slot;
  DWORD vnum;
  BYTE count;
  int32_t alSockets[ITEM_SOCKET_SLOT_MAX_NUM];
  TPlayerItemAttribute aAttr[ITEM_ATTRIBUTE_SLOT_MAX_NUM];
};

// Sub-header 0: the server's whole table.
struct TSwitchbotTable {
  DWORD player_id;
  BYTE active[SWITCHBOT_SLOT_MAX_NUM];
  BYTE finished[SWITCHBOT_SLOT_MAX_NUM];
  DWORD items[SWITCHBOT_SLOT_MAX_NUM];
  TSwitchbotAttributeAlternativeTable alternatives[SWITCHBOT_SLOT_MAX_NUM][SWITCHBOT_ALTERNATIVE_COUNT];
};

// Sub-header 2 is a run of these: a wishable attribute of an attribute set, with its maximum.
struct TSwitchbottAttributeTable {
  BYTE attribute_index;  // the map: 0 normal, 1 rare attributes
  BYTE attribute_set;
  DWORD apply_num;  // only its low byte is the attribute type
  int32_t max_value;
};

// One crafting recipe as the server sends it; the client keeps it unchanged and hands the scripts
// values 1 to 16 in this order.
struct dates_cube_renewal {
  DWORD reserved[2];  // stored, not read
  DWORD value1;
  int32_t value2;
  BYTE value3;
  struct {
    DWORD first;
    int32_t second;
  } pairs[5];  // values 4 to 13
  int64_t price;
  int32_t value15;
  char text[100];  // NUL-terminated unless the text fills the field
};

// The crafting list (header 173): the sub-header and one recipe.
struct TPacketGCCubeRenewal {
  BYTE header;
  BYTE subheader;
  dates_cube_renewal date;
};

#pragma pack(pop)

static_assert(sizeof(TPacketGCAcce) == 27);
static_assert(sizeof(TPacketGCSwitchbotHead) == 7);
static_assert(sizeof(TSwitchbotSlotUpdate) == 51);
static_assert(sizeof(TSwitchbotTable) == 244);
static_assert(sizeof(TSwitchbottAttributeTable) == 10);
static_assert(sizeof(dates_cube_renewal) == 169);
static_assert(sizeof(TPacketGCCubeRenewal) == 171);
