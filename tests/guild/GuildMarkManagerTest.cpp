// The mark manager in a data directory of its own: the folder it makes, guild ids to mark ids (the
// first stays, 6400 refused), the images' file names (a prefix too long for them refused), images
// made and loaded on demand (and refused past image 4), loading only the images some mark falls
// into, CRC lists only of held images, received blocks, saving and its failure.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuildMarkManager.h"
#include "TempDir.h"
#include "lzo.h"
#include "writers/GuildMarkWriters.h"

namespace nerim::test::guild {
namespace guild_mark_manager_test {

namespace marks = nerim::test::marks;

class GuildMarkManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
    manager_ = std::make_unique<CGuildMarkManager>();
    manager_->SetMarkPathPrefix("test");
  }
  void TearDown() override { manager_.reset(); }

  std::vector<DWORD> Held() {
    std::vector<DWORD> held;
    DWORD crcs[marks::kBlockCount];
    for (DWORD i = 0; i < 8; ++i)
      if (manager_->GetBlockCRCList(i, crcs)) held.push_back(i);
    return held;
  }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CGuildMarkManager> manager_;
};

TEST_F(GuildMarkManagerTest, GuildsKeepTheirFirstMarkAndMarksStopAt6400) {
  EXPECT_TRUE(dir_.exists("mark")) << "the constructor makes the folder";
  EXPECT_EQ(CGuildMarkManager::ms_singleton, manager_.get());
  EXPECT_EQ(manager_->GetMarkID(10), 0xFFFFFFFFu);
  EXPECT_TRUE(manager_->AddMarkIDByGuildID(10, 1279));
  EXPECT_TRUE(manager_->AddMarkIDByGuildID(10, 5));
  EXPECT_EQ(manager_->GetMarkID(10), 1279u);
  EXPECT_TRUE(manager_->AddMarkIDByGuildID(11, 6399));
  EXPECT_FALSE(manager_->AddMarkIDByGuildID(12, 6400));
  EXPECT_FALSE(manager_->AddMarkIDByGuildID(12, 0xFFFFFFFF));
  EXPECT_EQ(manager_->GetMarkID(12), 0xFFFFFFFFu);
  EXPECT_TRUE(manager_->AddMarkIDByGuildID(12, 0));
  EXPECT_EQ(manager_->GetMarkID(12), 0u);
}

TEST_F(GuildMarkManagerTest, FileNamesOfTheFiveImages) {
  std::string name = "unchanged";
  ASSERT_TRUE(manager_->GetMarkImageFilename(0, name));
  EXPECT_EQ(name, "mark/test_0.tga");
  ASSERT_TRUE(manager_->GetMarkImageFilename(4, name));
  EXPECT_EQ(name, "mark/test_4.tga");
  name = "unchanged";
  EXPECT_FALSE(manager_->GetMarkImageFilename(5, name));
  EXPECT_FALSE(manager_->GetMarkImageFilename(0xFFFFFFFF, name));
  EXPECT_EQ(name, "unchanged");
}

// The whole name fits in 64 characters or the prefix is refused, the one before kept: a cut name
// would lose its image index and the images would share one file.
TEST_F(GuildMarkManagerTest, APrefixTooLongForTheWholeNameIsRefused) {
  const std::string longest(53, 'p');
  EXPECT_TRUE(manager_->SetMarkPathPrefix(longest.c_str()));
  std::string name;
  ASSERT_TRUE(manager_->GetMarkImageFilename(4, name));
  EXPECT_EQ(name, "mark/" + longest + "_4.tga");
  EXPECT_EQ(name.size(), 64u);
  for (size_t length : {54u, 57u, 58u, 100u}) {
    SCOPED_TRACE(length);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager_->SetMarkPathPrefix(std::string(length, 'q').c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("mark path prefix of " + std::to_string(length) +
                                                          " characters refused"),
              std::string::npos);
    ASSERT_TRUE(manager_->GetMarkImageFilename(0, name));
    EXPECT_EQ(name, "mark/" + longest + "_0.tga");
  }
  // The five images keep five files.
  for (DWORD image = 0; image < 5; ++image) manager_->SaveMarkImage(image);
  for (DWORD image = 0; image < 5; ++image)
    EXPECT_TRUE(dir_.exists("mark/" + longest + "_" + std::to_string(image) + ".tga")) << image;
}

