// Arbitrary bytes as the mark server's side of a connection, sent over a loopback TCP connection a
// piece at a time with one frame (Process) after each piece. The first byte picks the connection: a
// mark download, a symbol download of three guilds, a mark upload or a symbol upload; the second the
// piece size. Whatever the bytes, the downloader stores only what a whole, consistent packet holds,
// the uploader answers only what it knows, and neither reads outside its buffer nor hangs.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "FuzzScratch.h"
#include "GameType.h"
#include "GuildMarkDownloader.h"
#include "GuildMarkManager.h"
#include "GuildMarkUploader.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "ZibarPlatformIOS.h"
#include "lzo.h"
#include "writers/ImageWriters.h"

namespace {

void WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct MarkServerFuzzWorld {
  std::unique_ptr<CTimer> timer = std::make_unique<CTimer>();
  std::unique_ptr<CVornPackManager> packs = std::make_unique<CVornPackManager>();
  std::unique_ptr<CLZO> lzo = std::make_unique<CLZO>();
  std::unique_ptr<CGuildMarkManager> marks;
  std::unique_ptr<CGuildMarkDownloader> downloader = std::make_unique<CGuildMarkDownloader>();
  std::unique_ptr<CGuildMarkUploader> uploader = std::make_unique<CGuildMarkUploader>();
  int listener = -1;
  CNetworkAddress address;

  MarkServerFuzzWorld() {
    const std::string& dir = nerim::fuzz::ScratchDirectory("mark_server_fuzz");
    std::filesystem::current_path(dir);
    NerimIOS_SetDataPath(dir.c_str());
    marks = std::make_unique<CGuildMarkManager>();
    marks->SetMarkPathPrefix("fuzz");
    WriteFile("mark.png", nerim::test::WritePng(nerim::test::SolidImage(16, 12, 0xFF204060)));
    WriteFile("symbol.jpg", nerim::test::WriteJpeg(nerim::test::SolidImage(64, 128, 0xFF604020)));

    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(bound);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0 ||
        listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
      std::abort();
    address.Set("127.0.0.1", ntohs(bound.sin_port));
  }

  // The server's end of the connection the client just started; -1 when none came.
  int Accept() {
    pollfd waiting = {listener, POLLIN, 0};
    if (poll(&waiting, 1, 2000) <= 0) return -1;
    const int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // Every piece goes out at once, as a frame's worth of the server's bytes.
    const int one = 1;
    if (server >= 0) setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return server;
  }
};

MarkServerFuzzWorld& GetMarkServerFuzzWorld() {
  static MarkServerFuzzWorld* world = new MarkServerFuzzWorld;
  return *world;
}

// Writes all of the piece (bounded: the client reads between attempts).
template <typename Stream>
void SendPiece(int fd, const uint8_t* data, size_t size, Stream& stream) {
  for (int tries = 0; size > 0 && tries < 64; ++tries) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      stream.Process();
      continue;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
}

template <typename Stream>
void Converse(MarkServerFuzzWorld& world, Stream& stream, const uint8_t* data, size_t size, size_t piece) {
  const int server = world.Accept();
  if (server < 0) return;
  for (int i = 0; i < 16 && !stream.IsOnline() && stream.IsConnecting(); ++i) stream.Process();
  for (size_t at = 0; at < size && stream.IsOnline(); at += piece) {
    SendPiece(server, data + at, size - at < piece ? size - at : piece, stream);
    stream.Process();
  }
  for (int i = 0; i < 8 && stream.IsOnline(); ++i) stream.Process();
  stream.Disconnect();
  close(server);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  MarkServerFuzzWorld& world = GetMarkServerFuzzWorld();
  const size_t piece = 1 + data[1] * size_t{64};
  const uint8_t* rest = data + 2;
  const size_t restSize = size - 2;
  switch (data[0] % 4) {
    case 0:
      if (world.downloader->Connect(world.address, 1, 2))
        Converse(world, *world.downloader, rest, restSize, piece);
      break;
    case 1:
      if (world.downloader->ConnectToRecvSymbol(world.address, 1, 2, {5, 6, 7}))
        Converse(world, *world.downloader, rest, restSize, piece);
      break;
    case 2: {
      DWORD error = 0;
      if (world.uploader->Connect(world.address, 1, 2, 10, "mark.png", &error, 3))
        Converse(world, *world.uploader, rest, restSize, piece);
      break;
    }
    default: {
      DWORD error = 0;
      if (world.uploader->ConnectToSendSymbol(world.address, 1, 2, 10, "symbol.jpg", &error, 3))
        Converse(world, *world.uploader, rest, restSize, piece);
      break;
    }
  }
  return 0;
}
