// Makes a data directory the client starts on, from our own material only: every archive start-up
// registers (small, written with the archive writer), the three required monsters as races with their
// models, motions and fights (an attack with a hit effect, a swing's sound in "sound.ipk" and a screen
// shake, and a combo), the eight player races with their motions, the NPC list and race heights, the UI
// scripts and the interface pictures they show in the root archive, the demo's map (its folder, the
// atlas, its environment set and the pictures the world's passes load (water frames, the guild areas'
// white, the see-through alpha, the error picture, the flare pieces, the sun and the clouds) in
// "maps.ipk", its texture set in "textureset.ipk", its objects' property files in "Property.ipk", their
// models and trees in "tw_zone.ipk", the wind's sound in "sound.ipk"; the fountain is the demo's effect in
// the root archive, as are the shop add-on's skin table and its two skins; the minimap's and atlas'
// pictures, the meadow's atlas picture in "maps.ipk" and its mark file in "locale.ipk"), the locale texts,
// the game tables (items with their icons and models, monsters, scales, shining effects, the main character's
// two skills with their icons in the root archive), the compiled script library "lib", fonts copied from
// Debian's packages, the locale configuration and the updater's configuration that skips the update (there is
// no patch server for the demo). Variants for end-to-end tests leave out or add archives, damage a library
// file or drop in the update marker.
//
// Files the player changes ("ravok2.cfg", "interface.cfg", "UserData") are never written; the
// locale and updater configurations only when they are missing. Everything else is written again.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DemoEffects.h"
#include "PackList.h"
#include "writers/ActorBodyWriters.h"
#include "writers/AttributeFileWriter.h"
#include "writers/ChatWriters.h"
#include "writers/EffectMeshWriter.h"
#include "writers/EffectScriptWriter.h"
#include "writers/FlyingScriptWriter.h"
#include "writers/GameTableWriters.h"
#include "writers/HudArtwork.h"
#include "writers/ImageWriters.h"
#include "writers/MapBuilder.h"
#include "writers/PlovArchiveWriter.h"
#include "writers/RaceFileWriters.h"
#include "writers/SkillFileWriters.h"
#include "writers/SoundWriters.h"
#include "writers/UiArtwork.h"
#include "writers/WikiFileWriters.h"

namespace {

namespace fs = std::filesystem;
using nerim::test::PlovArchiveWriter;
using nerim::test::PlovStorage;
using nerim::test::RgbaImage;

constexpr char kModelArchive[] = "tw_monster.ipk";
// The player races: those of the "pc" folders and the first four shape files, and those of "pc2".
constexpr char kPlayerArchive[] = "tw_pc.ipk";
constexpr char kPlayerArchive2[] = "tw_pc2.ipk";
constexpr char kLocaleArchive[] = "locale.ipk";
constexpr char kSoundArchive[] = "sound.ipk";
constexpr char kMapArchive[] = "maps.ipk";
constexpr char kTextureSetArchive[] = "textureset.ipk";
// The item icons, and the models of the sword, the bow, the armour and the red potion.
constexpr char kIconArchive[] = "icon.ipk";
constexpr char kItemModelArchive[] = "tw_etc.ipk";
// The meadow's placed objects: their property files with "property/list", and their models and trees.
constexpr char kPropertyArchive[] = "Property.ipk";
constexpr char kZoneArchive[] = "tw_zone.ipk";
// The demo's effect and projectile, where the game keeps its effects (the effect's sound script is
// found under "sound/" by the same path).
constexpr char kEffectFolder[] = "d:/tolv work/effect/demo/";
constexpr char kEffectSoundFolder[] = "sound/effect/demo/";

// Fonts under the names the GDI emulation looks for (the default face, Tahoma and Arial in regular
// and bold, and the Korean code page's face, GulimChe, a fixed-width Hangul face), from the files of
// fonts-dejavu-core, fonts-liberation2 and fonts-nanum.
struct SFont {
  const char* target;
  const char* source;
};
const SFont kFonts[] = {
    {"default.ttf", "DejaVuSans.ttf"},
    {"tahoma.ttf", "DejaVuSans.ttf"},
    {"tahomabd.ttf", "DejaVuSans-Bold.ttf"},
    {"LiberationSans-Regular.ttf", "LiberationSans-Regular.ttf"},
    {"LiberationSans-Bold.ttf", "LiberationSans-Bold.ttf"},
    {"gulimche.ttf", "NanumGothicCoding.ttf"},
};

struct SOptions {
  fs::path dest;
  fs::path pylib = NERIM_DEMO_PYLIB;
  std::vector<fs::path> scripts;
  fs::path localeDir;
  std::string localeName = "tr";
  int codePage = 1254;
  std::vector<fs::path> fontDirs;
  std::set<std::string> without;
  std::vector<std::string> extra;
  std::string libWrongSize;
  std::string libWrongCrc;
  bool updateMarker = false;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: nerim-demo-data [options] DEST\n"
               "  --pylib DIR             the compiled script library copied as \"lib\"\n"
               "                          (default: the build's, %s)\n"
               "  --scripts PATH          a directory (every file below it, by its path there) or one\n"
               "                          file (by its name) for \"root.ipk\"; repeatable\n"
               "                          (default: %s)\n"
               "  --locale-dir DIR        locale texts for \"locale.ipk\", stored below \"locale/\"\n"
               "                          (default: %s)\n"
               "  --locale NAME           the locale of \"locale.cfg\" (default tr)\n"
               "  --code-page N           its code page (default 1254)\n"
               "  --font-dir DIR          where the Debian font files are; repeatable\n"
               "                          (default: /usr/share/fonts/truetype/dejavu, .../liberation2\n"
               "                          and .../nanum)\n"
               "variants:\n"
               "  --without-archive NAME  leave out one of the listed archives\n"
               "  --extra-archive NAME    add an archive start-up does not list\n"
               "  --lib-wrong-size FILE   make lib/FILE one byte longer\n"
               "  --lib-wrong-crc FILE    change one byte of lib/FILE\n"
               "  --update-marker         write the update marker \"newpatch.exe\"\n",
               NERIM_DEMO_PYLIB, NERIM_DEMO_SCRIPTS, NERIM_DEMO_LOCALE);
  std::exit(2);
}

bool Fail(const char* format, const std::string& what) {
  std::fprintf(stderr, "nerim-demo-data: ");
  std::fprintf(stderr, format, what.c_str());
  std::fprintf(stderr, "\n");
  return false;
}

bool IsListed(const std::string& name) {
  for (const char* listed : kPackList)
    if (name == listed) return true;
  return false;
}

bool ParseOptions(int argc, char** argv, SOptions* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (arg == "--pylib") {
      o->pylib = value();
    } else if (arg == "--scripts") {
      o->scripts.emplace_back(value());
    } else if (arg == "--locale-dir") {
      o->localeDir = value();
    } else if (arg == "--locale") {
      o->localeName = value();
    } else if (arg == "--code-page") {
      o->codePage = std::atoi(value().c_str());
    } else if (arg == "--font-dir") {
      o->fontDirs.emplace_back(value());
    } else if (arg == "--without-archive") {
      o->without.insert(value());
    } else if (arg == "--extra-archive") {
      o->extra.push_back(value());
    } else if (arg == "--lib-wrong-size") {
      o->libWrongSize = value();
    } else if (arg == "--lib-wrong-crc") {
      o->libWrongCrc = value();
    } else if (arg == "--update-marker") {
      o->updateMarker = true;
    } else if (arg == "-h" || arg == "--help" || (!arg.empty() && arg[0] == '-') || !o->dest.empty()) {
      Usage();
    } else {
      o->dest = arg;
    }
  }
  if (o->dest.empty()) Usage();
  if (o->scripts.empty()) o->scripts.emplace_back(NERIM_DEMO_SCRIPTS);
  if (o->localeDir.empty()) o->localeDir = NERIM_DEMO_LOCALE;
  if (o->fontDirs.empty()) {
    o->fontDirs.emplace_back("/usr/share/fonts/truetype/dejavu");
    o->fontDirs.emplace_back("/usr/share/fonts/truetype/liberation2");
    o->fontDirs.emplace_back("/usr/share/fonts/truetype/nanum");
  }
  if (o->localeName.empty() || o->localeName.find_first_of(" \t\r\n/\\") != std::string::npos)
    return Fail("the locale name \"%s\" must be one word", o->localeName);
  for (const std::string& name : o->without)
    if (!IsListed(name)) return Fail("%s is not a listed archive", name);
  for (const std::string& name : o->extra) {
    const bool plainName = name.size() > 4 && name.compare(name.size() - 4, 4, ".ipk") == 0 &&
                           name.find_first_of("/\\") == std::string::npos;
    if (!plainName || IsListed(name) || name == kRootPackName)
      return Fail("%s cannot be an unlisted archive", name);
  }
  return true;
}

bool ReadBytes(const fs::path& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out) || Fail("cannot write %s", path.string());
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

using TFiles = std::map<std::string, fs::path>;

// Files below a directory as (name relative to it, path), or one file by its own name.
bool Collect(const fs::path& source, const std::string& prefix, TFiles* files) {
  std::error_code ec;
  if (fs::is_regular_file(source, ec)) {
    (*files)[prefix + source.filename().generic_string()] = source;
    return true;
  }
  if (!fs::is_directory(source, ec)) return Fail("%s does not exist", source.string());
  for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file())
      (*files)[prefix + fs::relative(it->path(), source).generic_string()] = it->path();
  return !ec || Fail("cannot list %s", source.string());
}

// An archive entry is never empty.
bool CheckNotEmpty(const TFiles& files) {
  std::error_code ec;
  for (const auto& [name, path] : files)
    if (fs::file_size(path, ec) == 0 || ec) return Fail("%s is empty", path.string());
  return true;
}

bool AddFiles(const TFiles& files, PlovArchiveWriter* writer) {
  for (const auto& [name, path] : files) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(path, &bytes)) return Fail("cannot read %s", path.string());
    writer->Add(name, std::move(bytes), PlovStorage::kLz4);
  }
  return true;
}

