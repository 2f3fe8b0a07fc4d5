/*
 * Builds the text and binary contents of motion, race and motion-list files, from single key
 * groups up to complete file sets held in maps from game path to bytes. The small key-list
 * functions give default values, the group functions wrap them through GroupText, and
 * MotionFileText and RaceFileText put root lines in front of the finished groups. MonsterRaceFiles
 * joins these texts with a generated model, picture and animations. The player tree is built in
 * one pass: shape files and races first, then AddJob registers each race's motions through
 * RaceTreeBuilder, which also writes each motion file on its first use, and last come the
 * animations, effects and projectile those files name.
 */
#include "writers/RaceFileWriters.h"

#include <cstdio>
#include <set>

#include "writers/FlyingScriptWriter.h"
#include "writers/GrannyFileWriter.h"
#include "writers/ImageWriters.h"

namespace nerim::test {

namespace {

// Text goes between the quotes as it is, with no escaping, so a quote inside it would end the
// value early.
std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The keys of a top-level list with changes applied as GroupText applies them, one "key\tvalue" a line.
std::string RootText(ScriptKeys keys, const std::map<std::string, std::string>& changes) {
  // Each change overwrites every key of its name. A name not in the list is appended, and as the
  // map is sorted, added keys come out in name order after the original ones.
  for (const auto& change : changes) {
    bool found = false;
    for (auto& key : keys)
      if (key.first == change.first) key.second = change.second, found = true;
    // A change to "" for an absent key is appended here too, but the loop below drops empty
    // values, so it leaves no line.
    if (!found) keys.emplace_back(change.first, change.second);
  }
  std::string text;
  for (const auto& key : keys)
    if (!key.second.empty()) text += key.first + "\t" + key.second + "\n";
  return text;
}

// Pads to at least two digits: "Event" with 3 gives "Event03", and 100 gives "Event100". The
// buffer holds 63 characters and snprintf cuts anything longer, so group names must stay short.
std::string TwoDigits(const std::string& name, unsigned index) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%02u", name.c_str(), index);
  return text;
}

}  // namespace

// ---- motion files -----------------------------------------------------------------------------------

ScriptKeys MotionRootKeys(const std::string& animation, const std::string& duration) {
  return {{"ScriptType", "MotionData"}, {"MotionFileName", Quoted(animation)}, {"MotionDuration", duration}};
}

ScriptKeys ComboInputKeys() {
  return {{"PreInputTime", "0.2"}, {"DirectInputTime", "0.4"}, {"InputLimitTime", "0.7"}};
}

ScriptKeys AttackDataKeys() {
  return {{"AttackType", "1"},      {"HittingType", "2"},    {"StiffenTime", "0.25"},
          {"InvisibleTime", "0.5"}, {"ExternalForce", "40"}, {"HitLimitCount", "3"}};
}

// The count of "1" is only a default. AttackingDataGroup replaces it with the number of hit
// windows it writes.
ScriptKeys AttackingDataKeys() {
  ScriptKeys keys = AttackDataKeys();
  keys.emplace_back("MotionType", "4");
  keys.emplace_back("HitDataCount", "1");
  return keys;
}

// "HitPosition" is two runs of seven numbers, one for each weapon position, so adding a position
// means adding seven more.
ScriptKeys HitDataKeys() {
  return {{"AttackingStartTime", "0.3"},
          {"AttackingEndTime", "0.6"},
          {"AttackingBone", "equip_right"},
          {"WeaponLength", "80"},
          {"HitPosition", "0.3 1 2 3 4 5 6 0.4 7 8 9 10 11 12"}};
}

ScriptKeys LoopDataKeys() {
  return {
      {"MotionLoopCount", "3"}, {"LoopCancelEnable", "1"}, {"LoopStartTime", "0.2"}, {"LoopEndTime", "0.9"}};
}

// The changes reach only the two root keys, never the spheres, so a test can make
// "SphereDataCount" disagree with the groups that follow. Two spheres give radius 20 at "0 0 90"
// and radius 30 at "0 1 90"; none gives the root lines alone.
std::string CollisionText(int spheres, const std::map<std::string, std::string>& changes) {
  std::string text =
      RootText({{"CollisionType", "2"}, {"SphereDataCount", std::to_string(spheres)}}, changes);
  for (int i = 0; i < spheres; ++i)
    text +=
        GroupText(TwoDigits("SphereData", static_cast<unsigned>(i)),
                  {{"Radius", std::to_string(20 + 10 * i)}, {"Position", "0 " + std::to_string(i) + " 90"}});
  return text;
}

