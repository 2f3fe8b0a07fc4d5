// The mark server's connections against the plain work underneath, measured in the same run:
// - the frame that handles a full image's block packet (80 blocks decompressed and checked, the
//   image saved as TGA and its image resource reloaded) against the same library calls in a plain
//   loop (lzo1x_decompress_safe, the row copies and crc32 per block, stbi_write_tga, stbi_load);
//   goal <= 1.2x, with that frame's milliseconds (a player at the select screen sees it);
// - an idle downloader's and uploader's Process, as every frame of the game runs them, against the
//   base stream's own Process of two idle streams: the figure is reported.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FramePairs.h"
#include "GraphicImage.h"
#include "GuildMarkDownloader.h"
#include "GuildMarkManager.h"
#include "GuildMarkUploader.h"
#include "NetMarkPackets.h"
#include "ResourceManager.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "ZibarPlatformIOS.h"
#include "d3dx_image.h"
#include "lzo.h"
#include "writers/GuildMarkWriters.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

namespace {

namespace marks = nerim::test::marks;
namespace mark = nerim::test::net::mark;

// Every mark of an atlas painted, each with a diagonal of its own shade.
nerim::test::RgbaImage FullAtlas() {
  std::vector<int> cells;
  for (int c = 0; c < marks::kMarksPerImage; ++c) cells.push_back(c);
  nerim::test::RgbaImage atlas = marks::MarkAtlas(cells);
  for (int c = 0; c < marks::kMarksPerImage; ++c)
    for (int i = 0; i < 12; ++i) atlas.set(marks::CellX(c) + i, marks::CellY(c) + i, uint8_t(c * 5), 40, 200);
  return atlas;
}

// The drawn atlas: an image resource decoded by stb_image, as the texture loader does before its
// upload (the device's upload itself is not the downloader's).
class DecodedImage : public CGraphicImage {
 public:
  explicit DecodedImage(const char* name) : CGraphicImage(name) {}
  static CResource* New(const char* name) { return new DecodedImage(name); }
  size_t bytes = 0;

 protected:
  bool OnLoad(int size, const void* data) override {
    zd3d::D3DXImagePixels image;
    bytes = data && zd3d::D3DXDecodeImage(static_cast<const uint8_t*>(data), unsigned(size), &image)
                ? size_t{image.width} * image.height * 4
                : 0;
    return bytes > 0;
  }
};

// A downloader connected over one end of a socket pair, its received bytes put in place.
class BenchDownloader : public CGuildMarkDownloader {
 public:
  void Open(int fd) {
    m_sock = fd;
    m_isOnline = true;
    OnConnectSuccess();
  }
  void Feed(const std::vector<uint8_t>& bytes) {
    if (bytes.size() > size_t(m_recvBufSize - m_recvBufInputPos)) std::abort();
    std::memcpy(m_recvBuf.get() + m_recvBufInputPos, bytes.data(), bytes.size());
    m_recvBufInputPos += int(bytes.size());
  }
};

struct MarksBenchWorld {
  std::string dir;
  std::unique_ptr<CTimer> timer = std::make_unique<CTimer>();
  std::unique_ptr<CVornPackManager> packs = std::make_unique<CVornPackManager>();
  std::unique_ptr<CLZO> lzo = std::make_unique<CLZO>();
  std::unique_ptr<CResourceManager> resources = std::make_unique<CResourceManager>();
  std::unique_ptr<CGuildMarkManager> manager;
  std::unique_ptr<BenchDownloader> downloader;
  std::vector<marks::MarkBlock> blocks;
  std::vector<uint8_t> index = mark::Index({{10, 5}});
  std::vector<uint8_t> packet;
  DecodedImage* drawn = nullptr;

