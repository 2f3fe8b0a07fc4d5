#include "LoadingTables.h"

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

namespace {

const DWORD kWarrior1[] = {1, 2, 3, 4, 5, 6, 0, 0, 176, 137, 0, 138, 0, 139, 0};
const DWORD kWarrior2[] = {16, 17, 18, 19, 20, 21, 0, 0, 176, 137, 0, 138, 0, 139, 0};
const DWORD kAssassin1[] = {31, 32, 33, 34, 35, 36, 0, 0, 177, 137, 0, 138, 0, 139, 0, 140};
const DWORD kAssassin2[] = {46, 47, 48, 49, 50, 51, 0, 0, 178, 137, 0, 138, 0, 139, 0, 140};
const DWORD kSura1[] = {61, 62, 63, 64, 65, 66, 0, 0, 179, 137, 0, 138, 0, 139, 0};
const DWORD kSura2[] = {76, 77, 78, 79, 80, 81, 0, 0, 180, 137, 0, 138, 0, 139, 0};
const DWORD kShaman1[] = {91, 92, 93, 94, 95, 96, 0, 0, 181, 137, 0, 138, 0, 139, 0};
const DWORD kShaman2[] = {106, 107, 108, 109, 110, 111, 0, 0, 182, 137, 0, 138, 0, 139, 0};

}  // namespace

#define SKILLS(list) list, sizeof(list) / sizeof((list)[0])

const SPlayerSkillIndex g_vMapPlayerSkillIndex[kPlayerSkillIndexCount] = {
    {0, 1, SKILLS(kWarrior1)},  {0, 2, SKILLS(kWarrior2)}, {1, 1, SKILLS(kAssassin1)},
    {1, 2, SKILLS(kAssassin2)}, {2, 1, SKILLS(kSura1)},    {2, 2, SKILLS(kSura2)},
    {3, 1, SKILLS(kShaman1)},   {3, 2, SKILLS(kShaman2)},
};

#undef SKILLS

const DWORD g_vSupportSkillIndex[kSupportSkillCount] = {0,   0,   121, 134, 133, 129, 130,
                                                        131, 123, 124, 122, 132, 246};

const DWORD g_dwGuildPassiveSkillIndex = 151;
const DWORD g_vGuildActiveSkillIndex[kGuildActiveSkillCount] = {152, 153, 154, 155, 156, 157};

const char* const g_vTitleName[kTitleNameCount] = {
    "PVP_LEVEL0",    "PVP_LEVEL1",    "PVP_LEVEL2",    "PVP_LEVEL3",    "PVP_LEVEL4",
    "PVP_LEVEL5",    "PVP_LEVEL6",    "PVP_LEVEL7",    "PVP_LEVEL8",    "NEWPVP_LEVEL0",
    "NEWPVP_LEVEL1", "NEWPVP_LEVEL2", "NEWPVP_LEVEL3", "NEWPVP_LEVEL4", "NEWPVP_LEVEL5",
    "NEWPVP_LEVEL6", "NEWPVP_LEVEL7", "NEWPVP_LEVEL8", "NEWPVP_LEVEL9", "NEWPVP_LEVEL10",
};