ScriptKeys MotionEventKeys(int type) {
  switch (type) {
    case 1:
      return {{"IndependentFlag", "1"},
              {"AttachingEnable", "1"},
              {"AttachingBoneName", Quoted("Bip01 R Hand")},
              {"EffectFileName", Quoted("d:/tolv work/effect/pc/hit.mse")},
              {"EffectPosition", "0 0 10"},
              {"FollowingEnable", "1"}};
    case 2:
      return {{"DuringTime", "0.5"}, {"Power", "3"}, {"AffectingRange", "600"}};
    // The splash attack repeats the six attack keys and announces one collision sphere. The
    // sphere's own group cannot be part of a flat key list, so EventGroup adds it as a child, and
    // the count here must match it.
    case 4: {
      ScriptKeys keys = {{"DuringTime", "0.2"}, {"EnableHitProcess", "1"}};
      for (const auto& key : AttackDataKeys()) keys.push_back(key);
      keys.emplace_back("CollisionType", "2");
      keys.emplace_back("SphereDataCount", "1");
      return keys;
    }
    case 5:
      return {{"SoundFileName", Quoted("sound/pc/swing.wav")}};
    case 6:
      return {{"AttachingEnable", "0"},
              {"AttachingBoneName", Quoted("equip_left")},
              {"FlyFileName", Quoted("d:/tolv work/effect/pc/arrow.msf")},
              {"FlyPosition", "0 0 120"}};
    case 10:
      return {{"EffectFileName", Quoted("d:/tolv work/effect/pc/target.mse")},
              {"EffectPosition", "0 0 50"},
              {"FollowingEnable", "1"},
              {"FishingEffectFlag", "1"}};
    // An unknown type gives an empty list rather than an error, so EventGroup still writes a group
    // with just its type and starting time.
    default:
      return {};
  }
}

// The changes are applied to the type, the time and the type's own keys alike, but not to the
// sphere child of type 4. That child stays even when a change alters or removes "SphereDataCount".
std::string EventGroup(unsigned index, int type, const std::string& startingTime,
                       const std::map<std::string, std::string>& changes) {
  ScriptKeys keys = {{"MotionEventType", std::to_string(type)}, {"StartingTime", startingTime}};
  for (const auto& key : MotionEventKeys(type)) keys.push_back(key);
  // The splash attack's collision spheres are children of the event.
  const std::string children =
      type == 4 ? GroupText("SphereData00", {{"Radius", "50"}, {"Position", "0 0 80"}}) : "";
  return GroupText(TwoDigits("Event", index), keys, changes, children);
}

// The events are joined as they come, so the caller numbers them through EventGroup's index. An
// absent count means events.size(), while a given one is written unchecked, which allows a file
// whose count and contents differ.
std::string MotionEventDataGroup(const std::vector<std::string>& events,
                                 const std::optional<std::string>& count) {
  std::string children;
  for (const std::string& event : events) children += event;
  return GroupText("MotionEventData",
                   {{"MotionEventDataCount", count ? *count : std::to_string(events.size())}}, {}, children);
}

std::string AttackingDataGroup(const std::map<std::string, std::string>& changes, int hitWindows) {
  std::string children;
  for (int i = 0; i < hitWindows; ++i)
    children += GroupText(TwoDigits("HitData", static_cast<unsigned>(i)), HitDataKeys());
  // The real number of windows goes in first and the caller's changes overwrite it. With
  // hitWindows 2 the count is "2"; with a change of "HitDataCount" to "5" the text says 5 but
  // still holds two groups.
  std::map<std::string, std::string> all = {{"HitDataCount", std::to_string(hitWindows)}};
  for (const auto& change : changes) all[change.first] = change.second;
  return GroupText("AttackingData", AttackingDataKeys(), all, children);
}

// Starts from MotionRootKeys with its default arguments, so a root without "MotionDuration" leaves
// 1.5. The groups are appended untouched and must already be complete text.
std::string MotionFileText(const std::map<std::string, std::string>& root, const std::string& groups) {
  return RootText(MotionRootKeys(), root) + groups;
}

// ---- race files ---------------------------------------------------------------------------------

ScriptKeys RaceRootKeys(const std::string& baseModel) {
  return {{"ScriptType", "RaceDataScript"},
          {"BaseModelFileName", Quoted(baseModel)},
          {"MotionListFileName", "motlist.txt"}};
}

// Kind is used for both names: "Hair" gives the group "HairData" and the key "HairDataCount". The
// count is the caller's text and is not compared with the children.
std::string BodyDataGroup(const std::string& kind, const std::string& pathName, const std::string& count,
                          const std::string& children) {
  return GroupText(kind + "Data", {{"PathName", Quoted(pathName)}, {kind + "DataCount", count}}, {},
                   children);
}

std::string BodyChild(const std::string& kind, unsigned index, const ScriptKeys& keys) {
  return GroupText(TwoDigits(kind + "Data", index), keys);
}

// Children are numbered by their place in types, whatever their type: {2, 1} gives
// "AttachingData00" with an effect and "AttachingData01" with a collision. Only type 1 has a
// nested group, so inner stays empty for the others.
std::string AttachingDataGroup(const std::vector<int>& types, const std::optional<std::string>& count) {
  std::string children;
  for (size_t i = 0; i < types.size(); ++i) {
    ScriptKeys keys = {{"AttachingDataType", std::to_string(types[i])},
                       {"isAttaching", "1"},
                       {"AttachingModelIndex", "0"},
                       {"AttachingBoneName", Quoted("Bip01 Spine")}};
    std::string inner;
    if (types[i] == 1) {
      // The collision keys sit in the attaching group itself.
      keys.emplace_back("CollisionType", "2");
      keys.emplace_back("SphereDataCount", "1");
      inner = GroupText("SphereData00", {{"Radius", "35"}, {"Position", "0 0 60"}});
    } else if (types[i] == 2) {
      keys.emplace_back("EffectScriptName", Quoted("d:/tolv work/effect/pc/aura.mse"));
      keys.emplace_back("EffectPosition", "0 0 30");
      keys.emplace_back("EffectRotation", "0 90 0");
    } else if (types[i] == 3) {
      keys.emplace_back("ObjectScriptName", Quoted("d:/tolv work/object/lamp.msm"));
    }
    children += GroupText(TwoDigits("AttachingData", static_cast<unsigned>(i)), keys, {}, inner);
  }
  return GroupText("AttachingData", {{"AttachingDataCount", count ? *count : std::to_string(types.size())}},
                   {}, children);
}

