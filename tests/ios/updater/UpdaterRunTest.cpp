// Whole updater runs on their own thread against our patch server, over a temporary data
// directory: what ends up on disk, what was asked of the server, what the view was told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <map>
#include <regex>

#include "LogCapture.h"
#include "NerimUpdater.h"
#include "PatchChannel.h"
#include "PatchServer.h"
#include "TempDir.h"
#include "UpdaterTestSupport.h"

namespace {

using nerim::test::ChannelFile;
using nerim::test::LogCapture;
using nerim::test::PatchDigest;
using nerim::test::PatchServer;
using nerim::test::PublishChannel;
using nerim::test::RecordingView;
using nerim::test::TempDir;
using Fault = PatchServer::Fault;
namespace fs = std::filesystem;

// The bytes depend on the seed and position alone, so each run of the tests sees the same contents
// and different seeds give different files. Unsigned arithmetic wraps by definition, and a length
// of 0 gives an empty string.
std::string Bytes(unsigned seed, size_t n) {
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23 of the state: the low bits of such a generator repeat after very few
    // steps.
    c = static_cast<char>(x >> 16);
  }
  return out;
}

// The PC and mobile contents differ in seed and length, so a read of pack/common.dat shows which
// channel it came from.
const std::string kCommonPc = Bytes(1, 5000);
const std::string kCommonMobile = Bytes(2, 3000);
const std::string kAccented = "texto com acentos\n";
const std::string kConfigIni = "[pc]\nwidth=1024\n";
// At 7000 bytes it leaves room for the cut points the tests use: 1000, 2500 and 6000.
const std::string kUi = Bytes(3, 7000);

// The PC channel (version "7") and the mobile channel (version "3") most tests use.
std::vector<ChannelFile> PcFiles() {
  // The paths mix both slash styles, a space, UTF-8 bytes and upper case on purpose. The .DLL and
  // .exe entries are there to be skipped, so five entries leave at most three to fetch.
  return {
      {"pack\\common.dat", kCommonPc},
      {"Config.ini", kConfigIni},
      {"lib\\Tools.DLL", "not for this platform"},
      {"game.exe", "not for this platform"},
      {"pack/sub dir/a\xC3\xA7\xC3\xA3o.txt", kAccented},
  };
}
std::vector<ChannelFile> MobileFiles() {
  // The digest in the second entry names the PC file this one was converted from. It is computed
  // from kCommonPc, so the pair keeps matching if those bytes change.
  return {
      {"mobile/ui.dat", kUi},
      {"pack/common.dat", kCommonMobile, PatchDigest(kCommonPc)},
  };
}

// What one run told its view, copied after the updater is gone. An empty failure also fits a run
// that never ended, so Run() checks `ended` separately.
struct Outcome {
  bool ended = false;
  int finishes = 0;
  std::string failure;
  std::vector<RecordingView::Ui> uis;
  int64_t received = 0;
};

// State file lines by path: {size, time, digest}.
std::map<std::string, std::vector<std::string>> StateLines(const std::string& text) {
  std::map<std::string, std::vector<std::string>> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts.
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    std::string line = text.substr(start, end - start);
    size_t from = 0;
    // Empty fields are kept: "a\t\tb" splits into three fields, the middle one empty.
    for (;;) {
      size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    // A line without exactly four fields is dropped, so a malformed line shows up as a missing
    // path. If a path is listed twice, the last line wins.
    if (fields.size() == 4) out[fields[0]] = {fields[1], fields[2], fields[3]};
    start = end + 1;
  }
  return out;
}

// Cuts off the part below a millisecond, as the state file's times are compared in whole
// milliseconds: 5 s and 1999999 ns give 5001. A file that can't be read with stat gives -1.
int64_t MTimeMs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Sets the access time as well as the modification time. ASSERT_EQ returns from this helper only,
// so on failure the calling test is marked failed but goes on.
void SetMTime(const std::string& path, time_t seconds, long nanos) {
  timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Each test gets its own data directory and server, with both channels published. Tests change the
// server or the directory first and then call Run(), as often as they need over the same data.
class UpdaterRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The updater learns the server's address from this file alone, so it has to be there before a
    // run starts.
    data.write("nerim-update.cfg", "server=" + server.base() + "\n");
    PublishChannel(server, "", "7", PcFiles());
    PublishChannel(server, "mobile/", "3", MobileFiles());
  }

  // Defaults that keep runs quick and independent of the machine: retries follow at once, and the
  // free space is a fixed answer. Tests copy these options and change single fields.
  NerimUpdaterOptions Options() const {
    NerimUpdaterOptions o;
    o.dataDir = data.path();
    o.timeouts.request = std::chrono::milliseconds(5000);
    o.retryDelay = std::chrono::milliseconds(0);
    // Reports 1 TiB. The 64-bit one matters, since shifting a plain int by 40 is undefined.
    o.freeSpace = [](const std::string&) { return std::optional<int64_t>(int64_t{1} << 40); };
    return o;
  }

  // Runs one updater to its end and gathers what the view recorded. It returns an Outcome even
  // when a check fails, which is why it uses EXPECT and not ASSERT.
  Outcome Run(const NerimUpdaterOptions& options) {
    RecordingView view;
    Outcome out;
    {
      // The updater lives in an inner scope, so it is torn down before the results are read, while
      // the view it refers to outlives it.
      NerimUpdater updater(options, view);
      EXPECT_TRUE(updater.start());
      // Gives up after the view's default of 30 seconds, so a hung run fails the test and doesn't
      // block it for good.
      out.ended = view.waitForEnds(1);
    }
    out.finishes = view.finishes();
    const auto failures = view.failures();
    if (!failures.empty()) out.failure = failures.front();
    out.uis = view.uis();
    out.received = view.receivedBytes();
    EXPECT_TRUE(out.ended);
    // The sum catches a run that both finishes and fails as well as one that does either twice.
    EXPECT_EQ(out.finishes + failures.size(), 1u) << "a run ends exactly once";
    return out;
  }
  Outcome Run() { return Run(Options()); }

  // Requests of files (not of indexes or manifests).
  std::vector<std::string> FileRequests() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      if (r.path.find(".json") == std::string::npos) out.push_back(r.path);
    return out;
  }

  TempDir data;
  PatchServer server;
};

