// Guild building lists: a header, buildings of each type, too few fields, enable values, materials in
// and out of range, numbers that are no numbers or do not fit.
#include <string>

#include "FuzzSeeds.h"

namespace {

std::string Line(const std::string& vnum, const std::string& type, const std::string& rotation,
                 const std::string& materials, const std::string& enable, int fields = 17) {
  const std::string f[17] = {vnum, type,     "model", "Local",   "a", "b", "c", "d",   "0",
                             "0",  rotation, "1000",  materials, "e", "f", "g", enable};
  std::string line;
  for (int i = 0; i < fields; ++i) line += (i ? "\t" : "") + f[i];
  return line + "\r\n";
}

}  // namespace

NERIM_FUZZ_SEEDS(guild_list_fuzz) {
  seeds.Add("buildings", "VNUM\tTYPE\tNAME\n" + Line("14001", "HEADQUARTER", "360", "90010,20/90012,5", "1") +
                             Line("14002", "FACILITY", "0", "90011,-1", "2") +
                             Line("14003", "WALL", "0", "", "3") +
                             Line("14004", "OBJECT", "0", "90013,1/90010", "0"));
  seeds.Add("faults", Line("14005", "wall", "0", "", "1") + Line("14006", "OBJECT", "x", "", "1") +
                          Line("14007", "OBJECT", "0", "", "1", 16) +
                          Line("99999999999", "OBJECT", "99999999999", "", "1"));
}