std::string RaceFileText(const std::map<std::string, std::string>& root, const std::string& groups) {
  return RootText(RaceRootKeys(), root) + groups;
}

// ---- motion lists -------------------------------------------------------------------------------

std::string MotionListText(const std::vector<MotionListLine>& lines) {
  std::string text;
  for (const MotionListLine& line : lines) {
    text += line.mode + "\t" + line.motion + "\t" + line.file;
    // The test is for presence, not value, so a percentage of 0 is still written as a fourth
    // column.
    if (line.percentage) text += "\t" + std::to_string(*line.percentage);
    text += "\r\n";
  }
  return text;
}

// Only a prefix at the very start is removed, and only once. Names such as "msm/warrior_m.msm"
// come back unchanged, and so do names shorter than three characters, since compare stops at the
// end of the string.
std::string LooseDataName(const std::string& gameName) {
  return gameName.compare(0, 3, "d:/") == 0 ? gameName.substr(3) : gameName;
}

// ---- a monster of its own folder ------------------------------------------------------------------

namespace {

// A box of 80 units standing on the ground, each face with its own normal, on the bone "body".
gr2::File MonsterModel(const std::string& name, const std::string& texture) {
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  gr2::Bone body{"body", 0};
  body.local.position = {0, 0, 40};
  // The inverse undoes the bone's rest position of 40 up, so at rest the box keeps the vertex
  // positions given below. If the height changes, both values and the one in MonsterAnimation must
  // change together.
  body.inverseWorld[14] = -40;
  file.skeletons.push_back({name + " skeleton", {{"root"}, body}});
  file.materials.push_back({name, texture});
  gr2::Mesh box{"box", rigid};
  const float kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int face = 0; face < 6; ++face) {
    const float* n = kNormals[face];
    // Two axes across the face.
    const float u[3] = {n[1] != 0 || n[2] != 0 ? 1.0f : 0.0f, n[0] != 0 ? 1.0f : 0.0f, 0.0f};
    const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    const uint32_t first = static_cast<uint32_t>(box.vertices.size());
    for (int corner = 0; corner < 4; ++corner) {
      // Bit 0 of the corner picks the side along u and bit 1 the side along v. On the face with
      // normal (1, 0, 0), corner 0 lies at (40, -40, 0) and corner 3 at (40, 40, 80); the added 40
      // in z puts the box on the ground.
      const float a = corner & 1 ? 1.0f : -1.0f, b = corner & 2 ? 1.0f : -1.0f;
      box.vertices.push_back({{"Position",
                               {40.0 * (n[0] + a * u[0] + b * v[0]), 40.0 * (n[1] + a * u[1] + b * v[1]),
                                40.0 * (n[2] + a * u[2] + b * v[2]) + 40.0}},
                              {"Normal", {n[0], n[1], n[2]}},
                              {"TextureCoordinates0", {corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0}}});
    }
    // Two triangles share the edge between corners 1 and 2. Because u cross v is the normal, both
    // wind counterclockwise seen from outside; swapping two indices would turn a triangle inward.
    for (uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u}) box.indices.push_back(first + index);
  }
  // The 12 is six faces of two triangles each and must follow the loop above.
  box.groups = {{0, 0, 12}};
  box.materials = {0};
  box.bones = {{"body"}};
  file.meshes.push_back(box);
  file.models.push_back({name, 0, {0}});
  return file;
}

// The body rising by rise units over the motion and back to the ground at its end.
gr2::File MonsterAnimation(const std::string& model, const std::string& name, float rise) {
  gr2::File file;
  gr2::TrackGroup group{model};
  group.tracks.push_back({"root", gr2::Curve::Identity(), gr2::Curve::Identity(), gr2::Curve::Null()});
  group.tracks.push_back({"body", gr2::Curve::Identity(),
                          gr2::Curve::Spline(1, {0, 0.5f, 1}, {0, 0, 40, 0, 0, 40 + rise, 0, 0, 40}),
                          gr2::Curve::Null()});
  file.animations.push_back({name, 1, 1.0f / 30, {group}});
  return file;
}

}  // namespace

