/*
 * Fills the game connection's framing table from one constant list. The constructor hands the rows
 * to the base class's Set, and later lookups go through the inherited Get, which answers from the
 * base's own copies and not from kRows. For a fixed row the size given here is the number of bytes
 * the packet takes, so a wrong one misplaces the start of whatever follows it in the stream; for a
 * dynamic row the length comes from the packet itself.
 */
#include "MainPacketHeaderMap.h"

namespace {

// The inner braces of a row build the type through SPacketType's (size, kind) constructor. Both
// parameters are ints, so a swapped pair would still compile.
struct SRow {
  int header;
  CNetworkPacketHeaderMap::SPacketType type;
};

// The kind decides how a row is read. Header 139 with {6, KIND_DYNAMIC_32} has a 1-byte header, a
// 4-byte total at offset 1 and a 1-byte sub-header, which make up the 6 bytes of its head; header
// 1 with {37, KIND_FIXED} is 37 bytes in all.
constexpr auto KIND_FIXED = CNetworkPacketHeaderMap::KIND_FIXED;
constexpr auto KIND_DYNAMIC_16 = CNetworkPacketHeaderMap::KIND_DYNAMIC_16;
constexpr auto KIND_DYNAMIC_32 = CNetworkPacketHeaderMap::KIND_DYNAMIC_32;

// header, {size, kind}: a fixed row's size is the whole packet; a dynamic row's is its head only.
const SRow kRows[] = {
    {1, {37, KIND_FIXED}},        {2, {5, KIND_FIXED}},         {3, {24, KIND_FIXED}},
    {4, {13, KIND_DYNAMIC_16}},   {5, {3, KIND_DYNAMIC_16}},    {6, {276, KIND_FIXED}},
    {7, {10, KIND_FIXED}},        {8, {73, KIND_FIXED}},        {9, {2, KIND_FIXED}},
    {10, {2, KIND_FIXED}},        {11, {1, KIND_FIXED}},        {13, {5, KIND_FIXED}},
    {14, {5, KIND_FIXED}},        {15, {47, KIND_FIXED}},       {16, {2041, KIND_FIXED}},
    {17, {25, KIND_FIXED}},       {18, {7, KIND_FIXED}},        {19, {73, KIND_FIXED}},
    {20, {54, KIND_FIXED}},       {21, {63, KIND_FIXED}},       {22, {16, KIND_FIXED}},
    {25, {50, KIND_FIXED}},       {26, {21, KIND_FIXED}},       {27, {5, KIND_FIXED}},
    {28, {4, KIND_FIXED}},        {29, {2, KIND_FIXED}},        {30, {3, KIND_FIXED}},
    {31, {30, KIND_FIXED}},       {32, {365, KIND_FIXED}},      {34, {34, KIND_DYNAMIC_16}},
    {36, {11, KIND_FIXED}},       {38, {4, KIND_DYNAMIC_16}},   {39, {38, KIND_FIXED}},
    {40, {3, KIND_DYNAMIC_16}},   {41, {10, KIND_FIXED}},       {42, {66, KIND_FIXED}},
    {43, {6, KIND_FIXED}},        {44, {1, KIND_FIXED}},        {45, {6, KIND_DYNAMIC_16}},
    {46, {74, KIND_FIXED}},       {61, {18, KIND_FIXED}},       {62, {9, KIND_FIXED}},
    {63, {31, KIND_FIXED}},       {65, {15, KIND_FIXED}},       {69, {17, KIND_FIXED}},
    {70, {10, KIND_FIXED}},       {71, {17, KIND_FIXED}},       {72, {256, KIND_FIXED}},
    {73, {2, KIND_FIXED}},        {74, {4, KIND_DYNAMIC_16}},   {75, {4, KIND_DYNAMIC_16}},
    {76, {1531, KIND_FIXED}},     {77, {5, KIND_FIXED}},        {78, {30, KIND_FIXED}},
    {79, {21, KIND_FIXED}},       {80, {5, KIND_FIXED}},        {81, {6, KIND_DYNAMIC_16}},
    {82, {1, KIND_FIXED}},        {83, {2, KIND_FIXED}},        {84, {5, KIND_FIXED}},
    {85, {63, KIND_FIXED}},       {86, {2, KIND_FIXED}},        {87, {1, KIND_FIXED}},
    {88, {2, KIND_FIXED}},        {89, {7, KIND_FIXED}},        {90, {2, KIND_FIXED}},
    {91, {9, KIND_FIXED}},        {92, {9, KIND_FIXED}},        {93, {5, KIND_DYNAMIC_16}},
    {95, {64, KIND_FIXED}},       {96, {9, KIND_FIXED}},        {97, {9, KIND_FIXED}},
    {98, {9, KIND_FIXED}},        {99, {1605, KIND_FIXED}},     {106, {5, KIND_FIXED}},
    {107, {30, KIND_FIXED}},      {110, {4, KIND_DYNAMIC_16}},  {111, {6, KIND_FIXED}},
    {112, {2, KIND_FIXED}},       {113, {48, KIND_FIXED}},      {114, {6, KIND_FIXED}},
    {115, {5, KIND_DYNAMIC_16}},  {116, {5, KIND_DYNAMIC_16}},  {118, {5, KIND_FIXED}},
    {119, {65, KIND_FIXED}},      {120, {120, KIND_FIXED}},     {121, {2, KIND_FIXED}},
    {122, {2, KIND_FIXED}},       {123, {13, KIND_FIXED}},      {124, {5, KIND_FIXED}},
    {125, {43, KIND_FIXED}},      {126, {22, KIND_FIXED}},      {127, {6, KIND_FIXED}},
    {128, {63, KIND_FIXED}},      {129, {2, KIND_FIXED}},       {130, {3, KIND_DYNAMIC_16}},
    {131, {27, KIND_FIXED}},      {132, {2, KIND_FIXED}},       {134, {10, KIND_FIXED}},
    {135, {10, KIND_FIXED}},      {136, {95, KIND_FIXED}},      {137, {73, KIND_FIXED}},
    {138, {77, KIND_FIXED}},      {139, {6, KIND_DYNAMIC_32}},  {140, {12, KIND_DYNAMIC_16}},
    {145, {107, KIND_FIXED}},     {146, {5, KIND_DYNAMIC_16}},  {150, {6, KIND_FIXED}},
    {152, {15, KIND_DYNAMIC_16}}, {153, {15, KIND_DYNAMIC_16}}, {155, {5, KIND_FIXED}},
    {161, {9, KIND_FIXED}},       {164, {18, KIND_FIXED}},      {165, {13, KIND_FIXED}},
    {171, {7, KIND_DYNAMIC_16}},  {173, {171, KIND_FIXED}},     {182, {38, KIND_DYNAMIC_16}},
    {208, {133, KIND_FIXED}},     {209, {5, KIND_FIXED}},       {215, {27, KIND_FIXED}},
    {216, {22, KIND_FIXED}},      {218, {54, KIND_FIXED}},      {219, {7, KIND_DYNAMIC_16}},
    {226, {69, KIND_FIXED}},      {237, {4097, KIND_FIXED}},    {240, {6, KIND_FIXED}},
    {252, {1, KIND_FIXED}},       {253, {2, KIND_FIXED}},       {255, {13, KIND_FIXED}},
};

}  // namespace

// Needs kRows to be initialised already: SPacketType's constructor is not constexpr, so the rows
// may be filled at run time, and a global map in another source file could be built before them.
CMainPacketHeaderMap::CMainPacketHeaderMap() {
  // Set overwrites, so the order of the rows does not matter while each header appears once; of
  // two rows for one header the later would win.
  for (const SRow& row : kRows) Set(row.header, row.type);
}
