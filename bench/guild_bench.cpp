// The guild's costs against the plain work underneath, measured in the same run:
// - BuildAllBlocks of a full atlas (all 1280 marks painted) against 80 plain calls of
//   lzo1x_999_compress and zlib's crc32 over the blocks copied out beforehand; goal <= 1.1x, with the
//   milliseconds of one image (the select screen may wait for five);
// - 80 received blocks into an image against lzo1x_decompress_safe, the row copies and crc32 in a
//   plain loop; goal <= 1.2x;
// - the guild module's reads from a Python loop (GetMemberData, GetGuildName, GetGradeName) against
//   the same loop over a minimal extension function reading the same fields; goal <= 1.3x;
// - four full member-list packets of new members (5040 nameless records each) through the game
//   connection into an empty guild against decoding the same records into a vector found by PID,
//   summed and sorted once a packet; goal <= 1.5x, and the slowest packet's milliseconds <= 200 (the
//   game thread's frame must not stall);
// - a one-record member list at a full guild (65,535 members), moving a member to another grade,
//   against the same record taken as the guild took it before (its index made again, every member
//   sorted); goal: the list under 1 ms; and a removal followed by the list taking the member back;
// - a full guild war list (8,191 pairs) naming the guild of 1,000 players on the real character
//   manager, against the same list naming guilds nobody is in; goal: the difference <= 20 ms.
#include <Python.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "AbstractTextTail.h"
#include "FramePairs.h"
#include "GuildMarkImage.h"
#include "InstanceBase.h"
#include "NetDoubles.h"
#include "NetFeaturePackets.h"
#include "NetGuildPackets.h"
#include "PythonCharacterManager.h"
#include "PythonGuild.h"
#include "PythonGuildModule.h"
#include "PythonLauncher.h"
#include "Timer.h"
#include "lzo.h"
#include "writers/GuildMarkWriters.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

namespace marks = nerim::test::marks;

// Every mark of an atlas painted: each block holds sixteen marks.
nerim::test::RgbaImage FullAtlas() {
  std::vector<int> cells;
  for (int c = 0; c < marks::kMarksPerImage; ++c) cells.push_back(c);
  nerim::test::RgbaImage atlas = marks::MarkAtlas(cells);
  // Each mark a little picture of its own, not a flat colour: a diagonal in another shade.
  for (int c = 0; c < marks::kMarksPerImage; ++c)
    for (int i = 0; i < 12; ++i) atlas.set(marks::CellX(c) + i, marks::CellY(c) + i, uint8_t(c * 5), 40, 200);
  return atlas;
}

struct MarkBenchWorld {
  std::unique_ptr<CLZO> lzo = std::make_unique<CLZO>();
  std::unique_ptr<CGuildMarkImage> image = std::make_unique<CGuildMarkImage>();
  nerim::test::RgbaImage atlas = FullAtlas();
  std::vector<std::vector<uint8_t>> raw;  // the 80 blocks, copied out
  std::vector<marks::MarkBlock> blocks;   // and compressed

  MarkBenchWorld() {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "nerim-guild-bench-atlas.tga";
    const std::vector<uint8_t> tga = nerim::test::WriteTga(atlas);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
    if (!image->Load(file.c_str())) std::abort();
    std::filesystem::remove(file);
    for (int b = 0; b < marks::kBlockCount; ++b) raw.push_back(marks::BlockRaw(atlas, b));
    blocks = marks::AtlasBlocks(atlas);
  }
};

MarkBenchWorld& GetMarkBenchWorld() {
  static MarkBenchWorld* world = new MarkBenchWorld;
  return *world;
}