  MarksBenchWorld() {
    dir = (std::filesystem::temp_directory_path() / "nerim-marks-bench").string();
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    NerimIOS_SetDataPath(dir.c_str());
    resources->RegisterResourceNewFunctionPointer("tga", DecodedImage::New);
    manager = std::make_unique<CGuildMarkManager>();
    manager->SetMarkPathPrefix("bench");
    manager->AddMarkIDByGuildID(10, 5);
    manager->LoadMarkImages();
    downloader = std::make_unique<BenchDownloader>();
    blocks = marks::AtlasBlocks(FullAtlas());
    std::vector<mark::Block> sent;
    for (int b = 0; b < marks::kBlockCount; ++b)
      sent.push_back({uint8_t(b), blocks[size_t(b)].compressed, {}});
    packet = mark::Blocks(0, sent);
    manager->SaveMarkImage(0);
    drawn = static_cast<DecodedImage*>(resources->GetResourcePointer("mark/bench_0.tga"));
    drawn->AddReference();
  }
};

MarksBenchWorld& GetMarksBenchWorld() {
  static MarksBenchWorld* world = new MarksBenchWorld;
  return *world;
}

void BM_BlockPacketFrame(benchmark::State& state) {
  MarksBenchWorld& world = GetMarksBenchWorld();
  std::vector<uint8_t> pixels(size_t{512} * 512 * 4);
  std::vector<uint8_t> raw(marks::kBlockRawSize);
  const std::string baselineFile = world.dir + "/baseline.tga";
  uint32_t baselineCrc = 0;
  size_t baselineBytes = 0;
  bool finished = true;
  int pair[2] = {-1, -1};
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        state.PauseTiming();
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
        world.downloader->Open(pair[0]);
        // The index first (its frame sends the CRC list of image 0), then the block packet's frame.
        world.downloader->Feed(world.index);
        world.downloader->Feed(world.packet);
        world.downloader->Process();
        world.drawn->bytes = 0;
        state.ResumeTiming();
        world.downloader->Process();
        state.PauseTiming();
        finished &=
            world.downloader->GetState() == CGuildMarkDownloader::STATE_FINISHED && world.drawn->bytes > 0;
        world.downloader->Process();  // the finished download closes its end
        close(pair[1]);
        state.ResumeTiming();
      },
      [&] {
        for (int b = 0; b < marks::kBlockCount; ++b) {
          const std::vector<uint8_t>& bytes = world.blocks[size_t(b)].compressed;
          lzo_uint size = raw.size();
          lzo1x_decompress_safe(bytes.data(), bytes.size(), raw.data(), &size, nullptr);
          baselineCrc ^= uint32_t(crc32(0L, raw.data(), uInt(raw.size())));
          uint8_t* to = pixels.data() + (size_t(b / 8) * 48 * 512 + size_t(b % 8) * 64) * 4;
          for (int row = 0; row < 48; ++row) std::memcpy(to + row * 2048, raw.data() + row * 256, 256);
        }
        stbi_write_tga(baselineFile.c_str(), 512, 512, 4, pixels.data());
        int w = 0, h = 0, n = 0;
        stbi_uc* loaded = stbi_load(baselineFile.c_str(), &w, &h, &n, 4);
        baselineBytes += size_t(w) * size_t(h) * 4;
        stbi_image_free(loaded);
      });
  if (!finished) state.SkipWithError("the block packet did not finish the download");
  benchmark::DoNotOptimize(baselineCrc);
  benchmark::DoNotOptimize(baselineBytes);
  nerim::bench::ReportFramePairs(state, times, "frame_ms", "baseline_ms");
  state.counters["goal"] = 1.2;
}
BENCHMARK(BM_BlockPacketFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_IdleProcess(benchmark::State& state) {
  CGuildMarkDownloader& downloader = *GetMarksBenchWorld().downloader;  // idle between its downloads
  CGuildMarkUploader uploader;
  CNetworkStream plainA, plainB;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        for (int i = 0; i < 1000; ++i) {
          uploader.Process();
          downloader.Process();
        }
      },
      [&] {
        for (int i = 0; i < 1000; ++i) {
          plainA.Process();
          plainB.Process();
        }
      });
  nerim::bench::ReportFramePairs(state, times, "thousand_frames_ms", "baseline_ms");
  state.counters["ns_per_frame"] = 1e9 * times.first / (1000.0 * double(state.iterations()));
}
BENCHMARK(BM_IdleProcess)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
