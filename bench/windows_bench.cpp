// The encyclopedia against plain code doing the same useful work, timed in pairs in the same run:
// "ratio" is the median of the pairs' ratios (bench/support/FramePairs.h).
//
// BM_WikiReadData: CPythonWiki::ReadData over a 5,000-item table, 300 refine lines, 200 chest and
// 1,000 monster drop groups, against a plain function making the same reads with the same readers
// (the block opened with CLZO, the lines split by the line reader, the groups walked by the group
// reader, the same sorts). Goal: ratio <= 1.2; budget: 50 ms (wiki_ms), since it lengthens the way
// into the world.
// BM_MonsterTableWithWiki: the monster table of 2,000 records loaded with the encyclopedia taking
// every record, against the same load without it. Goal: ratio <= 1.1.
// BM_ItemDropFromMonster: wiki.GetItemDropFromMonster(item, True) from the interpreter over 1,000
// monsters' drops, against a plain loop over the same map. Goal: ratio <= 1.3.

#include <Python.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "MappedFile.h"
#include "PythonLauncher.h"
#include "PythonNonPlayer.h"
#include "PythonWiki.h"
#include "PythonWikiModule.h"
#include "Stl.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"
#include "lzo.h"
#include "support/FramePairs.h"
#include "writers/GameTableWriters.h"
#include "writers/WikiFileWriters.h"