std::string MarkerText(const std::string& archive) {
  return "Demo archive " + archive + " of the Nerim client: generated, holds no game data.\n";
}

// The swing of the monsters' attacks, in "sound.ipk".
constexpr char kMonsterSwingSound[] = "sound/monster/swing.wav";
// The player races' attacks name their swing here (the race writer's motion events).
constexpr char kPlayerSwingSound[] = "sound/pc/swing.wav";
// The hit effect on a monster's hand: the player races' own.
constexpr char kMonsterHitEffect[] = "d:/tolv work/effect/pc/hit.mse";

std::string DemoNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A hit window's weapon positions: steps of the blade, from the body 150 units out, sweeping an arc from
// -60 to 60 degrees in front (-y in the actor's frame) at a height, the first at start seconds and each
// next one step seconds later.
std::string DemoSweep(int steps, float start, float step, const std::string& height) {
  std::string positions;
  for (int k = 0; k < steps; ++k) {
    const float angle =
        (-60.0f + 120.0f * static_cast<float>(k) / static_cast<float>(steps - 1)) * 0.017453292f;
    const float time = start + step * static_cast<float>(k);
    positions += (positions.empty() ? "" : " ") + DemoNumber(time) + " 0 0 " + height + " " +
                 DemoNumber(std::round(150.0f * std::sin(angle))) + " " +
                 DemoNumber(std::round(-150.0f * std::cos(angle))) + " " + height;
  }
  return positions;
}

// A hit window of a 150-unit blade on a bone, with its weapon positions.
std::string DemoHitWindow(int index, const std::string& start, const std::string& end, const char* bone,
                          const std::string& positions) {
  char name[16];
  std::snprintf(name, sizeof name, "HitData%02d", index);
  return nerim::test::GroupText(name, {{"AttackingStartTime", start},
                                       {"AttackingEndTime", end},
                                       {"AttackingBone", std::string("\"") + bone + "\""},
                                       {"WeaponLength", "150"},
                                       {"HitPosition", positions}});
}

// A demo blow's attacking group around its hit windows: it pushes nothing and may hit any number of
// victims.
std::string DemoAttackingData(const char* motionType, int windowCount, const std::string& windows) {
  return nerim::test::GroupText("AttackingData",
                                {{"AttackType", "0"},
                                 {"HittingType", "2"},
                                 {"StiffenTime", "0.1"},
                                 {"InvisibleTime", "0.3"},
                                 {"ExternalForce", "0"},
                                 {"HitLimitCount", "0"},
                                 {"MotionType", motionType},
                                 {"HitDataCount", std::to_string(windowCount)}},
                                {}, windows);
}

// A monster's blow, as its motion file holds it: three hit windows of eight weapon positions sweeping
// an arc from -60 to 60 degrees 150 units out; a normal attack (motion type 1) with the hit effect on the
// hand, the swing's sound and a screen shake near the player, or a combo step (motion type 2) with its
// input window.
std::string DemoMonsterAttack(const std::string& animation, bool combo) {
  using nerim::test::GroupText;
  std::string windows;
  for (int w = 0; w < 3; ++w) {
    const float start = 0.2f + 0.2f * static_cast<float>(w);
    windows += DemoHitWindow(w, DemoNumber(start), DemoNumber(0.34f + 0.2f * static_cast<float>(w)),
                             "equip_right_hand", DemoSweep(8, start, 0.02f, "60"));
  }
  std::string groups = DemoAttackingData(combo ? "2" : "1", 3, windows);
  if (combo) {
    groups += GroupText("ComboInputData",
                        {{"PreInputTime", "0.3"}, {"DirectInputTime", "0.6"}, {"InputLimitTime", "0.9"}});
  } else {
    const std::string quoted = std::string("\"") + kMonsterHitEffect + "\"";
    groups += nerim::test::MotionEventDataGroup(
        {nerim::test::EventGroup(0, 5, "0.2",
                                 {{"SoundFileName", std::string("\"") + kMonsterSwingSound + "\""}}),
         nerim::test::EventGroup(1, 1, "0.3",
                                 {{"IndependentFlag", "0"},
                                  {"AttachingEnable", "1"},
                                  {"FollowingEnable", "0"},
                                  {"AttachingBoneName", "\"equip_right_hand\""},
                                  {"EffectFileName", quoted},
                                  {"EffectPosition", "0 0 0"}}),
         nerim::test::EventGroup(2, 2, "0.35",
                                 {{"DuringTime", "0.3"}, {"Power", "3"}, {"AffectingRange", "800"}})});
  }
  return nerim::test::MotionFileText({{"MotionFileName", "\"" + animation + "\""}, {"MotionDuration", "1"}},
                                     groups);
}

// The three required monsters and the NPC as races of their folders: motion lists, motions and pictures, each
// with a skinned body on the actors' skeleton (named as its model, so that its animations bind to it), its
// animations (walking at 150 and running at 300 units a second by root motion), an attribute file of a
// cylinder around the body that others walk round, a defending sphere on the chest, and its fight
// (DemoMonsterAttack): the attack and a combo of two steps. The demo servers' NPC, the meadow's keeper, is
// made the same way in the NPC folders.
constexpr char kDemoNpcModel[] = "d:/tolv work/npc/keeper/keeper.msm";

std::vector<nerim::test::ArtFile> DemoMonsters() {
  using namespace nerim::test;
  // The wolf grey, the stray dog brown, the stone slate, the keeper purple: apart from each other, from
  // the grass and from the player races' blue.
  const uint32_t kColours[] = {0xFF8C8C96u, 0xFFB0783Cu, 0xFF5A6E82u, 0xFF9C4FC8u};
  std::vector<std::string> raceFiles(std::begin(kRequiredMonsterModels), std::end(kRequiredMonsterModels));
  raceFiles.push_back(kDemoNpcModel);
  std::vector<ArtFile> files;
  for (size_t i = 0; i < raceFiles.size(); ++i) {
    const std::string raceFile = raceFiles[i];
    const std::string folder = raceFile.substr(0, raceFile.rfind('/') + 1);
    const std::string name = raceFile.substr(folder.size(), raceFile.rfind('.') - folder.size());
    for (auto& [file, bytes] : MonsterRaceFiles(raceFile, kColours[i])) {
      if (file == folder + name + ".gr2") {
        bytes = gr2::WriteFile(ActorBodyModel(name, folder + name + ".png"));
      } else if (file == folder + name + ".png") {
        // One solid colour (the writers' picture is a checker of two shades): each race shows in a
        // colour of its own that a picture of the meadow can be checked for.
        bytes = WritePng(SolidImage(8, 8, kColours[i]));
      } else if (file == raceFile) {
        const std::string attribute = "AttributeFileName\t\"" + folder + name + ".mdatr\"\n";
        bytes.insert(bytes.end(), attribute.begin(), attribute.end());
        // A defending sphere around the chest: what the pointer picks and the player's blows hit (wide, for
        // the demo sword's short reach from where the player stops to strike).
        const std::string defending = GroupText(
            "AttachingData", {{"AttachingDataCount", "1"}}, {},
            GroupText("AttachingData00",
                      {{"AttachingDataType", "1"},
                       {"isAttaching", "1"},
                       {"AttachingModelIndex", "0"},
                       {"AttachingBoneName", "\"Bip01 Spine2\""},
                       {"CollisionType", "3"},
                       {"SphereDataCount", "1"}},
                      {}, GroupText("SphereData00", {{"Radius", "80"}, {"Position", "0 0 0"}})));
        bytes.insert(bytes.end(), defending.begin(), defending.end());
      } else if (file == folder + "attack.msa") {
        const std::string attack = DemoMonsterAttack(folder + name + "_attack.gr2", false);
        bytes.assign(attack.begin(), attack.end());
      } else if (file == folder + "motlist.txt") {
        const std::string combo = MotionListText({{"GENERAL", "COMBO_ATTACK", "combo_1.msa", std::nullopt},
                                                  {"GENERAL", "COMBO_ATTACK1", "combo_2.msa", std::nullopt}});
        bytes.insert(bytes.end(), combo.begin(), combo.end());
      } else if (file.size() > 4 && file.compare(file.size() - 4, 4, ".gr2") == 0) {
        // "<name>_<motion>.gr2": the motion's animation of the body.
        const std::string motion =
            file.substr(folder.size() + name.size() + 1, file.size() - folder.size() - name.size() - 5);
        const float speed = motion == "walk" ? 150.0f : motion == "run" ? 300.0f : 0.0f;
        bytes = gr2::WriteFile(ActorAnimation(name, {motion, 1.0f, speed}));
      }
      files.emplace_back(file, std::move(bytes));
    }
    for (const char* step : {"combo_1.msa", "combo_2.msa"}) {
      const std::string combo = DemoMonsterAttack(folder + name + "_attack.gr2", true);
      files.emplace_back(folder + step, std::vector<uint8_t>(combo.begin(), combo.end()));
    }
    attr::File attribute;
    attr::Shape cylinder;
    cylinder.type = 3;
    cylinder.name = "body";
    cylinder.dimensions = {kActorBodyHalfWidth, kActorBodyHeight, 0.0f};
    attribute.shapes.push_back(cylinder);
    files.emplace_back(folder + name + ".mdatr", attr::WriteFile(attribute));
  }
  return files;
}

// The monsters by number (the stone by its folder's alias) and their heights, read by the loading thread:
// each the height of its body (the actors' column, kActorBodyHeight: 180), so that what is placed by the
// head (the name tag, the damage numbers) stands where the body ends, not inside it.
const char kNpcList[] =
    "#vnum\tname\n"
    "101\twolf\n"
    "102\tstray_dog\n"
    "8001\travokstone_01\n"
    "20001\tkeeper\n"
    "0\travokstone_01\travokstone\n";
const char kRaceHeights[] = "101\t180\n102\t180\n8001\t180\n20001\t180\n";

