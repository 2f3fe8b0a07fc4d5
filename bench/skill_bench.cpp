// The skill registry against the same work written plainly:
// - both files of the locale load with 400 skills (the description file, then the skill table) into
//   an emptied registry, with the resource owner naming the icons, vs a plain reader that splits the
//   same lines on tabs into plain structs with the same conversions, keyword lookups, icon names and
//   formula rewrites. Goal: <= 1.5x.
// - a skill's cool time, SP and first affect line at one power vs the same formulas parsed and
//   evaluated with their variables set directly (no line filled in). Goal: <= 1.2x.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FramePairs.h"
#include "GraphicResourceKinds.h"
#include "MappedFile.h"
#include "NetDoubles.h"
#include "Poly.h"
#include "PythonResource.h"
#include "PythonSkill.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/SkillFileWriters.h"

namespace {

// World numbers the skills 1 to 400 and hands out the eight jobs in turn, so each job gets 50.
// BM_LoadBothFiles400 checks both sides against this count after timing.
constexpr int kSkills = 400;
constexpr const char* kDescFile = "locale/tr/SkillDesc.txt";
constexpr const char* kTableFile = "locale/common/SkillTable.txt";
// Each name is looked up twice by PlainLoad: lowered in kPlainTypes and as it stands in
// kPlainFolders. Both results are used without a check, so a job added here needs an entry in both
// maps.
constexpr const char* kJobs[] = {"WARRIOR", "ASSASSIN", "SURA", "SHAMAN", "SUPPORT", "PASSIVE", "GUILD", "HORSE"};

// Everything both benchmarks share. The constructor moves the process into a temporary directory
// before anything else, because the two locale paths are relative, and writes the generated files
// there last.
struct World {
  nerim::test::TempDir dir;
  std::unique_ptr<nerim::test::ScopedCwd> cwd;
  CVornPackManager packs;
  std::unique_ptr<CPythonResource> resources;
  nerim::test::net::RecordingPlayer player;
  CPythonSkill skills;

