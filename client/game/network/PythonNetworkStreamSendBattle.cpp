// The main character's movement and combat requests: its state (filtered), attacks, shots and
// their targets, pushed victims' positions, skills, the selected target, clicks on characters and
// target information.
#include <cmath>

#include "NerimTrace.h"
#include "PythonNetworkStream.h"
#include "Timer.h"

namespace {

// Truncation toward zero of a coordinate; a value no 32-bit position can hold (or not a number)
// is no position the server could take, and gives 0.
LONG TruncateToLong(float value) {
  // Written as a negated range test because a NaN fails both comparisons and so ends up here too.
  // The upper bound is excluded: 2147483648 is one more than a 32-bit LONG holds, and converting
  // such a float is undefined in C++.
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
  return static_cast<LONG>(value);
}

// The rotation in steps of 5 degrees, its low byte.
BYTE RotationStep(float rotation) {
  // 90 degrees give 18, and 359 give 71.8, cut to 71.
  return static_cast<BYTE>(TruncateToLong(rotation / 5.0f));
}

}  // namespace

// Reports what the main character does and where. The request passes several filters first; one
// that is held back returns true, since nothing failed. False means that the packet or its
// sequence could not be queued.
bool CPythonNetworkStream::SendCharacterStatePacket(const D3DXVECTOR3& destination, float rotation, UINT func,
                                                    UINT arg) {
  if (!__CanActMainInstance()) return true;

  // One turn is added to a negative angle, so -90 becomes 270 and goes out as 54; 725 is reduced
  // to 5 and goes out as 1. Exactly 360 is left alone and gives 72.
  if (rotation < 0.0f) {
    rotation += 360.0f;
  } else if (rotation > 360.0f) {
    rotation = std::fmod(rotation, 360.0f);
  }

  TPacketCGState packet;
  packet.bHeader = HEADER_CG_CHARACTER_MOVE;
  packet.bFunc = static_cast<BYTE>(func);
  packet.bArg = static_cast<BYTE>(arg);
  packet.bRot = RotationStep(rotation);

  // Attack indices from 22 up are never reported, and do not count in the rate window.
  if (func == 3 && arg > 21) return true;

  // At most 8 state requests in any window of 500 ms; suppressed ones count.
  SStateFilter& filter = m_kStateFilter;
  // t_packet is the start of the current window and moves only when a new one opens. With a start
  // at 1000, requests up to 1500 are counted together, the ninth of them is held back, and one at
  // 1501 opens the next window with a count of 1.
  const DWORD now = timeGetTime();
  if (now > filter.t_packet + 500) {
    filter.t_packet = now;
    filter.c_packet = 1;
  } else if (++filter.c_packet > 8) {
    return true;
  }

  // The main character's scene position (the world's axes, y negated).
  D3DXVECTOR3 scene(0.0f, 0.0f, 0.0f);
  // If the player, its actor or the character manager is missing, the scene position stays at 0,
  // 0, and the caller's destination is used further down.
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  if (CInstanceBase* main = player ? player->NEW_GetMainActorPtr() : nullptr; main && characters) {
    characters->GetPixelPosition(main, &scene);
    scene.y = -scene.y;
  }
  const float x = scene.x, y = scene.y;
  // Holds back a repeat: the same func, 0 to 2, at the very same position and less than a second
  // after the last request that got past these filters. From 1000 ms on it goes out again, even if
  // nothing moved.
  if (x == filter.f_x && y == filter.f_y && now - filter.t_f <= 999 && func <= 2 && func == filter.l_func) {
    return true;
  }
  // The position is remembered before the next filter, the func and time only after it. A request
  // held back there therefore updates the position but does not extend the 10 ms.
  filter.f_x = x;
  filter.f_y = y;
  // Two requests with func 0 need 10 ms between them: after one at 5000, one at 5009 is held back
  // and one at 5010 goes out.
  if (filter.l_func == 0 && func == 0 && now < filter.t_f + 10) return true;
  filter.l_func = func;
  filter.t_f = now;

  LONG sendX, sendY;
  if (x != 0.0f || y != 0.0f) {
    // The scene keeps y negated; the packet takes the map's positive coordinate.
    sendX = TruncateToLong(x);
    sendY = TruncateToLong(std::fabs(y));
  } else {
    // No scene position is known, so the destination stands in for it, with its signs as given.
    sendX = TruncateToLong(destination.x);
    sendY = TruncateToLong(destination.y);
  }
  // Converts both values in place. It has to follow the truncation, as it works on whole map
  // units.
  __LocalPositionToGlobalPosition(sendX, sendY);
  packet.lX = sendX;
  packet.lY = sendY;
  packet.dwTime = ELTimer_GetServerMSec();
  if (!__SendRecord(packet)) {
    TraceError(
        "CPythonNetworkStream::SendCharacterStatePacket(dwCmdTime=%u, fDstPos=(%f, %f), fDstRot=%f, eFunc=%d "
        "uArg=%d) - PACKET SEND ERROR",
        packet.dwTime, static_cast<double>(sendX), static_cast<double>(sendY), static_cast<double>(rotation),
        static_cast<int>(func), static_cast<int>(arg));
    return false;
  }
  return SendSequence();
}