// The name comes from the race file itself: "d:/a/golem.msm" gives the folder "d:/a/" and the name
// "golem". Without a slash the folder is empty, because npos + 1 is 0, and without a dot substr
// takes all that is left.
std::map<std::string, std::vector<uint8_t>> MonsterRaceFiles(const std::string& raceFile, uint32_t argb) {
  std::map<std::string, std::vector<uint8_t>> files;
  const std::string folder = raceFile.substr(0, raceFile.rfind('/') + 1);
  const std::string name = raceFile.substr(folder.size(), raceFile.rfind('.') - folder.size());
  auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };

  // Only the model name is changed. The race file keeps the default "motlist.txt", so the list
  // stored further down has to have that name and lie in the same folder.
  files[raceFile] = text(RaceFileText({{"BaseModelFileName", Quoted(folder + name + ".gr2")}}));
  files[folder + name + ".gr2"] = gr2::WriteFile(MonsterModel(name, name + ".png"));
  RgbaImage skin(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // A checkerboard of the colour and its half, alpha kept. Shifting the whole word halves all
      // channels at once, and the mask clears the bit each one receives from its neighbour:
      // 0xFF804020 becomes 0xFF402010.
      const uint32_t shade = (x + y) % 2 ? argb : (argb & 0xFF000000u) | ((argb >> 1) & 0x7F7F7Fu);
      skin.set(x, y, uint8_t(shade >> 16), uint8_t(shade >> 8), uint8_t(shade), uint8_t(shade >> 24));
    }
  files[folder + name + ".png"] = WritePng(skin);

  const struct {
    const char* motion;
    const char* file;
    float rise;
  } kMotions[] = {{"WAIT", "wait", 2},   {"WALK", "walk", 6},
                  {"RUN", "run", 12},    {"FRONT_DAMAGE", "damage", -8},
                  {"DEAD", "dead", -30}, {"NORMAL_ATTACK", "attack", 20}};
  std::vector<MotionListLine> lines;
  for (const auto& m : kMotions) {
    const std::string animation = folder + name + "_" + m.file + ".gr2";
    // The animation takes the model's name as its track group and lasts one second, which is why
    // "MotionDuration" is set to 1 below instead of being left at its default.
    files[animation] = gr2::WriteFile(MonsterAnimation(name, m.file, m.rise));
    const bool attack = std::string(m.motion) == "NORMAL_ATTACK";
    files[folder + m.file + ".msa"] = text(MotionFileText(
        {{"MotionFileName", Quoted(animation)}, {"MotionDuration", "1"}},
        attack ? AttackingDataGroup()
               : (std::string(m.motion) == "WAIT" ? GroupText("LoopData", LoopDataKeys()) : "")));
    // The list names the motion file without its folder. Waiting gets 100 and the others an
    // explicit 0, so all lines have four columns.
    lines.push_back(
        {"GENERAL", m.motion, std::string(m.file) + ".msa", std::string(m.motion) == "WAIT" ? 100 : 0});
  }
  files[folder + "motlist.txt"] = text(MotionListText(lines));
  return files;
}

// ---- the player race tree -----------------------------------------------------------------------

