/*
 * Defines data and no functions: other code reads these tables through the header's declarations.
 * The plain arrays take their lengths from the header's constants, so an extra row does not
 * compile, while a missing row leaves a zeroed last entry; change the row and the constant
 * together. The motion lists and the building map carry their own size. Some tables depend on each
 * other by number: the player skill table points at the slot lists above it, and the shaman's
 * motion list uses numbers that follow from the skill name table.
 */
#include "LoadingTables.h"

// Adjacent string literals are joined when compiled, so a prefix has to end in "/": GATHERING_PATH
// "ga_piece_red_big.msf" becomes "d:/tolv work/effect/etc/gathering/ga_piece_red_big.msf".
#define GATHERING_PATH "d:/tolv work/effect/etc/gathering/"
#define FIRECRACKER_PATH "d:/tolv work/effect/etc/firecracker/"

// The fly module's FLY_EXP to FLY_QUIVER_ATTACK_NORMAL; fly types normal 0, fire cracker 1,
// automatic fire 2.
const SFlyEffectData g_vFlyEffectData[kFlyEffectCount] = {
    {1, 0, GATHERING_PATH "ga_piece_yellow_small2.msf"},
    {2, 0, GATHERING_PATH "ga_piece_red_small.msf"},
    {3, 0, GATHERING_PATH "ga_piece_red_big.msf"},
    {4, 0, GATHERING_PATH "ga_piece_blue_warrior_small.msf"},
    {5, 0, GATHERING_PATH "ga_piece_blue_small.msf"},
    {6, 0, GATHERING_PATH "ga_piece_blue_big.msf"},
    {7, 1, FIRECRACKER_PATH "firecracker_1.msf"},
    {8, 1, FIRECRACKER_PATH "firecracker_2.msf"},
    {9, 1, FIRECRACKER_PATH "firecracker_3.msf"},
    {10, 1, FIRECRACKER_PATH "firecracker_4.msf"},
    {11, 1, FIRECRACKER_PATH "firecracker_5.msf"},
    {12, 1, FIRECRACKER_PATH "firecracker_6.msf"},
    {13, 1, FIRECRACKER_PATH "firecracker_xmas.msf"},
    {14, 0, "d:/tolv work/pc/shaman/effect/pokroe.msf"},
    {15, 0, GATHERING_PATH "ga_piece_red_smallest.msf"},
    {16, 2, "d:/tolv work/pc/sura/effect/muyeong_fly.msf"},
    {17, 0, "d:/tolv work/pc/assassin/effect/arrow_02.msf"},
};

#undef GATHERING_PATH
#undef FIRECRACKER_PATH

// The rows below have no gaps, so row i has index 92 + i: "(fish)" is row 11 and has index 103.
#define EMOTICON_PATH "d:/tolv work/effect/etc/emoticon/"

// EFFECT_EMOTICON + 0 to 11.
const SEmoticonEffectData g_vEmotionEffectData[kEmotionEffectCount] = {
    {92, "", EMOTICON_PATH "sweat.mse", false, "(sweat)"},
    {93, "", EMOTICON_PATH "money.mse", false, "(money)"},
    {94, "", EMOTICON_PATH "happy.mse", false, "(happy)"},
    {95, "", EMOTICON_PATH "love_s.mse", false, "(love_s)"},
    {96, "", EMOTICON_PATH "love_l.mse", false, "(love_l)"},
    {97, "", EMOTICON_PATH "angry.mse", false, "(angry)"},
    {98, "", EMOTICON_PATH "aha.mse", false, "(aha)"},
    {99, "", EMOTICON_PATH "gloom.mse", false, "(gloom)"},
    {100, "", EMOTICON_PATH "sorry.mse", false, "(sorry)"},
    {101, "", EMOTICON_PATH "!_mix_back.mse", false, "(!)"},
    {102, "", EMOTICON_PATH "question.mse", false, "(?)"},
    {103, "", EMOTICON_PATH "fish.mse", false, "(fish)"},
};

#undef EMOTICON_PATH

// The .sub images take this prefix and the .tga icons take the next one, so a new row needs the
// macro that fits its file type.
#define EMOTION_WINDOW_PATH "d:/tolv work/ui/game/windows/"
#define EMOTION_ACTION_PATH "icon/action/"

