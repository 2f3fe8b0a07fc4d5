// The game tables against plain code doing the same useful work, timed in pairs in the same run:
// "ratio" is the median of the pairs' ratios (bench/support/FramePairs.h).
//
// BM_LoadItemTables: an item table of 20,000 records with its item list, descriptions, scales and
// shining table, and half of the icons in an archive, loaded by CItemManager, against a plain loop that
// opens the same block with CLZO, converts the records into a vector with a vnum map, asks the pack
// manager the same icon questions and splits the same lines into plain rows. Goal: ratio <= 2.
// Beside it: the heap bytes per item, and lookups per second of exact, range and missing vnums (a
// miss is traced, here into /dev/null).
// BM_LoadMobTable/<size>: a monster table of 5,000 records of that size loaded by CPythonNonPlayer,
// against the same block opened and converted field by field into a vector of plain records. Goal:
// ratio <= 1.5. Beside it: the heap bytes per monster record.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ActorResourceKinds.h"
#include "GraphicResourceKinds.h"
#include "ItemManager.h"
#include "MappedFile.h"
#include "ModelResourceKinds.h"
#include "PythonNonPlayer.h"
#include "PythonResource.h"
#include "ResourceManager.h"
#include "Stl.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "lzo.h"
#include "support/FramePairs.h"
#include "writers/GameTableWriters.h"

namespace actor_tables_bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Sums the bytes in use inside the arenas and the bytes in regions mapped on their own. Blocks
// above malloc's mmap threshold appear only in hblkhd, so without it a large vector or table
// buffer would be missing from the per-record figures.
size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Each side timed after its own reset, outside the time.
template <typename First, typename Second, typename Reset>
nerim::bench::FramePairTimes TimeTablePairs(benchmark::State& state, First first, Second second,
                                            Reset reset) {
  // The benchmark's own timer and the steady clock run over the same stretches: the first side and
  // the second side count, both resets are paused out. The steady clock is what gives the two
  // sides separately, since the state has only one timer for both.
  nerim::bench::FramePairTimes times;
  std::vector<double> ratios;
  for (auto _ : state) {
    state.PauseTiming();
    reset();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    first();
    const auto t1 = Clock::now();
    state.PauseTiming();
    // The reset runs again before the second side, so freeing what the first side loaded is not
    // billed to the second, and both sides start with emptied managers.
    reset();
    state.ResumeTiming();
    const auto t2 = Clock::now();
    second();
    const auto t3 = Clock::now();
    const double a = Seconds(t0, t1), b = Seconds(t2, t3);
    times.first += a;
    times.second += b;
    // A pair whose second side measured as zero gives no ratio, which avoids a division by zero;
    // its times still enter the totals. A ratio above 1 means the first side was slower.
    if (b > 0) ratios.push_back(a / b);
  }
  times.median = nerim::bench::MedianRatio(std::move(ratios));
  return times;
}

// Standard error into /dev/null for a scope: the traces are formatted and written, never shown.
class QuietTraces {
 public:
  // Works on descriptor 2 itself, so it catches C stdio and C++ streams alike. The original
  // descriptor must be duplicated before dup2 replaces it, and the extra handle can be closed at
  // once because descriptor 2 then refers to /dev/null on its own.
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
  // Owned duplicate of the original standard error, put back and closed by the destructor. Nested
  // objects restore correctly because scopes end in reverse order.
  int saved_;
};

constexpr uint32_t kItemCount = 20000;
constexpr uint32_t kFirstVnum = 10;
constexpr uint32_t kRangeEvery = 100;  // one item in a hundred is a range of 10
constexpr uint32_t kMobCount = 5000;

// Gives strictly rising, unique vnums whose last digit is i % 10: 0 gives 10, 1 gives 21, 9 gives
// 109, 10 gives 110. An index divisible by 10 is followed by a gap of 11 (1010, then 1021), which
// leaves room for a range of 10 without touching the next item.
uint32_t ItemVnum(uint32_t i) {
  return kFirstVnum + i * 10 + (i % 10);
}

// A data directory with the tables and the managers without a device.
struct TableBench {
  // Declared before cwd so that it is destroyed after it: the working directory object goes first,
  // then the directory it points into.
  nerim::test::TempDir dir;
  std::unique_ptr<nerim::test::ScopedCwd> cwd;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonResource> resources;
  std::unique_ptr<CLZO> lzo;
  std::unique_ptr<CItemManager> items;
  std::unique_ptr<CPythonNonPlayer> mobs;