  World() {
    cwd = std::make_unique<nerim::test::ScopedCwd>(dir.path());
    packs.SetSearchMode(false);
    RegisterGraphicResourceKinds();
    resources = std::make_unique<CPythonResource>();
    player.record = false;
    // The values 120, 160, 50 and 70 are the ones BM_OneSkillsNumbers gives the plain side as
    // minatk, maxatk, minmwep and maxmwep. Change them together, or the two sides work on
    // different numbers.
    for (auto [point, value] : {std::pair{1, 42}, {15, 40}, {29, 120}, {30, 160}, {202, 50}, {203, 70}})
      player.status[point] = value;
    std::vector<nerim::test::SkillDescLine> lines;
    std::vector<nerim::test::SkillTableLine> rows;
    for (int i = 0; i < kSkills; ++i) {
      nerim::test::SkillDescLine line;
      line.vnum = std::to_string(i + 1);
      line.job = kJobs[i % 8];
      line.name = "Beceri " + std::to_string(i);
      line.name1 = line.name + " II";
      line.description = "Bir becerinin uzunca aciklamasi, numarasi " + line.vnum;
      line.conditions[0] = "Seviye " + std::to_string(i % 50);
      line.conditions[1] = "Silah";
      line.attributes = "ATTACK_SKILL|MELEE_ATTACK|NEED_TARGET";
      line.needWeapons = "SWORD|TWO_HANDED";
      line.icon = "icon" + std::to_string(i);
      line.motion = std::to_string(i % 6 + 1);
      line.gradeMotions = "3";
      line.targetCount = "1 + k * 3";
      // No formulas here: for the first affect they come from the skill table's pointPoly. The
      // second affect carries its own and the table leaves it alone.
      line.affects[0] = {"Hasar %.0f-%.0f", "", ""};
      line.affects[1] = {"Sure %.0f sn", "5 + k * 20", ""};
      line.levelLimit = "40";
      line.maxLevel = "40";
      lines.push_back(line);
      nerim::test::SkillTableLine row;
      // The row must name a skill that has a description line, since PlainLoad looks it up without
      // checking the result.
      row.vnum = line.vnum;
      row.maxLevel = "40";
      // Odd i gives a formula with a lowest and a highest value, even i a single one, so the load
      // takes both branches of the rewrite. Vnum 2 comes from i = 1 and is therefore ranged, which
      // BM_OneSkillsNumbers relies on.
      row.pointPoly = i % 2 ? "number(20, 40) + atk * k + mwep" : "k * 50 + iq";
      row.needSP = "40 + 100 * k";
      row.duration = "60 + k * 60";
      row.coolTime = "12 - 4 * k";
      row.targetRange = "300";
      rows.push_back(row);
    }
    dir.write(kDescFile, nerim::test::SkillDescText(lines));
    dir.write(kTableFile, nerim::test::SkillTableText(rows));
  }
};

// Built on the first call and never deleted, so the working directory and the files last as long
// as the process. Both benchmarks use the same registry.
World& Get() {
  static World* world = new World;
  return *world;
}

// ---- the plain reader

struct PlainAffect {
  std::string description, minimum, maximum;
};
struct PlainSkill {
  int type = 1;
  std::string names[3], description, icons[3];
  std::vector<std::string> conditions;
  unsigned flags = 0, weapons = 0, range = 0;
  int motion = 0, motions[4] = {}, levelLimit = 0, maxLevel = 20;
  std::string targetCount, loopCount, needSP, coolTime, continuationSP, duration;
  std::vector<PlainAffect> affects;
};

// The keys are lower case because PlainLoad lowers the job name first. The std::less<> of these
// maps lets Bits and the folder lookup search by string_view without building a string.
const std::map<std::string, int, std::less<>> kPlainTypes = {
    {"warrior", 1}, {"assassin", 1}, {"sura", 1}, {"shaman", 1}, {"passive", 1},
    {"support", 2}, {"guild", 3},    {"horse", 4}};
// Holds just the words World writes. Bits passes over a word it does not find, so a new keyword in
// the generated lines must be added here to be counted.
const std::map<std::string, unsigned, std::less<>> kPlainFlags = {
    {"ATTACK_SKILL", 0x4000}, {"MELEE_ATTACK", 0x8}, {"NEED_TARGET", 0x1}};
const std::map<std::string, unsigned, std::less<>> kPlainWeapons = {{"SWORD", 0x1}, {"TWO_HANDED", 0x8}};
const std::map<std::string, std::string, std::less<>> kPlainFolders = {
    {"WARRIOR", "warrior"}, {"ASSASSIN", "assassin"},           {"SURA", "sura"},
    {"SHAMAN", "shaman"},   {"SUPPORT", "common/support"},      {"PASSIVE", "passive"},
    {"GUILD", "common/guild"}, {"HORSE", "common/horse"}};

// The lines of a file read through the pack manager, each split on tabs.
template <typename F>
void ForEachLine(const char* file, F take) {
  CMappedFile mapped;
  const void* data = nullptr;
  if (!CVornPackManager::Instance().Get(mapped, file, &data)) std::abort();
  const std::string_view text(static_cast<const char*>(data), mapped.Size());
  // One vector reused for every line, holding views into the file's bytes. The callback must copy
  // whatever it keeps.
  std::vector<std::string_view> fields;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Takes "\r\n" as one line end. In "\n\n" the second character is swallowed too, which loses
    // nothing, as empty lines are skipped anyway.
    if (start < text.size() && text[start] == '\n') ++start;
    if (line.empty()) continue;
    fields.clear();
    for (size_t at = 0;;) {
      const size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
      // A tab that ends the line opens no further field: "a\tb\t" gives two fields, while "a\t\tb"
      // gives three with an empty one in the middle.
      if (tab == std::string_view::npos || tab + 1 == line.size()) break;
      at = tab + 1;
    }
    take(fields);
  }
}

int Number(std::string_view text) {
  // The copy gives atoi the terminating zero that a view into the line lacks. Empty text gives 0.
  return std::atoi(std::string(text).c_str());
}

