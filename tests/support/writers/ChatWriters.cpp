/*
 * Builds the chat's test inputs: insult list text and, per empire, a chat picture and a whisper
 * flag. ChatEmpireArt makes one pass over the empires, adding each chat picture, painting that
 * empire's strip of a shared sheet and adding the text that cuts the strip out. The sheet is
 * encoded after the loop, because only then are all its strips painted.
 */
#include "writers/ChatWriters.h"

#include "writers/ImageWriters.h"

namespace nerim::test {

namespace {

// Colour indexes of DistinctColour no other artwork of the tests uses, and none grey.
constexpr int kWhisperEmpireColourBase = 93;
// The whisper colours take indexes 93 to 95, so these start at 96; a fourth empire would make the
// two ranges overlap.
constexpr int kChatEmpireColourBase = 96;
constexpr int kEmpires = 3;

}  // namespace

std::string InsultListText(const std::vector<std::string>& lines, const std::string& lineBreak, bool lastBreak) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || lastBreak) text += lineBreak;
  }
  return text;
}

uint32_t ChatEmpireColour(int empire) {
  return DistinctColour(kChatEmpireColourBase + empire - 1);
}

uint32_t WhisperEmpireColour(int empire) {
  return DistinctColour(kWhisperEmpireColourBase + empire - 1);
}

std::vector<ArtFile> ChatEmpireArt() {
  std::vector<ArtFile> files;
  RgbaImage sheet(kChatEmpirePictureWidth * kEmpires, kChatEmpirePictureHeight);
  for (int empire = 1; empire <= kEmpires; ++empire) {
    files.emplace_back("d:/tolv work/ui/game/empire/" + std::to_string(empire) + ".tga",
                       WriteTga(SolidImage(kChatEmpirePictureWidth, kChatEmpirePictureHeight, ChatEmpireColour(empire))));
    const uint32_t colour = WhisperEmpireColour(empire);
    // Empire 2 starts at x 24, so its flag is cut from (24, 0) to (48, 16).
    const int left = (empire - 1) * kChatEmpirePictureWidth;
    for (int y = 0; y < kChatEmpirePictureHeight; ++y)
      for (int x = 0; x < kChatEmpirePictureWidth; ++x)
        sheet.set(left + x, y, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                  static_cast<uint8_t>(colour));
    files.emplace_back(
        std::string("D:/tolv work/ui/intro/empire_01/empireflag_") + char('a' + empire - 1) + ".sub",
        TextBytes(SubImageText("empireflags.png", left, 0, left + kChatEmpirePictureWidth,
                               kChatEmpirePictureHeight)));
  }
  files.emplace_back("D:/tolv work/ui/intro/empire_01/empireflags.png", WritePng(sheet));
  return files;
}

}  // namespace nerim::test
