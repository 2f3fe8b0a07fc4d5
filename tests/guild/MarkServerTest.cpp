// The mark server's connections against our own mark server on 127.0.0.1: the download of the select
// phase (the index, the blocks that differ, damaged blocks skipped, the images saved and a loaded
// image resource reloaded, one packet a frame, at most every three minutes), the downloader's
// conversations as a table (phases, images held or not, empty block packets, pings, an unknown
// header and sizes that lie), the symbols of a land packet and only those asked for, and the uploads
// from Python 2.7.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "FakeMarkServer.h"
#include "GameType.h"
#include "GraphicImage.h"
#include "GuildMarkDownloader.h"
#include "GuildMarkManager.h"
#include "GuildMarkUploader.h"
#include "GuildScripts.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetLoadingPackets.h"
#include "NetMarkPackets.h"
#include "NetSession.h"
#include "PythonMain.h"
#include "ResourceManager.h"
#include "d3dx_image.h"
#include "writers/GuildMarkWriters.h"
#include "writers/ImageWriters.h"

namespace nerim::test::guild {
namespace mark_server_test {

using net::Bytes;
using net::FakeMarkServer;
using Fault = FakeMarkServer::Fault;
using Strings = std::vector<std::string>;
namespace packet = net::packet;

constexpr uint32_t kMainVID = 100;
constexpr uint32_t kGuild = 10;
constexpr uint32_t kHandle = 0x01020304;
constexpr uint32_t kKey = 0xA0B0C0D0;
constexpr uint64_t kUploadValue = 0x1122334455667788ull;

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The pixels of an image file; empty when it cannot be decoded.
Bytes DecodedPixels(const Bytes& file) {
  zd3d::D3DXImagePixels image;
  if (file.empty() || !zd3d::D3DXDecodeImage(file.data(), static_cast<unsigned>(file.size()), &image))
    return {};
  return Bytes(image.rgba.get(), image.rgba.get() + size_t{image.width} * image.height * 4);
}

// An image resource that keeps the pixels it was last loaded with.
class RecordingImage : public CGraphicImage {
 public:
  explicit RecordingImage(const char* name) : CGraphicImage(name) {}
  static CResource* New(const char* name) { return new RecordingImage(name); }
  Bytes pixels;

 protected:
  bool OnLoad(int size, const void* data) override {
    pixels = data ? DecodedPixels(
                        Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size))
                  : Bytes();
    return !pixels.empty();
  }
};

class MarkServerTest : public net::NetTest {
 protected:
  void SetUp() override {
    InstallGuildScripts();
    NetTest::SetUp();
    CPythonNetworkStream::SetNextMarkDownloadTime(0);
    SetGuildSymbolPath("10");
    NewMarks();
    downloader_ = std::make_unique<CGuildMarkDownloader>();
    uploader_ = std::make_unique<CGuildMarkUploader>();
    characters_ = std::make_unique<net::RecordingCharacterManager>();
    player_ = std::make_unique<net::RecordingPlayer>();
    player_->name = "hero";
    player_->mainVID = kMainVID;
    player_->hasMainActor = true;
    server_ = std::make_unique<FakeMarkServer>();
    ASSERT_TRUE(game_->SetMarkServer(net::FakePeer::host(), static_cast<unsigned>(server_->port())));
  }
  void TearDown() override {
    server_.reset();
    player_.reset();
    characters_.reset();
    uploader_.reset();
    downloader_.reset();
    marks_.reset();
    SetGuildSymbolPath("10");
    CPythonNetworkStream::SetNextMarkDownloadTime(0);
    NetTest::TearDown();
  }

  // A manager that knows nothing, over an empty "mark" folder.
  void NewMarks() {
    marks_.reset();
    std::filesystem::remove_all("mark");
    marks_ = std::make_unique<CGuildMarkManager>();
    marks_->SetMarkPathPrefix("test");
  }