// The numbers jump from 18 to 51, so a row's position does not give its emotion: 51 stands at
// position 18. A reader has to compare the number field.
const SEmotionIconData g_vEmotionIcon[kEmotionIconCount] = {
    {1, EMOTION_WINDOW_PATH "emotion_clap.sub"},
    {2, EMOTION_ACTION_PATH "congratulation.tga"},
    {3, EMOTION_ACTION_PATH "forgive.tga"},
    {4, EMOTION_ACTION_PATH "angry.tga"},
    {5, EMOTION_ACTION_PATH "attractive.tga"},
    {6, EMOTION_ACTION_PATH "sad.tga"},
    {7, EMOTION_ACTION_PATH "shy.tga"},
    {8, EMOTION_ACTION_PATH "cheerup.tga"},
    {9, EMOTION_ACTION_PATH "banter.tga"},
    {10, EMOTION_ACTION_PATH "joy.tga"},
    {11, EMOTION_WINDOW_PATH "emotion_cheers_1.sub"},
    {12, EMOTION_WINDOW_PATH "emotion_cheers_2.sub"},
    {13, EMOTION_ACTION_PATH "dance1.tga"},
    {14, EMOTION_ACTION_PATH "dance2.tga"},
    {15, EMOTION_ACTION_PATH "dance3.tga"},
    {16, EMOTION_ACTION_PATH "dance4.tga"},
    {17, EMOTION_ACTION_PATH "dance5.tga"},
    {18, EMOTION_ACTION_PATH "dance6.tga"},
    {51, EMOTION_WINDOW_PATH "emotion_kiss.sub"},
    {52, EMOTION_WINDOW_PATH "emotion_french_kiss.sub"},
    {53, EMOTION_WINDOW_PATH "emotion_slap.sub"},
};

#undef EMOTION_WINDOW_PATH
#undef EMOTION_ACTION_PATH

namespace {

// Position decides the slot, so the zeros are place holders and must stay. Here 176 is at position
// 8 and goes to slot 9, 137 to slot 10, 138 to slot 12 and 139 to slot 14. Removing one zero would
// move the skills after it down a slot.
const DWORD kWarrior1[] = {1, 2, 3, 4, 5, 6, 0, 0, 176, 137, 0, 138, 0, 139, 0};
// Both warrior lists have 176 in slot 9; the six lists below have a number of their own there, 177
// to 182.
const DWORD kWarrior2[] = {16, 17, 18, 19, 20, 21, 0, 0, 176, 137, 0, 138, 0, 139, 0};
// The two assassin lists are one entry longer than the others: 140 at position 15 goes to slot 16.
const DWORD kAssassin1[] = {31, 32, 33, 34, 35, 36, 0, 0, 177, 137, 0, 138, 0, 139, 0, 140};
const DWORD kAssassin2[] = {46, 47, 48, 49, 50, 51, 0, 0, 178, 137, 0, 138, 0, 139, 0, 140};
const DWORD kSura1[] = {61, 62, 63, 64, 65, 66, 0, 0, 179, 137, 0, 138, 0, 139, 0};
const DWORD kSura2[] = {76, 77, 78, 79, 80, 81, 0, 0, 180, 137, 0, 138, 0, 139, 0};
const DWORD kShaman1[] = {91, 92, 93, 94, 95, 96, 0, 0, 181, 137, 0, 138, 0, 139, 0};
const DWORD kShaman2[] = {106, 107, 108, 109, 110, 111, 0, 0, 182, 137, 0, 138, 0, 139, 0};

}  // namespace

// Gives the pointer and the entry count together, so lists of 15 and 16 entries fit one table. It
// works on a real array only; for a pointer, sizeof would measure the pointer and the count would
// be wrong.
#define SKILLS(list) list, sizeof(list) / sizeof((list)[0])

// The rows point into the arrays above, which live for the whole run, so nothing is copied or
// freed.
const SPlayerSkillIndex g_vMapPlayerSkillIndex[kPlayerSkillIndexCount] = {
    {0, 1, SKILLS(kWarrior1)},  {0, 2, SKILLS(kWarrior2)}, {1, 1, SKILLS(kAssassin1)},
    {1, 2, SKILLS(kAssassin2)}, {2, 1, SKILLS(kSura1)},    {2, 2, SKILLS(kSura2)},
    {3, 1, SKILLS(kShaman1)},   {3, 2, SKILLS(kShaman2)},
};

#undef SKILLS

// With slots starting at 101, the two leading zeros hold 101 and 102, skill 121 goes to slot 103
// and 246, the last, to slot 113.
const DWORD g_vSupportSkillIndex[kSupportSkillCount] = {0,   0,   121, 134, 133, 129, 130,
                                                        131, 123, 124, 122, 132, 246};