// What the player races' shape files name in each race's folder: the body on the actors' skeleton as the
// model "pc" with its first level of detail, the hair, and their pictures (PNG bytes under the ".dds"
// names, which the image loader tells by their content).
std::vector<nerim::test::ArtFile> DemoPlayerBody(const std::string& folder) {
  using namespace nerim::test;
  return {{folder + "body.gr2", gr2::WriteFile(ActorBodyModel("pc", folder + "body.dds", 4))},
          {folder + "body_lod_01.gr2", gr2::WriteFile(ActorBodyModel("pc", folder + "body.dds", 1))},
          {folder + "hair.gr2", gr2::WriteFile(ActorHairModel("hair", folder + "hair.dds"))},
          {folder + "body.dds", WritePng(SolidImage(8, 8, kActorBodyColour))},
          {folder + "body_2.dds", WritePng(SolidImage(8, 8, kActorBodySkinColour))},
          {folder + "hair.dds", WritePng(SolidImage(8, 8, kActorHairColour))}};
}

// The player's blow: a combo step (motion type 2, each window hits a victim once) whose one hit window
// sweeps the blade, from the body 150 units out, through an arc from -60 to 60 degrees in front (-y in the
// actor's frame) at the chest's height. The player stops to strike where a monster's defending sphere
// (radius 80, 90 up) comes within 150 units, its centre up to about 210 units away on the ground: the
// blade's reach with its own radius (20) and the sphere's covers that.
std::string DemoPlayerAttack() {
  return DemoAttackingData("2", 1,
                           DemoHitWindow(0, "0.3", "0.6", "equip_right", DemoSweep(11, 0.3f, 0.03f, "90")));
}

// The player races' animations of the body "pc": held poses, and walking (the tree's "move") at 150 and
// running at 300 units a second by root motion. The run motions name an animation of their own, and the
// attacks strike with the demo's blow (DemoPlayerAttack) instead of the race tree's token windows, which
// reach no monster.
constexpr char kPlayerAnimations[] = "d:/tolv work/pc/anim/";
std::vector<uint8_t> DemoPlayerFile(const std::string& name, const std::string& bytes) {
  using namespace nerim::test;
  const std::string animations = kPlayerAnimations;
  if (name.compare(0, animations.size(), animations) == 0) {
    const std::string motion = name.substr(animations.size(), name.size() - animations.size() - 4);
    return gr2::WriteFile(ActorAnimation("pc", {motion, 1.0f, motion == "move" ? 150.0f : 0.0f}));
  }
  std::string text = bytes;
  if (name.size() > 8 && name.compare(name.size() - 8, 8, "/run.msa") == 0) {
    const size_t at = text.find("move.gr2");
    if (at != std::string::npos) text.replace(at, 8, "run.gr2");
  }
  static const std::string treeAttack = AttackingDataGroup();
  if (const size_t at = text.find(treeAttack); at != std::string::npos)
    text.replace(at, treeAttack.size(), DemoPlayerAttack());
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The player races of the writers' race tree: the "pc" folders with the animations, effects and the first
// four shape files in one archive, the "pc2" folders and the rest in the other; each race's folder with
// its body and hair.
void AddPlayerRaces(const char* archive, PlovArchiveWriter* writer) {
  const nerim::test::PlayerRaceTree& tree = nerim::test::GetPlayerRaceTree();
  const bool secondArchive = std::strcmp(archive, kPlayerArchive2) == 0;
  std::set<std::string> second;
  for (const nerim::test::PlayerRace& race : tree.races)
    if (race.folder.find("/pc2/") != std::string::npos) second.insert(race.shapeFile);
  for (const auto& [name, bytes] : tree.files) {
    const bool inSecond = name.find("/pc2/") != std::string::npos || second.count(name);
    if (inSecond == secondArchive) writer->Add(name, DemoPlayerFile(name, bytes), PlovStorage::kLz4);
  }
  if (!secondArchive) {
    const std::string run = std::string(kPlayerAnimations) + "run.gr2";
    writer->Add(run, nerim::test::gr2::WriteFile(nerim::test::ActorAnimation("pc", {"run", 1.0f, 300.0f})),
                PlovStorage::kLz4);
  }
  for (const nerim::test::PlayerRace& race : tree.races)
    if ((race.folder.find("/pc2/") != std::string::npos) == secondArchive)
      for (auto& [name, bytes] : DemoPlayerBody(race.folder))
        writer->Add(name, std::move(bytes), PlovStorage::kLz4);
}

// ---- the interface pictures of the demo's window, drawn here ----------------------------------

constexpr char kArtFolder[] = "d:/tolv work/ui/demo/";

void Put(RgbaImage* image, int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  image->set(x, y, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
}

void Fill(RgbaImage* image, int left, int top, int right, int bottom, uint32_t argb) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) Put(image, x, y, argb);
}

void Frame(RgbaImage* image, int left, int top, int right, int bottom, uint32_t argb) {
  Fill(image, left, top, right, top + 1, argb);
  Fill(image, left, bottom - 1, right, bottom, argb);
  Fill(image, left, top, left + 1, bottom, argb);
  Fill(image, right - 1, top, right, bottom, argb);
}

// A colour between two, t in 0..1.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
    out |= uint32_t(std::lround(ca + (cb - ca) * std::clamp(t, 0.0f, 1.0f))) << shift;
  }
  return out;
}

// A disc with a soft edge and light from the top left.
void Disc(RgbaImage* image, float cx, float cy, float radius, uint32_t argb) {
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d > radius) continue;
      const float light = 1.0f - std::sqrt((dx + radius * 0.4f) * (dx + radius * 0.4f) +
                                           (dy + radius * 0.4f) * (dy + radius * 0.4f)) /
                                     (radius * 1.6f);
      Put(image, x, y, Mix(Mix(argb, 0xFF000000u | 0x101010u, 0.45f), Mix(argb, 0xFFFFFFFFu, 0.5f), light));
    }
}

nerim::test::ArtFile Png(const std::string& name, const RgbaImage& image) {
  return {kArtFolder + name, nerim::test::WritePng(image)};
}

// A bevelled bar from top to bottom colour.
RgbaImage ButtonFace(int width, int height, uint32_t top, uint32_t bottom, uint32_t border) {
  RgbaImage image(width, height);
  for (int y = 0; y < height; ++y)
    Fill(&image, 0, y, width, y + 1, Mix(top, bottom, float(y) / float(height - 1)));
  Frame(&image, 0, 0, width, height, border);
  Fill(&image, 1, 1, width - 1, 2, Mix(top, 0xFFFFFFFF, 0.35f));
  return image;
}

// ---- the pictures the world's passes load, drawn here --------------------------------------------

// A picture of the world as the game keeps them: DDS with its mip levels.
std::pair<std::string, std::vector<uint8_t>> WorldDds(const std::string& name, const RgbaImage& image) {
  return {name, nerim::test::WriteDds(nerim::test::DdsLayout::A8R8G8B8, nerim::test::MipChain(image))};
}

// A soft round light: colour at the centre, fading to nothing at the radius (ring: bright at it).
RgbaImage SoftLight(int size, uint32_t argb, bool ring) {
  RgbaImage image(size, size);
  const float c = float(size) / 2.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c) / c;
      const float a = ring ? std::max(0.0f, 1.0f - std::fabs(d - 0.8f) * 6.0f) : std::max(0.0f, 1.0f - d * d);
      image.set(x, y, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(255.0f * a));
    }
  return image;
}

// The 30 water frames (rippled blue, the ripples moving a step a frame), the guild areas' white, the
// see-through blockers' alpha (clear in the middle of the screen), the texture sets' error picture, the
// lens flare's pieces and the sun, and the meadow's clouds.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoWorldPictures() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  constexpr float kTwoPi = 6.2831853f;
  for (int n = 0; n < 30; ++n) {
    RgbaImage water(64, 64);
    const float phase = kTwoPi * float(n) / 30.0f;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const float u = kTwoPi * float(x) / 64.0f, v = kTwoPi * float(y) / 64.0f;
        const float ripple =
            0.5f + 0.25f * std::sin(2 * u + v + phase) + 0.25f * std::sin(3 * v - u - 2 * phase);
        const uint32_t colour = Mix(0xFF1D4E86u, 0xFF6FB2E0u, ripple);
        Put(&water, x, y, colour);
      }
    char name[64];
    std::snprintf(name, sizeof name, "d:/tolv Work/special/water/%02d.dds", n + 1);
    files.push_back(WorldDds(name, water));
  }
  RgbaImage white(8, 8);
  Fill(&white, 0, 0, 8, 8, 0xFFFFFFFFu);
  files.push_back(WorldDds("d:/tolv work/special/white.dds", white));
  RgbaImage blocker(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float d = std::hypot(float(x) + 0.5f - 32.0f, float(y) + 0.5f - 32.0f) / 32.0f;
      blocker.set(x, y, 255, 255, 255, uint8_t(std::clamp(80.0f + 175.0f * d, 0.0f, 255.0f)));
    }
  files.push_back(WorldDds("d:/tolv Work/special/PCBlockerAlpha.dds", blocker));
  RgbaImage error(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) Put(&error, x, y, (x / 2 + y / 2) % 2 ? 0xFFFF00FFu : 0xFF000000u);
  files.emplace_back("d:/tolv work/special/error.tga", nerim::test::WriteTga(error));
  files.push_back(WorldDds("d:/tolv work/environment/flare1.dds", SoftLight(64, 0xFFFFFFFFu, false)));
  files.push_back(WorldDds("d:/tolv work/environment/flare2.dds", SoftLight(32, 0xFFFFFFFFu, false)));
  files.push_back(WorldDds("d:/tolv work/environment/flare3.dds", SoftLight(128, 0xFFFFFFFFu, true)));
  files.push_back(WorldDds("d:/tolv work/environment/flare4.dds", SoftLight(64, 0xFFFFFFFFu, true)));
  files.push_back(WorldDds("d:/tolv work/environment/flare6.dds", SoftLight(64, 0xFFFFF0D0u, false)));
  files.push_back(WorldDds("d:/tolv work/environment/sun.dds", SoftLight(64, 0xFFFFF4C0u, false)));
  // Clouds: white puffs from a few waves that tile. The layer adds the picture's colour over the sky
  // and the cloud colour by the picture's missing alpha: black and opaque where the sky is clear.
  RgbaImage cloud(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float u = kTwoPi * float(x) / 128.0f, v = kTwoPi * float(y) / 128.0f;
      const float wave =
          std::sin(u) * std::cos(2 * v) + 0.6f * std::sin(3 * u + v) + 0.4f * std::cos(5 * v - 2 * u);
      const float cover = std::clamp((wave - 0.2f) * 0.8f, 0.0f, 1.0f);
      const uint8_t white = uint8_t(230.0f * cover);
      cloud.set(x, y, white, white, white, uint8_t(255.0f - 40.0f * cover));
    }
  files.push_back(WorldDds("d:/tolv work/special/cloud.dds", cloud));
  return files;
}