  // One network pass of the application.
  void Frame() {
    game_->Process();
    uploader_->Process();
    downloader_->Process();
    login_->Process();
  }
  // Frames, the mark server stepped between, until done() holds (bounded).
  bool Run(const std::function<bool()>& done) {
    return net::Pump(
        [&] {
          Frame();
          server_->Step();
        },
        done);
  }
  // Runs until the mark server has seen the client close (or closed itself) and the downloader is idle.
  bool RunToClose(int closes = 1) {
    return Run([&] {
      return server_->closed() >= closes && !downloader_->IsOnline() && !downloader_->IsConnecting();
    });
  }
  int Refreshes() {
    const Strings calls = characters_->TakeCalls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), "RefreshAllGuildMark()"));
  }
  CNetworkAddress MarkAddress() {
    CNetworkAddress address;
    address.Set(net::FakePeer::host(), server_->port());
    return address;
  }

  // The game server logs in with the mark handle and key, then enters the select phase.
  void EnterSelect() {
    ASSERT_TRUE(ConnectGame(gameServer_));
    ASSERT_TRUE(EnterPhase(gameServer_, 2, "Login"));
    net::Account account;
    for (uint32_t i = 0; i < 3; ++i)
      account.slots.push_back(net::SlotRecord{10 + i, "hero" + std::to_string(i)});
    account.markHandle = kHandle;
    account.markRandomKey = kKey;
    ASSERT_TRUE(Deliver(gameServer_, packet::LoginSuccess(account)));
    ASSERT_TRUE(EnterPhase(gameServer_, 3, "Select"));
  }
  // In the game, the main character in guild guildID, the upload value known.
  void EnterGameWithGuild(uint32_t guildID) {
    ASSERT_TRUE(EnterGame(gameServer_));
    net::ActorRecord main;
    main.vid = kMainVID;
    main.guildId = guildID;
    ASSERT_TRUE(Deliver(gameServer_, packet::CharacterUpdate(main)));
    Bytes value = {161};
    for (int i = 0; i < 8; ++i) value.push_back(static_cast<uint8_t>(kUploadValue >> (8 * i)));
    ASSERT_TRUE(Deliver(gameServer_, value));
    ASSERT_EQ(game_->GetGuildID(), guildID);
  }

  std::unique_ptr<CGuildMarkManager> marks_;
  std::unique_ptr<CGuildMarkDownloader> downloader_;
  std::unique_ptr<CGuildMarkUploader> uploader_;
  std::unique_ptr<net::RecordingCharacterManager> characters_;
  std::unique_ptr<net::RecordingPlayer> player_;
  std::unique_ptr<FakeMarkServer> server_;
  net::FakePeer gameServer_;
};

// ---- the download of the select phase ----