// Kept apart from the active skills because its slot, 200, is not in their run: 152 to 157 take
// slots 210 to 215.
const DWORD g_dwGuildPassiveSkillIndex = 151;
const DWORD g_vGuildActiveSkillIndex[kGuildActiveSkillCount] = {152, 153, 154, 155, 156, 157};

// Two runs share one list: positions 0 to 8 are the PVP names, and NEWPVP level n is at position 9
// + n, so level 10 is at 19. A name inserted in the first run would shift the whole second run.
const char* const g_vTitleName[kTitleNameCount] = {
    "PVP_LEVEL0",    "PVP_LEVEL1",    "PVP_LEVEL2",    "PVP_LEVEL3",    "PVP_LEVEL4",
    "PVP_LEVEL5",    "PVP_LEVEL6",    "PVP_LEVEL7",    "PVP_LEVEL8",    "NEWPVP_LEVEL0",
    "NEWPVP_LEVEL1", "NEWPVP_LEVEL2", "NEWPVP_LEVEL3", "NEWPVP_LEVEL4", "NEWPVP_LEVEL5",
    "NEWPVP_LEVEL6", "NEWPVP_LEVEL7", "NEWPVP_LEVEL8", "NEWPVP_LEVEL9", "NEWPVP_LEVEL10",
};

// The slot is the number in the row and not its position: the second row is slot 5.
const SSoundData g_vUseSoundData[kUseSoundDataCount] = {
    {1, "sound/ui/drop.wav"},
    {5, "sound/ui/equip_ring_amulet.wav"},
    {2, "sound/ui/equip_metal_armor.wav"},
    {4, "sound/ui/equip_bow.wav"},
    {3, "sound/ui/equip_metal_weapon.wav"},
    {6, "sound/ui/eat_potion.wav"},
    {7, "sound/ui/potal_scroll.wav"},
};

// These five files are also in the use table, each one slot higher there: the ring sound is 4 here
// and 5 there. A slot number from one table must not be used with the other.
const SSoundData g_vDropSoundData[kDropSoundDataCount] = {
    {0, "sound/ui/drop.wav"},
    {4, "sound/ui/equip_ring_amulet.wav"},
    {1, "sound/ui/equip_metal_armor.wav"},
    {3, "sound/ui/equip_bow.wav"},
    {2, "sound/ui/equip_metal_weapon.wav"},
};

const char* const g_vDungeonMapName[kDungeonMapNameCount] = {
    "ravok2_map_spiderdungeon",    "ravok2_map_monkeydungeon", "ravok2_map_monkeydungeon_02",
    "ravok2_map_monkeydungeon_03", "ravok2_map_deviltower1",
};

// Rows are paired by job, so position is not the race number: position 1 holds race 4. Races 0 to
// 3 read from "pc" and 4 to 7 from "pc2", and race modulo 4 gives the job, so 1 and 5 are both
// assassins.
const SRaceData g_vRaceData[kRaceDataCount] = {
    {0, "msm/warrior_m.msm", "d:/tolv work/pc/warrior/"},
    {4, "msm/warrior_w.msm", "d:/tolv work/pc2/warrior/"},
    {1, "msm/assassin_w.msm", "d:/tolv work/pc/assassin/"},
    {5, "msm/assassin_m.msm", "d:/tolv work/pc2/assassin/"},
    {2, "msm/sura_m.msm", "d:/tolv work/pc/sura/"},
    {6, "msm/sura_w.msm", "d:/tolv work/pc2/sura/"},
    {3, "msm/shaman_w.msm", "d:/tolv work/pc/shaman/"},
    {7, "msm/shaman_m.msm", "d:/tolv work/pc2/shaman/"},
};

const TMotionDataList g_vIntroMotionData = {
    {22, "wait.msa", 0},
    {23, "selected.msa", 0},
    {24, "not_selected.msa", 0},
};

// Motions 5 and 8 have two variants each, and their percentages add up to 100; a third variant
// would need the shares divided again. File names do not follow the numbers: "damage_2.msa"
// belongs to motion 8.
const TMotionDataList g_vGeneralMotionData = {
    {1, "wait.msa", 0},
    {2, "walk.msa", 0},
    {3, "run.msa", 0},
    {5, "damage.msa", 50},
    {5, "damage_1.msa", 50},
    {8, "damage_2.msa", 50},
    {8, "damage_3.msa", 50},
    {6, "damage_flying.msa", 0},
    {7, "falling_stand.msa", 0},
    {9, "back_damage_flying.msa", 0},
    {10, "back_falling_stand.msa", 0},
    {11, "dead.msa", 0},
    {325, "dig.msa", 0},
};