// Does nothing, and returns true, unless the main character can act and is attacking.
bool CPythonNetworkStream::SendAttackPacket(UINT type, DWORD victimVID) {
  if (!__CanActMainInstance() || !__IsPlayerAttacking()) return true;
  TPacketCGAttack packet;
  packet.bHeader = HEADER_CG_ATTACK;
  packet.bType = static_cast<BYTE>(type);
  packet.dwVictimVID = victimVID;
  // Packets are sent as raw bytes, so the reserved ones are set too; otherwise leftover stack
  // content would go out.
  packet.reserved[0] = packet.reserved[1] = 0;
  if (!__SendRecord(packet)) {
    TraceError("Send Battle Attack Packet Error");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendShootPacket(UINT type) {
  TPacketCGShoot packet;
  packet.bHeader = HEADER_CG_SHOOT;
  packet.bType = static_cast<BYTE>(type);
  if (!__SendRecord(packet)) {
    TraceError("SendShootPacket Error");
    return false;
  }
  return SendSequence();
}

// Both targeting requests share this body and differ only in the header. The target's position is
// cut to whole units, then turned from local to global coordinates.
bool CPythonNetworkStream::__SendFlyTargeting(BYTE header, DWORD targetVID,
                                              const D3DXVECTOR3& targetPosition) {
  LONG x = TruncateToLong(targetPosition.x), y = TruncateToLong(targetPosition.y);
  __LocalPositionToGlobalPosition(x, y);
  TPacketCGFlyTargeting packet;
  packet.bHeader = header;
  packet.dwTargetVID = targetVID;
  packet.lX = x;
  packet.lY = y;
  if (!__SendRecord(packet)) {
    TraceError("Send FlyTargeting Packet Error");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendFlyTargetingPacket(DWORD targetVID, const D3DXVECTOR3& targetPosition) {
  return __SendFlyTargeting(HEADER_CG_FLY_TARGETING, targetVID, targetPosition);
}

bool CPythonNetworkStream::SendAddFlyTargetingPacket(DWORD targetVID, const D3DXVECTOR3& targetPosition) {
  return __SendFlyTargeting(HEADER_CG_ADD_FLY_TARGETING, targetVID, targetPosition);
}

bool CPythonNetworkStream::SendTargetPacket(DWORD vid) {
  TPacketCGVID packet;
  packet.header = HEADER_CG_TARGET;
  packet.dwVID = vid;
  if (!__SendRecord(packet)) {
    TraceError("Send Target Packet Error");
    return false;
  }
  return SendSequence();
}

// Queues one bare element: it has no header and no sequence follows it, so the caller has to
// provide the record around it. x and y are the method's own copies, so converting them leaves the
// caller's values alone.
bool CPythonNetworkStream::SendSyncPositionElementPacket(DWORD vid, LONG x, LONG y) {
  __LocalPositionToGlobalPosition(x, y);
  TPacketCGSyncPositionElement element;
  element.dwVID = vid;
  element.lX = x;
  element.lY = y;
  if (!__SendRecord(element)) {
    TraceError("CPythonNetworkStream::SendSyncPositionElementPacket - ERROR");
    return false;
  }
  return true;
}

bool CPythonNetworkStream::SendUseSkillPacket(DWORD skillIndex, DWORD targetVID) {
  TPacketCGUseSkill packet;
  packet.bHeader = HEADER_CG_USE_SKILL;
  packet.dwVnum = skillIndex;
  packet.dwTargetVID = targetVID;
  if (!__SendRecord(packet)) {
    TraceError("CPythonNetworkStream::SendUseSkillPacket - SEND PACKET ERROR");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendOnClickPacket(DWORD vid) {
  // Clicks outside the Game phase are dropped without counting as a failure.
  if (m_strPhase != "Game") return true;
  TPacketCGVID packet;
  packet.header = HEADER_CG_ON_CLICK;
  packet.dwVID = vid;
  if (!__SendRecord(packet)) {
    TraceError("Send On_Click Packet Error");
    return false;
  }
  Tracef("SendOnClickPacket\n");
  return SendSequence();
}

bool CPythonNetworkStream::SendCharacterPositionPacket(BYTE position) {
  TPacketCGCharacterPosition packet;
  packet.header = HEADER_CG_CHARACTER_POSITION;
  packet.position = position;
  if (!__SendRecord(packet)) {
    TraceError("Send Character Position Packet Error");
    return false;
  }
  return SendSequence();
}

// Uses the same struct as SendTargetPacket under another header, but no sequence follows this
// request.
bool CPythonNetworkStream::SendTargetInfoLoadPacket(DWORD vid) {
  TPacketCGVID packet;
  packet.header = HEADER_CG_TARGET_INFO_LOAD;
  packet.dwVID = vid;
  return __SendRecord(packet);
}