TEST_F(MarkServerTest, TheSelectPhaseDownloadsTheChangedBlocksSavesTheImagesAndReloadsTheDrawnOne) {
  // Image 0 holds marks 0 and 5 and two damaged blocks (marks 700 and 1279); image 1 marks 3 and 40.
  server_->SetAtlas(0, marks::MarkAtlas({0, 5, 700, 1279}));
  server_->SetAtlas(1, marks::MarkAtlas({3, 40}));
  server_->ReplaceBlock(0, marks::BlockOfCell(700), Bytes(13124, 0x11));
  server_->ReplaceBlock(0, marks::BlockOfCell(1279), marks::ShortBlock());
  server_->SetIndex({{kGuild, 5}, {11, 1280 + 3}});

  // An image resource of the first atlas, loaded before the download (its file does not exist yet).
  CResourceManager resources;
  resources.RegisterResourceNewFunctionPointer("tga", RecordingImage::New);
  auto* drawn = static_cast<RecordingImage*>(resources.GetResourcePointer("mark/test_0.tga"));
  ASSERT_NE(drawn, nullptr);
  drawn->AddReference();
  EXPECT_TRUE(drawn->pixels.empty());

  EnterSelect();
  ASSERT_TRUE(downloader_->IsConnecting() || downloader_->IsOnline());
  ASSERT_TRUE(RunToClose());

  ASSERT_EQ(server_->logins.size(), 1u);
  EXPECT_EQ(server_->logins[0].handle, kHandle);
  EXPECT_EQ(server_->logins[0].key, kKey);
  EXPECT_EQ(server_->events,
            (Strings{"connect", "login", "index", "crc 0", "blocks 0 80", "crc 1", "blocks 1 80", "closed"}));
  // The client's new images are all zero, so it lists CRC 0 for every block.
  for (const auto& list : server_->crcLists)
    EXPECT_EQ(list.crcs, std::vector<uint32_t>(80, 0u)) << int(list.image);
  EXPECT_EQ(marks_->GetMarkID(kGuild), 5u);
  EXPECT_EQ(marks_->GetMarkID(11), 1283u);
  EXPECT_EQ(Refreshes(), 1);

  // The saved files: the server's atlases but the two damaged blocks, which stay zero.
  const Bytes expected0 = marks::MarkAtlas({0, 5}).rgba;
  EXPECT_EQ(DecodedPixels(ReadFileBytes("mark/test_0.tga")), expected0);
  EXPECT_EQ(DecodedPixels(ReadFileBytes("mark/test_1.tga")), marks::MarkAtlas({3, 40}).rgba);
  EXPECT_EQ(drawn->pixels, expected0);

  // Within three minutes the select phase starts nothing.
  ASSERT_TRUE(EnterPhase(gameServer_, 2, "Login"));
  net::g_engineMs += CPythonNetworkStream::kMarkDownloadIntervalMs - 1;
  ASSERT_TRUE(EnterPhase(gameServer_, 3, "Select"));
  EXPECT_FALSE(downloader_->IsConnecting() || downloader_->IsOnline());

  // After them a download starts. The blocks the client could not store keep CRC 0, so they are
  // asked again: the server, its damage gone, sends those two, and image 1 (unchanged) is not written.
  std::filesystem::remove("mark/test_1.tga");
  server_->RestoreBlocks();
  ASSERT_TRUE(EnterPhase(gameServer_, 2, "Login"));
  net::g_engineMs += 1;
  ASSERT_TRUE(EnterPhase(gameServer_, 3, "Select"));
  ASSERT_TRUE(RunToClose(2));
  const Bytes whole0 = marks::MarkAtlas({0, 5, 700, 1279}).rgba;
  EXPECT_EQ(DecodedPixels(ReadFileBytes("mark/test_0.tga")), whole0);
  EXPECT_EQ(drawn->pixels, whole0);
  EXPECT_FALSE(std::filesystem::exists("mark/test_1.tga"));

  // Once all is alike, a download receives blocks of count 0 and writes nothing.
  std::filesystem::remove("mark/test_0.tga");
  ASSERT_TRUE(EnterPhase(gameServer_, 2, "Login"));
  net::g_engineMs += CPythonNetworkStream::kMarkDownloadIntervalMs;
  ASSERT_TRUE(EnterPhase(gameServer_, 3, "Select"));
  ASSERT_TRUE(RunToClose(3));
  EXPECT_EQ(server_->logins.size(), 3u);
  EXPECT_EQ(server_->blockPackets,
            (std::vector<std::pair<int, int>>{{0, 80}, {1, 80}, {0, 2}, {1, 0}, {0, 0}, {1, 0}}));
  EXPECT_FALSE(std::filesystem::exists("mark/test_0.tga"));
  EXPECT_FALSE(std::filesystem::exists("mark/test_1.tga"));
  EXPECT_EQ(Refreshes(), 2);
  drawn->Release();
}

// Packets that wait together are handled one a frame.
TEST_F(MarkServerTest, TheDownloaderHandlesOnePacketAFrame) {
  server_->phases = {};
  ASSERT_TRUE(downloader_->Connect(MarkAddress(), kHandle, kKey));
  ASSERT_TRUE(Run([&] { return server_->logins.size() == 1; }));
  ASSERT_TRUE(server_->SendRaw(Bytes(5, 0x2C)));
  // The frame that reads them handles the first.
  ASSERT_TRUE(
      net::Pump([&] { downloader_->Process(); }, [&] { return downloader_->GetRecvBufferSize() > 0; }));
  for (int left = 4; left > 0; --left) {
    EXPECT_EQ(downloader_->GetRecvBufferSize(), left);
    downloader_->Process();
  }
  EXPECT_EQ(downloader_->GetRecvBufferSize(), 0);
  ASSERT_TRUE(Run([&] { return server_->pongs == 5; }));
}

// ---- the downloader's conversations ----

