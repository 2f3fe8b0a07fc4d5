// The program-binary cache "glcache": the once-per-process decision, the file format, every
// refused file falling back to compiling (and being replaced), and a second process loading
// what the first one saved.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "FfpTestEnv.h"
#include "FfpTestKeys.h"
#include "LogCapture.h"
#include "TempDir.h"

// The tests build programs on the game thread inside a BinaryCacheScope aimed at a temporary
// directory, then judge the cache from outside by the change in the build counters, the captured
// log and the bytes under glcache. The scope has to stand before the first build, because that
// build settles whether the cache is on. Damage is done by patching a good file's 32-byte header
// or its payload between two builds. The two-process tests start this same binary again with an
// environment variable naming a shared directory, and the child hands its counts back through
// counters.txt.
extern char** environ;

namespace {

using namespace ffptest;
using nerim::test::TempDir;
using zd3d::FFCache;
using zd3d::FFKey;
namespace fs = std::filesystem;

// Set by RunChildProcess and read by BuildTable. Unset or empty makes BuildTable run as an
// ordinary test in its own directory.
constexpr const char* kChildDirVar = "NERIM_FFP_CHILD_DIR";

// A file that cannot be opened gives an empty string, which ValidFile then reports as a file of 0
// bytes.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary, so it is closed at the end of the statement and the next build sees
// the complete file.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Header numbers are little-endian whatever the host is: bytes 34 12 followed by zeros read as
// 0x1234. The cast to uint8_t matters where char is signed, since a byte of 0x80 or more would
// otherwise set all the higher bits. The caller makes sure that at + 8 bytes exist.
uint64_t GetU64(const std::string& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}
uint32_t GetU32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}
// Inverse of GetU64. It overwrites in place and never lengthens the string, so the field must
// already exist.
void PutU64(std::string* b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) (*b)[at + i] = static_cast<char>(v >> (8 * i));
}
// PutU32(b, 4, 0x1234) stores 34 12 00 00 at bytes 4 to 7.
void PutU32(std::string* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>(v >> (8 * i));
}

// The hash comes from the generated shader texts and not from the key's fields, so keys that
// differ only in something the generators ignore get the same value, and with it the same file
// name.
uint64_t SourceHashOf(const FFKey& key) { return zd3d::SourceHash(zd3d::GenFS(key), zd3d::GenVS(key)); }

// Answers that need the GL context, copied out so that the test thread can compare against them
// later without one.
struct GlFacts {
  uint64_t deviceHash = 0;
  GLint formatCount = 0;
  GLint format = 0;
  std::string renderer;
};
GlFacts QueryGl() {
  GlFacts f;
  OnGame([&] {
    f.deviceHash = zd3d::DeviceHash();
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &f.formatCount);
    if (f.formatCount > 0) glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, &f.format);
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    f.renderer = r ? r : "";
  });
  return f;
}

// A cache file as this device writes it: header fields and a binary of the stated length.
::testing::AssertionResult ValidFile(const fs::path& path, uint64_t sourceHash, const GlFacts& gl) {
  const std::string b = ReadBytes(path);
  // 33 is the 32-byte header plus at least one byte of binary. Checking this first also keeps
  // every header read below inside the string.
  if (b.size() < 33) return ::testing::AssertionFailure() << path << " has " << b.size() << " bytes";
  if (b.compare(0, 4, "ZRPB") != 0) return ::testing::AssertionFailure() << "magic";
  if (GetU32(b, 4) != static_cast<uint32_t>(gl.format)) return ::testing::AssertionFailure() << "format";
  if (GetU64(b, 8) != sourceHash) return ::testing::AssertionFailure() << "source hash";
  if (GetU64(b, 16) != gl.deviceHash) return ::testing::AssertionFailure() << "device hash";
  // The stated length covers the payload alone: a file of 5032 bytes must say 5000.
  if (GetU32(b, 24) != b.size() - 32) return ::testing::AssertionFailure() << "length " << GetU32(b, 24);
  if (GetU32(b, 28) != 0) return ::testing::AssertionFailure() << "reserved";
  return ::testing::AssertionSuccess();
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a missing directory gives an empty list instead of an exception. Every
  // entry is listed, so a leftover temporary file shows up in the counts the tests compare.
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  return names;
}