  TableBench() {
    cwd = std::make_unique<nerim::test::ScopedCwd>(dir.path());
    // The writers below and the loaders later take their keys from TableKeys, so the reset comes
    // before the first table is written; a reset in between could leave files that no longer match
    // the keys.
    TableKeys_Reset();
    WriteItemTables();
    // One file for each size registered with BM_LoadMobTable. A new size there needs an entry
    // here, and a check that OffsetsOf has the right layout for it.
    for (uint32_t size : {235u, 255u, 256u, 262u, 263u}) WriteMobTable(size);
    // The pack manager, and the CLZO object below, must exist before any load, because the plain
    // loops reach them through Instance().
    packs = std::make_unique<CVornPackManager>();
    packs->SetSearchMode(false);
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterActorResourceKinds();
    resources = std::make_unique<CPythonResource>();
    lzo = std::make_unique<CLZO>();
    items = std::make_unique<CItemManager>();
    mobs = std::make_unique<CPythonNonPlayer>();
    // The icons' archive, and the override scan done once before any timing.
    packs->RegisterPack(dir.file("icons.plv").c_str(), "*");
    QuietTraces quiet;
    packs->isExist("locale/none");
  }
  // Tears down against the order of creation: the tables go before the resources, and the
  // decompressor and the packs last. The members left over, cwd and dir, follow after this body.
  ~TableBench() {
    mobs.reset();
    items.reset();
    resources->Destroy();
    resources.reset();
    lzo.reset();
    packs.reset();
  }

  // Builds the input so that the different branches of the loaders run: one item in ten has a list
  // row, the even indices have an icon in the archive, and the odd ones must fall back to another
  // icon. The archive has to be on disk before the constructor registers it.
  void WriteItemTables() {
    using namespace nerim::test;
    std::vector<ItemTableRecord> records(kItemCount);
    std::vector<uint32_t> icons;
    std::vector<TextRow> list, descriptions, scales, shining;
    for (uint32_t i = 0; i < kItemCount; ++i) {
      ItemTableRecord& r = records[i];
      r.vnum = ItemVnum(i);
      r.vnumRange = i % kRangeEvery == 0 ? 10 : 0;
      // Names shared by five items each, so the name search finds earlier items.
      r.name = "Esya " + std::to_string(i / 5);
      r.localeName = "Eşya " + std::to_string(i);
      r.type = static_cast<uint8_t>(i % 30);
      r.subType = static_cast<uint8_t>(i % 7);
      for (int v = 0; v < 6; ++v) r.values[v] = static_cast<int32_t>(i + v);
      r.specular = static_cast<uint8_t>(i % 200);
      if (i % 2 == 0) icons.push_back(r.vnum);
      if (i % 10 == 0)
        list.push_back(ItemListRow(r.vnum, ItemIconName(r.vnum),
                                   "d:/tolv work/item/weapon/" + std::to_string(i) + ".gr2"));
      // The description is wrapped in quotes, so the plain loop has to strip them for each row.
      descriptions.push_back(ItemDescRow(r.vnum, "\"Bir eşya, numarası " + std::to_string(i) + "\"",
                                         "Özet " + std::to_string(i), r.localeName));
      if (i % 20 == 0) scales.push_back(ItemScaleRow(r.vnum, "JOB_SURA", "M", "110", "100", "90", "1.5"));
      if (i % 20 == 5)
        shining.push_back(
            ShiningRow(r.vnum, {"d:/tolv work/effect/shine_a.mse", "d:/tolv work/effect/shine_b.mse"}));
    }
    const std::vector<uint8_t> table = WriteItemTable(records, TableKeys_GetItemProtoKey());
    dir.write("locale/tr/item_proto", std::string(table.begin(), table.end()));
    dir.write("locale/common/item_list.txt", WriteTextTable(list));
    dir.write("locale/tr/itemdesc.txt", WriteTextTable(descriptions));
    dir.write("locale/common/item_scale.txt", WriteTextTable(scales));
    dir.write("locale/common/shining_table.txt", WriteTextTable(shining));
    WriteItemIconArchive(dir.file("icons.plv"), icons);
  }