void BM_BuildAllBlocks(benchmark::State& state) {
  MarkBenchWorld& world = GetMarkBenchWorld();
  std::vector<unsigned char> out(CGuildMarkImage::BLOCK_COMPRESSED_MAX_SIZE);
  std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
  uint32_t baselineCrc = 0;
  const auto times = nerim::bench::TimeFramePairs(
      state, [&] { world.image->BuildAllBlocks(); },
      [&] {
        for (const std::vector<uint8_t>& block : world.raw) {
          lzo_uint size = 0;
          lzo1x_999_compress(block.data(), block.size(), out.data(), &size, work.data());
          baselineCrc ^= uint32_t(crc32(0L, block.data(), uInt(block.size())));
        }
      });
  DWORD crcs[CGuildMarkImage::BLOCK_TOTAL_COUNT];
  world.image->GetBlockCRCList(crcs);
  for (int b = 0; b < marks::kBlockCount; ++b)
    if (crcs[b] != world.blocks[b].crc) state.SkipWithError("the blocks' CRCs differ from zlib's");
  benchmark::DoNotOptimize(baselineCrc);
  nerim::bench::ReportFramePairs(state, times, "image_ms", "baseline_ms");
  state.counters["goal"] = 1.1;
}
BENCHMARK(BM_BuildAllBlocks)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ReceivedBlocks(benchmark::State& state) {
  MarkBenchWorld& world = GetMarkBenchWorld();
  std::vector<uint8_t> pixels(size_t{CGuildMarkImage::WIDTH} * CGuildMarkImage::HEIGHT * 4);
  std::vector<uint8_t> raw(CGuildMarkImage::BLOCK_RAW_SIZE);
  uint32_t baselineCrc = 0;
  bool taken = true;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        for (int b = 0; b < marks::kBlockCount; ++b) {
          const std::vector<uint8_t>& bytes = world.blocks[b].compressed;
          taken &= world.image->SaveBlockFromCompressedData(DWORD(b), bytes.data(), DWORD(bytes.size()));
        }
      },
      [&] {
        for (int b = 0; b < marks::kBlockCount; ++b) {
          const std::vector<uint8_t>& bytes = world.blocks[b].compressed;
          lzo_uint size = raw.size();
          lzo1x_decompress_safe(bytes.data(), bytes.size(), raw.data(), &size, nullptr);
          uint8_t* to = pixels.data() + (size_t(b / 8) * 48 * 512 + size_t(b % 8) * 64) * 4;
          for (int row = 0; row < 48; ++row) std::memcpy(to + row * 2048, raw.data() + row * 256, 256);
          baselineCrc ^= uint32_t(crc32(0L, raw.data(), uInt(raw.size())));
        }
      });
  if (!taken) state.SkipWithError("a block was refused");
  if (std::memcmp(pixels.data(), world.image->GetPixels(), 480 * 2048) != 0)
    state.SkipWithError("the two loops made different pixels");
  benchmark::DoNotOptimize(baselineCrc);
  nerim::bench::ReportFramePairs(state, times, "image_ms", "baseline_ms");
  state.counters["goal"] = 1.2;
}
BENCHMARK(BM_ReceivedBlocks)->Unit(benchmark::kMicrosecond)->Iterations(300);

// ---- the guild module from a script

CPythonGuild& BenchGuild() {
  return *CPythonGuild::ms_singleton;
}

// The baseline module: the standard argument parser and the same reads.
PyObject* guildbaseGetMemberData(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyArg_ParseTuple(args, "i", &index)) return nullptr;
  CPythonGuild::SGuildMemberData* m = nullptr;
  if (index < 0 || !BenchGuild().GetMemberDataPtr(DWORD(index), &m))
    return Py_BuildValue("(isiiiii)", -1, "", 0, 0, 0, 0, 0);
  return Py_BuildValue("(isiiiii)", int(m->dwPID), m->strName.c_str(), int(m->byGrade), int(m->byJob),
                       int(m->byLevel), int(m->dwOffer), int(m->byGeneralFlag));
}

PyObject* guildbaseGetGuildName(PyObject*, PyObject* args) {
  int id = 0;
  if (!PyArg_ParseTuple(args, "i", &id)) return nullptr;
  std::string name;
  if (!BenchGuild().GetGuildName(DWORD(id), &name)) name = "Noname";
  return PyString_FromStringAndSize(name.data(), Py_ssize_t(name.size()));
}

PyObject* guildbaseGetGradeName(PyObject*, PyObject* args) {
  int grade = 0;
  if (!PyArg_ParseTuple(args, "i", &grade)) return nullptr;
  CPythonGuild::SGuildGradeData* data = nullptr;
  if (!BenchGuild().GetGradeDataPtr(BYTE(grade), &data)) return PyString_FromString("?");
  return PyString_FromStringAndSize(data->strName.data(), Py_ssize_t(data->strName.size()));
}