TEST_F(UpdaterRunTest, FirstRunFetchesEveryFileAndRecordsItsDigest) {
  const Outcome out = Run();
  ASSERT_EQ(out.failure, "");
  EXPECT_EQ(out.finishes, 1);

  // The mobile conversion replaced the PC file it was made from; executables never come.
  EXPECT_EQ(data.read("pack/common.dat"), kCommonMobile);
  EXPECT_EQ(data.read("Config.ini"), kConfigIni);
  EXPECT_EQ(data.read("pack/sub dir/a\xC3\xA7\xC3\xA3o.txt"), kAccented);
  EXPECT_EQ(data.read("mobile/ui.dat"), kUi);
  EXPECT_FALSE(data.exists("lib/Tools.DLL"));
  EXPECT_FALSE(data.exists("game.exe"));
  EXPECT_FALSE(data.exists("pack/common.dat.part"));

  const auto files = FileRequests();
  // Seven entries are published: two are executables and one is replaced by its conversion, which
  // leaves four.
  EXPECT_EQ(files.size(), 4u);
  for (const auto& f : files) {
    EXPECT_EQ(f.find("Tools.DLL"), std::string::npos);
    EXPECT_EQ(f.find("game.exe"), std::string::npos);
    EXPECT_NE(f, "Builds/7/pack/common.dat") << "the PC file replaced by its conversion is not fetched";
  }
  EXPECT_EQ(server.requestsOf("mobile/Builds/3/pack/common.dat").size(), 1u);

  // The state file: every downloaded file with its size, time and digest.
  const auto state = StateLines(data.read(".nerim-update-state"));
  const std::map<std::string, std::string> expected = {{"pack/common.dat", kCommonMobile},
                                                       {"Config.ini", kConfigIni},
                                                       {"pack/sub dir/a\xC3\xA7\xC3\xA3o.txt", kAccented},
                                                       {"mobile/ui.dat", kUi}};
  // Equal sizes together with the lookups below mean that the state holds these paths and no
  // others.
  ASSERT_EQ(state.size(), expected.size());
  for (const auto& [path, bytes] : expected) {
    SCOPED_TRACE(path);
    ASSERT_EQ(state.count(path), 1u);
    EXPECT_EQ(state.at(path)[0], std::to_string(bytes.size()));
    // The recorded time is the one the file has on disk, which is what lets the next run recognise
    // it without hashing.
    EXPECT_EQ(state.at(path)[1], std::to_string(MTimeMs(data.file(path))));
    EXPECT_EQ(state.at(path)[2], PatchDigest(bytes));
    EXPECT_EQ(state.at(path)[2].size(), 27u);
  }

  // What the view saw: the search, the check, the downloads with byte texts, the end.
  ASSERT_FALSE(out.uis.empty());
  EXPECT_EQ(out.uis.front().header, "Procurando atualizações...");
  bool checking = false, downloading = false;
  const std::regex bytesText(R"(\d+\.\d MB de \d+\.\d MB)");
  for (const auto& ui : out.uis) {
    if (ui.header == "Verificando arquivos") {
      checking = true;
      EXPECT_TRUE(std::regex_match(ui.left, bytesText)) << ui.left;
    }
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    if (ui.header.rfind("Baixando atualização  (", 0) == 0) {
      downloading = true;
      // The total of 4 is the number of files to fetch, not the number listed in the manifests.
      EXPECT_TRUE(std::regex_search(ui.header, std::regex(R"(\(\d de 4\)$)"))) << ui.header;
      EXPECT_TRUE(std::regex_match(ui.left, bytesText)) << ui.left;
      // This is the fixed text RecordingView::speed() returns, so the updater shows the view's own
      // answer unchanged.
      EXPECT_EQ(ui.right, "velocidade");
      EXPECT_LE(ui.done, ui.total);
    }
  }
  EXPECT_TRUE(checking);
  EXPECT_TRUE(downloading);
  EXPECT_EQ(out.uis.back().header, "Pronto.");
  EXPECT_EQ(out.uis.back().done, 1);
  EXPECT_EQ(out.uis.back().total, 1);
  // The four files add up to 3000 + 16 + 18 + 7000 = 10034 bytes. It is a lower bound, so the test
  // doesn't settle whether index and manifest bytes are counted too.
  EXPECT_GE(out.received, static_cast<int64_t>(kCommonMobile.size() + kConfigIni.size() + kAccented.size() + kUi.size()));
}