// Builds one temporary data directory of generated tables, then times the encyclopedia's reads,
// its monster table hook and its Python drop query against hand-written counterparts. Each
// benchmark constructs a WikiBench first, because the loaders use relative paths and reach the
// pack manager and the decompressor through their singletons. The plain reader fills maps and
// sorted lists of its own from the same files, so neither side can lean on the other's results.
// The written figures are chosen so that the outcome can be worked out by hand, and the last
// benchmark fails itself when its two sides count differently.
extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace windows_bench {

using Clock = std::chrono::steady_clock;

// Returns the interval as fractional seconds, so two results can be divided into a ratio with no
// unit conversion.
double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Standard error into /dev/null for a scope: the traces are formatted and written, never shown.
class QuietTraces {
 public:
  // Works on descriptor 2 itself, so output through stdio and through direct writes is silenced
  // alike. The duplicate kept here is what the destructor puts back, and the extra descriptor can
  // be closed at once because 2 now refers to the same open file.
  QuietTraces() : saved_(dup(2)) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~QuietTraces() {
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

constexpr uint32_t kItemCount = 5000;
constexpr uint32_t kRefineLines = 300;
constexpr uint32_t kChests = 200;
constexpr uint32_t kDropMonsters = 1000;
constexpr uint32_t kMonsters = 2000;
constexpr uint32_t kDropsPerGroup = 10;
constexpr uint32_t kFirstMonster = 101;
// The item the drop search asks for: one in twenty monsters drops one of its levels.
constexpr uint32_t kSearchedItem = 11290;

// A data directory with the locale's files and the managers without a device.
struct WikiBench {
  // Members are destroyed in reverse order: the managers go first, then the working directory
  // guard, and the directory itself last. Keep dir declared first, since cwd is built from its
  // path.
  nerim::test::TempDir dir;
  std::unique_ptr<nerim::test::ScopedCwd> cwd;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CLZO> lzo;

  WikiBench() {
    cwd = std::make_unique<nerim::test::ScopedCwd>(dir.path());
    // The keys are reset before WriteFiles, which packs both tables with them; the readers ask the
    // same functions for the keys when unpacking.
    TableKeys_Reset();
    WriteFiles();
    packs = std::make_unique<CVornPackManager>();
    packs->SetSearchMode(false);
    lzo = std::make_unique<CLZO>();
    QuietTraces quiet;
    packs->isExist("locale/none");  // the override scan, before any timing
  }

  // Everything is derived from the loop index with no random source, so each run reads identical
  // files and the counters can be compared between runs.
  void WriteFiles() {
    using namespace nerim::test;
    std::vector<ItemTableRecord> items(kItemCount);
    for (uint32_t i = 0; i < kItemCount; ++i) {
      ItemTableRecord& item = items[i];
      item.vnum = 10 + i;
      // Every tenth item is a last refine level; the others are the levels below it.
      item.name = "Esya " + std::to_string(i / 10) + "+" + std::to_string(i % 10);
      item.localeName = item.name;
      // Types rotate through 1, 2 and 34, the three that PlainCategory accepts, and sub types stay
      // within 0 to 6, so no item is lost for want of a category.
      item.type = static_cast<uint8_t>(i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 34);
      item.subType = static_cast<uint8_t>(i % 7);
      // Gives 0, 4, 8 or 12, which are combinations of the first two flags tested by the plain
      // reader. Item i = 19 has 19 % 4 = 3, so flags 12, and is kept out of lists 0 and 1 but
      // enters 2 and 3.
      item.antiFlags = (i % 4) * 4;
      item.limits[0] = {1, static_cast<int32_t>(i % 120)};
    }
    const std::vector<uint8_t> table = WriteItemTable(items, TableKeys_GetItemProtoKey());
    dir.write("locale/tr/item_proto", std::string(table.begin(), table.end()));

    std::vector<std::string> lines = {"#id\tmaterials..."};
    // The second material pair is left at zero on purpose: it makes a gap between two used pairs,
    // so a reader has to look past an empty slot to find the third.
    for (uint32_t i = 0; i < kRefineLines; ++i)
      lines.push_back(wiki::RefineLine(wiki::RefineColumns(
          {i + 1, {{27001 + i % 7, 1 + i % 3}, {0, 0}, {30000 + i, 2}}, 1000 * int64_t{i}, 50 + i % 50})));
    dir.write("locale/common/refine_table.txt", wiki::RefineTable(lines));

    // Item numbers stay within 27001 to 31000, clear of the searched item and its levels. Seed 0
    // gives 27001, 27014, 27027 and so on, with counts 1 to 10; the step of 13 keeps the ten items
    // of a group distinct.
    auto drops = [](uint32_t seed) {
      std::vector<std::pair<uint32_t, uint32_t>> list;
      for (uint32_t d = 0; d < kDropsPerGroup; ++d)
        list.push_back({27001 + (seed * 7 + d * 13) % 4000, 1 + d});
      return list;
    };
    std::vector<wiki::DropGroup> chests;
    for (uint32_t c = 0; c < kChests; ++c)
      chests.push_back(wiki::DropGroup::Of("sandik" + std::to_string(c), 50000 + c, drops(c)));
    dir.write("locale/common/special_item_group.txt", wiki::WriteSpecialItemGroup(chests));
    std::vector<wiki::DropGroup> monsters;
    for (uint32_t m = 0; m < kDropMonsters; ++m) {
      std::vector<std::pair<uint32_t, uint32_t>> list = drops(m + 1000);
      // Replaces the sixth drop of monsters 0, 20, 40 and so on, 50 of the 1,000. A multiple of 20
      // leaves m % 10 at 0, so the item written is 11290 itself. The index needs kDropsPerGroup to
      // be at least 6.
      if (m % 20 == 0) list[5] = {kSearchedItem + m % 10, 1};
      monsters.push_back(wiki::DropGroup::Of("mob" + std::to_string(m), kFirstMonster + m, list));
    }
    dir.write("locale/common/mob_drop_item.txt", wiki::WriteMobDropItem(monsters));

    std::vector<MobImage> images;
    for (uint32_t i = 0; i < kMonsters; ++i) {
      MobTableRecord mob;
      // Numbers run from 101 to 2100 while the drop file covers 101 to 1100, so the first half of
      // the table has drops and the second half has none.
      mob.vnum = kFirstMonster + i;
      mob.name = mob.localeName = "mob" + std::to_string(i);
      mob.type = static_cast<uint8_t>(i % 5 == 0 ? 2 : 0);
      mob.rank = static_cast<uint8_t>(i % 6);
      mob.level = static_cast<uint8_t>(1 + i % 120);
      images.push_back(MakeMobImage(mob));
    }
    const std::vector<uint8_t> mobs = WriteMobTable(images, TableKeys_GetMobProtoKey());
    dir.write("locale/tr/mob_proto", std::string(mobs.begin(), mobs.end()));
  }
};

// ---- the plain reads --------------------------------------------------------------------------

struct PlainRecipe {
  uint32_t id;
  // Five pairs laid flat: the item at an even index, its amount at the odd one after it.
  long materials[10];
  long long cost;
  long probability;
  // One past the last used pair, not the number of used pairs: with pairs 0 and 2 filled and 1
  // empty it is 3.
  int count;
};

struct PlainEntry {
  uint32_t vnum;
  int level;
};

struct PlainWiki {
  std::unordered_map<uint32_t, PlainRecipe> recipes;
  // Indexed by the result of PlainCategory, 0 to 8, and then by the position of a flag in kAnti.
  std::vector<PlainEntry> categories[10][4];
  std::unordered_map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> chests, monsters;
};

// Covers the sixteen numbers from each base onwards. The first comparison must come before the
// subtraction, which is unsigned and would wrap for a number below the base.
bool Refine15(uint32_t vnum) {
  for (DWORD base : CPythonWiki::s_adwRefine15Base)
    if (vnum >= base && vnum - base <= 15) return true;
  return false;
}

// Returns -1 for an item that belongs in no list; the caller must test for it before using the
// result as an index.
int PlainCategory(BYTE type, BYTE subType) {
  static const int kArmour[7] = {1, 2, 3, 5, 7, 6, 4};
  if (type == 1) return 0;
  if (type == 34) return 8;
  return type == 2 && subType < 7 ? kArmour[subType] : -1;
}

// Walks the child groups of the file and appends the numbered lines of each to the list under its
// key. A file that does not load leaves the map as it was, and two groups with the same key share
// one list.
void ReadDropsPlain(const char* name, const char* key,
                    std::unordered_map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>* map) {
  CTextFileLoader loader;
  if (!loader.Load(name)) return;
  const DWORD groups = loader.GetChildNodeCount();
  for (DWORD g = 0; g < groups; ++g) {
    loader.SelectChildNodeAt(g);
    const CTokenVector* values = nullptr;
    if (loader.GetTokenVector(key, &values) && !values->empty()) {
      // The list is looked up from the key's token before the loop below, which points values at
      // other lines.
      std::vector<std::pair<uint32_t, uint32_t>>& list =
          (*map)[std::strtoul(values->front().c_str(), nullptr, 10)];
      // Lines are asked for as "1", "2" and so on, and the first missing number ends the group. A
      // line with fewer than two tokens is passed over without ending it.
      for (int n = 1; n <= 255 && loader.GetTokenVector(std::to_string(n), &values); ++n) {
        if (values->size() < 2) continue;
        list.push_back({static_cast<uint32_t>(std::strtoul((*values)[0].c_str(), nullptr, 10)),
                        static_cast<uint32_t>(std::strtoul((*values)[1].c_str(), nullptr, 10))});
      }
    }
    // Stands outside the key test so that a group without a key also climbs back; the next child
    // index is counted from the parent.
    loader.SelectParentNode();
  }
}

size_t ReadDataPlain(PlainWiki* out) {
  CVornPackManager& packs = CVornPackManager::Instance();
  {
    CMappedFile file;
    const void* data = nullptr;
    packs.Get(file, "locale/common/refine_table.txt", &data);
    CMemoryTextFileLoader lines;
    lines.Bind(static_cast<int>(file.Size()), data);
    std::vector<std::string> columns;
    for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
      const std::string& line = lines.GetLineString(i);
      // A usable row has exactly 15 columns: the id, ten material columns, the cost at 11 and the
      // probability at 14. Columns 12 and 13 are not read.
      if ((!line.empty() && line[0] == '#') || !lines.SplitLineByTab(i, &columns) || columns.size() != 15)
        continue;
      PlainRecipe recipe = {};
      recipe.id = static_cast<uint32_t>(std::strtoul(columns[0].c_str(), nullptr, 10));
      for (int c = 0; c < 10; ++c) recipe.materials[c] = std::strtol(columns[1 + c].c_str(), nullptr, 10);
      for (int m = 0; m < 5; ++m)
        if (recipe.materials[2 * m]) recipe.count = m + 1;
      recipe.cost = std::strtoll(columns[11].c_str(), nullptr, 10);
      recipe.probability = std::strtol(columns[14].c_str(), nullptr, 10);
      // emplace keeps the first recipe when an id comes twice.
      out->recipes.emplace(recipe.id, recipe);
    }
  }
  {
    CMappedFile file;
    const void* data = nullptr;
    packs.Get(file, "locale/tr/item_proto", &data);
    const BYTE* bytes = static_cast<const BYTE*>(data);
    uint32_t header[4];
    // The four header words follow the first four bytes, and the packed block starts at byte 20.
    // Copying them out avoids reading words through a pointer that may not be aligned.
    std::memcpy(header, bytes + 4, sizeof header);  // version, stride, count, packed size
    CLZObject block;
    CLZO::Instance().Decompress(block, bytes + 20, header[3], TableKeys_GetItemProtoKey());
    CItemData::SItemTable_r156 item;
    for (uint32_t i = 0; i < header[2]; ++i) {
      // Records are stepped by the stride from the header, not by the size of the structure, and
      // the index is widened first so the offset is not computed in 32 bits.
      std::memcpy(&item, block.GetBuffer() + size_t{i} * header[1], sizeof item);
      // Ends the name inside its array, so the search on the next line cannot run past it.
      item.szLocaleName[24] = '\0';
      // Only the last refine level is listed: "Esya 0+9" passes and "Esya 0+8" does not, while
      // numbers in a Refine15 range must show "+15".
      if (!std::strstr(item.szLocaleName, Refine15(item.dwVnum) ? "+15" : "+9")) continue;
      const int category = PlainCategory(item.bType, item.bSubType);
      if (category < 0) continue;
      const int level = item.aLimits[0].bType == 1 ? item.aLimits[0].lValue : 0;
      static const DWORD kAnti[4] = {4, 8, 32, 16};
      for (int c = 0; c < 4; ++c)
        if (!(item.dwAntiFlags & kAnti[c])) out->categories[category][c].push_back({item.dwVnum, level});
    }
    for (auto& category : out->categories)
      for (auto& list : category)
        std::stable_sort(list.begin(), list.end(), [](const PlainEntry& a, const PlainEntry& b) {
          // Highest level first, compared as unsigned, so a negative level would come before all
          // others. The stable sort leaves equal levels in table order.
          return static_cast<unsigned>(a.level) > static_cast<unsigned>(b.level);
        });
  }
  ReadDropsPlain("locale/common/special_item_group.txt", "vnum", &out->chests);
  ReadDropsPlain("locale/common/mob_drop_item.txt", "mob", &out->monsters);
  // With the generated files this is 300 recipes, 200 chests and 1,000 monsters, 1,500 in all; a
  // smaller plain_read means that something was not read.
  return out->recipes.size() + out->chests.size() + out->monsters.size();
}

void BM_WikiReadData(benchmark::State& state) {
  WikiBench bench;
  nerim::bench::FramePairTimes times;
  std::vector<double> ratios;
  size_t listed = 0, plain = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Both targets are built fresh and empty outside the measured stretch, so every iteration
    // fills new containers instead of reusing grown ones.
    auto wiki = std::make_unique<CPythonWiki>();
    PlainWiki plainWiki;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    wiki->ReadData("locale/tr");
    const auto t1 = Clock::now();
    plain = ReadDataPlain(&plainWiki);
    const auto t2 = Clock::now();
    state.PauseTiming();
    listed = wiki->GetCategoryList(0, 0).size() + wiki->GetMobDropMap().size();
    // Destroyed while the timing is paused, and before the next iteration makes another
    // encyclopedia.
    wiki.reset();
    state.ResumeTiming();
    const double a = Seconds(t0, t1), b = Seconds(t1, t2);
    times.first += a;
    times.second += b;
    if (b > 0) ratios.push_back(a / b);
  }
  times.median = nerim::bench::MedianRatio(std::move(ratios));
  nerim::bench::ReportFramePairs(state, times, "wiki_ms", "plain_ms");
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["plain_read"] = static_cast<double>(plain);
}
BENCHMARK(BM_WikiReadData)->Unit(benchmark::kMillisecond);

void BM_MonsterTableWithWiki(benchmark::State& state) {
  WikiBench bench;
  CPythonNonPlayer monsters;
  nerim::bench::FramePairTimes times;
  std::vector<double> ratios;
  size_t listed = 0;
  bool hookFirst = true;
  QuietTraces quiet;  // the loader names its file
  for (auto _ : state) {
    // Both loads start from the same heap: the encyclopedia with its drops lives through both, and
    // for the load without it its hook is only unplugged. The sides take turns at going first, so
    // neither always follows the paused reading of the drops.
    state.PauseTiming();
    monsters.Destroy();
    auto wiki = std::make_unique<CPythonWiki>();
    wiki->ReadMobDropItemFile("locale/common/mob_drop_item.txt");
    double seconds[2] = {0, 0};  // with the hook, without
    for (int turn = 0; turn < 2; ++turn) {
      // With hookFirst true, turn 0 is hooked and turn 1 is not; with it false the order is
      // reversed. Either way each slot of seconds is filled exactly once.
      const bool hooked = (turn == 0) == hookFirst;
      monsters.Destroy();
      IAbstractWiki::ms_singleton = hooked ? wiki.get() : nullptr;
      state.ResumeTiming();
      const auto t0 = Clock::now();
      monsters.LoadNonPlayerData("locale/tr/mob_proto");
      seconds[hooked ? 0 : 1] = Seconds(t0, Clock::now());
      state.PauseTiming();
    }
    // The last turn may have left the pointer null, so it is put back before the lists are read
    // and the encyclopedia destroyed.
    IAbstractWiki::ms_singleton = wiki.get();
    listed = wiki->GetMonsterList(0).size() + wiki->GetBossList(1).size() + wiki->GetStoneList(2).size();
    wiki.reset();
    hookFirst = !hookFirst;
    state.ResumeTiming();
    times.first += seconds[0];
    times.second += seconds[1];
    if (seconds[1] > 0) ratios.push_back(seconds[0] / seconds[1]);
  }
  times.median = nerim::bench::MedianRatio(std::move(ratios));
  nerim::bench::ReportFramePairs(state, times, "with_wiki_ms", "alone_ms");
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_MonsterTableWithWiki)->Unit(benchmark::kMillisecond);

void BM_ItemDropFromMonster(benchmark::State& state) {
  WikiBench bench;
  CPythonWiki wiki;
  wiki.ReadData("locale/tr");
  // Made once for the process and never deleted, since the benchmark function may be entered
  // several times and the interpreter should start only once. The two flags have to be set before
  // Create, because Python reads them as it starts.
  static CPythonLauncher* host = [] {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    auto* launcher = new CPythonLauncher;
    if (!launcher->Create("windows-bench")) std::abort();
    initWiki();
    return launcher;
  }();
  (void)host;
  PyObject* module = PyImport_ImportModule("wiki");
  PyObject* function = module ? PyObject_GetAttrString(module, "GetItemDropFromMonster") : nullptr;
  PyObject* args = Py_BuildValue("(iO)", static_cast<int>(kSearchedItem), Py_True);
  if (!function || !args) std::abort();

  const CPythonWiki::TDropMap& map = wiki.GetMobDropMap();
  std::vector<DWORD> found;
  Py_ssize_t answered = 0;
  const nerim::bench::FramePairTimes times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        PyObject* list = PyObject_Call(function, args, nullptr);
        // A failed call gives -1, which can never equal the loop's count, so the check at the end
        // reports it.
        answered = list ? PyList_Size(list) : -1;
        Py_XDECREF(list);
      },
      [&] {
        found.clear();
        for (const auto& [monster, drops] : map) {
          for (const CPythonWiki::special_map& drop : drops) {
            // Matches 11290 to 11299: 11295 differs by 5 and counts, 11300 differs by 10 and does
            // not. The break lists a monster once however many of its drops match.
            if (drop.vnum >= kSearchedItem && drop.vnum - kSearchedItem <= 9) {
              found.push_back(monster);
              break;
            }
          }
        }
        benchmark::DoNotOptimize(found.data());
      });
  nerim::bench::ReportFramePairs(state, times, "module_us", "plain_us");
  // Set after ReportFramePairs, which was given the same two names, so the final figures are
  // microseconds per call: summed seconds times a million over the iterations.
  state.counters["module_us"] = 1e6 * times.first / static_cast<double>(state.iterations());
  state.counters["plain_us"] = 1e6 * times.second / static_cast<double>(state.iterations());
  state.counters["found"] = static_cast<double>(answered);
  if (static_cast<size_t>(answered) != found.size()) state.SkipWithError("the module and the loop disagree");
  Py_DECREF(args);
  Py_DECREF(function);
  Py_DECREF(module);
}
BENCHMARK(BM_ItemDropFromMonster)->Unit(benchmark::kMicrosecond);

}  // namespace windows_bench