TEST_F(MarkServerTest, TheDownloadersConversations) {
  struct Case {
    const char* name;
    std::vector<uint8_t> phases;
    std::vector<std::pair<uint16_t, uint16_t>> index;
    bool serverHasImage0;
    Fault fault;
    bool pingBetween;
    Strings events;
    int refreshes;
    bool image0Saved;
  };
  const std::vector<std::pair<uint16_t, uint16_t>> both = {{kGuild, 5}, {11, 1283}};
  const std::vector<std::pair<uint16_t, uint16_t>> first = {{kGuild, 5}};
  const Strings whole = {"connect",     "login", "index",       "crc 0",
                         "blocks 0 80", "crc 1", "blocks 1 80", "closed"};
  const Strings brokenBlocks = {"connect", "login", "index", "crc 0", "blocks 0 80", "closed"};
  const Strings brokenIndex = {"connect", "login", "index", "closed"};
  const Case kCases[] = {
      {"phase 1, then 2", {1, 2}, both, true, Fault::kNone, false, whole, 1, true},
      {"an index of image 1 only finishes at once",
       {2},
       {{11, 1283}},
       true,
       Fault::kNone,
       false,
       {"connect", "login", "index", "closed"},
       1,
       false},
      {"images 0 and 1", {2}, both, true, Fault::kNone, false, whole, 1, true},
      {"a block packet of count 0 moves on",
       {2},
       both,
       false,
       Fault::kNone,
       false,
       {"connect", "login", "index", "crc 0", "blocks 0 0", "crc 1", "blocks 1 80", "closed"},
       1,
       false},
      {"pings between all packets",
       {2},
       both,
       true,
       Fault::kNone,
       true,
       {"connect", "pong", "login", "pong", "index", "pong", "crc 0", "blocks 0 80", "pong", "crc 1",
        "blocks 1 80", "pong", "closed"},
       1,
       true},
      {"an unknown header", {2}, first, true, Fault::kUnknownHeader, false, brokenBlocks, 0, false},
      {"a block packet shorter than it says",
       {2},
       first,
       true,
       Fault::kSizeShort,
       false,
       brokenBlocks,
       0,
       false},
      {"a block packet longer than it says",
       {2},
       first,
       true,
       Fault::kSizeLong,
       false,
       brokenBlocks,
       0,
       false},
      {"a block packet above the receive buffer",
       {2},
       first,
       true,
       Fault::kSizeHuge,
       false,
       brokenBlocks,
       0,
       false},
      {"a block larger than its packet",
       {2},
       first,
       true,
       Fault::kBlockSizeLies,
       false,
       brokenBlocks,
       0,
       false},
      {"image 7",
       {2},
       first,
       true,
       Fault::kImageIndex7,
       false,
       {"connect", "login", "index", "crc 0", "blocks 7 80", "closed"},
       0,
       false},
      {"an index shorter than its count",
       {2},
       first,
       true,
       Fault::kIndexSizeShort,
       false,
       brokenIndex,
       0,
       false},
      {"an index above the receive buffer",
       {2},
       first,
       true,
       Fault::kIndexSizeHuge,
       false,
       brokenIndex,
       0,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NewMarks();
    server_ = std::make_unique<FakeMarkServer>();
    if (c.serverHasImage0) server_->SetAtlas(0, marks::MarkAtlas({5}));
    server_->SetAtlas(1, marks::MarkAtlas({3}));
    server_->SetIndex(c.index);
    server_->phases = c.phases;
    server_->pingBetween = c.pingBetween;
    server_->InjectFault(c.fault);
    characters_->TakeCalls();

    ASSERT_TRUE(downloader_->Connect(MarkAddress(), kHandle, kKey));
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(server_->events, c.events);
    EXPECT_EQ(Refreshes(), c.refreshes);
    EXPECT_EQ(downloader_->GetState(), CGuildMarkDownloader::STATE_IDLE);
    const Bytes saved = DecodedPixels(ReadFileBytes("mark/test_0.tga"));
    if (c.image0Saved)
      EXPECT_EQ(saved, marks::MarkAtlas({5}).rgba);
    else  // none, or the blank written when the index came
      EXPECT_EQ(std::count(saved.begin(), saved.end(), 0), static_cast<std::ptrdiff_t>(saved.size()));
    // Nothing of a refused index is kept.
    if (c.events == brokenIndex) {
      EXPECT_EQ(marks_->GetMarkID(kGuild), CGuildMarkManager::INVALID_MARK_ID);
    }
  }
}

// A block numbered 80 is refused by the image; the packet's other blocks are kept.
TEST_F(MarkServerTest, ABlockNumbered80IsDroppedAndTheOthersKept) {
  server_->SetAtlas(0, marks::MarkAtlas({0, 5}));
  server_->SetIndex({{kGuild, 5}});
  server_->InjectFault(Fault::kBlockIndex80);
  ASSERT_TRUE(downloader_->Connect(MarkAddress(), kHandle, kKey));
  ASSERT_TRUE(RunToClose());
  EXPECT_EQ(DecodedPixels(ReadFileBytes("mark/test_0.tga")), marks::MarkAtlas({5}).rgba);
  EXPECT_EQ(Refreshes(), 1);
}

// A server that stops answering leaves the download waiting; its close ends it without a refresh.
TEST_F(MarkServerTest, ASilentServerLeavesTheDownloadWaitingUntilItCloses) {
  server_->SetAtlas(0, marks::MarkAtlas({5}));
  server_->SetIndex({{kGuild, 5}});
  server_->InjectFault(Fault::kSilence);
  ASSERT_TRUE(downloader_->Connect(MarkAddress(), kHandle, kKey));
  ASSERT_TRUE(Run([&] { return server_->crcLists.size() == 1; }));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(downloader_->GetState(), CGuildMarkDownloader::STATE_CONNECTED);
  server_->Close();
  ASSERT_TRUE(Run([&] { return !downloader_->IsOnline(); }));
  EXPECT_EQ(downloader_->GetState(), CGuildMarkDownloader::STATE_IDLE);
  EXPECT_EQ(Refreshes(), 0);
}

// ---- symbols ----

TEST_F(MarkServerTest, ALandPacketDownloadsTheSymbolsOfItsGuilds) {
  const Bytes local = {1, 2, 3, 4, 5, 6, 7};
  WriteFileBytes("mark/10/006.jpg", local);
  server_->SetSymbol(5, Bytes(300, 0x55));
  server_->SetSymbol(6, Bytes(70, 0x66));
  server_->SetSymbol(7, Bytes(1, 0x77));
  ASSERT_TRUE(EnterGame(gameServer_));
  std::vector<net::LandArea> areas;
  for (uint32_t guild : {5u, 6u, 7u}) areas.push_back({guild, 0, 0, 100, 100, guild});
  ASSERT_TRUE(Deliver(gameServer_, packet::Land(areas)));
  ASSERT_TRUE(Run([&] { return ReadFileBytes("mark/10/007.jpg") == Bytes(1, 0x77); }));

  ASSERT_EQ(server_->symbolRequests.size(), 3u);
  const uint32_t localCrc = marks::Crc32(local);
  const std::vector<std::array<uint32_t, 3>> expected = {{5, 0, 0}, {6, localCrc, 7}, {7, 0, 0}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(server_->symbolRequests[i].guild, expected[i][0]);
    EXPECT_EQ(server_->symbolRequests[i].crc, expected[i][1]);
    EXPECT_EQ(server_->symbolRequests[i].size, expected[i][2]);
  }
  EXPECT_EQ(ReadFileBytes("mark/10/005.jpg"), Bytes(300, 0x55));
  EXPECT_EQ(ReadFileBytes("mark/10/006.jpg"), Bytes(70, 0x66));
  // The symbol connection stays until the server closes it.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(downloader_->IsOnline());
  EXPECT_EQ(downloader_->GetMode(), CGuildMarkDownloader::MODE_SYMBOL);
  server_->Close();
  ASSERT_TRUE(Run([&] { return !downloader_->IsOnline(); }));
  EXPECT_EQ(downloader_->GetState(), CGuildMarkDownloader::STATE_IDLE);

  // Another symbol folder; a symbol packet too short for its head ends the connection.
  SetGuildSymbolPath("20");
  ASSERT_TRUE(Deliver(gameServer_, packet::Land({{1, 0, 0, 100, 100, 5}})));
  ASSERT_TRUE(Run([&] { return ReadFileBytes("mark/20/005.jpg") == Bytes(300, 0x55); }));
  ASSERT_TRUE(server_->SendRaw(net::mark::Symbol(9, {}, 6)));
  ASSERT_TRUE(Run([&] { return !downloader_->IsOnline(); }));
  EXPECT_FALSE(std::filesystem::exists("mark/20/009.jpg"));
}

// A symbol download writes the symbols of the guilds it asked for, and only those.
TEST_F(MarkServerTest, SymbolsNobodyAskedForAreNotWritten) {
  server_->SetSymbol(5, Bytes(30, 0x55));
  ASSERT_TRUE(downloader_->ConnectToRecvSymbol(MarkAddress(), kHandle, kKey, {5}));
  ASSERT_TRUE(Run([&] { return ReadFileBytes("mark/10/005.jpg") == Bytes(30, 0x55); }));
  testing::internal::CaptureStderr();
  for (uint32_t guild : {6u, 7u, 0u})
    ASSERT_TRUE(server_->SendRaw(net::mark::Symbol(guild, Bytes(40, 0x66))));
  // The asked guild's symbol again, after them: once it is written, the others were handled.
  ASSERT_TRUE(server_->SendRaw(net::mark::Symbol(5, Bytes(20, 0x77))));
  ASSERT_TRUE(Run([&] { return ReadFileBytes("mark/10/005.jpg") == Bytes(20, 0x77); }));
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* file : {"mark/10/006.jpg", "mark/10/007.jpg", "mark/10/000.jpg"})
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
  EXPECT_NE(log.find("symbol of guild 6 was not asked for"), std::string::npos) << log;
  EXPECT_TRUE(downloader_->IsOnline()) << "the connection goes on";
}

