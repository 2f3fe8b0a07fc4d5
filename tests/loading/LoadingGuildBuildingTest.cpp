// The guild building list read into script dictionaries in the room's interpreter: the 17 fields, the
// type map, the enable values, the three materials, and the race each listed building registers.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "ActorTestHelpers.h"
#include "ActorWorld.h"
#include "PythonLoading.h"
#include "ScriptWorld.h"

namespace {

using namespace nerim::test;

// Seventeen tab-separated fields (or as many as given) with the read ones set.
std::string Building(const std::string& vnum, const std::string& type, const std::string& name,
                     const std::string& rotations, const std::string& materials, const std::string& enable,
                     int fields = 17) {
  // By position: 0 to 3 are the number, type and names, 8 to 10 the X, Y and Z rotation limits, 11
  // the price, 12 the materials and 16 the enable value. The array has 18 slots, so fields may not
  // exceed 18.
  std::string f[18] = {vnum, type,      name,   "Local " + name, "x", "x", "x", "x",    "0",
                       "0",  rotations, "1000", materials,       "y", "y", "y", enable, "extra"};
  std::string line;
  // Fields are cut from the end: 16 loses the enable value, 18 adds "extra".
  for (int i = 0; i < fields; ++i) line += (i ? "\t" : "") + f[i];
  return line + "\r\n";
}

TEST(LoadingGuildBuildingTest, TheListAndItsRaces) {
  ActorWorld world;
  world.Write("locale/tr/guildbuildinglist.txt",
              "VNUM\tTYPE\tNAME\tLOCAL_NAME\n" +  // a header: passed over
                  Building("14001", "HEADQUARTER", "hq", "360", "90010,20/90012,5", "1") +   // 1
                  Building("14002", "FACILITY", "short", "0", "", "1", 16) +                 // 2: traced
                  Building("14003", "FACILITY", "hidden", "90", "90013,7/90011/x,1", "2") +  // 3
                  Building("14004", "OBJECT", "statue", "0", "90011,-1", "3") +              // 4
                  Building("14005", "wall", "lower", "0", "", "1") +            // 5: no such type
                  Building("14006", "OBJECT", "unlisted", "0", "", "0") +       // 6: not listed
                  Building("14007", "WALL", "wall_a", "0", "90010,1,2", "1") +  // 7
                  Building("14008", "OBJECT", "rotated", "x", "", "1") +        // 8: not a number
                  Building("14009", "OBJECT", "long", "0", "", "1", 18) +       // 9: 18 fields
                  Building("x14010", "OBJECT", "named", "0", "", "1"));
  PyObject* list = nullptr;
  // A failed ASSERT inside the lambda leaves only the lambda, so the null check after it is what
  // stops the test.
  const std::string trace = Traced(
      [&] { ASSERT_TRUE(CPythonLoading::LoadGuildBuilding("locale/tr/guildbuildinglist.txt", &list)); });
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(
      Contains(trace, "CPythonLoading::LoadGuildBuilding(): Strange Token Count [Line:2 / TokenCount:16]"))
      << trace;

  // The scripts see the list.
  PyObject* main = PyImport_AddModule("__main__");
  ASSERT_EQ(PyObject_SetAttrString(main, "buildings", list), 0);
  // __main__ took a reference of its own, so this gives back the one the loader handed over; the
  // list lives on until the script deletes it.
  Py_DECREF(list);
  ScriptWorld& script = ScriptWorld::Get();
  // Rows keep the file's order. An 18th field does no harm, while a lower-case type, an enable
  // value of 0, or a rotation or number that is not numeric drops the row.
  EXPECT_EQ(script.Eval("[b['VNUM'] for b in buildings]"), "[14001, 14003, 14004, 14007, 14009]");
  // Enable value 2 keeps the building in the list but with SHOW 0; 1 and 3 both give 1.
  EXPECT_EQ(script.Eval("[b['SHOW'] for b in buildings]"), "[1, 0, 1, 1, 1]");
  // The slots stand for 90010, 90011 and 90012, as strings: "90010,20/90012,5" gives 20, 0, 5. A
  // count of -1 wraps to 4294967295. An unknown material, a missing count or a third part leaves
  // the zeros.
  EXPECT_EQ(
      script.Eval("[b['MATERIAL'] for b in buildings]"),
      "[['20', '0', '5'], ['0', '0', '0'], ['0', '4294967295', '0'], ['0', '0', '0'], ['0', '0', '0']]");
  EXPECT_EQ(script.Eval("sorted(buildings[0].items())"),
            "[('LOCAL_NAME', 'Local hq'), ('MATERIAL', ['20', '0', '5']), ('NAME', 'hq'), ('PRICE', 1000), "
            "('SHOW', 1), ('TYPE', 'HEADQUARTER'), ('VNUM', 14001), ('X_ROT_LIMIT', 0), ('Y_ROT_LIMIT', 0), "
            "('Z_ROT_LIMIT', 360)]");
  ASSERT_TRUE(script.Run("del buildings"));

  // Each listed building's model is a race in its type's folder.
  struct Race {
    DWORD race;
    const char* tried;  // the first race file tried, or none
  };
  // The type picks the folder, and WALL goes to "fence". 14003 has its race although it is not
  // shown; dropped rows have none.
  const Race kRaces[] = {
      {14001, "d:/tolv work/guild/headquarter/hq.msm"},
      {14003, "d:/tolv work/guild/facility/hidden.msm"},
      {14007, "d:/tolv work/guild/fence/wall_a.msm"},
      {14005, nullptr},
      {14006, nullptr},
      {14008, nullptr},
  };
  for (const Race& r : kRaces) {
    SCOPED_TRACE(r.race);
    CRaceData* race = nullptr;
    // No model file exists yet, so the lookup fails for every row here; only the trace of an
    // attempted load tells a registered race from an unknown one.
    const std::string tried = Traced([&] { EXPECT_FALSE(world.races().GetRaceDataPointer(r.race, &race)); });
    if (r.tried) {
      EXPECT_TRUE(
          Contains(tried, std::string("LOAD MSMFILE[") + r.tried + "] ERROR. Will Find Another Path."))
          << tried;
    } else {
      EXPECT_FALSE(Contains(tried, "LOAD MSMFILE")) << tried;
    }
  }
  // With the file in place the same lookup succeeds, so the earlier failure did not stick to the
  // race.
  world.Write("d:/tolv work/guild/headquarter/hq.msm", RaceFileText());
  CRaceData* race = nullptr;
  EXPECT_TRUE(world.races().GetRaceDataPointer(14001, &race));

  const std::string missing =
      Traced([&] { EXPECT_FALSE(CPythonLoading::LoadGuildBuilding("none.txt", &list)); });
  EXPECT_TRUE(Contains(missing, "CPythonLoading::LoadGuildBuilding(): Failed to load file none.txt"))
      << missing;
}

}  // namespace
