// Interface artwork made by the tests: pictures of distinct colours as PNG files, ".sub" files that
// cut them, the glyphs number lines draw and the animations slot windows play, under the names the
// client asks for, so a test can tell from a pixel which picture (and which frame) was drawn.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nerim::test {

using ArtFile = std::pair<std::string, std::vector<uint8_t>>;

// An opaque colour (0xAARRGGBB) of its own for each index 0..122; any two differ by at least 0x38
// in some channel, and none is black or white.
uint32_t DistinctColour(int index);

// The text of a ".sub" file of version 2.0: the parent picture is named relative to the folder of
// the ".sub" file.
std::string SubImageText(const std::string& parent, int left, int top, int right, int bottom);

// A picture of one colour as a PNG file.
ArtFile SolidPngFile(const std::string& name, int width, int height, uint32_t argb);

// ---- number lines
// The folder number lines draw from unless told otherwise.
inline constexpr const char* kNumberLineFolder = "d:/tolv work/ui/game/taskbar/";
inline constexpr int kNumberGlyphHeight = 8;
struct NumberGlyph {
  char character;
  const char* file;  // under the folder
  int width;         // every glyph has a width of its own
  uint32_t colour;
};
// Digits 0-9 and the signs %, +, /, :, ?, g, m, p.
const std::vector<NumberGlyph>& NumberGlyphs();
// The glyph of a character, or null for one number lines skip.
const NumberGlyph* FindNumberGlyph(char character);
// One sheet ("numbers.png") in the folder and a ".sub" per glyph that cuts it.
std::vector<ArtFile> NumberLineArt(const std::string& folder = kNumberLineFolder);

// ---- slot window animations
enum class SlotEffect { kActive1, kActive2, kActive3, kFinish };
// Frames, size and the colour of each frame: activation glows for items 1, 2 and 3 cells tall
// (13 frames, 32 wide and 32, 64 or 96 high) and the cool-time finish (11 frames, 32 x 32).
int SlotEffectFrames(SlotEffect effect);
int SlotEffectHeight(SlotEffect effect);
uint32_t SlotEffectFrameColour(SlotEffect effect, int frame);
// "00.sub" to "12.sub" (and "00.sub" to "10.sub") in the folders the slot window reads, each a
// frame of one sheet per animation.
std::vector<ArtFile> SlotEffectArt();

// Everything above.
std::vector<ArtFile> UiArtwork();
// A Plov archive of the artwork and any further files; false when it cannot be written.
bool WriteUiArtworkArchive(const std::string& path, const std::vector<ArtFile>& extra = {});

// Standard Base64 with "=" pads, as a server sends a picture; a line break after every lineLength
// characters when it is not 0.
std::string Base64Text(const std::vector<uint8_t>& bytes, size_t lineLength = 0);

}  // namespace nerim::test