// Counts are compared as differences from a snapshot, so what earlier tests built does not matter.
struct Delta {
  uint64_t builds = 0, compiles = 0, loads = 0, saves = 0, failures = 0;
};
Delta Since(const zd3d::FFBuildCounters& before) {
  const zd3d::FFBuildCounters now = Counters();
  // Positional, in the order of Delta's fields. All are uint64_t, so two swapped values would
  // still compile.
  return {now.builds - before.builds, now.compiles - before.compiles, now.binaryLoads - before.binaryLoads,
          now.binarySaves - before.binarySaves, now.failures - before.failures};
}

// Builds keys with a fresh cache; returns whether every program was made and the hint each
// program was linked with.
bool BuildAll(const std::vector<FFKey>& keys, std::vector<GLint>* hints = nullptr) {
  bool all = true;
  OnGame([&] {
    // A new cache for each call holds no programs from an earlier one, so whatever is not compiled
    // must have come from disk.
    FFCache cache;
    for (const FFKey& k : keys) {
      const zd3d::FFProgram* p = cache.Get(k);
      // Get has already run at this point, so a failed key does not stop the later ones from being
      // built and counted.
      all = all && p->program != 0;
      if (hints && p->program) {
        // Starts at -1 so that a query that writes nothing cannot pass for GL_FALSE.
        GLint hint = -1;
        glGetProgramiv(p->program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, &hint);
        hints->push_back(hint);
      }
    }
    cache.Clear();
  });
  return all;
}

// Compares the whole line, so a wrong directory or format count in the message fails the test.
bool HasLine(const std::vector<nerim::test::SystemLogLine>& lines, const std::string& text) {
  for (const auto& line : lines)
    if (line.text == text) return true;
  return false;
}

TEST(FFBinaryCache, OnWritesCompleteFilesInGlcache) {
  const GlFacts gl = QueryGl();
  ASSERT_GT(gl.formatCount, 0) << "the GL offers no program binary format";
  TempDir data;
  BinaryCacheScope scope(data.path());
  nerim::test::LogCapture log;
  const zd3d::FFBuildCounters before = Counters();
  std::vector<GLint> hints;
  ASSERT_TRUE(BuildAll({DefaultTexturedLit(), ThreeLights()}, &hints));
  const Delta d = Since(before);
  EXPECT_EQ(d.compiles, 2u);
  EXPECT_EQ(d.saves, 2u);
  EXPECT_EQ(d.loads, 0u);
  // GL applies this hint at link time, so it has to be set before linking for the binary to be
  // retrievable afterwards.
  EXPECT_EQ(hints, (std::vector<GLint>{GL_TRUE, GL_TRUE}));

  const fs::path dir = fs::path(data.path()) / "glcache";
  EXPECT_TRUE(HasLine(log.Lines(), "program ikili onbellegi: " + dir.string() + " (" +
                                       std::to_string(gl.formatCount) + " format)"));
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  OnGame([&] {
    EXPECT_EQ(zd3d::s_cacheState, 1);
    EXPECT_EQ(zd3d::s_cacheDir, dir.string());
  });

  for (const FFKey& k : {DefaultTexturedLit(), ThreeLights()}) {
    char name[32];
    // Sixteen digits padded with zeros: hash 0xab becomes 00000000000000ab.bin. Name and
    // terminator take 21 of the 32 bytes.
    std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(SourceHashOf(k)));
    EXPECT_TRUE(ValidFile(dir / name, SourceHashOf(k), gl)) << name;
    std::string path;
    OnGame([&] { path = zd3d::BinPath(SourceHashOf(k)); });
    EXPECT_EQ(path, (dir / name).string());
  }
  EXPECT_EQ(FilesIn(dir).size(), 2u);  // no temporary file left behind
}