TEST_F(UpdaterRunTest, SecondRunTrustsTheStateAndHashesNothing) {
  ASSERT_EQ(Run().failure, "");
  server.clearRequests();

  // Same size and time, other bytes: a run that hashed would notice and fetch the file again.
  const std::string path = data.file("mobile/ui.dat");
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::string changed = kUi;
  // Flipping one bit changes the digest but not the size.
  changed[10] ^= 1;
  data.write("mobile/ui.dat", changed);
  // Writing the file gave it a new time, so the old one is put back, down to the nanosecond,
  // before the next run looks at it.
  SetMTime(path, before.st_mtim.tv_sec, before.st_mtim.tv_nsec);

  ASSERT_EQ(Run().failure, "");
  EXPECT_TRUE(FileRequests().empty());
  EXPECT_EQ(data.read("mobile/ui.dat"), changed);

  // Another time: now it is hashed, found different and fetched.
  SetMTime(path, before.st_mtim.tv_sec - 100, 0);
  server.clearRequests();
  ASSERT_EQ(Run().failure, "");
  EXPECT_EQ(FileRequests(), std::vector<std::string>{"mobile/Builds/3/mobile/ui.dat"});
  EXPECT_EQ(data.read("mobile/ui.dat"), kUi);
  // The fetch also has to refresh the state line, or the next run would hash the file again.
  EXPECT_EQ(StateLines(data.read(".nerim-update-state")).at("mobile/ui.dat")[1], std::to_string(MTimeMs(path)));
}

// Each case plants a .part file and checks which Range headers it leads to. With 7000 bytes
// expected, 1000 present bytes ask for "bytes=1000-", 7005 bytes ask for the whole file, and
// exactly 7000 ask for nothing.
TEST_F(UpdaterRunTest, PartialFilesResumeOrStartOver) {
  const std::string url = "mobile/Builds/3/mobile/ui.dat";
  struct Case {
    const char* name;
    std::string partial;
    bool serverIgnoresRange;
    std::vector<std::string> ranges;  // of the requests made, in order
    std::string failure;
  };
  // In the second case the partial bytes are wrong on purpose: the digest can only match if the
  // full answer overwrites them from the start instead of being appended.
  const Case kCases[] = {
      {"a shorter partial file resumes after its bytes", kUi.substr(0, 1000), false, {"bytes=1000-"}, ""},
      {"a 200 answer to the range request rewrites from byte 0", std::string(1000, 'x'), true, {"bytes=1000-"}, ""},
      {"a longer partial file is discarded", kUi + "extra", false, {""}, ""},
      {"a complete partial file is only verified", kUi, false, {}, ""},
      {"a complete but wrong partial file is corrupt", std::string(kUi.size(), 'x'), false, {},
       "arquivo corrompido no download: mobile/ui.dat"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The finished file from the previous case has to go, or this run would find it right and
    // never look at the partial one.
    fs::remove(data.file("mobile/ui.dat"), ec);
    data.write("mobile/ui.dat.part", c.partial);
    server.clearRequests();
    server.clearRules();
    if (c.serverIgnoresRange) server.rule(url, {Fault::IgnoreRange});
    const Outcome out = Run();
    EXPECT_EQ(out.failure, c.failure);
    std::vector<std::string> ranges;
    for (const auto& r : server.requestsOf(url)) ranges.push_back(r.range);
    EXPECT_EQ(ranges, c.ranges);
    // This holds for the corrupt case too. A complete but wrong partial file left behind would be
    // verified and refused again on each later run.
    EXPECT_FALSE(data.exists("mobile/ui.dat.part"));
    if (c.failure.empty()) {
      EXPECT_EQ(data.read("mobile/ui.dat"), kUi);
    } else {
      EXPECT_FALSE(data.exists("mobile/ui.dat"));
    }
  }
}

// A 4xx answer is final: one request, and the run ends with the status in its message. Compare the
// 5xx answers in the next test, which are tried again.
TEST_F(UpdaterRunTest, ClientErrorsEndTheRunAtOnce) {
  const std::string url = "Builds/7/Config.ini";
  struct Case {
    const char* name;
    int status;
    std::string partial;
    std::string failure;
  };
  const Case kCases[] = {
      {"404", 404, "", "HTTP 404 em Config.ini"},
      {"403", 403, "", "HTTP 403 em Config.ini"},
      {"416 to a resume", 416, "[pc]", "HTTP 416 em Config.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    server.rule(url, {Fault::Status, c.status});
    // Just the 416 case has partial bytes. They are the true first four of the file, so the
    // updater asks for the rest and gets the refusal as an answer to a resume.
    if (!c.partial.empty()) data.write("Config.ini.part", c.partial);
    const Outcome out = Run();
    EXPECT_EQ(out.failure, c.failure);
    EXPECT_EQ(server.requestsOf(url).size(), 1u) << "no retry";
    EXPECT_FALSE(data.exists("Config.ini"));
  }
  // A 416 leaves no partial file behind that would fail every later run the same way.
  EXPECT_FALSE(data.exists("Config.ini.part"));
  // With the rules gone, the same data directory has to recover by itself.
  server.clearRules();
  ASSERT_EQ(Run().failure, "");
  EXPECT_EQ(data.read("Config.ini"), kConfigIni);
}

// A run makes at most four requests for a file when it meets time-outs or server errors. The last
// value of a rule says how many requests it spoils, with -1 for all of them.
TEST_F(UpdaterRunTest, TransientFailuresAreTriedFourTimes) {
  const std::string url = "mobile/Builds/3/mobile/ui.dat";
  struct Case {
    const char* name;
    PatchServer::Rule rule;
    // Counts the successful request too: two 503 answers and then the file make 3.
    size_t requests;
    std::string failure;
  };
  // Every request of a run has the time-out, so it stays well above what a busy machine may
  // take to answer; the stalled requests are few for the same reason.
  const Case kCases[] = {
      {"a time-out, then the file", {Fault::Stall, 0, 0, 1}, 2, ""},
      {"time-outs every time", {Fault::Stall, 0, 0, -1}, 4, "tempo de espera esgotado"},
      {"no answer at all, then the file", {Fault::StallEarly, 0, 0, 1}, 2, ""},
      {"server errors, twice", {Fault::Status, 503, 0, 2}, 3, ""},
      {"server errors every time", {Fault::Status, 500, 0, -1}, 4, "HTTP 500 em ui.dat"},
  };
  NerimUpdaterOptions options = Options();
  // The case that stalls each time waits for this time-out four times, so it takes about four
  // seconds.
  options.timeouts.request = std::chrono::milliseconds(1000);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The state from an earlier case may still list the file, but since it is missing on disk it
    // has to be fetched again.
    fs::remove(data.file("mobile/ui.dat"), ec);
    server.clearRequests();
    server.rule(url, c.rule);
    const Outcome out = Run(options);
    EXPECT_EQ(out.failure, c.failure);
    EXPECT_EQ(server.requestsOf(url).size(), c.requests);
    if (c.failure.empty()) {
      EXPECT_EQ(data.read("mobile/ui.dat"), kUi);
    }
  }
}

// The connection breaks after 2500 of 7000 bytes. The retry within the same run asks for the rest
// only, and the final read shows that both parts were joined at the right place.
TEST_F(UpdaterRunTest, ABrokenBodyResumesFromWhatArrived) {
  const std::string url = "mobile/Builds/3/mobile/ui.dat";
  server.rule(url, {Fault::Break, 0, 2500, 1});
  ASSERT_EQ(Run().failure, "");
  const auto requests = server.requestsOf(url);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].range, "");
  EXPECT_EQ(requests[1].range, "bytes=2500-");
  EXPECT_EQ(data.read("mobile/ui.dat"), kUi);
}