PyMethodDef s_guildBaseMethods[] = {
    {"GetMemberData", guildbaseGetMemberData, METH_VARARGS, nullptr},
    {"GetGuildName", guildbaseGetGuildName, METH_VARARGS, nullptr},
    {"GetGradeName", guildbaseGetGradeName, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char* kGuildBenchScript = R"(
def run(module, n):
    total = 0
    for i in xrange(n):
        member = module.GetMemberData(i & 63)
        total += member[0] + member[4] + len(member[1])
        total += len(module.GetGuildName(10 + (i & 7)))
        total += len(module.GetGradeName(member[2]))
    return total
)";

constexpr int kGuildBenchReads = 2000;

void BM_GuildModuleReads(benchmark::State& state) {
  CPythonGuild guild;
  for (DWORD pid = 1; pid <= 64; ++pid) {
    CPythonGuild::SGuildMemberData member;
    member.dwPID = 1000 + pid;
    member.strName = "member" + std::to_string(pid);
    member.byGrade = BYTE(pid % 4 + 1);
    member.byLevel = BYTE(pid);
    member.dwOffer = pid * 100;
    guild.RegisterMember(member);
  }
  for (BYTE grade = 1; grade <= 4; ++grade)
    guild.SetGradeData(grade,
                       CPythonGuild::SGuildGradeData(grade, ("grade" + std::to_string(grade)).c_str()));
  for (DWORD id = 10; id < 16; ++id) guild.RegisterGuildName(id, ("guild" + std::to_string(id)).c_str());

  static CPythonLauncher* host = [] {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    auto* launcher = new CPythonLauncher();
    if (!launcher->Create("guild-bench")) std::abort();
    initguild();
    Py_InitModule4_64("guildbase", s_guildBaseMethods, nullptr, nullptr, PYTHON_API_VERSION);
    PyObject* dict = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* result = PyRun_String(kGuildBenchScript, Py_file_input, dict, dict);
    if (!result) {
      PyErr_Print();
      std::abort();
    }
    Py_DECREF(result);
    return launcher;
  }();
  (void)host;
  PyObject* run = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "run");
  PyObject* module = PyImport_ImportModule("guild");
  PyObject* base = PyImport_ImportModule("guildbase");
  if (!run || !module || !base) std::abort();
  long long moduleTotal = 0, baseTotal = 0;
  const auto once = [&](PyObject* through) {
    PyObject* result = PyObject_CallFunction(run, const_cast<char*>("Oi"), through, kGuildBenchReads);
    if (!result) {
      PyErr_Print();
      std::abort();
    }
    const long long value = PyLong_AsLongLong(result);
    Py_DECREF(result);
    return value;
  };
  const auto times = nerim::bench::TimeFramePairs(
      state, [&] { moduleTotal += once(module); }, [&] { baseTotal += once(base); });
  Py_DECREF(module);
  Py_DECREF(base);
  if (moduleTotal != baseTotal) state.SkipWithError("the two loops read different values");
  nerim::bench::ReportFramePairs(state, times, "module_ms", "baseline_ms");
  state.counters["goal"] = 1.3;
}
BENCHMARK(BM_GuildModuleReads)->Unit(benchmark::kMillisecond)->Iterations(100);

// ---- member lists through the game connection

using nerim::test::net::Bytes;
using TMember = CPythonGuild::SGuildMemberData;

constexpr int kListPackets = 4;
constexpr size_t kListHeadSize = 4;       // header, u16 size, sub-header
constexpr size_t kMemberRecordSize = 13;  // a nameless record
constexpr int kRecordsPerPacket = int((0xFFFF - kListHeadSize) / kMemberRecordSize);  // 5040

// Four full packets, each of new members of eight grades.
const std::vector<Bytes>& MemberListPackets() {
  static const std::vector<Bytes> packets = [] {
    std::vector<Bytes> out;
    for (int p = 0; p < kListPackets; ++p) {
      std::vector<nerim::test::net::GuildMemberRecord> records;
      for (int i = 0; i < kRecordsPerPacket; ++i) {
        nerim::test::net::GuildMemberRecord r;
        r.pid = uint32_t(1 + p * kRecordsPerPacket + i);
        r.grade = uint8_t((i * 7) % 8);
        r.job = uint8_t(i % 4);
        r.level = uint8_t(1 + i % 99);
        r.offer = uint32_t(i);
        records.push_back(r);
      }
      out.push_back(nerim::test::net::packet::Guild(2, nerim::test::net::packet::GuildMembers(records)));
    }
    return out;
  }();
  return packets;
}

