#pragma once

// The game server's header table: every header the game connection frames, with its size or the
// place of its length field. A header not in it ends the application.

#include "NetPacketHeaderMap.h"

class CMainPacketHeaderMap : public CNetworkPacketHeaderMap {
 public:
  CMainPacketHeaderMap();
};
