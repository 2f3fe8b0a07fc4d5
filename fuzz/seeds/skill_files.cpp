// Seeds of skill_files_fuzz: the three files as our writers make them (every job, icons, grade
// motions, affects with placeholders of every kind, formulas the table rewrites, code-page keys),
// under both code pages, and lines cut short or broken.
#include "FuzzSeeds.h"
#include "SkillFilesFuzz.h"
#include "writers/SkillFileWriters.h"

// Fills line structs for the description and table files, turns them into text with the writers,
// and packs that text with a group file and a flags byte into one input per seed. Most lines start
// as a copy of an earlier one with a few fields changed, so an edit to warrior or first also
// reaches the copies made after it. The same three texts are reused under several flags, and the
// last seeds swap single parts for broken or empty ones.
NERIM_FUZZ_SEEDS(skill_files_fuzz) {
  using namespace nerim::test;
  namespace input = nerim::fuzz::skill_files;

  SkillDescLine warrior;
  warrior.vnum = "1";
  warrior.name = "\xB0\xAD\xC5\xB8";
  warrior.name1 = "Kesik II";
  warrior.conditions[0] = "Seviye 5";
  warrior.attributes = "ATTACK_SKILL|MELEE_ATTACK|\"NEED_TARGET\"|BOGUS";
  warrior.needWeapons = "SWORD|DOUBLE_SWORD";
  warrior.icon = "kesik";
  warrior.motion = "1";
  warrior.gradeMotions = "3";
  warrior.targetCount = "k * 3";
  // Five placeholders, one of them %n, stand against two empty formulas; the next affect has four
  // placeholders for two formulas.
  warrior.affects[0] = {"Hasar %.0f-%.0f %s %d %n %%", "", ""};
  warrior.affects[1] = {"%-8.2f|%+05.0f|%f|%f", "ar * k", "JeungJiA + lv"};
  warrior.levelLimit = "40";
  warrior.columns = 32;
  // Copied once warrior is complete, then cut from 32 columns to 20; riding keeps the full 32.
  SkillDescLine support = warrior;
  support.vnum = "122";
  support.job = "SUPPORT";
  support.columns = 20;
  SkillDescLine riding = warrior;
  riding.vnum = "130";
  riding.job = "HORSE";
  riding.gradeMotions = "4";
  SkillDescLine two;
  two.vnum = "170";
  two.job = "sura";
  two.columns = 2;
  SkillDescLine bad = warrior;
  bad.vnum = "5";
  bad.gradeMotions = "5";

  SkillTableLine first;
  first.vnum = "1";
  first.pointPoly = "number(10, 20) + atk + mwep * 2";
  first.needSP = "-3.7";
  first.coolTime = "12 - 4 * k";
  first.duration = "k * 60";
  first.targetRange = "650";
  first.maxLevel = "2";
  first.levelLimit = "50";
  SkillTableLine guild;
  guild.vnum = "152";
  guild.pointPoly = "atk";
  // Keeps the number 1 of its source, so the table holds that skill twice, the second time with 26
  // columns.
  SkillTableLine shortRow = first;
  shortRow.columns = 26;

  // 1256gradedata ends on a name without a partner, 300 is too big for one byte and 70000 for two,
  // and the range has a letter after its digits.
  const std::string group =
      SkillGroupFileText({{"type", {"Active"}},
                          {"attribute", {"NEED_TARGET", "TOGGLE", "WHAT"}},
                          {"needweapon", {"BOW", "STICK"}},
                          {"1256name", {"\xE3\xD8\xD1"}},
                          {"name", {"Kalkan"}},
                          {"iconfilename", {"ab"}},
                          {"affectdata", {"%.0f", "k * 10", "k * 20", "x", "1"}},
                          {"949gradedata", {"G0", "a.sub", "G1", "b.sub", "G2", "c.sub"}},
                          {"1256gradedata", {"A0", "a.sub", "A1"}},
                          {"cooltimeformula", {"k * 3"}},
                          {"range", {"12x"}},
                          {"maxlevel", {"300"}},
                          {"motionindex", {"70000"}},
                          {"conditiondata", {"one", "two"}, true}});

  const std::string desc = SkillDescText({warrior, support, riding, two});
  const std::string table = SkillTableText({first, guild, shortRow});
  // The values 0 to 3 are all the combinations of the two lowest bits.
  for (uint8_t flags : {0, 1, 2, 3}) seeds.Add("files " + std::to_string(flags), input::Input(flags, desc, table, group));
  // The line with grade motion 5 sits between lines with 3 and 4, so there is still a line to read
  // after it.
  seeds.Add("grade motion out of range", input::Input(0, SkillDescText({warrior, bad, riding}), table, ""));
  // Neither the quote before NEED_TARGET nor the one before active is closed before its text ends.
  seeds.Add("quotes left open", input::Input(0, "1\tWARRIOR\tx\t\t\t\t\t\t\t\t\"NEED_TARGET|TOGGLE\r\n", "", "type\t\"active"));
  seeds.Add("empty", input::Input(3, "", "", ""));
}