  // Writes the same 5,000 monsters, vnums 101 to 5100, in the requested record size. The size
  // becomes part of the file name, which is how the benchmark picks its table.
  void WriteMobTable(uint32_t size) {
    using namespace nerim::test;
    std::vector<MobImage> mobs;
    for (uint32_t i = 0; i < kMobCount; ++i) {
      MobTableRecord m;
      m.vnum = 101 + i;
      m.name = "mob" + std::to_string(i);
      m.localeName = "Canavar " + std::to_string(i);
      m.level = static_cast<uint8_t>(i % 120);
      m.maxHp = 1000 + i;
      m.damageMin = i;
      m.damageMax = i * 2;
      // The cast wraps above 255, which is fine for filler: only the cost of moving the values
      // matters here.
      for (int r = 0; r < 11; ++r) m.resists[r] = static_cast<uint8_t>(i + r);
      m.folder = "mob" + std::to_string(i % 50);
      mobs.push_back(MakeMobImage(m));
    }
    MobTableOptions options;
    options.recordSize = size;
    // The namespace must be spelled out: inside this class the plain name finds the member
    // function, which hides the writer despite the using directive.
    const std::vector<uint8_t> table = nerim::test::WriteMobTable(mobs, TableKeys_GetMobProtoKey(), options);
    dir.write("locale/tr/mob_proto_" + std::to_string(size), std::string(table.begin(), table.end()));
  }
};

// ---- the plain item loop ------------------------------------------------------------------------

struct PlainItem {
  CItemData::SItemTable_r156 table;
  std::string icon, model, description, summary;
  float scale[3] = {};
  std::string shining[3];
};

// Owns the records in one vector and maps each vnum to an index. Find matches exact vnums only,
// without ranges, and its pointer stays valid only while the vector is not resized.
struct PlainItems {
  std::vector<PlainItem> items;
  std::unordered_map<uint32_t, size_t> byVnum;

  PlainItem* Find(uint32_t vnum) {
    const auto found = byVnum.find(vnum);
    return found == byVnum.end() ? nullptr : &items[found->second];
  }
};

// Returns false when the pack manager cannot deliver the file, and then leaves the line loader as
// it was.
bool ReadTable(const char* name, CMemoryTextFileLoader* lines) {
  CMappedFile file;
  const void* data = nullptr;
  if (!CVornPackManager::Instance().Get(file, name, &data)) return false;
  lines->Bind(static_cast<int>(file.Size()), data);
  return true;
}

// Pads to at least five digits: 10 gives icon/item/00010.tga and 200009 gives
// icon/item/200009.tga. Even a ten-digit vnum needs only 25 bytes with its terminator, so the
// buffer suffices.
std::string IconName(uint32_t vnum) {
  char name[32];
  std::snprintf(name, sizeof name, "icon/item/%05u.tga", vnum);
  return name;
}