TEST_F(MarkServerTest, OnlyTheSymbolRequestsThatFitTheSendBufferGo) {
  std::vector<DWORD> guilds;
  for (DWORD i = 1; i <= 80; ++i) guilds.push_back(i);
  ASSERT_TRUE(downloader_->ConnectToRecvSymbol(MarkAddress(), kHandle, kKey, guilds));
  ASSERT_TRUE(Run([&] { return server_->symbolRequests.size() >= 78; }));
  for (int i = 0; i < 5; ++i) {
    Frame();
    server_->Step();
  }
  ASSERT_EQ(server_->symbolRequests.size(), 78u);
  EXPECT_EQ(server_->symbolRequests.back().guild, 78u);
  // The guilds whose requests did not go were not asked for.
  ASSERT_TRUE(server_->SendRaw(net::mark::Symbol(79, Bytes(10, 0x79))));
  ASSERT_TRUE(server_->SendRaw(net::mark::Symbol(78, Bytes(10, 0x78))));
  ASSERT_TRUE(Run([&] { return ReadFileBytes("mark/10/078.jpg") == Bytes(10, 0x78); }));
  EXPECT_FALSE(std::filesystem::exists("mark/10/079.jpg"));
}

// The symbol files the requests read, by name.
std::vector<std::string> g_symbolReads;

