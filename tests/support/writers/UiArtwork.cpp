/*
 * Paints sheets of flat-coloured rectangles, encodes them as PNG and pairs each rectangle with a
 * text that cuts it out, all held in memory as names and bytes. Glyphs and animation frames draw
 * on separate index ranges of one colour table, so a pixel identifies its source. The glyph list
 * is built on first use and shared by lookup and drawing, which keeps widths and colours in step.
 * The archive step adds the caller's files after the joined artwork.
 */
#include "writers/UiArtwork.h"

#include <algorithm>
#include <cstdio>

#include "writers/ImageWriters.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test {

namespace {

// Neighbouring levels lie 0x38 apart, the last two 0x37.
constexpr uint8_t kLevels[5] = {0x20, 0x58, 0x90, 0xC8, 0xFF};

// Colour indexes: the effects' frames first, then the glyphs.
constexpr int kEffectColourBase = 0;
// Effects use indexes 0 to 49 and the 18 glyphs 60 to 77, so the ranges stay apart and below 123,
// where colours repeat.
constexpr int kGlyphColourBase = 60;

struct EffectInfo {
  const char* folder;
  int frames;
  int height;
};

// Folders end in a slash because file names are appended directly; a value outside the enumerators
// gets the finish animation's data.
EffectInfo Info(SlotEffect effect) {
  switch (effect) {
    case SlotEffect::kActive1:
      return {"d:/tolv work/ui/public/slotactiveeffect/", 13, 32};
    case SlotEffect::kActive2:
      return {"d:/tolv work/ui/public/slotactiveeffect/slot2/", 13, 64};
    case SlotEffect::kActive3:
      return {"d:/tolv work/ui/public/slotactiveeffect/slot3/", 13, 96};
    case SlotEffect::kFinish:
    default:
      return {"d:/tolv work/ui/public/slotfinishcooltimeeffect/", 11, 32};
  }
}

}  // namespace

// Reads i as three base-5 digits, the lowest for red, then green, then blue. Index 60 gives i = 61
// = 1 + 2*5 + 2*25, hence 0xFF589090. The index must not be negative.
uint32_t DistinctColour(int index) {
  // Black (all lowest) and white (all highest) are the two corners left out.
  const int i = (index % 123) + 1;
  return 0xFF000000u | uint32_t(kLevels[i % 5]) << 16 | uint32_t(kLevels[i / 5 % 5]) << 8 | kLevels[i / 25 % 5];
}

// Callers here pass right and bottom as exclusive edges. The text is limited to 511 characters; a
// longer one loses its end, where the coordinates stand.
std::string SubImageText(const std::string& parent, int left, int top, int right, int bottom) {
  char text[512];
  std::snprintf(text, sizeof text, "title subimage\nversion 2.0\nimage %s\nleft %d\ntop %d\nright %d\nbottom %d\n",
                parent.c_str(), left, top, right, bottom);
  return text;
}

ArtFile SolidPngFile(const std::string& name, int width, int height, uint32_t argb) {
  return {name, WritePng(SolidImage(width, height, argb))};
}

// Position decides width and colour: '0' is 5 wide with index 60, 'p' 22 wide with index 77.
// Inserting an entry shifts both for those after it. The vector stays unchanged once built, so
// pointers into it remain valid.
const std::vector<NumberGlyph>& NumberGlyphs() {
  static const std::vector<NumberGlyph> glyphs = [] {
    static const std::pair<char, const char*> kFiles[] = {
        {'0', "0.sub"},       {'1', "1.sub"},        {'2', "2.sub"},     {'3', "3.sub"},     {'4', "4.sub"},
        {'5', "5.sub"},       {'6', "6.sub"},        {'7', "7.sub"},     {'8', "8.sub"},     {'9', "9.sub"},
        {'%', "percent.sub"}, {'+', "plus.sub"},     {'/', "slash.sub"}, {':', "colon.sub"},
        {'?', "questionmark.sub"}, {'g', "g.sub"}, {'m', "m.sub"},     {'p', "p.sub"},
    };
    std::vector<NumberGlyph> out;
    int i = 0;
    for (const auto& [character, file] : kFiles) {
      out.push_back({character, file, 5 + i, DistinctColour(kGlyphColourBase + i)});
      ++i;
    }
    return out;
  }();
  return glyphs;
}