std::vector<nerim::test::ArtFile> DemoArtwork() {
  std::vector<nerim::test::ArtFile> files;

  files.push_back(Png("button_up.png", ButtonFace(112, 26, 0xFF4A78C2, 0xFF2A4F8C, 0xFF9FC0F0)));
  files.push_back(Png("button_over.png", ButtonFace(112, 26, 0xFF6A98E2, 0xFF3A63A8, 0xFFCFE0FF)));
  files.push_back(Png("button_down.png", ButtonFace(112, 26, 0xFF23406F, 0xFF365E9E, 0xFF9FC0F0)));

  // A check box, empty and ticked.
  RgbaImage box = ButtonFace(22, 22, 0xFF39414F, 0xFF252B35, 0xFFB8C4D6);
  files.push_back(Png("check_up.png", box));
  for (int i = 0; i < 5; ++i) Fill(&box, 5 + i, 10 + i, 7 + i, 12 + i, 0xFF7CE07C);
  for (int i = 0; i < 9; ++i) Fill(&box, 9 + i, 14 - i, 11 + i, 16 - i, 0xFF7CE07C);
  files.push_back(Png("check_down.png", box));

  // An emblem: rings around a four-pointed star.
  RgbaImage emblem(96, 96);
  Disc(&emblem, 48, 48, 46, 0xFF8C6A1E);
  Disc(&emblem, 48, 48, 40, 0xFF2B3F6E);
  Disc(&emblem, 48, 48, 33, 0xFF3C5A9A);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      const float dx = std::fabs(float(x) + 0.5f - 48), dy = std::fabs(float(y) + 0.5f - 48);
      if (std::sqrt(dx) + std::sqrt(dy) < 5.2f)
        Put(&emblem, x, y, Mix(0xFFFFE08A, 0xFFC8902A, (dx + dy) / 30.0f));
    }
  files.push_back(Png("emblem.png", emblem));

  // The empty cell of the slot grid.
  RgbaImage cell(32, 32);
  Fill(&cell, 0, 0, 32, 32, 0xFF1E232C);
  Frame(&cell, 0, 0, 32, 32, 0xFF4A5468);
  Frame(&cell, 1, 1, 31, 31, 0xFF161A21);
  files.push_back(Png("slot.png", cell));

  // Items: a potion and a gem of one cell, a shield of two, a sword of three.
  RgbaImage potion(32, 32);
  Disc(&potion, 16, 20, 10, 0xFFD0283C);
  Fill(&potion, 13, 4, 19, 11, 0xFFB9C6D4);
  Fill(&potion, 12, 3, 20, 5, 0xFF8A5A2C);
  files.push_back(Png("item_potion.png", potion));

  RgbaImage gem(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int d = std::abs(x - 16) + std::abs(y - 16);
      if (d < 13) Put(&gem, x, y, Mix(0xFF9CFFB4, 0xFF1E8C46, float(d + (x > 16 ? 6 : 0)) / 16.0f));
    }
  files.push_back(Png("item_gem.png", gem));

  RgbaImage shield(32, 64);
  for (int y = 4; y < 60; ++y) {
    const int half = y < 40 ? 13 : 13 - (y - 40) * 13 / 20;
    for (int x = 16 - half; x < 16 + half; ++x)
      Put(&shield, x, y, Mix(0xFF4F7FD8, 0xFF1F3F80, float(y) / 64.0f + float(x) / 80.0f));
  }
  Fill(&shield, 14, 10, 18, 50, 0xFFF0C850);
  Fill(&shield, 6, 22, 26, 26, 0xFFF0C850);
  files.push_back(Png("item_shield.png", shield));

  RgbaImage sword(32, 96);
  for (int y = 4; y < 66; ++y) {
    const int half = y < 12 ? (y - 4) / 3 + 1 : 3;
    Fill(&sword, 16 - half, y, 16 + half, y + 1, 0xFFD8DEE6);
    Put(&sword, 16 - half, y, 0xFFFFFFFF);
  }
  Fill(&sword, 6, 66, 26, 71, 0xFFB08A3C);
  Fill(&sword, 14, 71, 18, 86, 0xFF6B3E1E);
  Disc(&sword, 16, 89, 4, 0xFFB08A3C);
  files.push_back(Png("item_sword.png", sword));

  // The flash a slot plays when its cool time ends: a ring that widens and fades, in the folder
  // and frame names the slot window reads.
  constexpr int kFinishFrames = 11;
  const std::string finish = "d:/tolv work/ui/public/slotfinishcooltimeeffect/";
  RgbaImage sheet(32 * kFinishFrames, 32);
  for (int frame = 0; frame < kFinishFrames; ++frame) {
    const float radius = 4.0f + float(frame) * 1.2f;
    const uint8_t alpha = uint8_t(230 - frame * 20);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const float dx = float(x) + 0.5f - 16, dy = float(y) + 0.5f - 16;
        if (std::fabs(std::sqrt(dx * dx + dy * dy) - radius) < 2.0f)
          sheet.set(32 * frame + x, y, 255, 244, 200, alpha);
      }
    char name[16];
    std::snprintf(name, sizeof name, "%02d.sub", frame);
    const std::string sub = nerim::test::SubImageText("frames.png", 32 * frame, 0, 32 * frame + 32, 32);
    files.emplace_back(finish + name, std::vector<uint8_t>(sub.begin(), sub.end()));
  }
  files.emplace_back(finish + "frames.png", nerim::test::WritePng(sheet));

  // The two sphere maps of the models' specular pass: a highlight fading to the edge.
  const std::pair<const char*, uint32_t> kSphereMaps[] = {{"spheremap.jpg", 0xFFE8F0FFu},
                                                          {"spheremap01.jpg", 0xFFFFE0B0u}};
  for (const auto& [name, colour] : kSphereMaps) {
    RgbaImage sphere(64, 64);
    Fill(&sphere, 0, 0, 64, 64, 0xFF000000u);
    Disc(&sphere, 32, 32, 30, colour);
    files.emplace_back(std::string("d:/tolv work/special/") + name, nerim::test::WriteJpeg(sphere, 90));
  }

  // A snow flake: a white dot whose alpha falls off toward its edge.
  RgbaImage flake(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float d = std::hypot(float(x) - 7.5f, float(y) - 7.5f) / 8.0f;
      flake.set(x, y, 255, 255, 255, static_cast<uint8_t>(255.0f * std::max(0.0f, 1.0f - d * d)));
    }
  files.emplace_back("d:/tolv work/special/snow.dds",
                     nerim::test::WriteDds(nerim::test::DdsLayout::A8R8G8B8, {flake}));
  return files;
}

// ---- the minimap and the atlas -------------------------------------------------------------------

// The minimap's pictures: the test support's set (the animation frames and every name the minimap
// loads), the ones a player looks at drawn here: the round mask, the marks (a white disc with a dark
// notch at its top, so the player's own shows its turn), the boss and dungeon marks, the camera's
// cone, the hunt's star, the atlas' player arrow and the guild-area flag.
std::vector<nerim::test::ArtFile> DemoMiniMapPictures() {
  using nerim::test::ArtFile;
  std::vector<ArtFile> files = nerim::test::minimap_art::MiniMapArtwork();
  auto replace = [&files](const std::string& name, std::vector<uint8_t> bytes) {
    for (ArtFile& file : files)
      if (file.first == name) file.second = std::move(bytes);
  };
  const std::string ui = "d:/tolv work/ui/";
  RgbaImage mask(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float dx = float(x) + 0.5f - 64, dy = float(y) + 0.5f - 64;
      if (dx * dx + dy * dy <= 62.5f * 62.5f) Put(&mask, x, y, 0xFFFFFFFFu);
    }
  replace(ui + "minimap_image_filter.dds", nerim::test::WriteDds(nerim::test::DdsLayout::A8R8G8B8, {mask}));
  RgbaImage mark(8, 8);
  Disc(&mark, 4, 4, 3.8f, 0xFFFFFFFFu);
  Fill(&mark, 3, 0, 5, 2, 0xFF202020u);
  replace(ui + "minimap/whitemark_circle.tga", nerim::test::WriteTga(mark));
  RgbaImage boss(10, 10);
  Disc(&boss, 5, 5, 4.8f, 0xFFE03020u);
  replace(ui + "minimap/boss_mark_new.tga", nerim::test::WriteTga(boss));
  RgbaImage dungeon(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      if (std::fabs(float(x) - 4.5f) + std::fabs(float(y) - 4.5f) <= 4.6f) Put(&dungeon, x, y, 0xFFB060E0u);
  replace(ui + "minimap/dungeon_mark.tga", nerim::test::WriteTga(dungeon));
  // The camera's cone from the middle up, wider for the wide field of view.
  for (auto [name, spread] : {std::pair<const char*, float>{"minimap_camera.dds", 0.35f}, {"minimap_camera_fov.dds", 0.75f}}) {
    RgbaImage cone(32, 32);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        const float dx = float(x) + 0.5f - 16, up = 16.0f - float(y);
        if (std::fabs(dx) <= up * spread) Put(&cone, x, y, 0x60FFF0A0u);
      }
    replace(ui + name, nerim::test::WriteDds(nerim::test::DdsLayout::A8R8G8B8, {cone}));
  }
  RgbaImage range(100, 100);
  Disc(&range, 50, 50, 49.5f, 0xFFFFFFFFu);
  replace(ui + "minimap_range.tga", nerim::test::WriteTga(range));
  RgbaImage star(15, 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) {
      const float dx = std::fabs(float(x) - 7), dy = std::fabs(float(y) - 7);
      if (std::sqrt(dx) + std::sqrt(dy) < 3.2f) Put(&star, x, y, 0xFFFFD040u);
    }
  replace(ui + "minimap/star.tga", nerim::test::WriteTga(star));
  return files;
}