// Joins the bits of the words between bars: "SWORD|TWO_HANDED" gives 0x1 | 0x8 = 0x9. Empty text
// is looked up once as an empty word, finds nothing and gives 0.
template <typename Map>
unsigned Bits(std::string_view text, const Map& keywords) {
  unsigned bits = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t bar = text.find('|', at);
    if (bar == std::string_view::npos) bar = text.size();
    if (const auto found = keywords.find(text.substr(at, bar - at)); found != keywords.end()) bits |= found->second;
    at = bar + 1;
  }
  return bits;
}

std::string Replaced(std::string text, std::string_view word, std::string_view with) {
  // The search goes on behind the inserted text. Starting again at the same place would find the
  // "atk" inside "minatk" and never end.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + with.size()))
    text.replace(at, word.size(), with);
  return text;
}

// Descriptions first, table second: the first pass creates the entries, and the second only looks
// them up and fills in or overwrites their numbers and formulas.
void PlainLoad(std::map<int, PlainSkill>* skills) {
  skills->clear();
  ForEachLine(kDescFile, [&](const std::vector<std::string_view>& f) {
    // A line can have fewer fields than columns, so a missing one reads as empty.
    auto column = [&](size_t i) { return i < f.size() ? f[i] : std::string_view(); };
    PlainSkill& skill = (*skills)[Number(column(0))];
    std::string type(column(1));
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    skill.type = kPlainTypes.find(type)->second;
    // A grade without a name of its own takes the first grade's.
    for (int g = 0; g < 3; ++g) skill.names[g] = std::string(column(2 + g).empty() ? column(2) : column(2 + g));
    skill.description = column(5);
    skill.conditions.clear();
    for (size_t i = 6; i <= 8; ++i)
      if (!column(i).empty()) skill.conditions.emplace_back(column(i));
    skill.flags |= Bits(column(10), kPlainFlags);
    skill.weapons |= Bits(column(11), kPlainWeapons);
    const std::string folder = "d:/tolv work/ui/skill/" + kPlainFolders.find(column(1))->second + "/";
    // One icon for each grade: "icon0" becomes icon0_01.sub, icon0_02.sub and icon0_03.sub in the
    // job's folder.
    for (int g = 0; g < 3; ++g) skill.icons[g] = folder + std::string(column(12)) + "_0" + char('1' + g) + ".sub";
    skill.motion = Number(column(13));
    skill.targetCount = column(15);
    skill.loopCount = column(16);
    // Four groups of three columns, starting at 17, 20, 23 and 26. A group without a description
    // is left out and later ones move up, so the first group must be filled for the table's
    // formula to land on the right affect.
    for (size_t first = 17; first < 29; first += 3)
      if (!column(first).empty())
        skill.affects.push_back({std::string(column(first)), std::string(column(first + 1)),
                                 std::string(column(first + 2))});
    const int grades = Number(column(14));
    // Grades below the count are 25 apart and the rest keep the base motion: motion 4 with 3
    // grades gives 4, 29, 54, 4.
    for (int g = 0; g < 4; ++g) skill.motions[g] = skill.motion + (g < grades ? 25 * g : 0);
    skill.levelLimit = Number(column(29));
    skill.maxLevel = Number(column(30));
  });
  ForEachLine(kTableFile, [&](const std::vector<std::string_view>& f) {
    // Needs exactly 27 fields. As a closing tab adds none, a row whose last column is empty comes
    // out one short and is skipped.
    if (f.size() != 27) return;
    PlainSkill& skill = skills->find(Number(f[0]))->second;
    skill.needSP = f[8];
    skill.coolTime = f[11];
    skill.continuationSP = f[10];
    skill.range = static_cast<unsigned>(Number(f[25]));
    skill.duration = f[9];
    skill.maxLevel = Number(f[4]);
    const std::string formula(f[7]);
    // A formula with none of these words has a single value, so it becomes the minimum and the
    // maximum is emptied.
    if (formula.find("atk") == std::string::npos && formula.find("mwep") == std::string::npos &&
        formula.find("number") == std::string::npos) {
      skill.affects[0].minimum = formula;
      skill.affects[0].maximum.clear();
      return;
    }
    // "number(20, 40) + atk * k + mwep" becomes "min(20, 40) + minatk * k + minmwep" here and
    // "max(20, 40) + maxatk * k + maxmwep" below.
    skill.affects[0].minimum = Replaced(Replaced(Replaced(formula, "number", "min"), "atk", "minatk"), "mwep", "minmwep");
    skill.affects[0].maximum = Replaced(Replaced(Replaced(formula, "number", "max"), "atk", "maxatk"), "mwep", "maxmwep");
  });
}