namespace {

// One motion to register: its number, its file below a mode's folder and its share among variants
// of the same number. 0 stands for a row that gives no percentage.
struct Row {
  uint16_t index;
  std::string file;
  uint8_t percentage = 0;
};
typedef std::vector<Row> Rows;

const char* const kAnimationFolder = "d:/tolv work/pc/anim/";
const char* const kHitEffect = "d:/tolv work/effect/pc/hit.mse";
const char* const kSkillEffect = "d:/tolv work/effect/pc/skill.mse";
const char* const kTargetEffect = "d:/tolv work/effect/pc/target.mse";
const char* const kArrow = "d:/tolv work/effect/pc/arrow.msf";
const char* const kArrowTrail = "d:/tolv work/effect/pc/arrow_trail.mse";

// The skill names of a job: the fourteen skill numbers k and the base names.
struct SkillName {
  uint16_t k;
  // The column order is the job number AddJob computes as race % 4, so columns cannot be moved on
  // their own.
  const char* names[4];  // warrior, assassin, sura, shaman
};
const SkillName kSkillNames[] = {
    {1, {"samyeon", "amseup", "swaeryeong", "bipabu"}},
    {2, {"palbang", "gungsin", "yonggwon", "yongpa"}},
    {3, {"jeongwi", "charyun", "gwigeom", "paeryong"}},
    {4, {"geomgyeong", "eunhyeong", "gongpo", "hosin"}},
    {5, {"tanhwan", "sangong", "jumagap", "boho"}},
    {6, {"gihyeol", "seomjeon", "pabeop", "gicheon"}},
    {9, {"finish", "ilgangpyo", "akgi", "meteo"}},
    {16, {"gigongcham", "yeonsa", "maryeong", "noejeon"}},
    {17, {"gyeoksan", "gwangyeok", "hwayeom", "byeorak"}},
    {18, {"daejin", "hwajo", "muyeong", "pokroe"}},
    {19, {"cheongeun", "gyeonggong", "heuksin", "jeongeop"}},
    {20, {"geompung", "dokgigung", "tusok", "kwaesok"}},
    {21, {"noegeom", "seomgwang", "mahwan", "jeungryeok"}},
    {24, {"finish", "pungraepo", "akgi_dark", "chunwoon"}},
};

// The numbers fill 306 to 351 except 325, which AddJob uses for digging, and 332 to 342. The four
// slap numbers of each kind share one file, so they make four registrations but a single text.
Rows ActionRows() {
  Rows rows = {{306, "clap.msa"}, {307, "cheers_1.msa"}, {308, "cheers_2.msa"}};
  for (int d = 1; d <= 6; ++d)
    rows.push_back({static_cast<uint16_t>(325 + d), "dance_" + std::to_string(d) + ".msa"});
  const char* emotes[] = {"congratulation", "forgive", "angry", "attractive", "sad", "shy",
                          "cheerup",        "banter",  "joy"};
  for (int e = 0; e < 9; ++e)
    rows.push_back({static_cast<uint16_t>(343 + e), std::string(emotes[e]) + ".msa"});
  const char* jobs[] = {"warrior", "assassin", "sura", "shaman"};
  for (int j = 0; j < 4; ++j)
    rows.push_back({static_cast<uint16_t>(313 + j), std::string("french_kiss_with_") + jobs[j] + ".msa"});
  for (int j = 0; j < 4; ++j)
    rows.push_back({static_cast<uint16_t>(309 + j), std::string("kiss_with_") + jobs[j] + ".msa"});
  for (int j = 0; j < 4; ++j) rows.push_back({static_cast<uint16_t>(317 + j), "slap_hit.msa"});
  for (int j = 0; j < 4; ++j) rows.push_back({static_cast<uint16_t>(321 + j), "slap_hurt.msa"});
  return rows;
}

// A weapon on foot: the waits (one without a percentage, or two with theirs), moving, damage and n
// combos.
Rows WeaponRows(std::optional<std::pair<uint8_t, uint8_t>> waits, int combos) {
  Rows rows;
  if (waits) {
    rows.push_back({1, "wait.msa", waits->first});
    rows.push_back({1, "wait_1.msa", waits->second});
  } else {
    rows.push_back({1, "wait.msa"});
  }
  Rows rest = {{2, "walk.msa"},         {3, "run.msa"},          {5, "damage.msa", 50},
               {5, "damage_1.msa", 50}, {8, "damage_2.msa", 50}, {8, "damage_3.msa", 50}};
  rows.insert(rows.end(), rest.begin(), rest.end());
  for (int i = 1; i <= combos; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "combo_%02d.msa", i);
    rows.push_back({static_cast<uint16_t>(13 + i), file});
  }
  return rows;
}

Rows HorseRows() {
  return {{1, "wait.msa", 90}, {1, "wait_1.msa", 9}, {1, "wait_2.msa", 1},
          {2, "walk.msa"},     {3, "run.msa"},       {5, "damage.msa"},
          {8, "damage.msa"},   {11, "dead.msa"},     {172, "skill_charge.msa"}};
}

// The splash row is left out for job 2, which has number 173 among its plain horse motions
// instead.
Rows RidingWeaponRows(bool splash) {
  Rows rows = {
      {14, "combo_01.msa"}, {15, "combo_02.msa"}, {16, "combo_03.msa"}, {171, "skill_wildattack.msa"}};
  if (splash) rows.push_back({173, "skill_splash.msa"});
  return rows;
}

Rows HorseBowRows() {
  return {{1, "wait.msa", 90},      {1, "wait_1.msa", 9}, {1, "wait_2.msa", 1}, {3, "run.msa"},
          {5, "damage.msa"},        {11, "dead.msa"},     {14, "attack.msa"},   {171, "skill_wildattack.msa"},
          {173, "skill_splash.msa"}};
}

Rows SkillRows(int job) {
  Rows rows;
  int firstGrade = 0;
  // The first grade of job 3 is written out because several files end in "_target" and skills 9
  // and 24 have none. The loop below then starts at the second grade, so these numbers are not
  // registered twice.
  if (job == 3) {
    rows = {{51, "bipabu.msa"},          {52, "yongpa.msa"},         {53, "paeryong.msa"},
            {54, "hosin_target.msa"},    {55, "boho_target.msa"},    {56, "gicheon_target.msa"},
            {66, "noejeon.msa"},         {67, "byeorak.msa"},        {68, "pokroe.msa"},
            {69, "jeongeop_target.msa"}, {70, "kwaesok_target.msa"}, {71, "jeungryeok_target.msa"}};
    firstGrade = 1;
  }
  for (int g = firstGrade; g < 4; ++g)
    for (const SkillName& skill : kSkillNames) {
      const std::string name = skill.names[job];
      // Each grade is a block of 25 numbers from 50 and a suffix from the second grade on. Job 1,
      // skill 17 at g = 2 gives 50 + 50 + 17 = 117 and "gwangyeok_3.msa". The highest is 149, just
      // below the guild skills at 151.
      rows.push_back({static_cast<uint16_t>(50 + 25 * g + skill.k),
                      g == 0 ? name + ".msa" : name + "_" + std::to_string(g + 1) + ".msa"});
    }
  const Rows guild = {{151, "guild_yongsinuipi.msa"},    {152, "guild_yongsinuichukbok.msa"},
                      {153, "guild_seonghwigap.msa"},    {154, "guild_gasokhwa.msa"},
                      {155, "guild_yongsinuibunno.msa"}, {156, "guild_jumunsul.msa"}};
  rows.insert(rows.end(), guild.begin(), guild.end());
  return rows;
}