// The meadow's atlas: its 2 x 2 cells' minimap pictures side by side, "demo_meadow/atlas.sub" cutting
// it whole.
std::vector<nerim::test::ArtFile> DemoAtlas(const nerim::test::world::MapBuilder& meadow) {
  const int side = 128;
  RgbaImage atlas(side * meadow.cellsX, side * meadow.cellsY);
  for (int cy = 0; cy < meadow.cellsY; ++cy)
    for (int cx = 0; cx < meadow.cellsX; ++cx) {
      const RgbaImage cell = meadow.MiniMapPicture(meadow.Cell(cx, cy));
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          const uint8_t* p = cell.at(x, y);
          atlas.set(cx * side + x, cy * side + y, p[0], p[1], p[2], 255);
        }
    }
  const std::string text = nerim::test::SubImageText("atlas.png", 0, 0, atlas.width, atlas.height);
  return {{meadow.name + "/atlas.sub", std::vector<uint8_t>(text.begin(), text.end())},
          {meadow.name + "/atlas.png", nerim::test::WritePng(atlas)}};
}

// The shop add-on's skins: the table, Elif's shop (skin 1, a red stall with the fountain on its top)
// and the auctions (skin 999, a golden stall), each a body of its own with a wait motion.
std::vector<nerim::test::ArtFile> DemoShopSkins() {
  using namespace nerim::test;
  std::vector<ArtFile> files;
  const auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  files.push_back({"haskshop/ultimate/shop_skins.txt",
                   text("# index\tfolder\tmodel description\n1\thaskshop/skins/stall\tstall\n"
                        "999\thaskshop/skins/auction\tauction\n")});
  struct Skin {
    const char* folder;
    const char* name;
    uint32_t colour;
    bool effect;
  };
  for (const Skin& skin : {Skin{"haskshop/skins/stall/", "stall", 0xFFC83232u, true},
                           Skin{"haskshop/skins/auction/", "auction", 0xFFE0B030u, false}}) {
    const std::string folder = skin.folder, name = skin.name;
    // The texture beside the model (a name without a drive is found in the model's folder).
    files.push_back({folder + name + ".gr2", gr2::WriteFile(ActorBodyModel(name, name + ".png"))});
    files.push_back({folder + name + ".png", WritePng(SolidImage(8, 8, skin.colour))});
    files.push_back({folder + "wait.gr2", gr2::WriteFile(ActorAnimation(name, {"wait", 1.0f, 0.0f}))});
    std::string msm = "BaseModelFileName \"" + folder + name + ".gr2\"\n";
    if (skin.effect)
      msm += GroupText("AttachingData", {{"AttachingDataCount", "1"}}, {},
                       GroupText("AttachingData00",
                                 {{"AttachingDataType", "2"},
                                  {"EffectScriptName", "\"" + std::string(kEffectFolder) + "fountain.mse\""},
                                  {"AttachingBoneName", "\"Bip01 Spine2\""},
                                  {"EffectPosition", "0 0 60"}}));
    files.push_back({folder + name + ".msm", text(msm)});
  }
  return files;
}

// The meadow's atlas marks: the keeper where the demo servers put it.
constexpr char kMeadowMarks[] = "0\t25600\t24300\t20001\n";

// The demo's effect: a fountain of sparks rising through a glowing ring that turns, which chimes
// when it starts, and a projectile script that carries it.
std::vector<nerim::test::ArtFile> DemoEffect() {
  using nerim::test::MdeFrame;
  std::vector<nerim::test::ArtFile> files;
  const std::string folder = kEffectFolder;

  const std::string particles = nerim::test::ParticleGroup({{"MaxEmissionCount", "400"},
                                                            {"CycleLength", "1000"},
                                                            {"CycleLoopEnable", "0"},
                                                            {"LoopCount", "0"},
                                                            {"EmitterShape", "0"},
                                                            {"EmitterAdvancedType", "0"},
                                                            {"EmitterEmitFromEdgeFlag", "0"},
                                                            {"EmittingSize", "0 0 0"},
                                                            {"EmittingRadius", "0"},
                                                            {"EmittingDirection", "0 0 0"},
                                                            {"TimeEventEmittingDirectionX", "0 0.35"},
                                                            {"TimeEventEmittingDirectionZ", "0 1"},
                                                            {"TimeEventEmittingVelocity", "0 320"},
                                                            {"TimeEventEmittingAngularVelocity", "0 540"},
                                                            {"TimeEventEmissionCountPerSecond", "0 160"},
                                                            {"TimeEventLifeTime", "0 1.6"},
                                                            {"TimeEventSizeX", "0 9"},
                                                            {"TimeEventSizeY", "0 9"}},
                                                           {{"SrcBlendType", "5"},
                                                            {"DestBlendType", "2"},
                                                            {"ColorOperationType", "4"},
                                                            {"BillboardType", "0"},
                                                            {"RotationType", "0"},
                                                            {"RotationSpeed", "0"},
                                                            {"RotationRandomStartingBegin", "0"},
                                                            {"RotationRandomStartingEnd", "0"},
                                                            {"AttachEnable", "0"},
                                                            {"TexAniType", "0"},
                                                            {"TimeEventGravity", "0 260"},
                                                            {"TimeEventAirResistance", "0 0.01"},
                                                            {"TimeEventScaleX", "0 1 1 0.4"},
                                                            {"TimeEventScaleY", "0 1 1 0.4"},
                                                            {"TimeEventColorRed", "0 1"},
                                                            {"TimeEventColorGreen", "0 0.85 1 0.35"},
                                                            {"TimeEventColorBlue", "0 0.4 1 0.1"},
                                                            {"TimeEventAlpha", "0 1 0.7 0.8 1 0"},
                                                            {"TextureFiles", "spark.png"}});
  const std::string ring = nerim::test::MeshGroup({{"MeshFileName", "ring.mde"},
                                                   {"MeshAnimationLoopEnable", "1"},
                                                   {"MeshAnimationLoopCount", "0"},
                                                   {"MeshAnimationFrameDelay", "0.08"},
                                                   {"MeshElementCount", "1"}},
                                                  {{"BillboardType", "0"},
                                                   {"BlendingEnable", "1"},
                                                   {"BlendingSrcType", "5"},
                                                   {"BlendingDestType", "2"},
                                                   {"TextureAnimationLoopEnable", "1"},
                                                   {"TextureAnimationFrameDelay", "0.1"},
                                                   {"TextureAnimationStartFrame", "0"},
                                                   {"ColorOperationType", "4"},
                                                   {"ColorFactor", "1 1 1 1"},
                                                   {"TimeEventAlpha", "0 1"}});
  const std::string script = "BoundingSphereRadius 0\n" + particles + ring;
  files.push_back({folder + "fountain.mse", std::vector<uint8_t>(script.begin(), script.end())});

  // The ring: a square of 160 units upright around the fountain's foot, in 12 frames that swing it
  // about the vertical through a sixth of a turn.
  nerim::test::MdeFile mesh;
  // A mesh names its texture by its full name (not beside the mesh file).
  nerim::test::MdeMesh square{"ring", folder + "ring.png", {}};
  for (int frame = 0; frame < 12; ++frame) {
    const float a = 3.14159265f / 3.0f * (float(frame) / 12.0f - 0.5f);
    const float c = 80.0f * std::cos(a), s = 80.0f * std::sin(a);
    MdeFrame f;
    f.positions = {-c, -s, 0, c, s, 0, -c, -s, 160, c, s, 160};
    f.positionIndices = {0, 1, 2, 2, 1, 3};
    f.texCoords = {0, 1, 1, 1, 0, 0, 1, 0};
    f.texCoordIndices = {0, 1, 2, 2, 1, 3};
    square.frames.push_back(f);
  }
  mesh.meshes.push_back(square);
  files.push_back({folder + "ring.mde", nerim::test::WriteEffectMesh(mesh)});

  // A spark: a white core fading out to orange; a ring of light on black.
  RgbaImage spark(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const float d = std::hypot(float(x) + 0.5f - 16.0f, float(y) + 0.5f - 16.0f) / 16.0f;
      const float glow = std::clamp(1.0f - d, 0.0f, 1.0f);
      const uint32_t alpha = uint32_t(std::lround(255.0f * glow * glow)) << 24;
      Put(&spark, x, y, alpha | (Mix(0xFFFF9020u, 0xFFFFFFFFu, glow * glow) & 0xFFFFFFu));
    }
  files.push_back({folder + "spark.png", nerim::test::WritePng(spark)});
  RgbaImage halo(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float d = std::hypot(float(x) + 0.5f - 32.0f, float(y) + 0.5f - 32.0f) / 32.0f;
      const float band = std::clamp(1.0f - std::fabs(d - 0.8f) * 8.0f, 0.0f, 1.0f);
      Put(&halo, x, y, (uint32_t(std::lround(255.0f * band)) << 24) | 0x40A0FFu);
    }
  files.push_back({folder + "ring.png", nerim::test::WritePng(halo)});

  // The projectile that carries the fountain, drawing a trail behind it.
  const std::string projectile = nerim::test::FlyingScript(
      {{"InitialVelocity", "600"}, {"Range", "1500"}},
      nerim::test::AttachDataGroup({{"AttachFile", "fountain.mse"}, {"TailColor", "4294946880"}}));
  files.push_back({folder + "spark.msf", std::vector<uint8_t>(projectile.begin(), projectile.end())});
  return files;
}