CGuildMarkDownloader::SSymbolFile CountedSymbolRead(const char* fileName) {
  g_symbolReads.push_back(fileName);
  return CGuildMarkDownloader::ReadSymbolFile(fileName);
}

// A guild named again (one owning several lands) is asked for each time, with its file read once;
// a request that does not fit reads nothing.
TEST_F(MarkServerTest, EachGuildsSymbolFileIsReadOnceForItsRequests) {
  const Bytes local = {1, 2, 3, 4, 5, 6, 7};
  WriteFileBytes("mark/10/006.jpg", local);
  const uint32_t localCrc = marks::Crc32(local);
  struct Case {
    const char* name;
    std::vector<DWORD> guilds;
    size_t requests;  // that go out, in the list's order
    Strings reads;    // the files read, in order
  };
  std::vector<DWORD> manyLands(100, 6);
  std::vector<DWORD> eightyGuilds;
  Strings seventyEightFiles;
  for (DWORD g = 1; g <= 80; ++g) eightyGuilds.push_back(g);
  for (DWORD g = 1; g <= 78; ++g)
    seventyEightFiles.push_back("mark/10/" + std::string(g < 10 ? "00" : "0") + std::to_string(g) + ".jpg");
  const Case kCases[] = {
      {"guilds 5 and 6 with two lands each, 7 with one",
       {5, 6, 5, 7, 6},
       5,
       {"mark/10/005.jpg", "mark/10/006.jpg", "mark/10/007.jpg"}},
      {"one guild's hundred lands: the 78 requests that fit", manyLands, 78, {"mark/10/006.jpg"}},
      {"eighty guilds: the 78 that fit are read", eightyGuilds, 78, seventyEightFiles},
  };
  CGuildMarkDownloader::SetSymbolFileReader(&CountedSymbolRead);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_symbolReads.clear();
    server_->symbolRequests.clear();
    ASSERT_TRUE(downloader_->ConnectToRecvSymbol(MarkAddress(), kHandle, kKey, c.guilds));
    ASSERT_TRUE(Run([&] { return server_->symbolRequests.size() >= c.requests; }));
    for (int i = 0; i < 3; ++i) Frame(), server_->Step();
    ASSERT_EQ(server_->symbolRequests.size(), c.requests);
    for (size_t i = 0; i < c.requests; ++i) {
      const net::mark::SymbolRequest& request = server_->symbolRequests[i];
      EXPECT_EQ(request.guild, c.guilds[i]) << i;
      EXPECT_EQ(request.crc, request.guild == 6 ? localCrc : 0u) << i;
      EXPECT_EQ(request.size, request.guild == 6 ? local.size() : 0u) << i;
    }
    EXPECT_EQ(g_symbolReads, c.reads);
    server_->Close();
    ASSERT_TRUE(Run([&] { return !downloader_->IsOnline(); }));
  }
  CGuildMarkDownloader::SetSymbolFileReader(nullptr);
}

