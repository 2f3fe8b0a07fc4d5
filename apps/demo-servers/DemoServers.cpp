// The demo's servers: a login server and a game server of our own on 127.0.0.1 (the fake peers of
// the tests), serving one client once: the login server takes the login request and hands over a
// key; the game server logs the account in, shows four characters of empire 1, and on the choice
// of a character enters the game phase, which stays open until the client closes.
//
// Prints "login PORT game PORT" once both listen; the ports are the system's choice. Every wait is
// bounded (--wait SECONDS, 120 unless set): a client that never comes ends the tool with status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FakePeer.h"
#include "NetPackets.h"

namespace {

using nerim::test::net::Account;
using nerim::test::net::Bytes;
using nerim::test::net::FakePeer;
using nerim::test::net::SlotRecord;
namespace packet = nerim::test::net::packet;

constexpr uint32_t kLoginKey = 0x4E455249;

int Fail(const char* step) {
  std::fprintf(stderr, "nerim-demo-servers: %s\n", step);
  return 1;
}

Account DemoAccount(int gamePort) {
  struct Character {
    const char* name;
    uint8_t job, level;
  };
  const Character kCharacters[] = {{"Aylin", 0, 42}, {"Baran", 1, 17}, {"Ceren", 2, 63}, {"Deniz", 3, 8}};
  Account account;
  uint32_t id = 1001;
  for (const Character& c : kCharacters) {
    SlotRecord slot;
    slot.id = id++;
    slot.name = c.name;
    slot.job = c.job;
    slot.level = c.level;
    slot.playMinutes = 60u * c.level;
    slot.st = slot.ht = slot.dx = slot.iq = 5;
    slot.addr = nerim::test::net::DottedAddress(127, 0, 0, 1);
    slot.port = static_cast<uint16_t>(gamePort);
    account.slots.push_back(slot);
  }
  account.guildIds = {0, 0, 0, 0};
  account.guildNames = {"", "", "", ""};
  return account;
}

}  // namespace

int main(int argc, char** argv) {
  int waitSeconds = 120;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc) {
      waitSeconds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: nerim-demo-servers [--wait SECONDS]\n");
      return 2;
    }
  }
  const int waitMs = (waitSeconds > 0 ? waitSeconds : 120) * 1000;

  FakePeer login;
  FakePeer game;
  std::printf("login %d game %d\n", login.port(), game.port());
  std::fflush(stdout);

  // The login server: handshake, the request, the key.
  Bytes bytes;
  if (!login.Accept(waitMs)) return Fail("no client came to the login server");
  if (!login.Send(packet::Handshake(0x1234, 1000, 0)) || !login.Expect(13, &bytes, waitMs))
    return Fail("the login handshake was not answered");
  if (!login.Send(packet::Phase(10)) || !login.Expect(117, &bytes, waitMs))
    return Fail("no login request came");
  if (!login.Send(packet::AuthSuccess(kLoginKey, 1))) return Fail("the login key could not be sent");
  login.WaitClosed(waitMs);

  // The game server: the login with the key, the characters, the choice, the game.
  if (!game.Accept(waitMs)) return Fail("no client came to the game server");
  if (!game.Send(packet::Phase(1)) || !game.Send(packet::Phase(2)) || !game.Expect(52, &bytes, waitMs))
    return Fail("no game login came");
  if (!game.Send(packet::LoginSuccess(DemoAccount(game.port()))) || !game.Send(packet::Empire(1)) ||
      !game.Send(packet::Phase(3))) {
    return Fail("the characters could not be sent");
  }
  if (!game.Expect(2, &bytes, waitMs) || bytes[0] != 6) return Fail("no character was chosen");
  std::printf("character %d chosen\n", bytes[1]);
  std::fflush(stdout);
  if (!game.Send(packet::Phase(5))) return Fail("the game phase could not be sent");
  game.WaitClosed(waitMs);
  return 0;
}
