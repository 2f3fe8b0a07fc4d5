// The guild marks in the demo world: what the demo's mark server holds (image 0 with the demo
// guild's mark in its cell, the index naming it, the guild's symbol), and the feature that sends a
// land packet of the demo guild once the game has run a while, which has the client fetch the
// guild's symbol from the mark server again.
#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "NetLoadingPackets.h"
#include "writers/GuildMarkWriters.h"
#include "writers/ImageWriters.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;

class DemoMarks : public DemoFeature {
 public:
  void Tick(uint32_t sinceEnterMs, std::vector<test::net::Bytes>* out) override {
    if (sent_ || sinceEnterMs < kDemoMarksLandAfterMs) return;
    sent_ = true;
    out->push_back(packet::Land({DemoGuildArea()}));
  }

 private:
  bool sent_ = false;
};

}  // namespace

test::RgbaImage DemoMarkAtlas() {
  return test::marks::MarkAtlas({static_cast<int>(kDemoMarkID % test::marks::kMarksPerImage)});
}

test::net::Bytes DemoGuildSymbol() {
  // 64 x 128: the guild's colours, a light band over a dark one.
  const test::RgbaImage symbol =
      test::QuadrantImage(64, 128, 0xFFE0B040, 0xFFE0B040, 0xFF304870, 0xFF304870);
  return test::WriteJpeg(symbol);
}

std::unique_ptr<DemoFeature> MakeDemoMarks() {
  return std::make_unique<DemoMarks>();
}

}  // namespace nerim::demo_servers