// A list's place is its combo type, so the order matters. Every step must be a motion WeaponRows
// registers for that mode, which is why the dual-hand list ending in 21 needs 8 combos. The static
// lists let the reference outlive the call, and an unlisted mode gets an empty one.
const std::vector<std::vector<uint32_t>>& StandardCombos(uint16_t mode) {
  static const std::vector<std::vector<uint32_t>> kSingle = {{14}};
  static const std::vector<std::vector<uint32_t>> kBlade = {
      {14, 15, 16, 17}, {14, 15, 16, 18, 20}, {14, 15, 16, 18, 19, 17}};
  static const std::vector<std::vector<uint32_t>> kDual = {
      {14, 15, 16, 17}, {14, 15, 16, 18, 20}, {14, 15, 16, 18, 19, 21}};
  static const std::vector<std::vector<uint32_t>> kNone;
  if (mode == 1 || mode == 5) return kSingle;
  if (mode == 2 || mode == 3 || mode == 6 || mode == 7) return kBlade;
  if (mode == 4) return kDual;
  return kNone;
}

// The mode indexes the table directly, so it must be 0 to 15. Mode 16 has no entry, and AddJob
// gives its folders by hand.
const char* ModeFolder(uint16_t mode) {
  static const char* const kFolders[] = {"",
                                         "general/",
                                         "onehand_sword/",
                                         "twohand_sword/",
                                         "dualhand_sword/",
                                         "bow/",
                                         "fan/",
                                         "bell/",
                                         "fishing/",
                                         "horse/",
                                         "horse_onehand_sword/",
                                         "horse_twohand_sword/",
                                         "horse_dualhand_sword/",
                                         "horse_bow/",
                                         "horse_fan/",
                                         "horse_bell/"};
  return kFolders[mode];
}

// What a motion file holds, by what it is: attacks hit and show an effect (bows shoot), skills shake
// the screen and splash, the rest make a sound.
std::string MotionFileFor(const std::string& path, uint16_t index) {
  // The two ranges do not overlap, and the skill range ends at 305, right before the actions begin
  // at 306. A riding skill such as 171 therefore counts as a skill and not as a weapon attack.
  const bool skill = index >= 50 && index <= 305;
  const bool attack = index >= 13 && index <= 21;
  // Both folders are tested because "/bow/" with its leading slash does not occur in
  // "/horse_bow/". The result matters only for attacks, where it adds the arrow as a third event.
  const bool bow = path.find("/bow/") != std::string::npos || path.find("/horse_bow/") != std::string::npos;
  std::string animation = "stand.gr2";
  if (index == 2 || index == 3) animation = "move.gr2";
  if (attack) animation = "attack.gr2";
  if (skill) animation = "skill.gr2";
  if (index == 325) animation = "dig.gr2";  // one animation only one motion names

  std::string groups;
  std::vector<std::string> events;
  if (attack) {
    groups += GroupText("ComboInputData", ComboInputKeys());
    groups += AttackingDataGroup();
    events.push_back(EventGroup(0, 5, "0.1"));
    events.push_back(EventGroup(1, 1, "0.3", {{"EffectFileName", Quoted(kHitEffect)}}));
    if (bow) events.push_back(EventGroup(2, 6, "0.35", {{"FlyFileName", Quoted(kArrow)}}));
  } else if (skill) {
    events.push_back(EventGroup(0, 1, "0.1", {{"EffectFileName", Quoted(kSkillEffect)}}));
    events.push_back(EventGroup(1, 2, "0.4"));
    events.push_back(EventGroup(2, 4, "0.5"));
    events.push_back(EventGroup(3, 10, "0.6", {{"EffectFileName", Quoted(kTargetEffect)}}));
  } else if (index == 1 || index == 22) {
    groups += GroupText("LoopData", LoopDataKeys());
  } else {
    events.push_back(EventGroup(0, 5, "0.25"));
  }
  if (!events.empty()) groups += MotionEventDataGroup(events);
  return MotionFileText({{"MotionFileName", Quoted(kAnimationFolder + animation)}}, groups);
}

// Registers motions and combos for one race while adding the files they name to the shared tree.
// It keeps plain pointers to both, so neither may be moved or destroyed while the builder is in
// use.
class RaceTreeBuilder {
 public:
  RaceTreeBuilder(PlayerRaceTree* tree, PlayerRace* race) : tree_(tree), race_(race) {}