// The characters' effects at the paths the loader's effect table registers: dust under walkers and
// horses, the hit spark, the selection and target rings, the three empire marks, the level-up glow,
// and the damage numbers (a square the digits' textures go on, and the digits of each set as DDS).
std::vector<nerim::test::ArtFile> DemoCharacterEffects() {
  std::vector<nerim::test::ArtFile> files;
  const std::string folder = "d:/tolv work/effect/";
  auto text = [](const std::string& script) { return std::vector<uint8_t>(script.begin(), script.end()); };
  const auto burst = [](const char* red, const char* green, const char* blue, const char* speed,
                        const char* seconds, const char* count) {
    return demo_effects::SparkBurst(red, green, blue, speed, seconds, count);
  };
  files.push_back({folder + "etc/dust/dust.mse", text(burst("0.6", "0.55", "0.45", "40", "0.6", "20"))});
  files.push_back(
      {folder + "etc/dust/running_dust.mse", text(burst("0.6", "0.55", "0.45", "60", "0.8", "40"))});
  files.push_back({folder + "hit/blow_1/blow_1_low.mse", text(burst("1", "0.9", "0.5", "200", "0.3", "60"))});
  files.push_back({folder + "etc/click/click_select.mse", text(burst("0.4", "1", "0.4", "10", "1", "30"))});
  files.push_back(
      {folder + "etc/click/click_glow_select.mse", text(burst("1", "0.3", "0.3", "10", "1", "30"))});
  files.push_back({folder + "etc/empire/empire_A.mse", text(burst("1", "0.2", "0.2", "30", "1", "10"))});
  files.push_back({folder + "etc/empire/empire_B.mse", text(burst("1", "0.9", "0.2", "30", "1", "10"))});
  files.push_back({folder + "etc/empire/empire_C.mse", text(burst("0.2", "0.4", "1", "30", "1", "10"))});
  files.push_back(
      {folder + "etc/levelup_1/level_up.mse", text(burst("1", "0.85", "0.3", "150", "1.5", "120"))});
  // The glint of an item dropping to the ground.
  files.push_back({folder + "etc/dropitem/dropitem.mse", text(burst("1", "0.95", "0.6", "30", "1.2", "40"))});

  // The damage numbers: a square of 30 units upright, facing the camera's way, on which each digit's
  // texture is set; it fades over a second and a half. The client places it at the top of the
  // character's head, where the name tag stands: the square stands 60 units in front of the character,
  // from 85 to 45 units below that point, so that the numbers show on the upper body under the tag.
  // The client sets a digit's texture on particles only: the square keeps the texture it was made
  // with, its set's 0, so that the player's own damage shows in the red of its set and only the
  // target's in magenta.
  const std::string numbers = folder + "affect/damagevalue/";
  const auto square = [&](const std::string& mde, const std::string& texture) {
    nerim::test::MdeFile mesh;
    nerim::test::MdeMesh digit{"digit", numbers + texture, {}};
    nerim::test::MdeFrame frame;
    frame.positions = {-15, 60, -85, 15, 60, -85, -15, 60, -45, 15, 60, -45};
    frame.positionIndices = {0, 1, 2, 2, 1, 3};
    frame.texCoords = {0, 1, 1, 1, 0, 0, 1, 0};
    frame.texCoordIndices = {0, 1, 2, 2, 1, 3};
    digit.frames.push_back(frame);
    mesh.meshes.push_back(digit);
    files.push_back({numbers + mde, nerim::test::WriteEffectMesh(mesh)});
    return "BoundingSphereRadius 0\n" + nerim::test::MeshGroup({{"MeshFileName", mde},
                                                                {"MeshAnimationLoopEnable", "0"},
                                                                {"MeshAnimationLoopCount", "0"},
                                                                {"MeshAnimationFrameDelay", "1.5"}},
                                                               {{"BillboardType", "0"},
                                                                {"TextureAnimationLoopEnable", "0"},
                                                                {"TextureAnimationStartFrame", "0"},
                                                                {"ColorOperationType", "4"},
                                                                {"ColorFactor", "1 1 1 1"},
                                                                {"TimeEventAlpha", "0 1 0.7 1 1 0"}});
  };
  const std::string target = square("digit.mde", "target_0.dds");
  const std::string own = square("damage_digit.mde", "damage_0.dds");
  for (const char* name : {"target.mse", "nontarget.mse", "target_miss.mse", "critical.mse"})
    files.push_back({numbers + name, text(target)});
  for (const char* name : {"damage.mse", "damage_1.mse", "poison.mse", "miss.mse"})
    files.push_back({numbers + name, text(own)});

  // The digits: seven bars on a clear 16 x 32 picture, in each set's colour (the damage on the player's
  // target in magenta, a colour nothing else of the demo shows, which the picture of the fight looks for).
  // Bars a to g (top, upper right, lower right, bottom, lower left, upper left, middle) lit per digit.
  constexpr unsigned char kBars[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const std::pair<const char*, uint32_t> sets[] = {{"target_", 0xFFFF30FFu},
                                                   {"fakepc_", 0xFFFFE040u},
                                                   {"damage_", 0xFFFF4040u},
                                                   {"damage_crit_", 0xFFFF9020u}};
  for (const auto& [set, colour] : sets)
    for (int digit = 0; digit < 10; ++digit) {
      RgbaImage image(16, 32);
      const unsigned bars = kBars[digit];
      if (bars & 0x01) Fill(&image, 3, 2, 13, 5, colour);
      if (bars & 0x02) Fill(&image, 11, 3, 14, 16, colour);
      if (bars & 0x04) Fill(&image, 11, 16, 14, 29, colour);
      if (bars & 0x08) Fill(&image, 3, 27, 13, 30, colour);
      if (bars & 0x10) Fill(&image, 2, 16, 5, 29, colour);
      if (bars & 0x20) Fill(&image, 2, 3, 5, 16, colour);
      if (bars & 0x40) Fill(&image, 3, 15, 13, 18, colour);
      files.push_back({numbers + set + std::to_string(digit) + ".dds",
                       nerim::test::WriteDds(nerim::test::DdsLayout::A8R8G8B8, {image})});
    }
  return files;
}

// The items' sounds, each a short tone of its own pitch: the files the client's item sounds (using,
// dropping, equipping, the potion and the scroll) play by default.
const struct {
  const char* file;
  double hertz;
} kItemSounds[] = {
    {"sound/ui/drop.wav", 330.0},
    {"sound/ui/equip_ring_amulet.wav", 1320.0},
    {"sound/ui/equip_metal_armor.wav", 262.0},
    {"sound/ui/equip_bow.wav", 523.0},
    {"sound/ui/equip_metal_weapon.wav", 392.0},
    {"sound/ui/eat_potion.wav", 660.0},
    {"sound/ui/potal_scroll.wav", 990.0},
};

// The effect's sound: its sound script and a short chime, the monsters' and the players' swings and the
// items' sounds, in "sound.ipk".
std::vector<nerim::test::ArtFile> DemoSounds() {
  const std::string soundFolder = kEffectSoundFolder;
  const std::string script = "SoundDataCount 1\nSoundData00 0 \"" + soundFolder + "chime.wav\"\n";
  std::vector<nerim::test::ArtFile> files = {
      {soundFolder + "fountain.mss", std::vector<uint8_t>(script.begin(), script.end())},
      {soundFolder + "chime.wav", nerim::test::WriteWavTone(nerim::test::WavTone{0.4, 880.0, 22050, 0.3})},
      {kMonsterSwingSound, nerim::test::WriteWavTone(nerim::test::WavTone{0.25, 220.0, 22050, 0.4})},
      {kPlayerSwingSound, nerim::test::WriteWavTone(nerim::test::WavTone{0.2, 330.0, 22050, 0.4})}};
  for (const auto& sound : kItemSounds)
    files.emplace_back(sound.file,
                       nerim::test::WriteWavTone(nerim::test::WavTone{0.2, sound.hertz, 22050, 0.3}));
  return files;
}

// ---- the game tables ------------------------------------------------------------------------------

#if !defined(NERIM_ITEM_PROTO_KEY_WORDS) || !defined(NERIM_MOB_PROTO_KEY_WORDS)
#error "the table keys come from the build settings NERIM_ITEM_PROTO_KEY and NERIM_MOB_PROTO_KEY"
#endif
// The keys the client reads the tables with: the same build settings.
constexpr unsigned int kItemProtoKey[4] = {NERIM_ITEM_PROTO_KEY_WORDS};
constexpr unsigned int kMobProtoKey[4] = {NERIM_MOB_PROTO_KEY_WORDS};

// The demo's items: the slot grid's four, and a bow and an armour; the sword, the bow and the armour
// have models, and so has the red potion, which the demo servers' monsters drop.
struct SDemoItem {
  uint32_t vnum;
  const char* name;
  uint8_t type, subType, size;
  const char* model;  // null: none
  uint32_t argb;      // the icon's (and the model's) colour
  const char* description;
};
const SDemoItem kDemoItems[] = {
    {11, "Uzun kilic", 1, 0, 3, "d:/tolv work/item/weapon/demo_sword.gr2", 0xFFD8DEE6u,
     "A long, keen sword."},
    {2001, "Avci yayi", 1, 2, 3, "d:/tolv work/item/weapon/demo_bow.gr2", 0xFF9A6A32u,
     "A light hunting bow."},
    {11201, "Demir zirh", 2, 0, 2, "d:/tolv work/item/armor/demo_armor.gr2", 0xFF7E8A9Au, "A sturdy armour."},
    {13001, "Yuvarlak kalkan", 2, 2, 2, nullptr, 0xFF4F7FD8u, "A round blue shield."},
    {27001, "Kirmizi iksir", 3, 0, 1, "d:/tolv work/item/etc/demo_potion.gr2", 0xFFD0283Cu,
     "Gives back a little HP."},
    {50001, "Yesil tas", 3, 1, 1, nullptr, 0xFF1E8C46u, "A bright green stone."},
};
constexpr uint32_t kFallbackIcon = 27995;

// The encyclopedia's items: the last refine levels of the sword and the bow (their names end in "+9")
// with the level and the classes that may use them, so that each class has a best weapon.
struct SDemoRefinedItem {
  uint32_t vnum;
  const char* name;
  uint8_t subType;
  int32_t level;
  uint32_t antiFlags;  // 4 warrior, 8 assassin, 32 shaman, 16 sura
};
const SDemoRefinedItem kDemoRefinedItems[] = {
    {19, "Uzun kilic+9", 0, 30, 32},
    {2009, "Avci yayi+9", 2, 25, 4 | 16},
};

// The encyclopedia's files: a recipe for the sword's first refine, a chest, what the wolf and the
// stray dog drop (among them the demo's potions and gems, and the sword at two of its levels), and
// its blacklists: the gem and the shield, the stone and the keeper are never listed.
std::vector<nerim::test::ArtFile> DemoWikiFiles() {
  using namespace nerim::test::wiki;
  auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  return {
      {"locale/common/refine_table.txt",
       text(RefineTable({"#id\tmaterials, cost, probability",
                         RefineLine(RefineColumns({1, {{27001, 2}, {50001, 1}}, 1500, 90})),
                         RefineLine(RefineColumns({2, {{50001, 3}}, 4000, 60}))}))},
      {"locale/common/special_item_group.txt",
       text(WriteSpecialItemGroup({DropGroup::Of("demo_chest", 50082, {{27001, 3}, {50001, 1}, {13001, 1}})}))},
      {"locale/common/mob_drop_item.txt",
       text(WriteMobDropItem({DropGroup::Of("wolf", 101, {{27001, 1}, {50001, 1}, {11, 1}}),
                              DropGroup::Of("stray_dog", 102, {{27001, 1}, {19, 1}})}))},
      {"locale/common/wiki_item_blacklist.txt", text("# never listed\r\n50001\r\n13001\r\n")},
      {"locale/common/wiki_mob_blacklist.txt", text("# never listed\r\n8001\r\n20001\r\n")},
  };
}

// An icon of one colour: a framed square with the item's colour inside.
std::vector<uint8_t> DemoIcon(uint32_t argb) {
  RgbaImage icon(32, 32);
  Fill(&icon, 0, 0, 32, 32, 0xFF1E232Cu);
  Frame(&icon, 0, 0, 32, 32, 0xFF4A5468u);
  Disc(&icon, 16, 16, 11, argb);
  return nerim::test::WriteTga(icon);
}

std::vector<nerim::test::ArtFile> DemoItemIcons() {
  std::vector<nerim::test::ArtFile> files;
  for (const SDemoItem& item : kDemoItems)
    files.emplace_back(nerim::test::ItemIconName(item.vnum), DemoIcon(item.argb));
  files.emplace_back(nerim::test::ItemIconName(kFallbackIcon), DemoIcon(0xFF808080u));
  return files;
}

std::vector<nerim::test::ArtFile> DemoItemModels() {
  std::vector<nerim::test::ArtFile> files;
  for (const SDemoItem& item : kDemoItems) {
    if (!item.model) continue;
    // Width, depth and height: an armour, a flask, a weapon.
    const float size[3][3] = {{60.0f, 30.0f, 90.0f}, {14.0f, 14.0f, 28.0f}, {8.0f, 4.0f, 110.0f}};
    const float* box = size[item.type == 2 ? 0 : item.type == 3 ? 1 : 2];
    for (auto& file : nerim::test::ItemModelFiles(item.model, box[0], box[1], box[2], item.argb))
      files.push_back(file);
  }
  return files;
}

// The main character's two skills (the demo servers give the warrior of the first group skills 1 and 2):
// their lines of the skill description file and the skill table, and their icons, one a grade.
constexpr char kSkillIconFolder[] = "d:/tolv work/ui/skill/warrior/";
const struct {
  const char* vnum;
  const char* names[3];
  const char* description;
  const char* icon;
  const char* motion;
  const char* affect;
  const char* point;
  const char* sp;
  const char* coolTime;
} kDemoSkills[] = {
    {"1", {"Triple Cut", "Triple Cut II", "Triple Cut III"}, "Strikes three times with the sword", "samyeon",
     "1", "Damage %.0f-%.0f", "number(20, 40) + k * 100", "10 + 20 * k", "12 - 4 * k"},
    {"2", {"Lunge", "Lunge II", "Lunge III"}, "Swings to all four sides", "palbang", "2", "Damage %.0f",
     "30 + k * 60", "20 + 30 * k", "15 - 5 * k"},
};

std::vector<nerim::test::ArtFile> DemoSkillTables(const std::string& locale) {
  using namespace nerim::test;
  std::vector<SkillDescLine> lines;
  std::vector<SkillTableLine> rows;
  for (const auto& skill : kDemoSkills) {
    SkillDescLine line;
    line.vnum = skill.vnum;
    line.name = skill.names[0];
    line.name1 = skill.names[1];
    line.name2 = skill.names[2];
    line.description = skill.description;
    line.attributes = "ATTACK_SKILL|MELEE_ATTACK";
    line.icon = skill.icon;
    line.motion = skill.motion;
    line.gradeMotions = "3";
    line.affects[0] = {skill.affect, "", ""};
    lines.push_back(line);
    SkillTableLine row;
    row.vnum = skill.vnum;
    row.maxLevel = "40";
    row.pointPoly = skill.point;
    row.needSP = skill.sp;
    row.coolTime = skill.coolTime;
    rows.push_back(row);
  }
  const std::string desc = SkillDescText(lines), table = SkillTableText(rows);
  return {{locale + "SkillDesc.txt", std::vector<uint8_t>(desc.begin(), desc.end())},
          {"locale/common/SkillTable.txt", std::vector<uint8_t>(table.begin(), table.end())}};
}

std::vector<nerim::test::ArtFile> DemoSkillIcons() {
  std::vector<std::string> names;
  for (const auto& skill : kDemoSkills)
    for (const char* grade : {"_01.sub", "_02.sub", "_03.sub"})
      names.push_back(std::string(kSkillIconFolder) + skill.icon + grade);
  return nerim::test::SkillIconFiles(names);
}

// The tables LoadLocaleData reads: the common ones below "locale/common/", the locale's own below
// "locale/<name>/" (the item and monster tables under the build's keys).
std::vector<nerim::test::ArtFile> DemoGameTables(const std::string& localeName) {
  using namespace nerim::test;
  std::vector<ItemTableRecord> items;
  std::vector<TextRow> list, descriptions;
  for (const SDemoItem& demo : kDemoItems) {
    ItemTableRecord item;
    item.vnum = demo.vnum;
    item.name = demo.name;
    item.localeName = demo.name;
    item.type = demo.type;
    item.subType = demo.subType;
    item.size = demo.size;
    item.buyPrice = 1000 * demo.size;
    item.sellPrice = 250 * demo.size;
    if (demo.type == 1) {
      item.values[3] = 20;  // attack power, minimum and maximum
      item.values[4] = 28;
      item.specular = 60;
    }
    items.push_back(item);
    list.push_back(ItemListRow(demo.vnum, ItemIconName(demo.vnum),
                               demo.model ? std::optional<std::string>(demo.model) : std::nullopt,
                               demo.type == 1   ? "WEAPON"
                               : demo.type == 2 ? "ARMOR"
                                                : "USE"));
    descriptions.push_back(
        ItemDescRow(demo.vnum, std::string("\"") + demo.description + "\"", "", demo.name));
  }
  for (const SDemoRefinedItem& refined : kDemoRefinedItems) {
    ItemTableRecord item;
    item.vnum = refined.vnum;
    item.name = item.localeName = refined.name;
    item.type = 1;
    item.subType = refined.subType;
    item.size = 3;
    item.antiFlags = refined.antiFlags;
    item.limits[0] = {1, refined.level};  // the level it needs
    items.push_back(item);
  }
  // The three required monsters and the demo servers' NPC, which the characters will show.
  const struct {
    uint32_t vnum;
    const char* name;
    const char* localeName;
    uint8_t type, level;
    const char* scale;
  } kMonsters[] = {{101, "wolf", "Kurt", 0, 5, "1.0"},
                   {102, "stray_dog", "Sokak kopegi", 0, 2, "0.8"},
                   {8001, "ravokstone_01", "Ravok tasi", 2, 10, "1.2"},
                   {20001, "keeper", "Bekci", 1, 1, "1.0"}};
  std::vector<MobImage> mobs;
  std::vector<TextRow> mobScales;
  for (const auto& m : kMonsters) {
    MobTableRecord mob;
    mob.vnum = m.vnum;
    mob.name = m.name;
    mob.localeName = m.localeName;
    mob.type = m.type;
    mob.level = m.level;
    mob.maxHp = 100u * m.level;
    mob.folder = m.name;
    mobs.push_back(MakeMobImage(mob));
    mobScales.push_back(MobScaleRow(m.vnum, m.scale, m.scale, m.scale));
  }

  auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  const std::string locale = "locale/" + localeName + "/";
  std::vector<nerim::test::ArtFile> files = DemoSkillTables(locale);
  std::vector<nerim::test::ArtFile> common = {
      {"locale/common/item_list.txt", text(WriteTextTable(list))},
      {"locale/common/item_scale.txt",
       text(WriteTextTable({ItemScaleRow(11201, "JOB_WARRIOR", "M", "100", "100", "100")}))},
      {"locale/common/shining_table.txt",
       text(WriteTextTable({ShiningRow(11, {std::string(kEffectFolder) + "fountain.mse"})}))},
      {"locale/common/mob_scale.txt", text(WriteTextTable(mobScales))},
      {locale + "item_proto", WriteItemTable(items, kItemProtoKey)},
      {locale + "itemdesc.txt", text(WriteTextTable(descriptions))},
      {locale + "mob_proto", WriteMobTable(mobs, kMobProtoKey)},
      {locale + "insult.txt", text("grommok\r\n")},
      {locale + "guildbuildinglist.txt", text("VNUM\tTYPE\tNAME\tLOCAL_NAME\r\n")},
  };
  files.insert(files.end(), common.begin(), common.end());
  for (auto& file : DemoWikiFiles()) files.push_back(std::move(file));
  return files;
}

bool WriteArchive(const fs::path& path, const PlovArchiveWriter& writer) {
  return writer.WriteTo(path.string()) || Fail("cannot write %s", path.string());
}

// Every input found and checked before anything is written, so a refused request leaves the
// destination as it was.
struct SPlan {
  TFiles scripts;
  TFiles localeTexts;
  TFiles library;
  std::vector<fs::path> fonts;  // in the order of kFonts
};

bool CheckLibraryName(const TFiles& library, const std::string& name) {
  if (name.empty() || library.count(name)) return true;
  return Fail("lib/%s is not a library file", name);
}

bool Plan(const SOptions& o, SPlan* plan) {
  for (const fs::path& source : o.scripts)
    if (!Collect(source, "", &plan->scripts)) return false;
  if (!plan->scripts.count("system.py")) return Fail("%s", "no \"system.py\" among the scripts");
  if (!Collect(o.localeDir, "locale/", &plan->localeTexts)) return false;
  if (!CheckNotEmpty(plan->scripts) || !CheckNotEmpty(plan->localeTexts)) return false;
  if (!Collect(o.pylib, "", &plan->library)) return false;
  if (plan->library.empty()) return Fail("%s holds no library", o.pylib.string());
  if (!CheckLibraryName(plan->library, o.libWrongSize) || !CheckLibraryName(plan->library, o.libWrongCrc))
    return false;
  std::error_code ec;
  for (const SFont& font : kFonts) {
    fs::path source;
    for (const fs::path& dir : o.fontDirs)
      if (source.empty() && fs::is_regular_file(dir / font.source, ec)) source = dir / font.source;
    if (source.empty())
      return Fail(
          "%s not found (fonts-dejavu-core, fonts-liberation2 and fonts-nanum hold them; see --font-dir)",
          font.source);
    plan->fonts.push_back(source);
  }
  return true;
}

bool WriteArchives(const SOptions& o, const SPlan& plan) {
  const fs::path pack = o.dest / "pack";
  const nerim::test::world::MapBuilder meadow = nerim::test::world::DemoMap();
  for (const char* name : kPackList) {
    if (o.without.count(name)) continue;
    PlovArchiveWriter writer;
    writer.Add("demo/" + std::string(name) + ".txt", Bytes(MarkerText(name)));
    if (std::strcmp(name, kModelArchive) == 0)
      for (auto& [file, bytes] : DemoMonsters()) writer.Add(file, std::move(bytes), PlovStorage::kLz4);
    if (std::strcmp(name, kPlayerArchive) == 0 || std::strcmp(name, kPlayerArchive2) == 0)
      AddPlayerRaces(name, &writer);
    if (std::strcmp(name, kLocaleArchive) == 0) {
      if (!AddFiles(plan.localeTexts, &writer)) return false;
      for (auto& [file, bytes] : DemoGameTables(o.localeName)) writer.Add(file, std::move(bytes));
      writer.Add("locale/common/map/" + meadow.name + "_point.txt", Bytes(kMeadowMarks));
    }
    if (std::strcmp(name, kIconArchive) == 0)
      for (auto& [file, bytes] : DemoItemIcons()) writer.Add(file, std::move(bytes));
    if (std::strcmp(name, kItemModelArchive) == 0)
      for (auto& [file, bytes] : DemoItemModels()) writer.Add(file, std::move(bytes), PlovStorage::kLz4);
    if (std::strcmp(name, kSoundArchive) == 0) {
      for (auto& [file, bytes] : DemoSounds()) writer.Add(file, std::move(bytes));
      for (const auto& [file, bytes] : meadow.soundFiles) writer.Add(file, bytes);
    }
    if (std::strcmp(name, kPropertyArchive) == 0)
      for (const auto& [file, bytes] : meadow.PropertyFiles()) writer.Add(file, bytes);
    if (std::strcmp(name, kZoneArchive) == 0)
      for (const auto& [file, bytes] : meadow.zoneFiles) writer.Add(file, bytes);
    if (std::strcmp(name, kMapArchive) == 0) {
      meadow.WriteTo(writer);
      for (auto& [file, bytes] : DemoWorldPictures()) writer.Add(file, std::move(bytes));
      writer.Add("AtlasInfo.txt", Bytes(nerim::test::world::WriteAtlasInfo({meadow.Atlas()})));
      for (auto& [file, bytes] : DemoAtlas(meadow)) writer.Add(file, std::move(bytes));
    }
    if (std::strcmp(name, kTextureSetArchive) == 0) meadow.WriteTextureSetTo(writer);
    if (!WriteArchive(pack / name, writer)) return false;
  }

  PlovArchiveWriter root;
  if (!AddFiles(plan.scripts, &root)) return false;
  for (auto& [name, bytes] : DemoArtwork()) root.Add(name, std::move(bytes));
  for (auto& [name, bytes] : DemoSkillIcons()) root.Add(name, std::move(bytes));
  // The flags of chat lines and whispers: the countries' and the empires'.
  for (auto& [name, bytes] : nerim::test::CountryFlagArt()) root.Add(name, std::move(bytes));
  for (auto& [name, bytes] : nerim::test::ChatEmpireArt()) root.Add(name, std::move(bytes));
  for (auto& [name, bytes] : DemoEffect()) root.Add(name, std::move(bytes));
  for (auto& [name, bytes] : DemoShopSkins()) root.Add(name, std::move(bytes));
  std::set<std::string> madeEffects;
  for (auto& [name, bytes] : DemoCharacterEffects()) {
    madeEffects.insert(name);
    root.Add(name, std::move(bytes));
  }
  for (const auto& [name, bytes] : DemoEffect()) madeEffects.insert(name);
  for (const auto& [name, bytes] : nerim::test::GetPlayerRaceTree().files) madeEffects.insert(name);
  for (auto& [name, bytes] : demo_effects::RegisteredEffects(madeEffects)) root.Add(name, std::move(bytes));
  for (auto& [name, bytes] : DemoMiniMapPictures()) root.Add(name, std::move(bytes));
  root.Add("npclist.txt", Bytes(kNpcList));
  root.Add("race_height.txt", Bytes(kRaceHeights));
  if (!WriteArchive(pack / kRootPackName, root)) return false;

  for (const std::string& name : o.extra) {
    PlovArchiveWriter writer;
    writer.Add("demo/" + name + ".txt", Bytes(MarkerText(name)));
    if (!WriteArchive(pack / name, writer)) return false;
  }
  return true;
}

bool CopyFiles(const TFiles& files, const fs::path& dir) {
  std::error_code ec;
  for (const auto& [name, path] : files) {
    const fs::path target = dir / name;
    fs::create_directories(target.parent_path(), ec);
    if (!fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec))
      return Fail("cannot copy %s", path.string());
  }
  return true;
}

