// The motion list of a race ("motlist.txt"): one motion a line, as a mode name, a motion name, the
// motion file (in the race's folder) and a choice percentage.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "MappedFile.h"
#include "MotionKey.h"
#include "NerimTrace.h"
#include "RaceManager.h"
#include "Stl.h"
#include "VornPackManager.h"

namespace race_motion_list {

// A word this long or longer refuses its line: cut, it would name another file.
constexpr size_t kMaxWordLength = 255;

const std::map<std::string, WORD>& MotionNames() {
  static const std::map<std::string, WORD> names = {
      {"SPAWN", MOTION_SPAWN},
      {"WAIT", MOTION_WAIT},
      {"WAIT1", MOTION_WAIT},
      {"WAIT2", MOTION_WAIT},
      {"WALK", MOTION_WALK},
      {"WALK1", MOTION_WALK},
      {"WALK2", MOTION_WALK},
      {"RUN", MOTION_RUN},
      {"RUN1", MOTION_RUN},
      {"RUN2", MOTION_RUN},
      {"STOP", MOTION_STOP},
      {"DEAD", MOTION_DEAD},
      {"COMBO_ATTACK", MOTION_COMBO_ATTACK_1},
      {"COMBO_ATTACK1", MOTION_COMBO_ATTACK_2},
      {"COMBO_ATTACK2", MOTION_COMBO_ATTACK_3},
      {"NORMAL_ATTACK", MOTION_NORMAL_ATTACK},
      {"NORMAL_ATTACK1", MOTION_NORMAL_ATTACK},
      {"NORMAL_ATTACK2", MOTION_NORMAL_ATTACK},
      {"FRONT_DAMAGE", MOTION_DAMAGE},
      {"FRONT_DAMAGE1", MOTION_DAMAGE},
      {"FRONT_DAMAGE2", MOTION_DAMAGE},
      {"FRONT_DAMAGE3", MOTION_DAMAGE},
      {"FRONT_DEAD", MOTION_DEAD},
      {"FRONT_DEAD1", MOTION_DEAD},
      {"FRONT_DEAD2", MOTION_DEAD},
      {"FRONT_KNOCKDOWN", MOTION_DAMAGE_FLYING},
      {"FRONT_KNOCKDOWN1", MOTION_DAMAGE_FLYING},
      {"FRONT_STANDUP", MOTION_STAND_UP},
      {"FRONT_STANDUP1", MOTION_STAND_UP},
      {"BACK_DAMAGE", MOTION_DAMAGE_BACK},
      {"BACK_DAMAGE1", MOTION_DAMAGE_BACK},
      {"BACK_DEAD", MOTION_DEAD_BACK},
      {"BACK_DEAD1", MOTION_DEAD_BACK},
      {"BACK_DEAD2", MOTION_DEAD_BACK},
      {"BACK_KNOCKDOWN", MOTION_DAMAGE_FLYING_BACK},
      {"BACK_KNOCKDOWN1", MOTION_DAMAGE_FLYING_BACK},
      {"BACK_STANDUP", MOTION_STAND_UP_BACK},
      {"BACK_STANDUP1", MOTION_STAND_UP_BACK},
      {"SPECIAL", 33},
      {"SPECIAL1", 34},
      {"SPECIAL2", 35},
      {"SPECIAL3", 36},
      {"SPECIAL4", 37},
      {"SPECIAL5", 38},
      {"ETC1", 39},
      {"ETC2", 40},
      {"ETC3", 41},
      {"SKILL1", 171},
      {"SKILL2", 172},
      {"SKILL3", 173},
      {"SKILL4", 174},
      {"SKILL5", 175},
  };
  return names;
}

// The motion index of a name, else of the name without its last character, then without its last two
// ("WAIT3" is a wait); false when none is known.
bool FindMotionIndex(const std::string& name, WORD* index) {
  const std::map<std::string, WORD>& names = MotionNames();
  const size_t tries = name.size() < 2 ? 1 : 3;
  for (size_t cut = 0; cut < tries; ++cut) {
    auto it = names.find(name.substr(0, name.size() - cut));
    if (it != names.end()) {
      *index = it->second;
      return true;
    }
  }
  return false;
}

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The blank-separated words of a line.
void SplitWords(const std::string& line, std::vector<std::string>* words) {
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    words->push_back(line.substr(start, i - start));
  }
}

// A number at the start of a word: an optional sign and digits, what follows ignored. False when the
// word does not begin with one.
bool ReadLeadingNumber(const std::string& word, int* number) {
  const char* begin = word.c_str();
  char* end = nullptr;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin) return false;
  *number = static_cast<int>(static_cast<unsigned long long>(value) & 0xFFFFFFFFu);
  return true;
}

}  // namespace race_motion_list

bool CRaceManager::__LoadRaceMotionList(CRaceData& raceData, const std::string& directory,
                                        const std::string& listFile) {
  CMappedFile file;
  const void* bytes = nullptr;
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  if (!packs || !packs->Get(file, listFile.c_str(), &bytes)) return false;
  if (file.Size() > static_cast<DWORD>(INT_MAX)) return false;
  CMemoryTextFileLoader lines;
  lines.Bind(static_cast<int>(file.Size()), bytes);

  raceData.RegisterMotionMode(MOTION_MODE_GENERAL);

  // A word a line leaves out keeps the previous line's (the first line starts from empty words and 0).
  std::string motionName, fileName;
  int percentage = 0;
  std::string damageFile;
  bool hasSpawn = false;
  std::vector<std::string> words;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    race_motion_list::SplitWords(lines.GetLineString(i), &words);
    // A blank line would register the line before it once more.
    if (words.empty()) continue;
    bool tooLong = false;
    for (size_t w = 0; w < words.size() && w < 3; ++w)
      tooLong = tooLong || words[w].size() > race_motion_list::kMaxWordLength;
    if (tooLong) {
      TraceError("CRaceManager::LoadRaceMotionList(%s) - line %u has a word longer than %u characters",
                 listFile.c_str(), static_cast<unsigned>(i),
                 static_cast<unsigned>(race_motion_list::kMaxWordLength));
      continue;
    }
    // words[0], the mode name, does not matter.
    if (words.size() > 1) motionName = words[1];
    if (words.size() > 2) fileName = words[2];
    if (words.size() > 3) race_motion_list::ReadLeadingNumber(words[3], &percentage);

    WORD index = 0;
    if (!race_motion_list::FindMotionIndex(motionName, &index)) continue;

    // Every line goes to the general mode, whatever its mode name.
    const std::string path = directory + fileName;
    raceData.RegisterMotionData(MOTION_MODE_GENERAL, index, path.c_str(),
                                static_cast<BYTE>(percentage & 0xFF));
    if (index == MOTION_DAMAGE) damageFile = path;
    if (index == MOTION_SPAWN) hasSpawn = true;
  }

  // Without a spawn motion, the race spawns with its last damage motion.
  if (!hasSpawn && !damageFile.empty())
    raceData.RegisterMotionData(MOTION_MODE_GENERAL, MOTION_SPAWN, damageFile.c_str(),
                                static_cast<BYTE>(percentage & 0xFF));
  raceData.RegisterNormalAttack(MOTION_MODE_GENERAL, MOTION_NORMAL_ATTACK);
  return true;
}