  void Add(uint16_t mode, const std::string& folderWord, const Rows& rows) {
    for (const Row& row : rows) {
      const std::string file = race_->folder + folderWord + row.file;
      // The counter belongs to the mode and number and carries on across calls. In mode 1,
      // "wait.msa" gets variant 0, and "wait_1.msa", added by a later call, gets variant 1.
      const uint8_t variant = variants_[{mode, row.index}]++;
      race_->motions.push_back({mode, row.index, variant, file, row.percentage});
      // A file named by several rows is written once, from the number that names it first, though
      // each row still makes a registration. The actions of modes 1 and 16 share their files this
      // way, so motionFileCount is lower than the number of motions.
      if (!tree_->files.count(file)) {
        tree_->files[file] = MotionFileFor(file, row.index);
        ++tree_->motionFileCount;
      }
    }
  }
  // Changes a motion that Add has already registered, so it has to come after it. If nothing
  // matches, nothing happens.
  void Weight(uint16_t mode, uint16_t index, uint8_t variant, uint8_t percentage) {
    for (RegisteredMotion& motion : race_->motions)
      if (motion.mode == mode && motion.index == index && motion.variant == variant)
        motion.percentage = percentage;
  }
  void Combo(uint16_t mode, uint16_t type, std::vector<uint32_t> steps) {
    // emplace keeps the steps already stored for a mode and type; a second call with the same pair
    // changes nothing.
    race_->combos.emplace(std::make_pair(mode, type), std::move(steps));
  }
  void StandardCombo(uint16_t mode) {
    const auto& combos = StandardCombos(mode);
    for (size_t t = 0; t < combos.size(); ++t) Combo(mode, static_cast<uint16_t>(t), combos[t]);
  }

 private:
  PlayerRaceTree* tree_;
  PlayerRace* race_;
  std::map<std::pair<uint16_t, uint16_t>, uint8_t> variants_;
};

void AddJob(PlayerRaceTree* tree, PlayerRace* race) {
  // Races four apart share a job, so 1 and 5 are both job 1 and differ only in their folders.
  const int job = static_cast<int>(race->race % 4);
  RaceTreeBuilder b(tree, race);
  b.Add(1, "intro/", {{22, "wait.msa"}, {23, "selected.msa"}, {24, "not_selected.msa"}});
  b.Add(1, "general/",
        {{1, "wait.msa"},
         {2, "walk.msa"},
         {3, "run.msa"},
         {5, "damage.msa", 50},
         {5, "damage_1.msa", 50},
         {8, "damage_2.msa", 50},
         {8, "damage_3.msa", 50},
         {6, "damage_flying.msa"},
         {7, "falling_stand.msa"},
         {9, "back_damage_flying.msa"},
         {10, "back_falling_stand.msa"},
         {11, "dead.msa"},
         {325, "dig.msa"}});
  if (job == 0 || job == 1) {
    // The plain wait was registered without a percentage. It gets 70 here to go with the second
    // wait's 30, while the other jobs have a single wait and keep 0.
    b.Weight(1, 1, 0, 70);
    b.Add(1, "general/", {{1, "wait_1.msa", 30}, {14, "attack.msa", 50}, {14, "attack_1.msa", 50}});
  } else {
    b.Add(1, "general/", {{14, "attack.msa", 50}, {14, "attack_1.msa", 50}});
  }
  b.Combo(1, 0, {14});
  b.Add(1, "skill/", SkillRows(job));
  b.Add(1, "action/", ActionRows());
  // The same rows and folder as for mode 1, so this adds registrations but no files.
  b.Add(16, "action/", ActionRows());
  b.Add(16, "wedding/", {{1, "wait.msa"}, {2, "walk.msa"}, {3, "walk.msa"}});

  const std::pair<uint8_t, uint8_t> w5050{50, 50}, w7030{70, 30};
  switch (job) {
    case 0:
      b.Add(2, ModeFolder(2), WeaponRows(w5050, 7));
      b.StandardCombo(2);
      b.Add(3, ModeFolder(3), WeaponRows(w7030, 7));
      b.StandardCombo(3);
      break;
    case 1: {
      b.Add(2, ModeFolder(2), WeaponRows(w7030, 7));
      b.StandardCombo(2);
      b.Add(4, ModeFolder(4), WeaponRows(w7030, 8));
      b.StandardCombo(4);
      Rows bow = WeaponRows(w7030, 0);
      bow.push_back({14, "attack.msa"});
      b.Add(5, ModeFolder(5), bow);
      b.Combo(5, 0, {14});
      break;
    }
    case 2:
      b.Add(2, ModeFolder(2), WeaponRows(std::nullopt, 7));
      b.StandardCombo(2);
      break;
    // Only job 3 gets here, as the remainder of 4 leaves no other value.
    default:
      b.Add(6, ModeFolder(6), WeaponRows(std::nullopt, 7));
      b.StandardCombo(6);
      b.Add(7, ModeFolder(7), WeaponRows(std::nullopt, 7));
      b.StandardCombo(7);
      break;
  }
  b.Add(8, "fishing/",
        {{1, "wait.msa"},
         {2, "walk.msa"},
         {3, "run.msa"},
         {26, "throw.msa"},
         {27, "fishing_wait.msa"},
         {28, "fishing_cancel.msa"},
         {29, "fishing_react.msa"},
         {30, "fishing_catch.msa"},
         {31, "fishing_fail.msa"}});

  Rows horse = HorseRows();
  // The splash skill belongs to the plain horse mode for this job, while jobs 0 and 1 get it with
  // their riding weapons below.
  if (job == 2) horse.push_back({173, "skill_splash.msa"});
  b.Add(9, ModeFolder(9), horse);
  std::vector<uint16_t> riding;
  bool splash = false;
  // The comma joins both assignments into one statement, so the if governs the two of them.
  if (job == 0) riding = {10, 11}, splash = true;
  if (job == 1) riding = {10, 12}, splash = true;
  if (job == 2) riding = {10};
  if (job == 3) riding = {14, 15};
  for (uint16_t mode : riding) {
    b.Add(mode, ModeFolder(mode), RidingWeaponRows(splash));
    b.Combo(mode, 0, {14, 15, 16});
  }
  if (job == 1) {
    b.Add(13, ModeFolder(13), HorseBowRows());
    b.Combo(13, 0, {14, 0, 0});
  }

  race->bones[1] = job == 0 ? "equip_right_hand" : "equip_right";
  if (job == 1 || job == 3) race->bones[3] = "equip_left";
  race->bones[5] = "Bip01 Spine2";
}

