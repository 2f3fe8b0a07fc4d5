// The guild mark image over atlases and blocks of the writers: where a mark id's pixels and block
// lie, loading TGA and PNG atlases (and a wrong size, a forged header, no file), the blocks' CRCs
// against zlib's, saving and loading again, and received blocks: whole, out of range, garbage,
// short, truncated and longer than a block may be.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GuildMarkImage.h"
#include "TempDir.h"
#include "lzo.h"
#include "writers/GuildMarkWriters.h"

namespace nerim::test::guild {
namespace guild_mark_image_test {

namespace marks = nerim::test::marks;

class GuildMarkImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
    image_ = std::make_unique<CGuildMarkImage>();
  }

  // Loads bytes written to a file; the trace lines it wrote go to log.
  bool Load(const std::vector<uint8_t>& bytes, std::string* log = nullptr) {
    dir_.write("atlas.img", std::string(bytes.begin(), bytes.end()));
    testing::internal::CaptureStderr();
    const bool loaded = image_->Load("atlas.img");
    const std::string written = testing::internal::GetCapturedStderr();
    if (log) *log = written;
    return loaded;
  }

  std::vector<uint32_t> Crcs() const {
    std::vector<uint32_t> crcs(marks::kBlockCount);
    image_->GetBlockCRCList(reinterpret_cast<DWORD*>(crcs.data()));
    return crcs;
  }

  marks::Rgba Pixel(int x, int y) const {
    const BYTE* p = image_->GetPixels() + (static_cast<size_t>(y) * marks::kImageSide + x) * 4;
    return marks::Rgba{p[0], p[1], p[2], p[3]};
  }

  bool SameBlockPixels(const RgbaImage& atlas, int block) const {
    RgbaImage held(marks::kImageSide, marks::kImageSide);
    std::memcpy(held.rgba.data(), image_->GetPixels(), held.rgba.size());
    return marks::BlockRaw(held, block) == marks::BlockRaw(atlas, block);
  }

  bool AllZero() const {
    const BYTE* p = image_->GetPixels();
    for (size_t i = 0; i < size_t{marks::kImageSide} * marks::kImageSide * 4; ++i)
      if (p[i] != 0) return false;
    return true;
  }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CGuildMarkImage> image_;
};

TEST_F(GuildMarkImageTest, ANewImageIsZero) {
  EXPECT_TRUE(AllZero());
  EXPECT_EQ(Crcs(), std::vector<uint32_t>(marks::kBlockCount, 0));
  EXPECT_EQ(image_->GetBlock(79).sizeCompBuf, 0u);
}

// The cells of image 0 at its corners and edges, with where their pixels and blocks lie.
TEST_F(GuildMarkImageTest, AMarksPixelsAndBlockInAnAtlas) {
  struct Cell {
    int cell, x, y, block;
  } const cells[] = {
      {0, 0, 0, 0},          // column 0, row 0
      {31, 496, 0, 7},       // the first row's last column
      {1248, 0, 468, 72},    // row 39, column 0
      {1279, 496, 468, 79},  // column 31, row 39: the last cell
      {132, 64, 48, 9},      // column 4, row 4: the first cell of block 9
  };
  std::vector<int> painted;
  for (const Cell& c : cells) painted.push_back(c.cell);
  const RgbaImage atlas = marks::MarkAtlas(painted);
  ASSERT_TRUE(Load(WriteTga(atlas)));
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(marks::CellX(c.cell), c.x);
    EXPECT_EQ(marks::CellY(c.cell), c.y);
    EXPECT_EQ(marks::BlockOfCell(c.cell), c.block);
    const marks::Rgba colour = marks::MarkColour(c.cell);
    EXPECT_EQ(Pixel(c.x, c.y), colour);
    EXPECT_EQ(Pixel(c.x + 15, c.y + 11), colour);
    if (c.x + 16 < marks::kImageSide) {
      EXPECT_FALSE(Pixel(c.x + 16, c.y) == colour);
    }
    EXPECT_FALSE(Pixel(c.x, c.y + 12) == colour);
  }
  // The bottom 32 rows belong to no block, and stay as the file has them.
  EXPECT_EQ(Pixel(0, 480), (marks::Rgba{0, 0, 0, 0}));
  // Every block's CRC is zlib's of its raw bytes; the painted blocks differ from the empty ones.
  const std::vector<marks::MarkBlock> blocks = marks::AtlasBlocks(atlas);
  const std::vector<uint32_t> crcs = Crcs();
  for (int b = 0; b < marks::kBlockCount; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(crcs[b], blocks[b].crc);
    EXPECT_GT(image_->GetBlock(b).sizeCompBuf, 0u);
    EXPECT_LE(image_->GetBlock(b).sizeCompBuf, 13123u);
  }
  EXPECT_NE(crcs[79], crcs[78]);
  EXPECT_EQ(crcs[78], crcs[1]);
}