TEST_F(GuildMarkManagerTest, ImagesAreMadeOnDemandAndLoadedFromTheirFiles) {
  const RgbaImage atlas = marks::MarkAtlas({3});
  const std::vector<uint8_t> tga = WriteTga(atlas);
  dir_.write("mark/test_1.tga", std::string(tga.begin(), tga.end()));
  DWORD crcs[marks::kBlockCount];
  EXPECT_FALSE(manager_->GetBlockCRCList(1, crcs)) << "not held: nothing is loaded for the question";
  EXPECT_EQ(manager_->GetMarkImageCount(), 0u);

  // Image 0 has no file yet (a first run): made all zero and written so at once, which is no fault.
  testing::internal::CaptureStderr();
  CGuildMarkImage* empty = manager_->__GetImage(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetPixels()[0], 0);
  EXPECT_EQ(manager_->__GetImage(0), empty) << "held from then on";
  ASSERT_TRUE(dir_.exists("mark/test_0.tga"));
  CGuildMarkImage written;
  EXPECT_TRUE(written.Load(dir_.file("mark/test_0.tga").c_str()));
  EXPECT_EQ(written.GetPixels()[0], 0);

  // A file that is no image: all zero, with the message, and left as it was.
  dir_.write("mark/test_2.tga", "no picture");
  testing::internal::CaptureStderr();
  ASSERT_NE(manager_->__GetImage(2), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("GuildMarkImage: mark/test_2.tga cannot open file."),
            std::string::npos);
  EXPECT_EQ(dir_.read("mark/test_2.tga"), "no picture");

  CGuildMarkImage* loaded = manager_->__GetImage(1);
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(manager_->GetBlockCRCList(1, crcs));
  EXPECT_EQ(crcs[0], marks::AtlasBlock(atlas, 0).crc);
  EXPECT_EQ(loaded->GetPixels()[marks::CellX(3) * 4], marks::MarkColour(3).r);

  // Past image 4 nothing is made, whoever asks.
  EXPECT_EQ(manager_->__GetImage(5), nullptr);
  EXPECT_EQ(manager_->__GetImage(255), nullptr);
  const marks::MarkBlock block = marks::AtlasBlock(atlas, 0);
  manager_->SaveBlockFromCompressedData(5, 0, block.compressed.data(), DWORD(block.compressed.size()));
  manager_->SaveMarkImage(7);
  EXPECT_EQ(manager_->GetMarkImageCount(), 3u);
  EXPECT_EQ(Held(), (std::vector<DWORD>{0, 1, 2}));
}

TEST_F(GuildMarkManagerTest, LoadMarkImagesGetsTheImagesMarksFallInto) {
  manager_->AddMarkIDByGuildID(1, 6399);  // image 4
  manager_->AddMarkIDByGuildID(2, 1280);  // image 1
  manager_->AddMarkIDByGuildID(3, 1281);  // image 1
  // Files that are no images: each read says so, which shows the order.
  for (const char* name : {"mark/test_1.tga", "mark/test_4.tga"}) dir_.write(name, "no picture");
  testing::internal::CaptureStderr();
  manager_->LoadMarkImages();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Held(), (std::vector<DWORD>{1, 4}));
  EXPECT_LT(log.find("mark/test_1.tga"), log.find("mark/test_4.tga")) << "in ascending order";
  EXPECT_EQ(log.find("mark/test_0.tga"), std::string::npos);
  EXPECT_FALSE(dir_.exists("mark/test_0.tga"));
}

TEST_F(GuildMarkManagerTest, ReceivedBlocksAreSavedInTheImagesFile) {
  const RgbaImage atlas = marks::MarkAtlas({1279});
  const marks::MarkBlock block = marks::AtlasBlock(atlas, 79);
  testing::internal::CaptureStderr();
  manager_->SaveBlockFromCompressedData(2, 79, block.compressed.data(), DWORD(block.compressed.size()));
  testing::internal::GetCapturedStderr();
  DWORD crcs[marks::kBlockCount];
  ASSERT_TRUE(manager_->GetBlockCRCList(2, crcs));
  EXPECT_EQ(crcs[79], block.crc);
  manager_->SaveMarkImage(2);
  ASSERT_TRUE(dir_.exists("mark/test_2.tga"));

  // A new manager loads what was saved.
  manager_.reset();
  manager_ = std::make_unique<CGuildMarkManager>();
  manager_->SetMarkPathPrefix("test");
  manager_->AddMarkIDByGuildID(9, 2 * 1280 + 1279);
  manager_->LoadMarkImages();
  ASSERT_TRUE(manager_->GetBlockCRCList(2, crcs));
  EXPECT_EQ(crcs[79], block.crc);

  // A file that cannot be written: the message names it.
  dir_.write("mark/test_3.tga/in-the-way", "x");
  testing::internal::CaptureStderr();
  manager_->SaveMarkImage(3);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("mark/test_3.tga Save failed"), std::string::npos);
}

TEST_F(GuildMarkManagerTest, APrefixWithFoldersAndOneLeavingTheDataDirectory) {
  manager_->SetMarkPathPrefix("10/guild");
  manager_->SaveMarkImage(0);
  EXPECT_TRUE(dir_.exists("mark/10/guild_0.tga")) << "the folders of the name are made";
  manager_->SetMarkPathPrefix("../../escaped");
  testing::internal::CaptureStderr();
  EXPECT_NE(manager_->__GetImage(1), nullptr) << "an image all zero";
  manager_->SaveMarkImage(1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("mark/../../escaped_1.tga lies outside the data directory"), std::string::npos) << log;
  EXPECT_NE(log.find("mark/../../escaped_1.tga Save failed"), std::string::npos) << log;
}

}  // namespace guild_mark_manager_test
}  // namespace nerim::test::guild