const NumberGlyph* FindNumberGlyph(char character) {
  for (const NumberGlyph& glyph : NumberGlyphs())
    if (glyph.character == character) return &glyph;
  return nullptr;
}

std::vector<ArtFile> NumberLineArt(const std::string& folder) {
  // The sheet needs its full width before painting, hence a first pass: widths 5 to 22 add up to
  // 243.
  int sheetWidth = 0;
  for (const NumberGlyph& glyph : NumberGlyphs()) sheetWidth += glyph.width;
  RgbaImage sheet(sheetWidth, kNumberGlyphHeight);
  std::vector<ArtFile> files;
  int left = 0;
  for (const NumberGlyph& glyph : NumberGlyphs()) {
    for (int y = 0; y < kNumberGlyphHeight; ++y)
      for (int x = left; x < left + glyph.width; ++x)
        sheet.set(x, y, uint8_t(glyph.colour >> 16), uint8_t(glyph.colour >> 8), uint8_t(glyph.colour));
    files.emplace_back(folder + glyph.file, TextBytes(SubImageText("numbers.png", left, 0, left + glyph.width,
                                                                   kNumberGlyphHeight)));
    left += glyph.width;
  }
  files.emplace_back(folder + "numbers.png", WritePng(sheet));
  return files;
}

int SlotEffectFrames(SlotEffect effect) {
  return Info(effect).frames;
}

int SlotEffectHeight(SlotEffect effect) {
  return Info(effect).height;
}

// The stride of 13 is the largest frame count, so animations never share an index: the last finish
// frame is 3*13 + 10 = 49. The frame is not range-checked.
uint32_t SlotEffectFrameColour(SlotEffect effect, int frame) {
  return DistinctColour(kEffectColourBase + static_cast<int>(effect) * 13 + frame);
}

std::vector<ArtFile> SlotEffectArt() {
  std::vector<ArtFile> files;
  for (SlotEffect effect : {SlotEffect::kActive1, SlotEffect::kActive2, SlotEffect::kActive3, SlotEffect::kFinish}) {
    const EffectInfo info = Info(effect);
    RgbaImage sheet(32 * info.frames, info.height);
    for (int frame = 0; frame < info.frames; ++frame) {
      const uint32_t colour = SlotEffectFrameColour(effect, frame);
      for (int y = 0; y < info.height; ++y)
        for (int x = 32 * frame; x < 32 * frame + 32; ++x)
          sheet.set(x, y, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
      char name[16];
      std::snprintf(name, sizeof name, "%02d.sub", frame);
      files.emplace_back(std::string(info.folder) + name,
                         TextBytes(SubImageText("frames.png", 32 * frame, 0, 32 * frame + 32, info.height)));
    }
    files.emplace_back(std::string(info.folder) + "frames.png", WritePng(sheet));
  }
  return files;
}

std::vector<ArtFile> UiArtwork() {
  std::vector<ArtFile> files = NumberLineArt();
  for (ArtFile& file : SlotEffectArt()) files.push_back(std::move(file));
  return files;
}

bool WriteUiArtworkArchive(const std::string& path, const std::vector<ArtFile>& extra) {
  PlovArchiveWriter writer;
  for (const auto& [name, bytes] : UiArtwork()) writer.Add(name, bytes);
  for (const auto& [name, bytes] : extra) writer.Add(name, bytes);
  return writer.WriteTo(path);
}

// Packs up to three bytes into 24 bits and emits n + 1 characters, then pads: the single byte 0x4D
// becomes "TQ==". Pads count towards the line length, and a last line that is exactly full also
// gets its break.
std::string Base64Text(const std::vector<uint8_t>& bytes, size_t lineLength) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t inLine = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(bytes.size() - i, 3);
    uint32_t v = uint32_t(bytes[i]) << 16;
    if (n > 1) v |= uint32_t(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    for (size_t k = 0; k < 4; ++k) {
      out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
      if (lineLength && ++inLine == lineLength) out += '\n', inLine = 0;
    }
  }
  return out;
}

}  // namespace nerim::test