TEST(FFBinaryCache, OffWhenTheGlOffersNoFormatOrTheOptionOrDataDirectoryIsMissing) {
  const GlFacts gl = QueryGl();
  // Each case withholds one of the three conditions and grants the other two, so each must be
  // enough by itself to keep the cache off. A null query leaves the real GL count in place, which
  // is then the number logged.
  struct Case {
    const char* name;
    zd3d::BinaryFormatCountFn query;
    bool option;
    bool dataDir;
    int loggedCount;
  };
  const Case cases[] = {
      {"no binary formats", [] { return 0; }, true, true, 0},
      {"program_cache=0", nullptr, false, true, gl.formatCount},
      {"no data directory", nullptr, true, false, gl.formatCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created in the no-directory case too, because the end of the loop body offers it as a late
    // data path.
    TempDir data;
    BinaryCacheScope scope(c.dataDir ? data.path() : "", c.query, c.option);
    nerim::test::LogCapture log;
    const zd3d::FFBuildCounters before = Counters();
    std::vector<GLint> hints;
    ASSERT_TRUE(BuildAll({DefaultTexturedLit(), MultiStage()}, &hints));
    const Delta d = Since(before);
    EXPECT_EQ(d.compiles, 2u);
    EXPECT_EQ(d.saves, 0u);
    EXPECT_EQ(d.loads, 0u);
    EXPECT_EQ(hints, (std::vector<GLint>{GL_FALSE, GL_FALSE}));  // no retrievable hint while off
    EXPECT_FALSE(fs::exists(fs::path(data.path()) / "glcache"));
    const std::string line = "program ikili onbellegi: kapali (" + std::to_string(c.loggedCount) + " format)";
    size_t decisions = 0;
    // Searches for the part that the on and off messages share, so a second decision of either
    // kind would raise the count to 2.
    for (const auto& l : log.Lines()) decisions += l.text.find("program ikili onbellegi") != std::string::npos;
    EXPECT_EQ(decisions, 1u);  // decided once, on the first build
    EXPECT_TRUE(HasLine(log.Lines(), line)) << line;
    OnGame([&] {
      EXPECT_EQ(zd3d::s_cacheState, -1);
      // The decision stands for the process, whatever changes afterwards.
      zd3d::SetBinaryFormatCountQuery(nullptr);
      zd3d::g_glcaps.program_cache = true;
      NerimIOS_SetDataPath(data.path().c_str());
      // The option and the data path are now both present and the real format query is back, yet
      // the answer must stay false.
      EXPECT_FALSE(zd3d::BinaryCacheEnabled());
    });
  }
}

// Each damaged or foreign file is refused, the program is compiled and the file replaced.
TEST(FFBinaryCache, RefusedFilesFallBackToCompilingAndAreReplaced) {
  const GlFacts gl = QueryGl();
  ASSERT_GT(gl.formatCount, 0);
  TempDir data;
  BinaryCacheScope scope(data.path());
  const FFKey key = ThreeLights();
  const uint64_t sourceHash = SourceHashOf(key);
  ASSERT_TRUE(BuildAll({key}));
  std::string path;
  OnGame([&] { path = zd3d::BinPath(sourceHash); });
  // Every case damages a fresh copy of these bytes, so no damage carries over from one case to the
  // next.
  const std::string good = ReadBytes(path);
  ASSERT_TRUE(ValidFile(path, sourceHash, gl));

  struct Case {
    const char* name;
    std::function<void(std::string*)> damage;  // null: the file is deleted
    bool loads;
  };
  // The untouched case is the control: it shows that rewriting the file is not what causes a
  // refusal. The edits hit the magic at 0, the format at 4, the source hash at 8 to 15, the device
  // hash at 16 and the length at 24. Length beyond the file states size - 31, one byte more than
  // the payload: 5001 where 5000 are present. Cutting at 20 bytes ends the file inside the device
  // hash.
  const std::vector<Case> cases = {
      {"untouched", [](std::string*) {}, true},
      {"deleted", nullptr, false},
      {"wrong magic", [](std::string* b) { (*b)[0] = 'X'; }, false},
      {"other source hash", [](std::string* b) { (*b)[9] ^= 0x40; }, false},
      {"device hash of another GL_VERSION",
       [&](std::string* b) {
         // A well-formed hash of a different version text, so the refusal has to come from
         // comparing it with this device's own.
         const std::string text = gl.renderer + "OpenGL ES 3.2 Mesa 0.0.0-outro";
         PutU64(b, 16, zd3d::FFHashBytes(zd3d::kFFHashStart, text.data(), text.size()));
       },
       false},
      {"length 0", [](std::string* b) { PutU32(b, 24, 0); }, false},
      {"length 0x4000000", [](std::string* b) { PutU32(b, 24, 0x4000000); }, false},
      {"length beyond the file", [](std::string* b) { PutU32(b, 24, static_cast<uint32_t>(b->size() - 31)); },
       false},
      {"cut inside the header", [](std::string* b) { b->resize(20); }, false},
      {"cut inside the binary", [](std::string* b) { b->resize(b->size() - 5); }, false},
      {"damaged binary", [](std::string* b) {
         // Starting at 40 leaves the header and the first eight payload bytes intact, so every
         // header check passes and the fault lies in the binary alone. XOR with a nonzero value
         // changes each byte it touches.
         for (size_t i = 40; i < b->size(); i += 7) (*b)[i] = static_cast<char>((*b)[i] ^ 0x5A);
       },
       false},
      {"unknown format", [](std::string* b) { PutU32(b, 4, 0x1234); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.damage) {
      std::string bytes = good;
      c.damage(&bytes);
      WriteBytes(path, bytes);
    } else {
      fs::remove(path);
    }
    const zd3d::FFBuildCounters before = Counters();
    ASSERT_TRUE(BuildAll({key}));
    const Delta d = Since(before);
    // A build either loads, or compiles and saves; the three counts together rule out a mixture.
    EXPECT_EQ(d.loads, c.loads ? 1u : 0u);
    EXPECT_EQ(d.compiles, c.loads ? 0u : 1u);
    EXPECT_EQ(d.saves, c.loads ? 0u : 1u);
    EXPECT_TRUE(ValidFile(path, sourceHash, gl));
    // A refused binary leaves no GL error behind.
    GLenum error = GL_NO_ERROR;
    // The error flag belongs to the context, so it is read on the game thread, after the refused
    // load and the compile that followed.
    OnGame([&] { error = glGetError(); });
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(FilesIn(fs::path(path).parent_path()).size(), 1u);
  }
}

// Keys whose texts are equal share one file: the second one loads what the first one saved.
TEST(FFBinaryCache, IdenticalSourcesShareOneFile) {
  TempDir data;
  BinaryCacheScope scope(data.path());
  const FFKey a = DefaultTexturedLit();
  FFKey b = a;
  b.texSize[6] = 4;  // read by no stage
  ASSERT_FALSE(a == b);
  // Both preconditions are asserted: the keys must differ, or the second would be served from
  // memory, and their texts must match. If the generators ever read texSize[6], the test stops
  // here.
  ASSERT_EQ(SourceHashOf(a), SourceHashOf(b));
  const zd3d::FFBuildCounters before = Counters();
  ASSERT_TRUE(BuildAll({a, b}));
  const Delta d = Since(before);
  // Two builds show that the second key missed the in-memory cache and went to the file.
  EXPECT_EQ(d.builds, 2u);
  EXPECT_EQ(d.compiles, 1u);
  EXPECT_EQ(d.loads, 1u);
  EXPECT_EQ(FilesIn(fs::path(data.path()) / "glcache").size(), 1u);
}

// A save that cannot be written (no directory, no temporary file, a full disk) loses only the
// save: the program works and no cache file, complete or not, is left under the real name.
TEST(FFBinaryCache, FailedSavesLoseOnlyTheSave) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir, const fs::path& bin)> prepare;
  };
  const Case cases[] = {
      {"glcache is a file", [](const fs::path& dir, const fs::path&) { WriteBytes(dir, "x"); }},
      {"temporary name taken by a directory",
       [](const fs::path& dir, const fs::path& bin) {
         // A directory cannot be opened for writing, so the temporary file fails at the open.
         fs::create_directories(dir);
         fs::create_directory(bin.string() + ".tmp");
       }},
      {"full disk",
       [](const fs::path& dir, const fs::path& bin) {
         fs::create_directories(dir);
         // On Linux /dev/full opens normally but refuses writes with ENOSPC, so this case gets
         // past the open and fails while writing.
         fs::create_symlink("/dev/full", bin.string() + ".tmp");
       }},
  };
  const FFKey key = MultiStage();
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(SourceHashOf(key)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    const fs::path dir = fs::path(data.path()) / "glcache";
    c.prepare(dir, dir / name);
    BinaryCacheScope scope(data.path());
    const zd3d::FFBuildCounters before = Counters();
    ASSERT_TRUE(BuildAll({key}));
    const Delta d = Since(before);
    EXPECT_EQ(d.compiles, 1u);
    EXPECT_EQ(d.saves, 0u);
    std::error_code ec;
    // symlink_status looks at the link itself, so the /dev/full link renamed to the real name
    // would be noticed as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name, ec))) << "a cache file appeared";
  }
}

