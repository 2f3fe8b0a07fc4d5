#pragma once

// The records of the login and game server protocols that the connections read and write:
// little-endian, packed, texts in fixed fields.

#include <windows.h>

#include <cstdint>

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

#pragma pack(pop)

static_assert(sizeof(TPacketGCHandshake) == 13);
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

// Copies at most max characters of text (up to its first NUL) into a field of size bytes and
// fills the rest with NUL; max < size, so the field always ends with a NUL.
void NetCopyText(char* field, size_t size, const char* text, size_t max);
// The text of a fixed field: up to its first NUL, never past the field.
inline size_t NetFieldLength(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n]) ++n;
  return n;
}