size_t LoadItemsPlain(PlainItems* out) {
  CVornPackManager& packs = CVornPackManager::Instance();
  std::vector<std::string> columns;
  CMemoryTextFileLoader list;
  ReadTable("locale/common/item_list.txt", &list);
  // Icon and model by vnum, gathered before the records are converted, because a listed item takes
  // its icon from here and skips the archive questions. A later row for the same vnum replaces the
  // earlier one.
  std::unordered_map<uint32_t, std::pair<std::string, std::string>> listed;
  for (uint32_t i = 0; i < list.GetLineCount(); ++i) {
    if (!list.SplitLine(i, &columns, "\t") || columns.size() < 3) continue;
    listed[static_cast<uint32_t>(std::strtoul(columns[0].c_str(), nullptr, 10))] = {
        columns[2], columns.size() > 3 ? columns[3] : ""};
  }

  CMappedFile file;
  const void* data = nullptr;
  packs.Get(file, "locale/tr/item_proto", &data);
  const BYTE* bytes = static_cast<const BYTE*>(data);
  uint32_t header[4];
  // The four values follow a 4-byte tag, so the packed block starts at 4 + 16 = 20. memcpy avoids
  // reading integers through a pointer that may be misaligned.
  std::memcpy(header, bytes + 4, sizeof header);  // version, stride, count, packed size
  CLZObject block;
  CLZO::Instance().Decompress(block, bytes + 20, header[3], TableKeys_GetItemProtoKey());
  out->items.resize(header[2]);
  out->byVnum.reserve(header[2]);
  std::unordered_map<uint32_t, uint32_t> firstOfName;
  for (uint32_t i = 0; i < header[2]; ++i) {
    PlainItem& item = out->items[i];
    // Steps by the stride from the header but copies the size of the struct, so the stride must
    // not be smaller than the struct or the last copy would run past the block.
    std::memcpy(&item.table, block.GetBuffer() + size_t{i} * header[1], sizeof item.table);
    // Forces a terminator into both names; the hash loop below runs until it meets one.
    item.table.szName[24] = item.table.szLocaleName[24] = '\0';
    const uint32_t vnum = item.table.dwVnum;
    out->byVnum.emplace(vnum, i);
    // Names are compared by a 32-bit hash that wraps on overflow, so two names with equal hashes
    // would share an icon. The signed char cast gives bytes above 127 the same value whether plain
    // char is signed or not.
    uint32_t hash = 5381;
    for (const char* c = item.table.szName; *c; ++c)
      hash = hash * 33 + static_cast<uint32_t>(static_cast<signed char>(*c));
    const auto known = listed.find(vnum);
    if (known != listed.end()) {
      item.icon = known->second.first;
      item.model = known->second.second;
    } else {
      item.icon = IconName(vnum);
      if (!packs.isExist(item.icon.c_str())) {
        const auto first = firstOfName.find(hash);
        // Tries the first item of the same name, else the vnum rounded down to ten, else 27995
        // unchecked. Item 1 (vnum 21) shares its name with item 0 and gets the icon of vnum 10.
        // Item 5 (vnum 65) is the first of its name, finds no icon for 60 and ends at 27995; item
        // 7 then finds 65, which has none either, and ends there too.
        item.icon = IconName(first != firstOfName.end() ? first->second : vnum - vnum % 10);
        if (!packs.isExist(item.icon.c_str())) item.icon = IconName(27995);
      }
    }
    // Must follow the search above, or an item would find itself and never reach the rounded vnum.
    // emplace keeps the first vnum of a name, and listed items are entered as well.
    firstOfName.emplace(hash, vnum);
  }

  CMemoryTextFileLoader lines;
  ReadTable("locale/tr/itemdesc.txt", &lines);
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    if (!lines.SplitLineByTab(i, &columns) || columns.size() < 4) continue;
    if (PlainItem* item = out->Find(static_cast<uint32_t>(std::strtoul(columns[0].c_str(), nullptr, 10)))) {
      // Only the opening quote is tested, and the last character is dropped with it. The length
      // check keeps size - 2 from wrapping when the text is a single quote.
      item->description = columns[2].size() >= 2 && columns[2].front() == '"'
                              ? columns[2].substr(1, columns[2].size() - 2)
                              : columns[2];
      item->summary = columns[3];
    }
  }
  ReadTable("locale/common/item_scale.txt", &lines);
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    if (!lines.SplitLine(i, &columns, "\t") || columns.size() < 6) continue;
    const uint32_t vnum = static_cast<uint32_t>(std::strtoul(columns[0].c_str(), nullptr, 10));
    // One row covers five consecutive vnums, and those without an item are skipped. With the vnums
    // of this bench only the first of the five hits: a row for 10 also asks for 11 to 14, while
    // the next item is 21.
    for (uint32_t k = 0; k < 5; ++k) {
      if (PlainItem* item = out->Find(vnum + k)) {
        // The three columns are percentages: 110 becomes a factor of 1.1.
        for (int c = 0; c < 3; ++c)
          item->scale[c] = static_cast<float>(std::strtod(columns[3 + c].c_str(), nullptr) * 0.01);
      }
    }
  }
  ReadTable("locale/common/shining_table.txt", &lines);
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    if (!lines.SplitLine(i, &columns, "\t") || columns.size() < 2) continue;
    // Takes at most three effects after the vnum; unused places stay empty strings and further
    // columns are ignored.
    if (PlainItem* item = out->Find(static_cast<uint32_t>(std::strtoul(columns[0].c_str(), nullptr, 10))))
      for (size_t s = 1; s < columns.size() && s <= 3; ++s) item->shining[s - 1] = columns[s];
  }
  return out->items.size();
}

// Reads the same five files in the same order as LoadItemsPlain, so both sides of a pair face the
// same input. A table added to one must be added to the other.
void LoadItemsProduct(CItemManager& items) {
  items.LoadItemList("locale/common/item_list.txt");
  items.LoadItemTable("locale/tr/item_proto");
  items.LoadItemDesc("locale/tr/itemdesc.txt");
  items.LoadItemScale("locale/common/item_scale.txt");
  items.LoadShiningTable("locale/common/shining_table.txt");
}