// The variants' damage to one library file: a byte more, or one byte changed.
bool DamageLibraryFile(const SOptions& o, const std::string& name, bool grow) {
  if (name.empty()) return true;
  const fs::path path = o.dest / "lib" / name;
  std::vector<uint8_t> bytes;
  if (!ReadBytes(path, &bytes) || bytes.empty()) return Fail("cannot read %s", path.string());
  if (grow)
    bytes.push_back('\n');
  else
    bytes[bytes.size() / 2] ^= 0x5A;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out) || Fail("cannot write %s", path.string());
}

// Configuration files the player may change: written only when missing.
bool WriteIfMissing(const fs::path& path, const std::string& text) {
  std::error_code ec;
  if (fs::exists(path, ec)) return true;
  return WriteText(path, text);
}

bool WriteConfiguration(const SOptions& o) {
  // There is no patch server for the demo: the updater finishes at once.
  if (!WriteIfMissing(o.dest / "nerim-update.cfg", "skip=1\n")) return false;
  if (!WriteIfMissing(o.dest / "locale.cfg",
                      "10000 " + std::to_string(o.codePage) + " " + o.localeName + "\n"))
    return false;
  if (!WriteText(o.dest / "ravok2client.dat",
                 "[en]\nAPP_NAME=Nerim\n\n[" + o.localeName + "]\nAPP_NAME=Nerim\n"))
    return false;
  if (o.updateMarker && !WriteText(o.dest / "newpatch.exe", "update marker of a demo variant\n"))
    return false;
  return true;
}

bool Generate(const SOptions& o) {
  SPlan plan;
  if (!Plan(o, &plan)) return false;
  std::error_code ec;
  fs::create_directories(o.dest / "pack", ec);
  if (ec) return Fail("cannot create %s", (o.dest / "pack").string());
  TFiles fonts;
  for (size_t i = 0; i < plan.fonts.size(); ++i) fonts[kFonts[i].target] = plan.fonts[i];
  return WriteArchives(o, plan) && CopyFiles(plan.library, o.dest / "lib") &&
         DamageLibraryFile(o, o.libWrongSize, true) && DamageLibraryFile(o, o.libWrongCrc, false) &&
         CopyFiles(fonts, o.dest / "fonts") && WriteConfiguration(o);
}

}  // namespace

int main(int argc, char** argv) {
  SOptions options;
  if (!ParseOptions(argc, argv, &options)) return 1;
  return Generate(options) ? 0 : 1;
}