// The kisses have one number per partner's job, in job order: with a sura, job 2, the kiss is 309
// + 2 = 311 and the french kiss 313 + 2 = 315. The slap has four numbers for each side, and each
// group of four plays the same file. Rows are not sorted by number.
const TMotionDataList g_vActionMotionData = {
    {306, "clap.msa", 0},
    {307, "cheers_1.msa", 0},
    {308, "cheers_2.msa", 0},
    {326, "dance_1.msa", 0},
    {327, "dance_2.msa", 0},
    {328, "dance_3.msa", 0},
    {329, "dance_4.msa", 0},
    {330, "dance_5.msa", 0},
    {331, "dance_6.msa", 0},
    {343, "congratulation.msa", 0},
    {344, "forgive.msa", 0},
    {345, "angry.msa", 0},
    {346, "attractive.msa", 0},
    {347, "sad.msa", 0},
    {348, "shy.msa", 0},
    {349, "cheerup.msa", 0},
    {350, "banter.msa", 0},
    {351, "joy.msa", 0},
    {313, "french_kiss_with_warrior.msa", 0},
    {314, "french_kiss_with_assassin.msa", 0},
    {315, "french_kiss_with_sura.msa", 0},
    {316, "french_kiss_with_shaman.msa", 0},
    {309, "kiss_with_warrior.msa", 0},
    {310, "kiss_with_assassin.msa", 0},
    {311, "kiss_with_sura.msa", 0},
    {312, "kiss_with_shaman.msa", 0},
    {317, "slap_hit.msa", 0},
    {318, "slap_hit.msa", 0},
    {319, "slap_hit.msa", 0},
    {320, "slap_hit.msa", 0},
    {321, "slap_hurt.msa", 0},
    {322, "slap_hurt.msa", 0},
    {323, "slap_hurt.msa", 0},
    {324, "slap_hurt.msa", 0},
};

// The run motion of the wedding dress plays the walk file.
const TMotionDataList g_vWeddingMotionData = {
    {1, "wait.msa", 0},
    {2, "walk.msa", 0},
    {3, "walk.msa", 0},
};

// Motions 1 to 3 repeat numbers of the general list; the different mode keeps the two sets apart.
const TMotionDataList g_vFishingMotionData = {
    {1, "wait.msa", 0},           {2, "walk.msa", 0},           {3, "run.msa", 0},
    {26, "throw.msa", 0},         {27, "fishing_wait.msa", 0},  {28, "fishing_cancel.msa", 0},
    {29, "fishing_react.msa", 0}, {30, "fishing_catch.msa", 0}, {31, "fishing_fail.msa", 0},
};

// These numbers lie just past the job skills' rule: grade 3 of skill 24 gives 50 + 75 + 24 = 149,
// but a grade 4 of skill 1 would give 151 and collide with the first row.
const TMotionDataList g_vGuildSkillMotionData = {
    {151, "guild_yongsinuipi.msa", 0},    {152, "guild_yongsinuichukbok.msa", 0},
    {153, "guild_seonghwigap.msa", 0},    {154, "guild_gasokhwa.msa", 0},
    {155, "guild_yongsinuibunno.msa", 0}, {156, "guild_jumunsul.msa", 0},
};

// The first grade is g = 0: skill 1 gives 51, which is "bipabu" in the shaman list below, and its
// next grade gives 76. Grades stay apart because k is below 25. The k values have gaps, so look a
// row up by k and not by position. The four names follow the job number, so race 6, job 2, takes
// the third name.
const SSkillMotionName g_vSkillMotionName[kSkillMotionNameCount] = {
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

// Some of the shaman's first-grade skills aim at a target; skills 9 and 24 have no first grade.
const TMotionDataList g_vShamanSkillMotionData = {
    {51, "bipabu.msa", 0},          {52, "yongpa.msa", 0},         {53, "paeryong.msa", 0},
    {54, "hosin_target.msa", 0},    {55, "boho_target.msa", 0},    {56, "gicheon_target.msa", 0},
    {66, "noejeon.msa", 0},         {67, "byeorak.msa", 0},        {68, "pokroe.msa", 0},
    {69, "jeongeop_target.msa", 0}, {70, "kwaesok_target.msa", 0}, {71, "jeungryeok_target.msa", 0},
};

// LoadGuildBuilding skips a line whose type is not a key here, and passes the folder word on as
// the source folder of the building's race. The word may differ from the type, as "WALL" to
// "fence" shows.
const std::map<std::string, std::string> g_mGuildBuilding = {
    {"HEADQUARTER", "headquarter"},
    {"FACILITY", "facility"},
    {"OBJECT", "object"},
    {"WALL", "fence"},
};