// ---- Two processes ---------------------------------------------------------------------------

std::vector<FFKey> ProcessKeys() {
  // The order is fixed, since the two-process test picks the first three keys by position. Every
  // key must also generate its own source text: two equal texts would share a file, and the counts
  // of n compiles and n saves would no longer hold.
  std::vector<FFKey> keys;
  for (const NamedKey& nk : GoldenKeys()) keys.push_back(nk.key);
  FFKey fog = ThreeLights();
  fog.fogKind = 3;
  fog.fogMode = 1;
  keys.push_back(fog);
  FFKey stages = MultiStage();
  stages.alphaFunc = 5;
  keys.push_back(stages);
  return keys;
}

// The body of one process: builds the key table with the cache in dataDir and writes what it
// counted to dataDir/counters.txt.
void BuildTableAndReport(const std::string& dataDir) {
  BinaryCacheScope scope(dataDir);
  const zd3d::FFBuildCounters before = Counters();
  const bool all = BuildAll(ProcessKeys());
  const Delta d = Since(before);
  // Readers take the six values in this order, with all written as 1 or 0. Opening truncates the
  // file, so each run replaces the counts of the one before.
  std::ofstream(fs::path(dataDir) / "counters.txt")
      << d.builds << " " << d.compiles << " " << d.loads << " " << d.saves << " " << d.failures << " " << all;
}

