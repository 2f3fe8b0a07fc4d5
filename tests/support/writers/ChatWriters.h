// The chat's files for tests, fuzz seeds, benchmarks and the demo: insult word lists as the bytes of
// a locale's "insult.txt" (any line break, blank-tailed and empty lines, EUC-KR words), and the empire
// pictures of chat lines ("d:/tolv work/ui/game/empire/<n>.tga") and of whispers ("empireflag_a.sub"
// ... cut from one sheet), each empire of a colour of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/UiArtwork.h"

namespace nerim::test {

// ---- insult lists
// Two-syllable EUC-KR words (code page 949), each lead and trail byte above 0x7F.
inline const std::string kEucKrWordA = "\xBF\xE5\xBC\xB3";
inline const std::string kEucKrWordB = "\xB9\xD9\xBA\xB8";
// The lines joined by lineBreak, and a break after the last one unless lastBreak is false.
std::string InsultListText(const std::vector<std::string>& lines, const std::string& lineBreak = "\r\n",
                           bool lastBreak = true);

// ---- empire pictures
inline constexpr int kChatEmpirePictureWidth = 24;
inline constexpr int kChatEmpirePictureHeight = 16;
// Empires 1 to 3: the chat line's picture and the whisper's flag, each opaque and distinct.
uint32_t ChatEmpireColour(int empire);
uint32_t WhisperEmpireColour(int empire);
// "d:/tolv work/ui/game/empire/1.tga" .. "3.tga", and "D:/tolv work/ui/intro/empire_01/empireflag_a.sub"
// .. "_c.sub" with their sheet "empireflags.png".
std::vector<ArtFile> ChatEmpireArt();

}  // namespace nerim::test