void BM_LoadBothFiles400(benchmark::State& state) {
  World& world = Get();
  std::map<int, PlainSkill> plain;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        // Emptying is part of the timed work on both sides, as PlainLoad clears its map too.
        // Without it, later passes would load over existing skills.
        world.skills.Destroy();
        if (!world.skills.RegisterSkillDesc(kDescFile) || !world.skills.RegisterSkillTable(kTableFile)) std::abort();
      },
      [&] { PlainLoad(&plain); });
  if (world.skills.GetSkillCount() != kSkills || plain.size() != kSkills) state.SkipWithError("not every skill");
  nerim::bench::ReportFramePairs(state, times, "registry_ms", "plain_ms");
  state.counters["goal"] = 1.5;
}
BENCHMARK(BM_LoadBothFiles400)->Unit(benchmark::kMillisecond)->Iterations(200);

// ---- one skill's numbers

float PlainEvaluate(const std::string& formula, float power, const std::map<std::string, float>& values) {
  CPoly poly;
  poly.SetStr(formula);
  if (!poly.Analyze()) return 0.0f;
  // Each variable the formula names must be k or a key of values; at throws for another name.
  for (int i = 0; i < poly.GetVarCount(); ++i) {
    const std::string name = poly.GetVarName(i);
    poly.SetVar(name, name == "k" ? power : values.at(name));
  }
  return poly.Eval();
}

void BM_OneSkillsNumbers(benchmark::State& state) {
  World& world = Get();
  // Loads the registry afresh, so this benchmark does not depend on whether the load benchmark ran
  // before it.
  world.skills.Destroy();
  if (!world.skills.RegisterSkillDesc(kDescFile) || !world.skills.RegisterSkillTable(kTableFile)) std::abort();
  CPythonSkill::SSkillData* skill = nullptr;
  if (!world.skills.GetSkillData(2, &skill)) std::abort();  // the ranged formula
  const CPythonSkill::SAffectData affect = skill->AffectDataVector[0];
  const std::map<std::string, float> values = {{"minatk", 120.0f}, {"maxatk", 160.0f}, {"minmwep", 50.0f},
                                               {"maxmwep", 70.0f}};
  // At 0.75 the plain formulas give a cool time of 12 - 3 = 9, SP of 40 + 75 = 115, a minimum of
  // 20 + 90 + 50 = 160 and a maximum of 40 + 120 + 70 = 230.
  const float power = 0.75f;
  size_t sum = 0;
  float plainSum = 0.0f;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        sum += skill->GetSkillCoolTime(power) + static_cast<size_t>(skill->GetNeedSP(power));
        // Measuring the finished line puts the text into the sum, so its making counts as used
        // work.
        sum += std::strlen(skill->GetAffectDescription(0, power));
      },
      [&] {
        plainSum += PlainEvaluate(skill->strCoolTimeFormula, power, values) +
                    PlainEvaluate(skill->strNeedSPFormula, power, values) +
                    PlainEvaluate(affect.strAffectMinFormula, power, values) +
                    PlainEvaluate(affect.strAffectMaxFormula, power, values);
      });
  // Keeps both sums alive, so the compiler cannot drop the timed calls as unused.
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(plainSum);
  nerim::bench::ReportFramePairs(state, times, "registry_ms", "plain_ms");
  state.counters["goal"] = 1.2;
}
BENCHMARK(BM_OneSkillsNumbers)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