// Runs as its own test (first run into a fresh directory), and as the child process of the
// two-process test when NERIM_FFP_CHILD_DIR names the directory.
TEST(FFBinaryCacheChild, BuildTable) {
  const char* shared = std::getenv(kChildDirVar);
  if (shared && shared[0]) {
    BuildTableAndReport(shared);
    // The child checks nothing itself: the expected counts differ from run to run, and only the
    // parent knows which run this is.
    return;
  }
  TempDir data;
  BuildTableAndReport(data.path());
  std::ifstream in(fs::path(data.path()) / "counters.txt");
  Delta d;
  int all = 0;
  in >> d.builds >> d.compiles >> d.loads >> d.saves >> d.failures >> all;
  EXPECT_EQ(all, 1);
  EXPECT_EQ(d.compiles, ProcessKeys().size());
  EXPECT_EQ(d.saves, ProcessKeys().size());
}

// why is filled when ok is false; the counts mean something only when ok is true.
struct ChildRun {
  bool ok = false;
  std::string why;
  Delta d;
  int all = 0;
};

// Starts this test binary again, running only the child test, and waits for it (bounded).
ChildRun RunChildProcess(const std::string& dataDir) {
  ChildRun run;
  char self[4096] = {};
  // readlink adds no terminator. Reading one byte less than the zeroed array holds leaves one in
  // place.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    run.why = "readlink";
    return run;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // An inherited value is dropped, so the child finds only the entry added below.
    if (std::strncmp(*e, kChildDirVar, std::strlen(kChildDirVar)) != 0) env.emplace_back(*e);
  }
  env.push_back(std::string(kChildDirVar) + "=" + dataDir);
  std::vector<char*> envp;
  // These pointers reach into the strings of env, so env must not change from here until the
  // spawn.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=FFBinaryCacheChild.BuildTable";
  char* argv[] = {self, filter.data(), nullptr};

  const std::string logPath = dataDir + "/child.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is opened first and then copied to 2, so both streams end up in child.log. The
  // log lies beside glcache and not in it, which keeps it out of the file counts.
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so rc is what strerror gets.
  if (rc != 0) {
    run.why = std::string("posix_spawn: ") + std::strerror(rc);
    return run;
  }
  // A pidfd becomes readable when the process exits, which lets poll wait for the child with a
  // time limit.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int ready;
    do {
      ready = poll(&p, 1, 110000);
    } while (ready < 0 && errno == EINTR);
    close(pidfd);
    // A result of 0 means that 110 seconds passed without an exit. The waitpid below then reaps
    // the killed child.
    if (ready == 0) kill(pid, SIGKILL);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, the timeout's SIGKILL included, fails WIFEXITED and is reported
  // with its log. This comes before counters.txt is read, because a crashed child could have left
  // an earlier run's counts there.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.why = "child failed:\n" + ReadBytes(logPath);
    return run;
  }
  std::ifstream in(fs::path(dataDir) / "counters.txt");
  if (!(in >> run.d.builds >> run.d.compiles >> run.d.loads >> run.d.saves >> run.d.failures >> run.all)) {
    run.why = "no counters:\n" + ReadBytes(logPath);
    return run;
  }
  run.ok = true;
  return run;
}