TEST_F(GuildMarkImageTest, LoadingFilesOfEveryKind) {
  const RgbaImage atlas = marks::MarkAtlas({5, 700});
  std::string log;
  ASSERT_TRUE(Load(WritePng(atlas), &log)) << log;
  EXPECT_TRUE(SameBlockPixels(atlas, marks::BlockOfCell(700)));
  EXPECT_EQ(Crcs()[marks::BlockOfCell(5)], marks::AtlasBlock(atlas, marks::BlockOfCell(5)).crc);

  // A file of the wrong size, one whose header claims far more than it holds, one that is no image
  // and none at all: refused with their messages, the image as it was.
  const std::vector<uint8_t> kept(image_->GetPixels(), image_->GetPixels() + 16);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  std::vector<uint8_t> forged = WriteTga(marks::MarkAtlas({0}, 16, 12));
  forged[12] = forged[13] = forged[14] = forged[15] = 0x30;  // 12336 x 12336, 580 MiB decoded
  const Case cases[] = {
      {"256 x 256", WriteTga(marks::MarkAtlas({0}, 256, 256)),
       "GuildMarkImage: atlas.img wrong dimensions (256 x 256)"},
      {"a forged header", forged, "GuildMarkImage: atlas.img wrong dimensions (12336 x 12336)"},
      {"no image", std::vector<uint8_t>(64, 'x'), "GuildMarkImage: atlas.img cannot open file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Load(c.bytes, &log));
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(std::vector<uint8_t>(image_->GetPixels(), image_->GetPixels() + 16), kept);
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(image_->Load("missing.tga"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("GuildMarkImage: missing.tga cannot open file."),
            std::string::npos);

  // A new image that fails to load stays zero.
  image_ = std::make_unique<CGuildMarkImage>();
  EXPECT_FALSE(Load(WriteTga(marks::MarkAtlas({0}, 256, 256))));
  EXPECT_TRUE(AllZero());
}

TEST_F(GuildMarkImageTest, SavedAndLoadedAgainTheImageIsTheSame) {
  const RgbaImage atlas = marks::MarkAtlas({0, 1, 33, 640, 1279});
  ASSERT_TRUE(Load(WriteTga(atlas)));
  ASSERT_TRUE(image_->Save("saved.tga"));
  const std::string file = dir_.read("saved.tga");
  ASSERT_GE(file.size(), 18u);
  EXPECT_EQ(file[2], 10) << "a run-length true-colour TGA";
  EXPECT_EQ(static_cast<uint8_t>(file[16]), 32) << "32 bits a pixel";
  EXPECT_LT(file.size(), size_t{1} << 20) << "runs compress the empty rows";
  const std::vector<uint32_t> crcs = Crcs();

  image_ = std::make_unique<CGuildMarkImage>();
  ASSERT_TRUE(image_->Load("saved.tga"));
  EXPECT_EQ(std::memcmp(image_->GetPixels(), atlas.rgba.data(), atlas.rgba.size()), 0);
  EXPECT_EQ(Crcs(), crcs);
  EXPECT_FALSE(image_->Save("no/such/folder/saved.tga"));
}

TEST_F(GuildMarkImageTest, ReceivedBlocks) {
  const RgbaImage atlas = marks::MarkAtlas({1279, 0});
  const marks::MarkBlock last = marks::AtlasBlock(atlas, 79);
  // A whole block: its pixels, its bytes and zlib's CRC.
  ASSERT_TRUE(image_->SaveBlockFromCompressedData(79, last.compressed.data(), DWORD(last.compressed.size())));
  EXPECT_TRUE(SameBlockPixels(atlas, 79));
  EXPECT_EQ(Crcs()[79], last.crc);
  EXPECT_EQ(image_->GetBlock(79).sizeCompBuf, last.compressed.size());
  EXPECT_EQ(std::memcmp(image_->GetBlock(79).abCompBuf, last.compressed.data(), last.compressed.size()), 0);
  EXPECT_EQ(Pixel(496, 468), marks::MarkColour(1279));

  // What is refused changes nothing, with its message.
  const marks::MarkBlock first = marks::AtlasBlock(atlas, 0);
  const std::vector<uint8_t> garbage(200, 0xFF);
  const std::vector<uint8_t> truncated = marks::TruncatedBlock(atlas, 0);
  const std::vector<uint8_t> shortBlock = marks::ShortBlock();
  struct Case {
    const char* name;
    DWORD block;
    const std::vector<uint8_t>* bytes;
    const char* message;  // null: none
  } const cases[] = {
      {"block 80", 80, &first.compressed, nullptr},
      {"block 0xFFFFFFFF", 0xFFFFFFFF, &first.compressed, nullptr},
      {"garbage", 0, &garbage, "cannot decompress, compressed size = 200"},
      {"truncated", 0, &truncated, "cannot decompress, compressed size = "},
      {"12287 bytes", 0, &shortBlock, "image corrupted, decompressed size = 12287"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image_->SaveBlockFromCompressedData(c.block, c.bytes->data(), DWORD(c.bytes->size())));
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.message) {
      EXPECT_NE(log.find(std::string("CGuildMarkImage::CopyBlockFromCompressedData: ") + c.message),
                std::string::npos)
          << log;
    }
    EXPECT_EQ(Crcs()[0], 0u);
    EXPECT_EQ(Pixel(0, 0), (marks::Rgba{0, 0, 0, 0}));
  }
  EXPECT_FALSE(image_->SaveBlockFromCompressedData(0, nullptr, 0));

  // Longer than a block may be: the pixels take it, the block's record does not.
  std::vector<uint8_t> raw;
  const std::vector<uint8_t> oversized = marks::OversizedBlock(&raw);
  ASSERT_GT(oversized.size(), 13123u);
  ASSERT_EQ(raw.size(), marks::kBlockRawSize);
  ASSERT_TRUE(image_->SaveBlockFromCompressedData(79, oversized.data(), DWORD(oversized.size())));
  // Block 79 covers x 448..511, y 432..479: its last row.
  EXPECT_EQ(std::memcmp(image_->GetPixels() + (size_t{479} * 512 + 448) * 4, raw.data() + 47 * 256, 256), 0);
  EXPECT_EQ(Crcs()[79], last.crc);
  EXPECT_EQ(image_->GetBlock(79).sizeCompBuf, last.compressed.size());
}

TEST_F(GuildMarkImageTest, ABlockThatCannotBeCompressedKeepsItsCrc) {
  const RgbaImage atlas = marks::MarkAtlas({0});
  const marks::MarkBlock first = marks::AtlasBlock(atlas, 0);
  ASSERT_TRUE(
      image_->SaveBlockFromCompressedData(0, first.compressed.data(), DWORD(first.compressed.size())));
  // Without the LZO work memory nothing compresses.
  lzo_.reset();
  if (CLZO::ms_singleton) GTEST_SKIP() << "another owner holds the LZO work memory";
  testing::internal::CaptureStderr();
  image_->BuildAllBlocks();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("SGuildMarkBlock::Compress: Error! 12288 > 0"), std::string::npos) << log;
  EXPECT_EQ(Crcs()[0], first.crc);
  EXPECT_EQ(Crcs()[1], 0u);
}

}  // namespace guild_mark_image_test
}  // namespace nerim::test::guild