// The baseline: the records decoded straight into the members, found by PID, summed and sorted once.
struct PlainGuild {
  std::vector<TMember> members;
  DWORD levelSum = 0, offerSum = 0;

  void Take(const Bytes& packet) {
    std::unordered_map<DWORD, size_t> indexByPID;
    indexByPID.reserve(members.size() + kRecordsPerPacket);
    for (size_t i = 0; i < members.size(); ++i) indexByPID.emplace(members[i].dwPID, i);
    for (size_t at = kListHeadSize; at + kMemberRecordSize <= packet.size(); at += kMemberRecordSize) {
      TMember record;
      std::memcpy(&record.dwPID, &packet[at], 4);
      record.byGrade = packet[at + 4];
      record.byGeneralFlag = packet[at + 5];
      record.byJob = packet[at + 6];
      record.byLevel = packet[at + 7];
      std::memcpy(&record.dwOffer, &packet[at + 8], 4);
      const auto found = indexByPID.find(record.dwPID);
      if (found != indexByPID.end()) {
        TMember& known = members[found->second];
        known.byGrade = record.byGrade;
        known.byLevel = record.byLevel;
        known.byGeneralFlag = record.byGeneralFlag;
        known.dwOffer = record.dwOffer;
      } else {
        indexByPID.emplace(record.dwPID, members.size());
        members.push_back(std::move(record));
      }
    }
    levelSum = offerSum = 0;
    for (const TMember& m : members) {
      levelSum += m.byLevel;
      offerSum += m.dwOffer;
    }
    std::sort(members.begin(), members.end(),
              [](const TMember& a, const TMember& b) { return a.byGrade < b.byGrade; });
  }
};

void BM_GuildMemberLists(benchmark::State& state) {
  CTimer timer;
  CPythonGuild guild;
  nerim::test::net::FedGameStream stream;
  stream.SetGamePhase();
  const std::vector<Bytes>& packets = MemberListPackets();
  PlainGuild plain;
  double slowestPacket = 0;
  bool whole = true;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        guild.Destroy();
        for (const Bytes& packet : packets) {
          const auto start = std::chrono::steady_clock::now();
          whole &= stream.Feed(packet) == packet.size();
          while (stream.GetRecvBufferSize() > 0) stream.GamePhase();
          const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
          slowestPacket = std::max(slowestPacket, took.count());
        }
      },
      [&] {
        plain.members.clear();
        for (const Bytes& packet : packets) plain.Take(packet);
      });
  if (!whole) state.SkipWithError("a packet did not fit the receive buffer");
  if (guild.GetMemberCount() != plain.members.size() ||
      guild.GetGuildMemberLevelSummary() != plain.levelSum ||
      guild.GetGuildExperienceSummary() != plain.offerSum)
    state.SkipWithError("the two loops made different guilds");
  nerim::bench::ReportFramePairs(state, times, "lists_ms", "baseline_ms");
  state.counters["slowest_packet_ms"] = 1e3 * slowestPacket;
  state.counters["goal"] = 1.5;
  state.counters["goal_packet_ms"] = 200;
}
BENCHMARK(BM_GuildMemberLists)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- one record at a full guild

constexpr DWORD kFullGuild = CPythonGuild::MEMBER_MAX_COUNT;  // 65535

TMember FullGuildMember(DWORD pid) {
  TMember m;
  m.dwPID = pid;
  m.strName = "m" + std::to_string(pid);
  m.byGrade = BYTE((pid * 7) % 8);
  m.byJob = BYTE(pid % 4);
  m.byLevel = BYTE(1 + pid % 99);
  m.dwOffer = pid;
  return m;
}

// The guild as it took a one-record list or a removal before: the index made again and every member
// sorted for a list; the member found three times, erased, and the sums made again for a removal.
struct RebuildingGuild {
  std::vector<TMember> members;
  DWORD levelSum = 0, offerSum = 0;

