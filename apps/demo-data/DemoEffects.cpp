#include "DemoEffects.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "LoadingTables.h"
#include "writers/EffectScriptWriter.h"
#include "writers/FlyingScriptWriter.h"
#include "writers/ImageWriters.h"

namespace demo_effects {

namespace {

// The ground click's mark, which the loading registers for the player beside the tables.
constexpr char kClickMark[] = "d:/tolv work/effect/etc/click/click.mse";

// The pictures the races' own effects name (the writers' default particle textures): beside the hit
// effect, and the one every effect may share.
constexpr char kRaceSpark[] = "d:/tolv work/effect/pc/spark.dds";
constexpr char kSharedSpark[] = "d:/tolv work/shared.dds";

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// How an effect looks, by a word of its file's name: the first row whose word the name holds decides.
struct Look {
  const char* word;
  const char* red;
  const char* green;
  const char* blue;
  bool lasting;  // an affect or a weapon's glow, shown as long as it lasts
};

const Look kLooks[] = {
    // Potions and their automatic kind.
    {"_red", "1", "0.25", "0.2", false},
    {"_blue", "0.3", "0.5", "1", false},
    {"_green", "0.3", "1", "0.35", false},
    {"_purple", "0.7", "0.35", "1", false},
    {"_yellow", "1", "0.9", "0.3", false},
    // The talismans' elements.
    {"fuoco", "1", "0.45", "0.1", false},
    {"ghiaccio", "0.6", "0.85", "1", false},
    {"vento", "0.6", "1", "0.7", false},
    {"terra", "0.7", "0.5", "0.3", false},
    {"oscuro", "0.45", "0.3", "0.6", false},
    {"lampo", "1", "1", "0.5", false},
    // Blows of fire and lightning, the refined weapons' and armours' glows.
    {"flame", "1", "0.5", "0.15", false},
    {"light_", "0.55", "0.75", "1", false},
    {"sword_", "0.6", "0.8", "1", true},
    {"armor", "0.8", "0.9", "1", true},
    {"acc_", "1", "0.9", "0.6", true},
    // Marks over characters: teams, the ruler, the game master, the hunt, a boss.
    {"team_a", "1", "0.3", "0.3", true},
    {"team_b", "0.3", "0.5", "1", true},
    {"king", "1", "0.85", "0.3", true},
    {"gm", "1", "0.95", "0.6", true},
    {"auto_hunt", "0.6", "1", "0.6", true},
    {"boss", "1", "0.35", "0.2", true},
    {"slow", "0.6", "0.6", "0.75", true},
    {"ready", "1", "1", "0.8", true},
    {"chunwoon", "0.6", "0.85", "1", true},
    {"_hand", "0.6", "0.85", "1", true},
    {"_loop", "0.85", "0.85", "1", true},
    // One-shot sparks: a kill, a stun, the emoticons, the skill's level, the voice, the rest.
    {"kill", "1", "0.3", "0.2", false},
    {"stun", "1", "1", "0.5", false},
    {"emoticon", "1", "0.95", "0.7", false},
    {"skillup", "1", "0.85", "0.3", false},
    {"voice", "0.75", "1", "0.85", false},
    {"click", "0.4", "1", "0.4", false},
    {"", "1", "0.9", "0.7", false},
};

const Look& LookOf(const std::string& file) {
  for (const Look& look : kLooks)
    if (file.find(look.word) != std::string::npos) return look;
  return kLooks[std::size(kLooks) - 1];
}

std::string EffectOf(const std::string& file) {
  const Look& look = LookOf(file);
  return look.lasting ? SparkBurst(look.red, look.green, look.blue, "20", "1", "12", true)
                      : SparkBurst(look.red, look.green, look.blue, "60", "0.8", "24");
}

// A projectile that carries its own spark (the same name, ".mse" for ".msf", beside it).
void AddProjectile(const std::string& file, const std::set<std::string>& made,
                   std::vector<nerim::test::ArtFile>* files) {
  if (made.count(file)) return;
  const std::string carried = file.substr(0, file.size() - 4) + ".mse";
  const std::string name = carried.substr(carried.rfind('/') + 1);
  files->push_back({file, Bytes(nerim::test::FlyingScript(
                              {{"InitialVelocity", "600"}, {"Range", "1500"}},
                              nerim::test::AttachDataGroup({{"AttachFile", name}, {"TailColor", "4294946880"}})))});
  if (!made.count(carried)) files->push_back({carried, Bytes(EffectOf(carried))});
}

// A soft round spark on black, white at its heart.
std::vector<uint8_t> SparkPicture() {
  nerim::test::RgbaImage image(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float dx = float(x) + 0.5f - 8.0f, dy = float(y) + 0.5f - 8.0f;
      const float glow = std::max(0.0f, 1.0f - (dx * dx + dy * dy) / 64.0f);
      const uint8_t level = uint8_t(255.0f * glow);
      image.set(x, y, level, level, level, level);
    }
  return nerim::test::WriteDds(nerim::test::DdsLayout::A8R8G8B8, {image});
}

}  // namespace

std::string SparkBurst(const char* red, const char* green, const char* blue, const char* speed,
                       const char* seconds, const char* count, bool lasting) {
  const std::string texture = std::string("\"") + kSparkPicture + "\"";
  return "BoundingSphereRadius 0\n" +
         nerim::test::ParticleGroup({{"MaxEmissionCount", count},
                                     {"CycleLength", seconds},
                                     {"CycleLoopEnable", lasting ? "1" : "0"},
                                     {"LoopCount", "0"},
                                     {"EmitterShape", "0"},
                                     {"EmitterAdvancedType", "0"},
                                     {"EmitterEmitFromEdgeFlag", "0"},
                                     {"EmittingSize", "0 0 0"},
                                     {"EmittingRadius", "20"},
                                     {"TimeEventEmittingDirectionX", "0 0.5"},
                                     {"TimeEventEmittingVelocity", std::string("0 ") + speed},
                                     {"TimeEventEmissionCountPerSecond", std::string("0 ") + count},
                                     {"TimeEventLifeTime", std::string("0 ") + seconds}},
                                    {{"SrcBlendType", "5"},
                                     {"DestBlendType", "2"},
                                     {"BillboardType", "0"},
                                     {"AttachEnable", "0"},
                                     {"TexAniType", "0"},
                                     {"TimeEventGravity", "0 0"},
                                     {"TimeEventColorRed", std::string("0 ") + red},
                                     {"TimeEventColorGreen", std::string("0 ") + green},
                                     {"TimeEventColorBlue", std::string("0 ") + blue},
                                     {"TimeEventAlpha", "0 1 1 0"},
                                     {"TextureFiles", texture}});
}

std::vector<nerim::test::ArtFile> RegisteredEffects(const std::set<std::string>& made) {
  std::set<std::string> effects = {kClickMark};
  for (const SEffectData& row : g_vEffectData) effects.insert(row.file);
  for (const SEmoticonEffectData& row : g_vEmotionEffectData) effects.insert(row.file);

  std::vector<nerim::test::ArtFile> files;
  for (const std::string& file : effects)
    if (!made.count(file)) files.push_back({file, Bytes(EffectOf(file))});
  for (const SFlyEffectData& row : g_vFlyEffectData) AddProjectile(row.file, made, &files);
  for (const char* picture : {kRaceSpark, kSharedSpark})
    if (!made.count(picture)) files.push_back({picture, SparkPicture()});
  return files;
}

}  // namespace demo_effects