// A handler that throws (memory running out as the index is stored) loses its packet, traced, and
// the download goes on: the ping behind the index is answered, and no CRC list follows the lost index.
TEST_F(MarkServerTest, AHandlerThatThrowsLosesItsPacketAndTheDownloadGoesOn) {
  server_->SetAtlas(0, marks::MarkAtlas({5}));
  server_->phases = {};  // no index request: the test sends the index itself
  ASSERT_TRUE(downloader_->Connect(MarkAddress(), kHandle, kKey));
  ASSERT_TRUE(Run([&] { return server_->logins.size() == 1; }));
  ASSERT_TRUE(server_->SendRaw(net::mark::Index({{kGuild, 5}})));
  ASSERT_TRUE(server_->SendRaw(net::mark::Ping()));

  // Only the downloader runs while the failure is armed: its first allocation is the index's.
  testing::internal::CaptureStderr();
  bool thrown = false;
  const bool handled = net::Pump(
      [&] {
        FailAllocationAfter(0);
        downloader_->Process();
        thrown = DisarmAllocationFailure();
      },
      [&] { return thrown; });
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(handled);
  EXPECT_NE(
      log.find(
          "CGuildMarkDownloader: the handler of a packet failed (std::bad_alloc); the packet is dropped"),
      std::string::npos)
      << log;
  ASSERT_TRUE(Run([&] { return server_->pongs == 1; }));
  for (int i = 0; i < 3; ++i) Frame(), server_->Step();
  EXPECT_TRUE(downloader_->IsOnline());
  EXPECT_EQ(downloader_->GetState(), CGuildMarkDownloader::STATE_CONNECTED);
  EXPECT_TRUE(server_->crcLists.empty());
  EXPECT_EQ(Refreshes(), 0);
}

// ---- uploads from the scripts ----

