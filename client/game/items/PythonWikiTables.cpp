// The encyclopedia's built-in tables. The two blacklists hold the entries the encyclopedia's pages
// are known to need hidden: they are the defaults, and a locale's blacklist files give the whole
// lists in their place (game content, not this program's). The ranges, refine bases, chest groups
// and special bosses are whole.
#include "PythonWiki.h"

// Items never listed in a category (and those wiki.IsBlackList names), while no locale file gives the list.
const std::vector<DWORD> CPythonWiki::s_adwItemBlackList = {
    9510, 9520, 3209, 219, 229, 239, 269, 3179, 3189, 7209, 12815, 12289, 12409, 12689, 12549,
};

// Monsters never listed, while no locale file gives the list.
const std::vector<DWORD> CPythonWiki::s_adwMobBlackList = {
    7022, 7023, 20464, 7046, 2432, 2433, 5004, 8626, 8625, 8627, 8630,
};

// Monster number ranges never listed, inclusive (some appear twice).
const std::vector<CPythonWiki::SRange> CPythonWiki::s_akMobBlackRange = {
    {4200, 4399}, {7101, 7106}, {11505, 11510}, {2451, 2454}, {11112, 11117}, {8020, 8023}, {20452, 20463},
    {8200, 8203}, {8102, 8115}, {2900, 2908},   {8041, 8051}, {7107, 7112},   {8204, 8206}, {8120, 8127},
    {8130, 8137}, {4000, 4005}, {1306, 1310},   {1902, 1906}, {2093, 2095},   {2093, 2095}, {8600, 8623},
    {793, 796},   {1094, 1096}, {3910, 3913},   {6415, 6422}, {6500, 6504},   {3956, 3965}, {11100, 11111},
    {4141, 4145}, {4141, 4145}, {2233, 2235},   {2750, 2752}, {2760, 2762},   {2770, 2772}, {2770, 2772},
    {2780, 2782}, {2790, 2792}, {2790, 2792},   {2800, 2802}, {2800, 2802},   {2810, 2812}, {2820, 2822},
    {2830, 2832}, {2840, 2842}, {2850, 2852},   {2860, 2862}, {4400, 4403},   {4410, 4413}, {2600, 2692},
    {2700, 2737}, {4101, 4112}, {4121, 4132},   {8626, 8646},
};

// Items whose refine levels go to +15: each base b covers b to b + 15.
const std::vector<DWORD> CPythonWiki::s_adwRefine15Base = {
    320, 340, 1190, 2210, 3230, 5170, 7310, 12780, 12800, 12820, 12840, 12860, 21210, 21230, 21250, 21270,
};

// The chest pages: (chest item, monster) pairs of groups 0 and 1.
const std::vector<CPythonWiki::SChest> CPythonWiki::s_akChestGroup[2] = {
    {{50254, 3791},
     {57507, 56503},
     {58160, 2291},
     {58165, 2092},
     {58163, 2493},
     {58164, 56501},
     {58164, 6192}},
    {{50070, 694}, {58162, 1093}, {50186, 2598}, {56680, 6091}, {56681, 6191}},
};

// The bosses of band 3.
const std::vector<DWORD> CPythonWiki::s_adwSpecialBoss = {3791, 56503, 2291, 2092, 2493, 56501, 6192};