  void Sum() {
    levelSum = offerSum = 0;
    for (const TMember& m : members) {
      levelSum += m.byLevel;
      offerSum += m.dwOffer;
    }
  }
  void Take(const TMember& record) {
    std::unordered_map<DWORD, size_t> indexByPID;
    indexByPID.reserve(members.size() + 1);
    for (size_t i = 0; i < members.size(); ++i) indexByPID.emplace(members[i].dwPID, i);
    const auto found = indexByPID.find(record.dwPID);
    if (found != indexByPID.end()) {
      TMember& known = members[found->second];
      known.byGrade = record.byGrade;
      known.byLevel = record.byLevel;
      known.byGeneralFlag = record.byGeneralFlag;
      known.dwOffer = record.dwOffer;
    } else if (members.size() < kFullGuild) {
      members.push_back(record);
    }
    Sum();
    std::sort(members.begin(), members.end(),
              [](const TMember& a, const TMember& b) { return a.byGrade < b.byGrade; });
  }
  const TMember* Find(DWORD pid) const {
    for (const TMember& m : members)
      if (m.dwPID == pid) return &m;
    return nullptr;
  }
  void Remove(DWORD pid) {
    benchmark::DoNotOptimize(Find(pid));  // is it the main player?
    benchmark::DoNotOptimize(Find(pid));  // its name for the messenger
    const auto found =
        std::find_if(members.begin(), members.end(), [pid](const TMember& m) { return m.dwPID == pid; });
    if (found == members.end()) return;
    members.erase(found);
    Sum();
  }
};

// The packets of the full guild's side: a one-record list, a removal.
Bytes OneRecordList(const TMember& m) {
  nerim::test::net::GuildMemberRecord r;
  r.pid = m.dwPID;
  r.grade = m.byGrade;
  r.general = m.byGeneralFlag;
  r.job = m.byJob;
  r.level = m.byLevel;
  r.offer = m.dwOffer;
  return nerim::test::net::packet::Guild(2, nerim::test::net::packet::GuildMembers({r}));
}

struct FullGuildBench {
  CTimer timer;
  CPythonGuild guild;
  nerim::test::net::FedGameStream stream;
  RebuildingGuild rebuilding;

  FullGuildBench() {
    std::vector<TMember> members;
    for (DWORD pid = 1; pid <= kFullGuild; ++pid) members.push_back(FullGuildMember(pid));
    rebuilding.members = members;
    rebuilding.Sum();
    std::sort(rebuilding.members.begin(), rebuilding.members.end(),
              [](const TMember& a, const TMember& b) { return a.byGrade < b.byGrade; });
    guild.RegisterMemberList(members);
    stream.SetGamePhase();
  }
  // Seconds the game connection took over the packet.
  double Deliver(const Bytes& packet) {
    const auto start = std::chrono::steady_clock::now();
    if (stream.Feed(packet) != packet.size()) std::abort();
    while (stream.GetRecvBufferSize() > 0) stream.GamePhase();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  bool Same() const {
    return guild.GetMemberCount() == rebuilding.members.size() &&
           guild.GetGuildMemberLevelSummary() == rebuilding.levelSum &&
           guild.GetGuildExperienceSummary() == rebuilding.offerSum;
  }
};

// A one-record list (21 bytes) at 65,535 members, each moving a member to another grade (the dearest
// record: the members are placed again) against the same record taken as the guild did before
// (index made again, every member sorted). Goal: the list under 1 ms.
void BM_OneRecordListAtAFullGuild(benchmark::State& state) {
  FullGuildBench bench;
  DWORD pid = 1;
  double slowest = 0;
  TMember record;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        record = FullGuildMember(pid);
        record.byGrade = BYTE((record.byGrade + 1 + pid % 7) % 8);
        record.byLevel = BYTE(record.byLevel + 1);
        pid = pid % kFullGuild + 9973;
        if (pid > kFullGuild) pid -= kFullGuild;
        slowest = std::max(slowest, bench.Deliver(OneRecordList(record)));
      },
      [&] { bench.rebuilding.Take(record); });
  if (!bench.Same()) state.SkipWithError("the two guilds differ");
  nerim::bench::ReportFramePairs(state, times, "list_ms", "rebuilt_ms");
  state.counters["slowest_list_ms"] = 1e3 * slowest;
  state.counters["goal_list_ms"] = 1;
}
BENCHMARK(BM_OneRecordListAtAFullGuild)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A member removed from the full guild and taken back by a one-record list, against the same two as
// the guild did them before. The removal's milliseconds and the list's are counted apart.
void BM_RemovalAtAFullGuild(benchmark::State& state) {
  FullGuildBench bench;
  DWORD pid = 1;
  double removals = 0, lists = 0;
  TMember record;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        record = FullGuildMember(pid);
        record.byGrade = BYTE((record.byGrade + 3) % 8);
        pid = pid % kFullGuild + 7919;
        if (pid > kFullGuild) pid -= kFullGuild;
        removals += bench.Deliver(
            nerim::test::net::packet::Guild(5, nerim::test::net::packet::GuildPid(record.dwPID)));
        lists += bench.Deliver(OneRecordList(record));
      },
      [&] {
        bench.rebuilding.Remove(record.dwPID);
        bench.rebuilding.Take(record);
      });
  if (!bench.Same()) state.SkipWithError("the two guilds differ");
  nerim::bench::ReportFramePairs(state, times, "remove_and_list_ms", "rebuilt_ms");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["remove_ms"] = 1e3 * removals / iterations;
  state.counters["list_ms"] = 1e3 * lists / iterations;
}
BENCHMARK(BM_RemovalAtAFullGuild)->Unit(benchmark::kMicrosecond)->Iterations(200);