void BM_LoadItemTables(benchmark::State& state) {
  TableBench bench;
  size_t plain = 0;
  const nerim::bench::FramePairTimes t = TimeTablePairs(
      state, [&] { LoadItemsProduct(*bench.items); },
      [&] {
        PlainItems items;
        plain += LoadItemsPlain(&items);
      },
      [&] { bench.items->Destroy(); });
  nerim::bench::ReportFramePairs(state, t, "manager_ms", "plain_ms");

  // The heap the table keeps: every item data with its texts, the maps and the range list.
  bench.items->Destroy();
  // Clears the item data system as well before the baseline is read; memory still held there and
  // then reused would make the growth look too small.
  CItemData::DestroySystem();
  const size_t before = HeapBytes();
  LoadItemsProduct(*bench.items);
  const size_t after = HeapBytes();
  state.counters["items"] = static_cast<double>(bench.items->GetItemCount());
  // Both readings are converted before the subtraction, so a heap that shrank would show as a
  // negative number and not as a huge unsigned one.
  state.counters["item_bytes"] = (static_cast<double>(after) - static_cast<double>(before)) /
                                 static_cast<double>(bench.items->GetItemCount());
  state.counters["item_data_object_bytes"] = sizeof(CItemData);

  // Lookups per second: exact vnums, vnums inside a range item, and missing vnums.
  constexpr int kLookups = 200000;
  // Takes the vnum source as a generic parameter, so its call can be inlined and adds little to
  // the measured lookup. The sum of hits is kept alive, or the loop could be optimized away.
  auto perSecond = [&](auto vnumOf) {
    CItemData* item = nullptr;
    size_t found = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < kLookups; ++i) found += bench.items->GetItemDataPointer(vnumOf(i), &item) ? 1 : 0;
    benchmark::DoNotOptimize(found);
    return kLookups / Seconds(t0, Clock::now());
  };
  // 200,000 lookups over 20,000 items make ten passes through the table in rising vnum order.
  state.counters["exact_lookups_per_s"] =
      perSecond([](int i) { return ItemVnum(static_cast<uint32_t>(i) % kItemCount); });
  // Steps through the 200 range items and adds 1 to 8, so the vnum lies inside the range but is
  // never its first: i = 3 picks item 300, vnum 3010, and asks for 3014.
  state.counters["range_lookups_per_s"] = perSecond(
      [](int i) { return ItemVnum((static_cast<uint32_t>(i) * kRangeEvery) % kItemCount) + 1 + i % 8; });
  {
    QuietTraces quiet;
    // Starts far above the highest vnum written, 200009, so no exact item or range can match.
    state.counters["missing_lookups_per_s"] =
        perSecond([](int i) { return 0x80000000u + static_cast<uint32_t>(i); });
  }
  benchmark::DoNotOptimize(plain);
}
BENCHMARK(BM_LoadItemTables)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- the plain monster loop ---------------------------------------------------------------------

// The fields the client reads, in a record of its own.
struct PlainMob {
  // The defaults matter for the texts: 24 bytes are copied into 25, and the zero left in the last
  // place ends the string.
  uint32_t vnum = 0;
  char name[25] = {}, localeName[25] = {};
  uint8_t type = 0, rank = 0, level = 0, regenCycle = 0, regenPercent = 0, st = 0, dx = 0, eventType = 0;
  uint32_t goldMin = 0, goldMax = 0, exp = 0, maxHp = 0, aiFlag = 0, damage[2] = {}, color = 0;
  uint8_t resists[11] = {};
  float damMultiply = 0;
};

// Where each form keeps those fields.
struct MobOffsets {
  size_t level, goldMin, maxHp, regen, aiFlag, st, damage, resists, eventType, damMultiply, color;
};

// The forms differ by inserted bytes. Against the base layout, 256 moves the fields from eventType
// on by 1; 262 and 263 move those from goldMin on by 1 and those from eventType on by 3. Other
// sizes, here 235 and 255, get the base layout, so a new form must be added explicitly.
MobOffsets OffsetsOf(uint32_t size) {
  if (size == 256) return {57, 59, 71, 75, 79, 91, 95, 118, 139, 206, 218};
  if (size == 262 || size == 263) return {57, 60, 72, 76, 80, 92, 96, 119, 141, 208, 220};
  return {57, 59, 71, 75, 79, 91, 95, 118, 138, 205, 217};
}

