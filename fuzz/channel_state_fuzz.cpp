// Arbitrary bytes as the channel-status service's answer: the checker asks over a loopback
// connection of its own and reads what comes in pieces (the first byte sets the piece size),
// updating after each, as frames do. Whatever the bytes, it waits, drops, refuses or reads the
// whole answer; it never reads outside its buffer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ServerStateChecker.h"

namespace {

int Listener(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int port = 0;
  static const int listener = Listener(&port);
  static CServerStateChecker* checker = new CServerStateChecker;
  if (size < 1) return 0;

  checker->Initialize();
  checker->AddChannel(1, "127.0.0.1", static_cast<unsigned>(port));
  checker->AddChannel(2, "127.0.0.1", 13002);
  checker->Request();
  const int peer = accept(listener, nullptr, nullptr);  // loopback: the connect is already queued
  if (peer < 0) std::abort();
  for (int i = 0; i < 4; ++i) checker->Update();  // online, the request sent

  const size_t piece = 1 + data[0] % 64;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    if (send(peer, data + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
    checker->Update();
  }
  for (int i = 0; i < 4; ++i) checker->Update();
  close(peer);
  for (int i = 0; i < 2; ++i) checker->Update();
  checker->Initialize();
  return 0;
}