// ---- guild war lists

// Name tags that only count their colour changes.
struct CountingTags : nerim::test::net::QuietTextTail {
  size_t renewals = 0;
  void SetCharacterTextTailColor(DWORD, const D3DXCOLOR&) override { ++renewals; }
};

constexpr DWORD kWarGuild = 7;
constexpr int kWarGuildPlayers = 1000;
constexpr size_t kWarPairs = (0xFFFF - kListHeadSize) / 8;  // 8191

// A full war list: every pair naming the guild of the players, or guilds nobody is in.
Bytes WarList(bool namingThePlayers) {
  nerim::test::net::Writer w;
  for (uint32_t i = 0; i < kWarPairs; ++i) w.U32(namingThePlayers ? kWarGuild : 200000 + i).U32(100000 + i);
  return nerim::test::net::packet::Guild(17, w.bytes);
}

// The game connection's trace of every pair goes nowhere while the lists are timed.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(2)) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~QuietStandardError() {
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

void BM_GuildWarList(benchmark::State& state) {
  CTimer timer;
  CountingTags tags;
  CPythonCharacterManager manager;
  // The main character of another guild, and 1,000 players of the war's guild, their tags attached.
  for (DWORD vid = 1; vid <= DWORD(kWarGuildPlayers) + 1; ++vid) {
    CInstanceBase* instance = manager.RegisterInstance(vid);
    instance->SetVirtualID(vid);
    instance->SetInstanceType(CActorInstance::TYPE_PC);
    instance->ChangeGuild(vid == 1 ? 1 : kWarGuild);
  }
  manager.SetMainInstance(1);
  nerim::test::net::FedGameStream stream;
  stream.SetGamePhase();
  const Bytes named = WarList(true), nobodys = WarList(false);
  const auto deliver = [&](const Bytes& packet) {
    if (stream.Feed(packet) != packet.size()) std::abort();
    while (stream.GetRecvBufferSize() > 0) stream.GamePhase();
  };
  tags.renewals = 0;
  nerim::bench::FramePairTimes times;
  {
    QuietStandardError quiet;
    times = nerim::bench::TimeFramePairs(
        state, [&] { deliver(named); }, [&] { deliver(nobodys); });
  }
  if (tags.renewals != size_t(kWarGuildPlayers) * size_t(state.iterations()))
    state.SkipWithError("each player's tag was not renewed once a list");
  nerim::bench::ReportFramePairs(state, times, "named_ms", "nobodys_ms");
  state.counters["difference_ms"] =
      1e3 * (times.first - times.second) / static_cast<double>(state.iterations());
  state.counters["goal_difference_ms"] = 20;
  CInstanceBase::ClearPVPKeySystem();
  manager.Destroy();
}
BENCHMARK(BM_GuildWarList)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