TEST_F(MarkServerTest, UploadsFromTheScripts) {
  // Without a guild nothing starts.
  EXPECT_EQ(PyEval("net.UploadMark('mark16x12.png')"), "6");
  EnterGameWithGuild(kGuild);

  RgbaImage mark(16, 12);
  for (size_t i = 0; i < mark.rgba.size(); ++i) mark.rgba[i] = static_cast<uint8_t>(i * 7 + 1);
  WriteFileBytes("mark16x12.png", WritePng(mark));
  WriteFileBytes("mark17x12.png", WritePng(SolidImage(17, 12, 0xFF102030)));
  WriteFileBytes("mark16x13.png", WritePng(SolidImage(16, 13, 0xFF102030)));
  WriteFileBytes("mark.txt", Bytes{'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'});
  const net::RefusingPort refusing;

  // Where the mark server is: ours, a port that refuses (the refusal comes after the start), or a
  // multicast address, to which no TCP connection can even start.
  enum Target { kOurs, kRefused, kMulticast };
  struct Case {
    const char* name;
    const char* call;
    bool markKnown;
    Target target;
    std::string result;
    bool uploads;
  };
  const Case kCases[] = {
      {"a 16 x 12 mark of a guild without a mark id", "net.UploadMark('mark16x12.png')", false, kOurs, "7",
       true},
      {"a 16 x 12 mark of a guild with one", "net.UploadMark('mark16x12.png')", true, kOurs, "0", true},
      {"17 x 12", "net.UploadMark('mark17x12.png')", true, kOurs, "4", false},
      {"16 x 13", "net.UploadMark('mark16x13.png')", true, kOurs, "5", false},
      {"a text file", "net.UploadMark('mark.txt')", true, kOurs, "3", false},
      {"a missing file", "net.UploadMark('none.png')", true, kOurs, "3", false},
      {"a connection that cannot start", "net.UploadMark('mark16x12.png')", true, kMulticast, "2", false},
      {"a refused port", "net.UploadMark('mark16x12.png')", true, kRefused, "0", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_ = std::make_unique<FakeMarkServer>();
    if (c.target == kMulticast)
      ASSERT_TRUE(game_->SetMarkServer("224.0.0.1", 13000));
    else
      ASSERT_TRUE(game_->SetMarkServer(
          net::FakePeer::host(),
          static_cast<unsigned>(c.target == kRefused ? refusing.port() : server_->port())));
    if (c.markKnown) marks_->AddMarkIDByGuildID(kGuild, 5);
    EXPECT_EQ(PyEval(c.call), c.result);
    if (c.target == kRefused) {
      ASSERT_TRUE(Run([&] { return !uploader_->IsConnecting() && !uploader_->IsOnline(); }));
      EXPECT_EQ(uploader_->GetState(), CGuildMarkUploader::STATE_IDLE);
      continue;
    }
    if (!c.uploads) {
      EXPECT_FALSE(uploader_->IsConnecting() || uploader_->IsOnline());
      continue;
    }
    // The upload, then the download it started.
    ASSERT_TRUE(Run([&] { return server_->markUploads.size() == 1; }));
    EXPECT_EQ(server_->markUploads[0].guild, kGuild);
    EXPECT_EQ(server_->markUploads[0].pixels, mark.rgba);
    EXPECT_EQ(server_->markUploads[0].value, kUploadValue);
    ASSERT_TRUE(RunToClose(2));
    EXPECT_EQ(server_->indexRequests, 1);
    EXPECT_EQ(server_->logins.size(), 2u);
  }
}

// The uploader answers pings at any time, acts on phase 2 only and waits for the server to close.
TEST_F(MarkServerTest, TheUploadersConversation) {
  WriteFileBytes("mark16x12.png", WritePng(SolidImage(16, 12, 0xFF405060)));
  server_->pingBetween = true;
  server_->phases = {1, 2};
  DWORD error = 0;
  ASSERT_TRUE(
      uploader_->Connect(MarkAddress(), kHandle, kKey, kGuild, "mark16x12.png", &error, kUploadValue));
  ASSERT_TRUE(Run([&] { return server_->closed() == 1 && !uploader_->IsOnline(); }));
  EXPECT_EQ(server_->events, (Strings{"connect", "pong", "login", "pong", "pong", "mark upload", "closed"}));
  ASSERT_EQ(server_->logins.size(), 1u);
  EXPECT_EQ(server_->logins[0].handle, kHandle);
  EXPECT_EQ(server_->logins[0].key, kKey);
  EXPECT_EQ(uploader_->GetState(), CGuildMarkUploader::STATE_IDLE);
}

TEST_F(MarkServerTest, TwoMarkUploadsStartTwoDownloads) {
  EnterGameWithGuild(kGuild);
  WriteFileBytes("mark16x12.png", WritePng(SolidImage(16, 12, 0xFF405060)));
  EXPECT_EQ(game_->UploadMark("mark16x12.png"), 7);
  ASSERT_TRUE(RunToClose(2));
  EXPECT_EQ(server_->indexRequests, 1);
  EXPECT_EQ(game_->UploadMark("mark16x12.png"), 7);
  ASSERT_TRUE(RunToClose(4));
  EXPECT_EQ(server_->indexRequests, 2);
  EXPECT_EQ(server_->markUploads.size(), 2u);
}

TEST_F(MarkServerTest, ASymbolUploadGoesWholeUpTo65520Bytes) {
  EnterGameWithGuild(kGuild);
  Bytes symbol = WriteJpeg(QuadrantImage(64, 128, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF));
  ASSERT_LT(symbol.size(), 65520u);
  symbol.resize(65520, 0);
  WriteFileBytes("symbol.jpg", symbol);
  Bytes tooLarge = symbol;
  tooLarge.push_back(0);
  WriteFileBytes("large.jpg", tooLarge);
  WriteFileBytes("wide.jpg", WriteJpeg(SolidImage(65, 128, 0xFF808080)));

  EXPECT_EQ(PyEval("net.UploadSymbol('large.jpg')"), "3");
  EXPECT_EQ(PyEval("net.UploadSymbol('wide.jpg')"), "4");
  EXPECT_FALSE(uploader_->IsConnecting() || uploader_->IsOnline());
  EXPECT_EQ(PyEval("net.UploadSymbol('symbol.jpg')"), "0");
  ASSERT_TRUE(Run([&] { return server_->symbolUploads.size() == 1; }));
  const net::mark::SymbolUpload& upload = server_->symbolUploads[0];
  EXPECT_EQ(upload.size, 15u + 65520u);
  EXPECT_EQ(upload.guild, kGuild);
  EXPECT_EQ(upload.value, kUploadValue);
  EXPECT_EQ(upload.file, symbol);
  EXPECT_EQ(uploader_->GetState(), CGuildMarkUploader::STATE_IDLE);
  // A mark upload after it still fits its packet.
  WriteFileBytes("mark16x12.png", WritePng(SolidImage(16, 12, 0xFF405060)));
  EXPECT_EQ(game_->UploadMark("mark16x12.png"), 7);
  ASSERT_TRUE(Run([&] { return server_->markUploads.size() == 1; }));
}

}  // namespace mark_server_test
}  // namespace nerim::test::guild