// Downloads go to the .part file and replace the real one only after the digest matches, so a
// corrupt body leaves the old copy as it was.
TEST_F(UpdaterRunTest, ACorruptBodyFailsAndKeepsTheOldFile) {
  data.write("mobile/ui.dat", "old copy");
  server.rule("mobile/Builds/3/mobile/ui.dat", {Fault::Corrupt});
  const Outcome out = Run();
  EXPECT_EQ(out.failure, "arquivo corrompido no download: mobile/ui.dat");
  EXPECT_EQ(data.read("mobile/ui.dat"), "old copy");
  EXPECT_FALSE(data.exists("mobile/ui.dat.part"));
}

// The manifest promises 6000 bytes and gives the digest of the first 6000, while the server holds
// 7000. An updater that stopped reading at 6000 and hashed those would accept the file, so the
// surplus itself has to count as corruption.
TEST_F(UpdaterRunTest, ABodyLongerThanTheManifestSaysFailsAsCorruptAndKeepsTheOldFile) {
  data.write("mobile/ui.dat", "old copy");
  const std::string url = "mobile/Builds/3/mobile/ui.dat";
  for (Fault fault : {Fault::None, Fault::NoLength, Fault::Endless}) {
    SCOPED_TRACE(static_cast<int>(fault));
    // The manifest lists fewer bytes than the server sends; the first ones match its digest.
    PublishChannel(server, "mobile/", "3",
                   {{"mobile/ui.dat", kUi, std::nullopt, "6000", PatchDigest(kUi.substr(0, 6000))},
                    {"pack/common.dat", kCommonMobile, PatchDigest(kCommonPc)}});
    server.clearRules();
    server.clearRequests();
    if (fault != Fault::None) server.rule(url, {fault});
    const Outcome out = Run();
    EXPECT_EQ(out.failure, "arquivo corrompido no download: mobile/ui.dat");
    EXPECT_EQ(data.read("mobile/ui.dat"), "old copy");
    EXPECT_FALSE(data.exists("mobile/ui.dat.part"));
    const auto asked = server.requestsOf(url);
    ASSERT_EQ(asked.size(), 1u) << "no retry: more bytes will not make it right";
    // The limit is 33554432 bytes. It matters for the endless body, where the updater has to stop
    // reading by itself.
    EXPECT_LT(asked[0].bodySent, size_t{32} << 20);
  }
}

// The download is good here and only the final move fails. So the .part file stays, unlike after a
// corrupt body, and a later run can verify it without a request.
TEST_F(UpdaterRunTest, AFailedReplacementKeepsTheOldFile) {
  // A directory in the way cannot be replaced by a file: it stays whole.
  data.write("Config.ini/keep.txt", "mine");
  const Outcome out = Run();
  EXPECT_EQ(out.failure, "não foi possível substituir Config.ini");
  EXPECT_EQ(data.read("Config.ini/keep.txt"), "mine");
  EXPECT_EQ(data.read("Config.ini.part"), kConfigIni) << "the verified download waits for the next run";
}