size_t LoadMobsPlain(uint32_t size, std::vector<PlainMob>* out) {
  CMappedFile file;
  const void* data = nullptr;
  const std::string name = "locale/tr/mob_proto_" + std::to_string(size);
  CVornPackManager::Instance().Get(file, name.c_str(), &data);
  const BYTE* bytes = static_cast<const BYTE*>(data);
  uint32_t header[2];
  // This header holds only the record count and the packed size, so the block starts at 4 + 8 =
  // 12. It carries no stride, which is why the caller passes the record size.
  std::memcpy(header, bytes + 4, sizeof header);
  CLZObject block;
  CLZO::Instance().Decompress(block, bytes + 12, header[1], TableKeys_GetMobProtoKey());
  const MobOffsets o = OffsetsOf(size);
  out->resize(header[0]);
  for (uint32_t i = 0; i < header[0]; ++i) {
    const BYTE* r = block.GetBuffer() + size_t{i} * size;
    PlainMob& m = (*out)[i];
    // Records of odd sizes put their integers at unaligned addresses, so the wider fields are
    // copied with memcpy and only single bytes are read directly.
    std::memcpy(&m.vnum, r, 4);
    std::memcpy(m.name, r + 4, 24);
    // Each name takes 25 bytes in the record: 4 + 25 = 29 for this one, and 29 + 25 = 54 for the
    // type.
    std::memcpy(m.localeName, r + 29, 24);
    m.type = r[54];
    m.rank = r[55];
    m.level = r[o.level];
    std::memcpy(&m.goldMin, r + o.goldMin, 4);
    // goldMin, goldMax and exp lie side by side, so one offset serves the three; their 12 bytes
    // end where maxHp begins, 59 + 12 = 71 in the base layout.
    std::memcpy(&m.goldMax, r + o.goldMin + 4, 4);
    std::memcpy(&m.exp, r + o.goldMin + 8, 4);
    std::memcpy(&m.maxHp, r + o.maxHp, 4);
    m.regenCycle = r[o.regen];
    m.regenPercent = r[o.regen + 1];
    std::memcpy(&m.aiFlag, r + o.aiFlag, 4);
    m.st = r[o.st];
    m.dx = r[o.st + 1];
    std::memcpy(m.damage, r + o.damage, 8);
    std::memcpy(m.resists, r + o.resists, 11);
    m.eventType = r[o.eventType];
    std::memcpy(&m.damMultiply, r + o.damMultiply, 4);
    std::memcpy(&m.color, r + o.color, 4);
  }
  return out->size();
}

void BM_LoadMobTable(benchmark::State& state) {
  TableBench bench;
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  // Built before the timing, so the product side does not pay for composing the file name.
  const std::string name = "locale/tr/mob_proto_" + std::to_string(size);
  size_t plain = 0;
  nerim::bench::FramePairTimes t;
  {
    QuietTraces quiet;  // the table names itself on every load
    t = TimeTablePairs(
        state, [&] { bench.mobs->LoadNonPlayerData(name.c_str()); },
        [&] {
          std::vector<PlainMob> mobs;
          // Summing the record counts and handing the sum to DoNotOptimize at the end keeps the
          // plain side's result in use.
          plain += LoadMobsPlain(size, &mobs);
        },
        [&] { bench.mobs->Destroy(); });
  }
  nerim::bench::ReportFramePairs(state, t, "table_ms", "plain_ms");

  bench.mobs->Destroy();
  const size_t before = HeapBytes();
  {
    QuietTraces quiet;
    bench.mobs->LoadNonPlayerData(name.c_str());
  }
  const size_t after = HeapBytes();
  state.counters["monsters"] = static_cast<double>(bench.mobs->GetMonsterCount());
  state.counters["monster_bytes"] = (static_cast<double>(after) - static_cast<double>(before)) /
                                    static_cast<double>(bench.mobs->GetMonsterCount());
  benchmark::DoNotOptimize(plain);
}
// The iteration count is fixed, so each size gets its median from 20 pairs however long a load
// takes.
BENCHMARK(BM_LoadMobTable)
    ->Arg(235)
    ->Arg(255)
    ->Arg(256)
    ->Arg(262)
    ->Arg(263)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace actor_tables_bench