TEST(FFBinaryCacheProcess, SecondProcessLoadsBinariesInsteadOfCompiling) {
  const GlFacts gl = QueryGl();
  ASSERT_GT(gl.formatCount, 0);
  TempDir data;
  const uint64_t n = ProcessKeys().size();
  const fs::path dir = fs::path(data.path()) / "glcache";

  ChildRun first = RunChildProcess(data.path());
  ASSERT_TRUE(first.ok) << first.why;
  EXPECT_EQ(first.all, 1);
  EXPECT_EQ(first.d.compiles, n);
  EXPECT_EQ(first.d.loads, 0u);
  EXPECT_EQ(first.d.saves, n);
  EXPECT_EQ(FilesIn(dir).size(), n);

  ChildRun second = RunChildProcess(data.path());
  ASSERT_TRUE(second.ok) << second.why;
  EXPECT_EQ(second.all, 1);
  EXPECT_EQ(second.d.builds, n);
  // No compiles with n builds means that every program came from the first process's files.
  EXPECT_EQ(second.d.compiles, 0u);
  EXPECT_EQ(second.d.loads, n);
  EXPECT_EQ(second.d.saves, 0u);

  // A file of another device, a damaged file and a missing file: those three are compiled again.
  const std::vector<FFKey> keys = ProcessKeys();
  std::vector<std::string> paths;
  for (size_t i = 0; i < 3; ++i) {
    char name[32];
    // The parent opens no BinaryCacheScope in this test, so it puts the names together itself.
    std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(SourceHashOf(keys[i])));
    paths.push_back((dir / name).string());
  }
  std::string foreign = ReadBytes(paths[0]);
  // Flipping the lowest bit always gives a different device hash and leaves the rest of the file
  // valid.
  PutU64(&foreign, 16, GetU64(foreign, 16) ^ 1);
  WriteBytes(paths[0], foreign);
  std::string damaged = ReadBytes(paths[1]);
  // Starts right after the header, which stays correct, so only the binary is bad. Inverting a
  // byte always changes it.
  for (size_t i = 32; i < damaged.size(); i += 3) damaged[i] = static_cast<char>(~damaged[i]);
  WriteBytes(paths[1], damaged);
  fs::remove(paths[2]);

  ChildRun third = RunChildProcess(data.path());
  ASSERT_TRUE(third.ok) << third.why;
  EXPECT_EQ(third.all, 1);
  EXPECT_EQ(third.d.compiles, 3u);
  EXPECT_EQ(third.d.loads, n - 3);
  EXPECT_EQ(third.d.saves, 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(ValidFile(paths[i], SourceHashOf(keys[i]), gl)) << paths[i];

  // ValidFile looks only at the header and the length; this run shows that the three replaced
  // files really load.
  ChildRun fourth = RunChildProcess(data.path());
  ASSERT_TRUE(fourth.ok) << fourth.why;
  EXPECT_EQ(fourth.d.compiles, 0u);
  EXPECT_EQ(fourth.d.loads, n);
}

}  // namespace