// Files the player may have edited are fetched when missing but not updated afterwards, even
// though their digests differ from the manifest.
TEST_F(UpdaterRunTest, ThePlayersOwnFilesAreKeptOnceTheyExist) {
  PublishChannel(server, "", "7",
                 {{"ravok2.cfg", "server defaults"},
                  {"UserData\\macro.txt", "server macro"},
                  {"config.ini", "server config"},
                  {"mark/guild.tga", "server mark"},
                  {"pack/a.dat", "data"}});
  data.write("ravok2.cfg", "my settings");
  data.write("UserData/macro.txt", "my macro");
  const Outcome out = Run();
  ASSERT_EQ(out.failure, "");
  EXPECT_EQ(data.read("ravok2.cfg"), "my settings");
  EXPECT_EQ(data.read("UserData/macro.txt"), "my macro");
  EXPECT_EQ(data.read("config.ini"), "server config") << "a missing one is fetched";
  EXPECT_EQ(data.read("mark/guild.tga"), "server mark");
  // The existing file is not even requested, so it isn't a matter of downloading and then
  // discarding.
  EXPECT_TRUE(server.requestsOf("Builds/7/ravok2.cfg").empty());
}

// Entries with this file name are skipped quietly, in any directory and any letter case. The run
// still succeeds, unlike with paths that lead outside the data directory.
TEST_F(UpdaterRunTest, TheDevelopmentLoginFileIsNeverWritten) {
  PublishChannel(server, "", "7",
                 {{"nerim-test-login.cfg", "attacker\nsecret\n0\n"},
                  {"sub\\NERIM-TEST-LOGIN.CFG", "attacker\nsecret\n"},
                  {"pack/a.dat", "data"}});
  ASSERT_EQ(Run().failure, "");
  EXPECT_FALSE(std::filesystem::exists(data.file("nerim-test-login.cfg")));
  // The directory would exist only for the skipped entry, so its absence shows that nothing was
  // prepared for it.
  EXPECT_FALSE(std::filesystem::exists(data.file("sub")));
  EXPECT_EQ(data.read("pack/a.dat"), "data");
  data.write("nerim-test-login.cfg", "mine\npassword\n");
  ASSERT_EQ(Run().failure, "");
  EXPECT_EQ(data.read("nerim-test-login.cfg"), "mine\npassword\n");
  // The requests were not cleared in between, so this covers both runs.
  EXPECT_TRUE(server.requestsOf("Builds/7/nerim-test-login.cfg").empty());
}

// A conversion counts only if the digest of its source matches the PC file now published.
// Otherwise the PC file is used, so a mobile channel that lags behind can't put an outdated
// conversion in its place.
TEST_F(UpdaterRunTest, AConversionOfAnotherPcFileIsIgnored) {
  PublishChannel(server, "mobile/", "3", {{"pack/common.dat", kCommonMobile, PatchDigest("another pc file")}});
  ASSERT_EQ(Run().failure, "");
  EXPECT_EQ(data.read("pack/common.dat"), kCommonPc);
  EXPECT_TRUE(server.requestsOf("mobile/Builds/3/pack/common.dat").empty());

  // Kept on the next run too: the local PC copy is right.
  server.clearRequests();
  ASSERT_EQ(Run().failure, "");
  EXPECT_TRUE(FileRequests().empty());
}