// The tree holds all contents as strings, so the binary file is copied by its range, which keeps
// zero bytes that a C string would end at.
std::string AnimationFile(const std::string& name) {
  gr2::File file;
  gr2::TrackGroup group{"pc"};
  group.tracks.push_back({"root", gr2::Curve::Identity(), gr2::Curve::Spline(1, {0, 1}, {0, 0, 0, 0, 1, 0}),
                          gr2::Curve::Null()});
  file.animations.push_back({name, 1, 1.0f / 30, {group}});
  const std::vector<uint8_t> bytes = gr2::WriteFile(file);
  return std::string(bytes.begin(), bytes.end());
}

PlayerRaceTree MakePlayerRaceTree() {
  PlayerRaceTree tree;
  const struct {
    uint32_t race;
    const char* shape;
    const char* folder;
  } kRaces[] = {
      {0, "msm/warrior_m.msm", "d:/tolv work/pc/warrior/"},
      {4, "msm/warrior_w.msm", "d:/tolv work/pc2/warrior/"},
      {1, "msm/assassin_w.msm", "d:/tolv work/pc/assassin/"},
      {5, "msm/assassin_m.msm", "d:/tolv work/pc2/assassin/"},
      {2, "msm/sura_m.msm", "d:/tolv work/pc/sura/"},
      {6, "msm/sura_w.msm", "d:/tolv work/pc2/sura/"},
      {3, "msm/shaman_w.msm", "d:/tolv work/pc/shaman/"},
      {7, "msm/shaman_m.msm", "d:/tolv work/pc2/shaman/"},
  };
  for (const auto& entry : kRaces) {
    PlayerRace race;
    race.race = entry.race;
    race.shapeFile = entry.shape;
    race.folder = entry.folder;
    const std::string folder = entry.folder;
    // The shape file is keyed by race.shapeFile, so this must come before the race is moved into
    // the tree. The counts "2" and "1" are plain text and have to be kept in step with the
    // children.
    tree.files[race.shapeFile] =
        RaceFileText({{"BaseModelFileName", Quoted(folder + "body.gr2")}},
                     BodyDataGroup("Shape", folder, "2",
                                   BodyChild("Shape", 0, {{"ShapeIndex", "0"}, {"Model", "body.gr2"}}) +
                                       BodyChild("Shape", 1,
                                                 {{"ShapeIndex", "1"},
                                                  {"Model", "body.gr2"},
                                                  {"SourceSkin", "body.dds"},
                                                  {"TargetSkin", "body_2.dds"}})) +
                         BodyDataGroup("Hair", folder, "1",
                                       BodyChild("Hair", 0,
                                                 {{"HairIndex", "0"},
                                                  {"Model", "hair.gr2"},
                                                  {"SourceSkin", "hair.dds"},
                                                  {"TargetSkin", "hair.dds"}})));
    tree.races.push_back(std::move(race));
  }
  // AddJob gets pointers to elements of tree.races, and growing the vector could move them, so no
  // race may be appended while it runs.
  for (PlayerRace& race : tree.races) AddJob(&tree, &race);

  // These five must cover every animation MotionFileFor can choose; a new one there needs its name
  // here as well, or motion files would name an animation the tree lacks.
  for (const char* name : {"stand", "move", "attack", "skill", "dig"}) {
    const std::string path = std::string(kAnimationFolder) + name + ".gr2";
    tree.files[path] = AnimationFile(name);
    tree.animations.push_back(path);
  }
  const std::string sparks = "BoundingSphereRadius 0\n" + ParticleGroup();
  // The arrow trail is not named by a motion event but by the arrow script below, which gives only
  // the bare file name. The four effects share one particle text.
  for (const char* effect : {kHitEffect, kSkillEffect, kTargetEffect, kArrowTrail}) {
    tree.files[effect] = sparks;
    tree.effects.push_back(effect);
  }
  tree.files[kArrow] = FlyingScript({}, AttachDataGroup({{"AttachFile", "arrow_trail.mse"}}));
  tree.projectiles.push_back(kArrow);
  return tree;
}

}  // namespace

const PlayerRaceTree& GetPlayerRaceTree() {
  // The local static is built on the first call, and the language makes concurrent first calls
  // wait for it. Callers share this one constant tree and must copy it to change anything.
  static const PlayerRaceTree tree = MakePlayerRaceTree();
  return tree;
}

}  // namespace nerim::test