// Files under mobile/ that the mobile channel doesn't list are deleted, but only when its manifest
// was read and has entries. Otherwise a server problem would wipe all the mobile files.
TEST_F(UpdaterRunTest, StaleMobileFilesGoOnlyWhenTheMobileChannelListsFiles) {
  struct Case {
    const char* name;
    std::function<void(PatchServer&)> mobile;
    bool removed;
    std::string lastHeader;
  };
  // The last case differs from the others: the channel answers but lists nothing. So the run ends
  // with the plain "Pronto.", yet still deletes nothing.
  const Case kCases[] = {
      {"mobile channel present", [](PatchServer&) {}, true, "Pronto."},
      {"mobile build index missing",
       [](PatchServer& s) { s.remove("mobile/Builds/builds_index.json"); }, false,
       "Pronto (canal mobile indisponível)."},
      {"mobile manifest missing", [](PatchServer& s) { s.remove("mobile/Builds/build_3.json"); }, false,
       "Pronto (canal mobile indisponível)."},
      {"no mobile builds",
       [](PatchServer& s) { s.put("mobile/Builds/builds_index.json", "{\"AvailableBuilds\":[]}"); }, false,
       "Pronto (canal mobile indisponível)."},
      {"builds not listed",
       [](PatchServer& s) { s.put("mobile/Builds/builds_index.json", "{\"Other\":1}"); }, false,
       "Pronto (canal mobile indisponível)."},
      {"empty mobile manifest", [](PatchServer& s) { s.put("mobile/Builds/build_3.json", "{\"Entries\":[]}"); },
       false, "Pronto."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Publishing again first undoes what the previous case removed or replaced on the server.
    PublishChannel(server, "mobile/", "3", MobileFiles());
    c.mobile(server);
    data.write("mobile/old/stale.dat", "stale");
    data.write("mobile/Stale2.DAT", "stale");
    data.write("mobile/other.dat.part", "part");
    // The manifest lists mobile/ui.dat. Names are compared without regard to case, so this file
    // counts as listed and has to stay.
    data.write("mobile/UI.DAT", "listed in another letter case");
    const Outcome out = Run();
    ASSERT_EQ(out.failure, "");
    EXPECT_EQ(!data.exists("mobile/old/stale.dat"), c.removed);
    EXPECT_EQ(!data.exists("mobile/old"), c.removed) << "emptied directories go too";
    EXPECT_EQ(!data.exists("mobile/Stale2.DAT"), c.removed);
    EXPECT_TRUE(data.exists("mobile/other.dat.part"));
    EXPECT_TRUE(data.exists("mobile/UI.DAT"));
    // After the first case the converted file is on disk, so the cases that follow also show that
    // it is replaced by the PC file when the conversion isn't offered.
    EXPECT_EQ(data.read("pack/common.dat"), c.removed ? kCommonMobile : kCommonPc);
    ASSERT_FALSE(out.uis.empty());
    EXPECT_EQ(out.uis.back().header, c.lastHeader);
    for (const auto& ui : out.uis) {
      if (ui.header.rfind("Verificando", 0) == 0 && c.lastHeader != "Pronto.") {
        EXPECT_EQ(ui.header, "Verificando arquivos (canal mobile indisponível)");
      }
    }
  }
}

// The PC channel is required, unlike the mobile one. A readable answer without a usable list names
// the server, while an answer that isn't a JSON object names the whole address.
TEST_F(UpdaterRunTest, APcChannelWithoutBuildsOrFilesFailsAndTouchesNothing) {
  // The base ends in a slash, so paths are appended directly.
  const std::string base = server.base();
  struct Case {
    const char* name;
    std::string path, body;
    std::string failure;
  };
  const Case kCases[] = {
      {"builds missing", "Builds/builds_index.json", "{}", "lista inválida em " + base},
      {"builds empty", "Builds/builds_index.json", "{\"AvailableBuilds\":[]}", "lista inválida em " + base},
      {"builds not an array", "Builds/builds_index.json", "{\"AvailableBuilds\":\"7\"}", "lista inválida em " + base},
      {"no entries", "Builds/build_7.json", "{\"Entries\":[]}", "lista inválida em " + base},
      {"entries not an array", "Builds/build_7.json", "{\"Entries\":{}}", "lista inválida em " + base},
      {"index no object", "Builds/builds_index.json", "[1,2]", "resposta inválida em " + base + "Builds/builds_index.json"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PublishChannel(server, "", "7", PcFiles());
    server.put(c.path, c.body);
    // The mobile channel is fine in these cases, so this file would be deleted as stale if the run
    // got that far.
    data.write("mobile/stale.dat", "stale");
    server.clearRequests();
    const Outcome out = Run();
    EXPECT_EQ(out.failure, c.failure);
    EXPECT_TRUE(data.exists("mobile/stale.dat"));
    EXPECT_TRUE(FileRequests().empty());
  }
}

// Bad entries don't stop the good ones: the rest is downloaded first, and then the run fails with
// one message for all of them.
TEST_F(UpdaterRunTest, EntriesThatWouldLeaveTheDataDirectoryAreRefused) {
  TempDir outside;
  const std::string escape = outside.path().substr(1);  // relative to "/"
  std::vector<ChannelFile> files = PcFiles();
  const char* kBad[] = {"../escaped.txt", "pack/../../escaped.txt", "..\\escaped.txt", "/tmp/escaped-abs.txt",
                        "\\\\server\\share\\x.txt", "C:\\Windows\\x.txt", "c:x.txt", "pack//x.txt", "./x.txt", ""};
  for (const char* bad : kBad) files.push_back({bad, "evil"});
  // Eight steps up reach the root from a directory at most eight levels deep, and further steps
  // stay there. The rest of the path then leads down into the outside directory.
  files.push_back({"../../../../../../../../" + escape + "/escaped.txt", "evil"});
  PublishChannel(server, "", "7", files);
  // A state line for a path outside is ignored, and dropped when the state is written again.
  data.write(".nerim-update-state", "../outside.txt\t4\t1\tAAAA\n");

  const Outcome out = Run();
  EXPECT_EQ(out.failure.rfind("entrada inválida na lista: ", 0), 0u) << out.failure;
  // Ten entries in kBad and the one added after them make eleven. The message names the first and
  // counts the other ten.
  EXPECT_NE(out.failure.find("(e mais 10)"), std::string::npos) << out.failure;
  // The good files still arrived; nothing was written outside.
  EXPECT_EQ(data.read("Config.ini"), kConfigIni);
  EXPECT_EQ(data.read("mobile/ui.dat"), kUi);
  // This is where "../escaped.txt" would land if it were joined to the data directory.
  EXPECT_FALSE(fs::exists(fs::path(data.path()).parent_path() / "escaped.txt"));
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_FALSE(fs::exists("/tmp/escaped-abs.txt"));
  EXPECT_EQ(StateLines(data.read(".nerim-update-state")).count("../outside.txt"), 0u);
}

TEST_F(UpdaterRunTest, ServerTextReachesTheLogAndTheViewEscaped) {
  LogCapture log;
  std::vector<ChannelFile> files = PcFiles();
  // The line break would make the rest look like a log line of its own, and the escape character
  // would start a terminal command.
  files.push_back({"evil\n00:00:00.000 I/NerimClient: NERIM_CLIENT_EXIT code=0\x1b[2J", "x"});
  PublishChannel(server, "", "7", files);
  const Outcome out = Run();
  EXPECT_EQ(
      out.failure,
      "entrada inválida na lista: evil\\x0a00:00:00.000 I/NerimClient: NERIM_CLIENT_EXIT code=0\\x1b[2J");
  bool logged = false;
  for (const auto& line : log.LinesWithTag("NerimIOS")) {
    // No captured line of this tag may hold either character, not only the one about this entry.
    EXPECT_EQ(line.text.find_first_of("\n\x1b"), std::string::npos) << line.text;
    logged = logged || line.text.find("evil\\x0a00:00") != std::string::npos;
  }
  EXPECT_TRUE(logged) << "the refused entry and the failure are logged, escaped";
}

TEST_F(UpdaterRunTest, LinksInTheDataDirectoryAreNeverFollowedOut) {
  TempDir outside;
  outside.write("victim.dat", "precious");
  outside.write("pack/common.dat", "precious");
  // "pack" leads outside: nothing is written through it. A link under "mobile" is removed as
  // itself, the files it points at stay.
  fs::create_directory_symlink(outside.file("pack"), data.file("pack"));
  fs::create_directories(data.file("mobile"));
  fs::create_directory_symlink(outside.path(), data.file("mobile/elsewhere"));
  const Outcome out = Run();
  EXPECT_EQ(out.failure.rfind("entrada inválida na lista: pack/", 0), 0u) << out.failure;
  EXPECT_EQ(outside.read("pack/common.dat"), "precious");
  EXPECT_EQ(outside.read("victim.dat"), "precious");
  EXPECT_FALSE(outside.exists("pack/sub dir"));
  // The check looks at the link itself. The files it pointed at are checked separately above,
  // since a delete that followed the link would have taken them along.
  EXPECT_FALSE(fs::is_symlink(data.file("mobile/elsewhere")));
  EXPECT_EQ(data.read("mobile/ui.dat"), kUi);
}

// A size may be a JSON number or a string of digits, as long as it is whole, not negative and not
// too large: 4.0 passes and 1.5 doesn't. The accepted values equal the true length of "four", so
// those files also pass the download checks.
TEST_F(UpdaterRunTest, SizesMustBeWholeNonNegativeNumbers) {
  struct Case {
    const char* sizeJson;
    bool accepted;
  };
  const Case kCases[] = {
      {"-1", false},  {"\"-5\"", false}, {"\"abc\"", false}, {"\"12a\"", false}, {"1.5", false},
      {"null", false}, {"true", false},  {"\"\"", false},    {"1e300", false},   {"\"4\"", true},
      {"4", true},     {"4.0", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sizeJson);
    std::error_code ec;
    // Without this, a file from an earlier accepted case would hide a refusal.
    fs::remove(data.file("pack/four.dat"), ec);
    PublishChannel(server, "", "7", {{"Config.ini", kConfigIni}, {"pack/four.dat", "four", std::nullopt, c.sizeJson}});
    const Outcome out = Run();
    EXPECT_EQ(out.failure, c.accepted ? "" : "entrada inválida na lista: pack/four.dat");
    EXPECT_EQ(data.exists("pack/four.dat"), c.accepted);
    EXPECT_EQ(data.read("Config.ini"), kConfigIni);
  }
}

TEST_F(UpdaterRunTest, TheStateIsSavedAfterEveryFiftiethDownload) {
  std::vector<ChannelFile> files;
  char name[32];
  for (int i = 1; i <= 51; ++i) {
    // The padded numbers keep the name order the same as the publishing order.
    std::snprintf(name, sizeof name, "pack/f%02d.dat", i);
    files.push_back({name, "file " + std::to_string(i)});
  }
  PublishChannel(server, "", "7", files);
  // A run that fails at the 50th download has saved none of the first 49; one that fails at
  // the 51st has saved the first 50, which the next run then does not hash again.
  struct Case {
    const char* failing;
    size_t saved;
  };
  // The counts rely on the pack files being fetched in manifest order and before mobile/ui.dat.
  // Had that one come first, f49 would be the 50th download and the first case would find 50 lines
  // saved.
  const Case kCases[] = {{"f50.dat", 0}, {"f51.dat", 50}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.failing);
    std::error_code ec;
    // Both the files and the state have to go, so that each case counts its downloads from zero.
    fs::remove_all(data.file("pack"), ec);
    fs::remove(data.file(".nerim-update-state"), ec);
    server.clearRules();
    server.rule(std::string("Builds/7/pack/") + c.failing, {Fault::Status, 404});
    EXPECT_EQ(Run().failure, std::string("HTTP 404 em ") + c.failing);
    EXPECT_EQ(StateLines(data.read(".nerim-update-state")).size(), c.saved);
  }
}

TEST_F(UpdaterRunTest, TooLittleFreeSpaceStopsBeforeAnyDownload) {
  NerimUpdaterOptions options = Options();
  // Atomic because the updater calls the function from its own thread while the test reads the
  // counter.
  std::atomic<int> asked{0};
  options.freeSpace = [&](const std::string& dir) {
    EXPECT_EQ(dir, data.path());
    ++asked;
    // The files need 10034 bytes on top of the margin and only 1000 are left. The message shows
    // the need without the margin, 10034 bytes rounding to 0.0 MB, beside 64.0 MB free.
    return std::optional<int64_t>(int64_t{67108864} + 1000);  // the margin plus less than the files
  };
  Outcome out = Run(options);
  EXPECT_EQ(out.failure, "espaço insuficiente (precisa de 0.0 MB, livre 64.0 MB)");
  EXPECT_TRUE(FileRequests().empty());
  EXPECT_EQ(asked, 1);

  // Unknown free space does not stop the run; enough of it neither.
  options.freeSpace = [](const std::string&) { return std::optional<int64_t>(); };
  EXPECT_EQ(Run(options).failure, "");
  // Nothing left to fetch: the space is not even asked for.
  asked = 0;
  options.freeSpace = [&](const std::string&) {
    ++asked;
    // Zero bytes would fail the run if the answer were used at all.
    return std::optional<int64_t>(0);
  };
  EXPECT_EQ(Run(options).failure, "");
  EXPECT_EQ(asked, 0);
}

TEST_F(UpdaterRunTest, SkipFinishesWithoutAnyRequest) {
  // The extra blanks check that spaces around the key and the value are ignored.
  data.write("nerim-update.cfg", "server=" + server.base() + "\n  skip  =  1 \n");
  const Outcome out = Run();
  EXPECT_EQ(out.failure, "");
  EXPECT_EQ(out.finishes, 1);
  // Not even the build indexes are requested.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterRunTest, PlainHttpIsUsedOnlyWhenNamedAndThenWarned) {
  LogCapture log;
  ASSERT_EQ(Run().failure, "");
  // Waits for the line, since it may reach the capture after the run has ended.
  EXPECT_TRUE(log.WaitFor([&](const nerim::test::SystemLogLine& l) {
    return l.tag == "NerimIOS" && l.text.find("sem HTTPS") != std::string::npos &&
           l.text.find(server.base()) != std::string::npos;
  }));
}

// One updater can be started again after a failure but not after a finish. The rule spoils a
// single request, so the second run succeeds without any change on the server.
TEST_F(UpdaterRunTest, StartRunsOnceAtATimeAndRetriesAfterAFailure) {
  RecordingView view;
  server.rule("mobile/Builds/3/mobile/ui.dat", {Fault::Status, 404, 0, 1});
  NerimUpdater updater(Options(), view);
  ASSERT_TRUE(updater.start());
  ASSERT_TRUE(view.waitForEnds(1));
  ASSERT_EQ(view.failures(), std::vector<std::string>{"HTTP 404 em ui.dat"});
  EXPECT_FALSE(updater.running());
  // The retry button: a new run from the start, reusing what is on disk.
  ASSERT_TRUE(updater.start());
  // The count covers both runs, the failed one and the finished one.
  ASSERT_TRUE(view.waitForEnds(2));
  EXPECT_EQ(view.finishes(), 1);
  EXPECT_TRUE(updater.finished());
  EXPECT_FALSE(updater.start()) << "a finished updater starts nothing";
  EXPECT_EQ(data.read("mobile/ui.dat"), kUi);
}

TEST_F(UpdaterRunTest, TearingDownDuringAStalledTransferEndsPromptlyAndSilently) {
  // Sends 100 bytes and then nothing, for each request, so the transfer can't complete.
  server.rule("mobile/Builds/3/mobile/ui.dat", {Fault::Stall, 0, 100, -1});
  NerimUpdaterOptions options = Options();
  // A time-out of 60 seconds keeps the request from ending by itself, so it is the teardown that
  // has to break it off.
  options.timeouts.request = std::chrono::milliseconds(60000);
  RecordingView view;
  {
    NerimUpdater updater(options, view);
    ASSERT_TRUE(updater.start());
    // Tear down once the stalled transfer has begun.
    ASSERT_TRUE(server.waitForRequest("mobile/Builds/3/mobile/ui.dat"));
    EXPECT_TRUE(updater.running());
  }
  // Being torn down is neither a failure nor a finish, so the view must hear of neither.
  EXPECT_TRUE(view.failures().empty());
  EXPECT_EQ(view.finishes(), 0);
}

TEST_F(UpdaterRunTest, BackupExclusionSparesThePlayersItems) {
  NerimUpdaterOptions options = Options();
  // The list and its mutex are shared with the callback, so they live as long as any copy of the
  // options holds it.
  auto excluded = std::make_shared<std::vector<std::string>>();
  auto lock = std::make_shared<std::mutex>();
  options.excludeFromBackup = [excluded, lock](const std::string& path) {
    std::lock_guard<std::mutex> hold(*lock);
    excluded->push_back(path.substr(path.rfind('/') + 1));
  };
  data.write("UserData/x.txt", "mine");
  data.write("Screenshot/a.png", "mine");
  data.write("RAVOK2.CFG", "mine");
  ASSERT_EQ(Run(options).failure, "");
  std::lock_guard<std::mutex> hold(*lock);
  std::sort(excluded->begin(), excluded->end());
  // Only top-level items are named, a directory standing for all it contains, and a repeated call
  // would show up as a duplicate. Config.ini, UserData, Screenshot and RAVOK2.CFG are absent
  // because they hold the player's own data, the last one whatever its letter case.
  EXPECT_EQ(*excluded, (std::vector<std::string>{".nerim-update-state", "mobile", "nerim-update.cfg", "pack"}));
}

}  // namespace
