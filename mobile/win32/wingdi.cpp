// GDI text over FreeType: device contexts, 32-bit DIB sections, fonts from the font files of the
// data directory, and text drawing, measuring and enumeration. Every GDI record lives in one
// registry so that a stale or foreign handle is refused instead of being dereferenced.
#include <dirent.h>
#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "NerimMainIOS.h"
#include "windows.h"

namespace {

// Every message of this file is an error line of the platform layer, whatever the caller says.
__attribute__((format(printf, 3, 4))) int __android_log_print(int, const char*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = NerimIOS_LogVPrint(6, "ZibarMobil", format, args);
  va_end(args);
  return result;
}

// The tags start at 1 because Lookup takes 0 to mean any type.
enum : int32_t { kTypeDC = 1, kTypeBitmap = 2, kTypeFont = 3, kTypeBrush = 4 };

// Common head of every GDI record. Handles are the address of this base, and the tag decides which
// downcast is valid. The virtual destructor lets DeleteObject delete a bitmap, font or brush
// through the base pointer.
struct SGdiObject {
  explicit SGdiObject(int32_t t) : type(t) {}
  virtual ~SGdiObject() = default;
  int32_t type;
};

// The pixels are width x height 32-bit values with no padding between rows. topDown tells whether
// memory row 0 is the top or the bottom line of the picture; RowPointer hides the difference.
struct SBitmap final : SGdiObject {
  SBitmap() : SGdiObject(kTypeBitmap) {}
  ~SBitmap() override {
    // CreateDIBSection also hands this buffer to its caller, so the caller's pixel pointer is
    // valid only as long as the bitmap record.
    if (ownsBits) std::free(bits);
  }
  uint32_t* bits = nullptr;
  int64_t width = 0;
  int64_t height = 0;
  bool topDown = true;
  bool ownsBits = false;
};

struct SBrush final : SGdiObject {
  SBrush() : SGdiObject(kTypeBrush) {}
  COLORREF color = 0;
  bool isStock = false;
};

// One rendered glyph in pixels. left counts from the pen to the first column, top counts upwards
// from the baseline to the first row. A default-constructed glyph has no coverage and no advance,
// so it draws nothing and does not move the pen.
struct SGlyph {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t rows = 0;
  int32_t advance = 0;
  std::vector<uint8_t> coverage;  // rows x width
};

// A font whose file could not be opened is still a live record with a null face: it can be
// selected and deleted, and its glyphs and metrics are all zero.
struct SFont final : SGdiObject {
  SFont() : SGdiObject(kTypeFont) {}
  ~SFont() override {
    // The face belongs to the shared FreeType library, which is never released, so it is still
    // there whenever a font dies.
    if (face) FT_Done_Face(face);
  }
  LOGFONTA logFont{};
  FT_Face face = nullptr;
  bool syntheticBold = false;
  bool syntheticItalic = false;
  int32_t ascent = 0;
  int32_t descent = 0;
  std::unordered_map<uint32_t, SGlyph> glyphs;  // filled under the GDI lock only
};

// The three pointers are borrowed: deleting a DC leaves the selected objects alive, and one object
// may be selected into several DCs. Deleting an object goes through Detach, which clears it out of
// all of them.
struct SDC final : SGdiObject {
  SDC() : SGdiObject(kTypeDC) {}
  SBitmap* bitmap = nullptr;
  SFont* font = nullptr;
  SBrush* brush = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0x00FFFFFF;
  int32_t bkMode = OPAQUE;
  bool isScreen = false;
};

constexpr int kStockBrushCount = 6;

// The process-wide GDI state. Made once and never destroyed, so GDI calls from other static
// destructors at exit still find it.
struct SGdiState {
  SGdiState() {
    stockBitmap.topDown = true;
    for (int i = 0; i < kStockBrushCount; ++i) {
      stockBrushes[i].isStock = true;
      // Every stock index other than BLACK_BRUSH shares the same white.
      stockBrushes[i].color = i == BLACK_BRUSH ? 0 : 0x00FFFFFF;
      objects.insert(&stockBrushes[i]);
    }
    // The 0 x 0 bitmap stands for "nothing selected", so a DC's bitmap pointer is not null; its
    // null bits make DrawString return early.
    screenDC.bitmap = &stockBitmap;
    objects.insert(&stockBitmap);
    objects.insert(&screenDC);
  }
  std::recursive_mutex lock;                  // g_lock: guards everything below
  std::string fontDir;                        // g_fontDir
  SBitmap stockBitmap;                        // g_stockBitmap: 0 x 0, no pixels
  SBrush stockBrushes[kStockBrushCount];      // g_stockBrushes
  SDC screenDC;                               // g_screenDC
  FT_Library ft = nullptr;                    // g_ft: made by the first font, never released
  std::unordered_set<SGdiObject*> objects;    // every live GDI record
};

// The language makes the first initialisation thread-safe. Access to the members still needs the
// lock.
SGdiState& G() {
  static SGdiState* state = new SGdiState;
  return *state;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// The record behind a handle when it is a live object of the wanted type (0: any type).
template <typename T>
T* Lookup(const void* handle, int32_t type) {
  if (!handle) return nullptr;
  SGdiState& g = G();
  auto* object = static_cast<SGdiObject*>(const_cast<void*>(handle));
  // Membership is tested on the address alone, before the type is read, because a stale handle may
  // point at freed memory. The caller must hold the GDI lock, and hold it for as long as it uses
  // the returned record.
  if (g.objects.find(object) == g.objects.end()) return nullptr;
  if (type != 0 && object->type != type) return nullptr;
  // With type 0 nothing has been checked about the derived class, so T must then be SGdiObject, as
  // in SelectObject and DeleteObject.
  return static_cast<T*>(object);
}

SDC* LookupDC(HDC dc) { return Lookup<SDC>(dc, kTypeDC); }

std::string AsciiLower(std::string text) {
  // Only ASCII letters change, whatever the locale, so the bytes of a UTF-8 name survive intact.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first because the subtraction would wrap around for a text shorter than
  // the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The names of the font directory in directory order (empty when there is none).
std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  if (dir.empty()) return names;
  DIR* stream = opendir(dir.c_str());
  if (!stream) return names;
  while (dirent* entry = readdir(stream)) names.emplace_back(entry->d_name);
  closedir(stream);
  return names;
}

// FindInFontDir: the stored file whose lower-cased name is `name`.
bool FindInFontDir(const std::vector<std::string>& entries, const std::string& dir, const std::string& name,
                   std::string* path) {
  // `name` must already be lower case. When stored names differ only in case, the first in
  // directory order wins. The path keeps the stored spelling, which a case-sensitive file system
  // needs.
  for (const std::string& entry : entries) {
    if (AsciiLower(entry) == name) {
      *path = dir + "/" + entry;
      return true;
    }
  }
  return false;
}

bool IsRegularFile(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// ResolveFontFile: the font file for a face name, by the candidate-name rules. Empty when none.
std::string ResolveFontFile(const std::string& faceName, bool bold, bool* boldFile) {
  *boldFile = false;
  // This is a reference into the shared state, so the caller must hold the GDI lock. The directory
  // is read once and all candidates are tested against that one list.
  const std::string& dir = G().fontDir;
  const std::vector<std::string> entries = ListDirectory(dir);
  const std::string lower = AsciiLower(faceName);
  // The face name without spaces: "Times New Roman" becomes "timesnewroman".
  std::string compact;
  for (char c : lower)
    if (c != ' ') compact += c;

  std::string path;
  if (bold) {
    // For "Courier New" the order is couriernewbd.ttf, couriernewb.ttf, couriernew-bold.ttf,
    // "courier new bold.ttf". A hit sets boldFile, which keeps CreateFontIndirectA from thickening
    // a face that is already bold.
    std::vector<std::string> boldNames = {compact + "bd.ttf", compact + "b.ttf", compact + "-bold.ttf",
                                          lower + " bold.ttf"};
    if (compact == "arial") boldNames.push_back("liberationsans-bold.ttf");
    for (const std::string& name : boldNames) {
      if (FindInFontDir(entries, dir, name, &path)) {
        *boldFile = true;
        return path;
      }
    }
  }
  // Also reached by a bold request that found no bold file; boldFile then stays false and the
  // weight is synthesised.
  std::vector<std::string> names = {compact + ".ttf"};
  if (compact == "arial") names.push_back("liberationsans-regular.ttf");
  names.push_back(lower + ".ttf");
  names.push_back(compact + ".otf");
  // "Foo Regular" also tries foo.ttf. The length test keeps a face called just "Regular" from
  // producing the bare name ".ttf".
  if (compact.size() > 7 && EndsWith(compact, "regular"))
    names.push_back(compact.substr(0, compact.size() - 7) + ".ttf");
  for (const std::string& name : names)
    if (FindInFontDir(entries, dir, name, &path)) return path;

  // The directory's own default is preferred to any system font, even for a bold request.
  if (FindInFontDir(entries, dir, "default.ttf", &path)) return path;

  if (bold) {
    for (const char* system : {"/system/fonts/Roboto-Bold.ttf", "/system/fonts/NotoSans-Bold.ttf",
                               "/system/fonts/DroidSans-Bold.ttf"}) {
      if (IsRegularFile(system)) {
        *boldFile = true;
        return system;
      }
    }
  }
  for (const char* system : {"/system/fonts/Roboto-Regular.ttf", "/system/fonts/NotoSans-Regular.ttf",
                             "/system/fonts/DroidSans.ttf"}) {
    if (IsRegularFile(system)) return system;
  }
  return std::string();
}

// Ascent and descent in pixels and the pixel size set on the face, from the requested height.
void SetUpMetrics(SFont* font) {
  FT_Face face = font->face;
  // units_per_EM can be 0 for a face without scalable outlines; the substitute keeps the division
  // for the scale below valid.
  double em = face->units_per_EM != 0 ? face->units_per_EM : 2048;
  double asc;
  double desc;
  // The Windows ascent and descent of the OS/2 table are preferred, each falling back to the
  // face's own value when zero. FreeType's descender is negative below the baseline, hence the
  // sign change.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    asc = os2->usWinAscent != 0 ? os2->usWinAscent : face->ascender;
    desc = os2->usWinDescent != 0 ? os2->usWinDescent : -face->descender;
  } else {
    asc = face->ascender;
    desc = -face->descender;
  }
  // The sum is a divisor below, so an empty or negative cell is replaced by an 80/20 split of the
  // em.
  if (asc + desc < 1) {
    asc = 0.8 * em;
    desc = 0.2 * em;
  }

  // 64-bit throughout: a height of INT_MIN must not overflow when negated.
  const int64_t height = font->logFont.lfHeight;
  double wanted;
  // A negative height asks for the em size directly; a positive one is the whole cell, ascent plus
  // descent, and is converted to an em size. With em 2048, ascent 1854 and descent 434, height 20
  // gives 2048 * 20 / 2288 = 17.9, so 18 pixels, while height -16 gives 16.
  if (height < 0)
    wanted = static_cast<double>(-height);
  else if (height == 0)
    wanted = 12;
  else
    wanted = em * static_cast<double>(height) / (asc + desc);
  double pixels = std::floor(wanted + 0.5);
  if (pixels < 1) pixels = 1;
  if (pixels > 0xFFFF) pixels = 0xFFFF;  // FreeType's own ceiling for pixel sizes
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));

  const double scale = pixels / em;
  font->ascent = static_cast<int32_t>(std::floor(asc * scale + 0.5));
  // For a positive height the descent is the remainder, so rounding cannot change the cell. In the
  // example the ascent is 1854 * 18 / 2048 = 16.3, so 16, and the descent is 20 - 16 = 4.
  if (height <= 0)
    font->descent = static_cast<int32_t>(std::floor(desc * scale + 0.5));
  else
    font->descent = static_cast<int32_t>(height - font->ascent);
}

// GetGlyph: the cached glyph of a code point, loaded and rendered on first use.
const SGlyph& GetGlyph(SFont* font, uint32_t codePoint) {
  auto found = font->glyphs.find(codePoint);
  if (found != font->glyphs.end()) return found->second;
  // The entry is stored before loading, so a glyph that fails is remembered as it stands and not
  // tried again. References to unordered_map elements survive a rehash, which DrawString relies on
  // when it collects pointers to several glyphs.
  SGlyph& glyph = font->glyphs[codePoint];
  FT_Face face = font->face;
  if (!face) return glyph;

  // A character the font lacks gives index 0, so the face's missing-glyph shape is loaded in its
  // place.
  const FT_UInt index = FT_Get_Char_Index(face, codePoint);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) return glyph;
  FT_GlyphSlot slot = face->glyph;
  // Both effects change the loaded outline, so they have to run before rendering. Emboldening also
  // widens the advance, which is why the advance is read afterwards.
  if (font->syntheticBold) FT_GlyphSlot_Embolden(slot);
  if (font->syntheticItalic) FT_GlyphSlot_Oblique(slot);
  // The advance is in 1/64 pixel and adding 32 rounds to the nearest: 600 gives 9, 610 gives 10.
  // It is stored before rendering, so a glyph that cannot be rendered still moves the pen.
  glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;

  const FT_Bitmap& bitmap = slot->bitmap;
  const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
  if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return glyph;  // normal mode gives neither
  const size_t width = bitmap.width;
  const size_t rows = bitmap.rows;
  try {
    glyph.coverage.assign(width * rows, 0);
  } catch (const std::bad_alloc&) {
    return glyph;  // too large to keep: the glyph draws as nothing
  }
  // Position and size are filled in only once the coverage exists, so width and rows always
  // describe the buffer; every earlier return leaves them at 0.
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int32_t>(width);
  glyph.rows = static_cast<int32_t>(rows);
  // The pitch moves one row down; with an upward flow the top row is the last one in memory.
  const ptrdiff_t pitch = bitmap.pitch;
  const uint8_t* row = bitmap.buffer;
  // With 3 rows and a pitch of -8 the top row starts 16 bytes into the buffer. The rows test keeps
  // an empty bitmap from moving the pointer in front of it.
  if (pitch < 0 && rows > 0) row -= pitch * static_cast<ptrdiff_t>(rows - 1);
  for (size_t j = 0; j < rows; ++j, row += pitch) {
    uint8_t* out = glyph.coverage.data() + j * width;
    if (mono) {
      // Eight pixels to a byte, leftmost in the high bit: k = 10 reads byte 1 with mask 0x20. Set
      // bits become full coverage, so drawing needs no separate case.
      for (size_t k = 0; k < width; ++k) out[k] = (row[k >> 3] & (0x80 >> (k & 7))) ? 255 : 0;
    } else {
      // Only width bytes are copied, which drops any padding the pitch includes.
      std::memcpy(out, row, width);
    }
  }
  return glyph;
}

// COLORREF (0x00BBGGRR) to a DIB pixel (0x00RRGGBB).
uint32_t ToPixel(COLORREF color) {
  // Red and blue swap places and green stays: 0x00112233 becomes 0x00332211. The top byte is
  // dropped.
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

uint32_t* RowPointer(const SBitmap* bitmap, int64_t row) {
  // `row` counts from the top of the picture. In a bottom-up bitmap of height 4, row 0 is memory
  // row 3. The row is not range-checked, so callers clip first.
  const int64_t memoryRow = bitmap->topDown ? row : bitmap->height - 1 - row;
  return bitmap->bits + memoryRow * bitmap->width;
}

void DrawString(SDC* dc, int64_t x, int64_t y, const wchar_t* text, int count) {
  SFont* font = dc->font;
  SBitmap* bitmap = dc->bitmap;
  // Text on the screen DC, or on a DC without a font or pixels, is silently dropped; TextOutW
  // still reports success.
  if (!font || !bitmap || !bitmap->bits || dc->isScreen || count <= 0) return;

  // All glyphs are fetched before anything is drawn, because the background needs the total
  // advance. Each wchar_t is one glyph, with no kerning or shaping.
  std::vector<const SGlyph*> glyphs(static_cast<size_t>(count));
  int64_t totalAdvance = 0;
  for (int i = 0; i < count; ++i) {
    glyphs[i] = &GetGlyph(font, static_cast<uint32_t>(text[i]));
    totalAdvance += glyphs[i]->advance;
  }

  const int64_t width = bitmap->width;
  const int64_t height = bitmap->height;
  // y is the top of the text cell, so the baseline lies one ascent below it.
  const int64_t baseline = y + font->ascent;
  // The whole background is filled before the first glyph. Filling per glyph would erase the part
  // of a previous glyph that overhangs its own advance.
  if (dc->bkMode == OPAQUE) {
    const uint32_t fill = ToPixel(dc->bkColor);
    const int64_t rowEnd = std::min<int64_t>(height, y + font->ascent + font->descent);
    const int64_t columnStart = std::max<int64_t>(0, x);
    const int64_t columnEnd = std::min<int64_t>(width, x + totalAdvance);
    for (int64_t r = std::max<int64_t>(0, y); r < rowEnd; ++r) {
      uint32_t* row = RowPointer(bitmap, r);
      for (int64_t c = columnStart; c < columnEnd; ++c) row[c] = fill;
    }
  }

  const uint32_t color = ToPixel(dc->textColor);
  const uint32_t textR = (color >> 16) & 0xFF;
  const uint32_t textG = (color >> 8) & 0xFF;
  const uint32_t textB = color & 0xFF;
  int64_t pen = x;
  for (const SGlyph* glyph : glyphs) {
    // top is measured upwards: with the baseline at 20 and glyph->top 14, the first coverage row
    // lands on bitmap row 6.
    const int64_t top = baseline - glyph->top;
    const int64_t left = pen + glyph->left;
    // Only the part of the coverage that lands inside the bitmap.
    const int64_t j0 = std::max<int64_t>(0, -top);
    const int64_t j1 = std::min<int64_t>(glyph->rows, height - top);
    // With left at -3 and a glyph 8 wide, k runs from 3 to 7 in a wide enough bitmap. A glyph
    // wholly outside gets an end no greater than its start, so the loops do not run.
    const int64_t k0 = std::max<int64_t>(0, -left);
    const int64_t k1 = std::min<int64_t>(glyph->width, width - left);
    for (int64_t j = j0; j < j1; ++j) {
      const uint8_t* coverage = glyph->coverage.data() + j * glyph->width;
      // Shifted by left, so the same k indexes both the coverage and the pixels.
      uint32_t* row = RowPointer(bitmap, top + j) + left;
      for (int64_t k = k0; k < k1; ++k) {
        const uint32_t a = coverage[k];
        if (a == 0) continue;
        if (a == 255) {
          row[k] = color;
          continue;
        }
        const uint32_t old = row[k];
        const uint32_t inverse = 255 - a;
        // Weighted mean of old and text colour, with 127 added for rounding. Old 255, text 0 and
        // coverage 128 give (255 * 127 + 127) / 255 = 127. The weights add up to 255, so a channel
        // cannot exceed 255 and spill into its neighbour.
        const uint32_t r = (((old >> 16) & 0xFF) * inverse + textR * a + 127) / 255;
        const uint32_t g = (((old >> 8) & 0xFF) * inverse + textG * a + 127) / 255;
        const uint32_t b = ((old & 0xFF) * inverse + textB * a + 127) / 255;
        row[k] = (r << 16) | (g << 8) | b;
      }
    }
    // The pen moves for clipped and empty glyphs too, which keeps the text in step with the
    // advance that sized the background.
    pen += glyph->advance;
  }
}

// TextOutA and GetTextExtentPoint32A: the bytes in the default code page as wide text.
std::vector<wchar_t> Widen(LPCSTR text, int length) {
  std::vector<wchar_t> wide;
  if (!text || length <= 0) return wide;
  // The first call only asks for the length, the second converts. The byte count is passed
  // explicitly, so the text need not be terminated and the result carries no terminator.
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  if (needed <= 0) return wide;
  wide.resize(static_cast<size_t>(needed));
  const int converted = MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), needed);
  wide.resize(converted > 0 ? static_cast<size_t>(converted) : 0);
  return wide;
}

// A deleted object must not stay reachable through a DC that still holds it.
void Detach(SGdiObject* object) {
  SGdiState& g = G();
  // The registry includes the screen DC, so it is covered too. The type test must come before the
  // cast because the set mixes all record types.
  for (SGdiObject* candidate : g.objects) {
    if (candidate->type != kTypeDC) continue;
    auto* dc = static_cast<SDC*>(candidate);
    // A bitmap falls back to the stock one rather than null, so SelectObject still has a previous
    // bitmap to return.
    if (dc->bitmap == object) dc->bitmap = &g.stockBitmap;
    if (dc->font == object) dc->font = nullptr;
    if (dc->brush == object) dc->brush = nullptr;
  }
}

}  // namespace

extern "C" {

void ZibarGdi_SetFontDirectory(const char* path) {
  SGdiState& g = G();
  Lock lock(g.lock);
  // Null clears the directory. Trailing separators are stripped afterwards because FindInFontDir
  // adds its own slash. Fonts that already exist keep their open faces.
  g.fontDir = path ? path : "";
  while (!g.fontDir.empty() && (g.fontDir.back() == '/' || g.fontDir.back() == '\\')) g.fontDir.pop_back();
}

HDC GetDC(HWND) {
  SGdiState& g = G();
  Lock lock(g.lock);
  // All windows share this one DC. The flag makes DrawString skip it, while selecting a font and
  // measuring text still work.
  g.screenDC.isScreen = true;
  // The handle must be the SGdiObject address, since Lookup casts it straight back to that type.
  return reinterpret_cast<HDC>(static_cast<SGdiObject*>(&g.screenDC));
}

// GetDC allocates nothing, so there is nothing to give back.
int ReleaseDC(HWND, HDC) { return 1; }

HDC CreateCompatibleDC(HDC) {
  SGdiState& g = G();
  auto* dc = new (std::nothrow) SDC;
  if (!dc) return nullptr;
  Lock lock(g.lock);
  dc->bitmap = &g.stockBitmap;
  g.objects.insert(dc);
  return reinterpret_cast<HDC>(static_cast<SGdiObject*>(dc));
}

BOOL DeleteDC(HDC handle) {
  SGdiState& g = G();
  Lock lock(g.lock);
  SDC* dc = LookupDC(handle);
  // The screen DC is a member of the state object and must not reach delete.
  if (!dc || dc == &g.screenDC) return FALSE;
  g.objects.erase(dc);
  delete dc;
  return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  // Cleared first, so every failing path leaves the caller with a null pixel pointer.
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biBitCount != 32 || header.biWidth <= 0 || header.biHeight == 0) return nullptr;
  const int64_t width = header.biWidth;
  // Widened before the sign change, so the most negative 32-bit height does not overflow.
  const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  // Checked before the allocation, so the pixel count times four bytes fits in size_t.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > SIZE_MAX / sizeof(uint32_t)) return nullptr;
  auto* pixels =
      static_cast<uint32_t*>(std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), sizeof(uint32_t)));
  if (!pixels) return nullptr;
  auto* bitmap = new (std::nothrow) SBitmap;
  if (!bitmap) {
    std::free(pixels);
    return nullptr;
  }
  bitmap->bits = pixels;
  bitmap->width = width;
  bitmap->height = height;
  // A negative height in the header marks a top-down image; its absolute value is the row count.
  bitmap->topDown = header.biHeight < 0;
  bitmap->ownsBits = true;
  {
    // The lock is needed only here: until it is registered, no other thread can reach the new
    // bitmap.
    SGdiState& g = G();
    Lock lock(g.lock);
    g.objects.insert(bitmap);
  }
  if (bits) *bits = pixels;
  return reinterpret_cast<HBITMAP>(static_cast<SGdiObject*>(bitmap));
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ objectHandle) {
  SGdiState& g = G();
  Lock lock(g.lock);
  SDC* dc = LookupDC(handle);
  auto* object = Lookup<SGdiObject>(objectHandle, 0);
  if (!dc || !object) return nullptr;
  switch (object->type) {
    case kTypeBrush: {
      // A DC without a brush reports stock brush 0 as the previous one, so null is left to mean
      // failure.
      SGdiObject* previous = dc->brush ? static_cast<SGdiObject*>(dc->brush) : &g.stockBrushes[0];
      dc->brush = static_cast<SBrush*>(object);
      return previous;
    }
    case kTypeFont: {
      SGdiObject* previous = dc->font;
      dc->font = static_cast<SFont*>(object);
      return previous;
    }
    case kTypeBitmap: {
      SGdiObject* previous = dc->bitmap;
      dc->bitmap = static_cast<SBitmap*>(object);
      return previous;
    }
    // A DC is a live record as well, but cannot be selected into another DC.
    default:
      return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ handle) {
  SGdiState& g = G();
  Lock lock(g.lock);
  auto* object = Lookup<SGdiObject>(handle, 0);
  if (!object || object == &g.stockBitmap) return FALSE;
  switch (object->type) {
    case kTypeBrush:
      // Stock brushes are array members of the state. Deleting one reports success and changes
      // nothing, so callers may treat them like their own brushes.
      if (static_cast<SBrush*>(object)->isStock) return TRUE;
      break;
    case kTypeBitmap:
    case kTypeFont:
      break;
    // DCs are refused here; they go through DeleteDC.
    default:
      return FALSE;
  }
  // Detaching comes first: once the record is freed, a DC still holding it would draw through a
  // dangling pointer.
  Detach(object);
  g.objects.erase(object);
  delete object;
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  SGdiState& g = G();
  // An index out of range gets brush 0. No lock is taken, since the address of a stock brush never
  // changes.
  if (index < 0 || index >= kStockBrushCount) index = 0;
  return static_cast<SGdiObject*>(&g.stockBrushes[index]);
}

HFONT CreateFontIndirectA(const LOGFONTA* logFont) {
  if (!logFont) return nullptr;
  SGdiState& g = G();
  Lock lock(g.lock);
  // Under the lock, so only one library is made. After a failure the pointer is reset and the next
  // font tries again.
  if (!g.ft && FT_Init_FreeType(&g.ft) != 0) {
    g.ft = nullptr;
    __android_log_print(6, "ZibarMobil", "freetype acilamadi");
    return nullptr;
  }
  auto* font = new (std::nothrow) SFont;
  if (!font) return nullptr;
  font->logFont = *logFont;

  // The caller's face name need not be terminated within its 32 bytes.
  const std::string faceName(logFont->lfFaceName, strnlen(logFont->lfFaceName, LF_FACESIZE));
  const bool bold = logFont->lfWeight >= 600;
  bool boldFile = false;
  const std::string path = ResolveFontFile(faceName, bold, &boldFile);
  // A missing or unreadable file is logged but does not fail the call: the caller gets a live font
  // without a face.
  if (path.empty() || FT_New_Face(g.ft, path.c_str(), 0, &font->face) != 0) {
    font->face = nullptr;
    __android_log_print(6, "ZibarMobil", "yazi tipi bulunamadi: %s", faceName.c_str());
  } else {
    // Selects the Unicode map, so GetGlyph can look characters up by code point.
    FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);
    // Bold is synthesised only when the resolver found no bold file, for instance weight 700
    // served by default.ttf. Slanting likewise applies only if the face is not italic already.
    font->syntheticBold = bold && !boldFile;
    font->syntheticItalic = logFont->lfItalic != 0 && (font->face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
    // Sets the pixel size on the face, so it must run before the first GetGlyph; cached glyphs are
    // not keyed by size.
    SetUpMetrics(font);
  }
  g.objects.insert(font);
  return reinterpret_cast<HFONT>(static_cast<SGdiObject*>(font));
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
  Lock lock(G().lock);
  SDC* dc = LookupDC(handle);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->textColor;
  // Kept as a COLORREF; DrawString converts it when text is drawn, so pixels already drawn do not
  // change.
  dc->textColor = color;
  return previous;
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
  Lock lock(G().lock);
  SDC* dc = LookupDC(handle);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->bkColor;
  dc->bkColor = color;
  return previous;
}

int SetBkMode(HDC handle, int mode) {
  Lock lock(G().lock);
  SDC* dc = LookupDC(handle);
  if (!dc) return 0;
  const int previous = dc->bkMode;
  // Stored as given. DrawString fills the background for OPAQUE and for no other value.
  dc->bkMode = mode;
  return previous;
}

BOOL TextOutW(HDC handle, int x, int y, LPCWSTR text, int count) {
  Lock lock(G().lock);
  SDC* dc = LookupDC(handle);
  if (!dc || !text) return FALSE;
  DrawString(dc, x, y, text, count);
  return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  const std::vector<wchar_t> wide = Widen(text, length);
  // Empty input is passed on as null text, which TextOutW answers with FALSE.
  if (!text || length <= 0) return TextOutW(dc, x, y, nullptr, 0);
  return TextOutW(dc, x, y, wide.data(), static_cast<int>(wide.size()));
}

BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int count, LPSIZE size) {
  Lock lock(G().lock);
  SDC* dc = LookupDC(handle);
  if (!dc || !size) return FALSE;
  SFont* font = dc->font;
  if (!font) {
    // The size is written even on this failure, so the caller reads zeros and not stale values.
    size->cx = 0;
    size->cy = 0;
    return FALSE;
  }
  int64_t cx = 0;
  if (text)
    for (int i = 0; i < count; ++i) cx += GetGlyph(font, static_cast<uint32_t>(text[i])).advance;
  size->cx = static_cast<LONG>(cx);
  // The height comes from the font alone, so empty text still measures one full line.
  size->cy = font->ascent + font->descent;
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
  const std::vector<wchar_t> wide = Widen(text, length);
  return GetTextExtentPoint32W(dc, wide.empty() ? nullptr : wide.data(), static_cast<int>(wide.size()), size);
}

BOOL GetCharABCWidthsFloatW(HDC handle, UINT first, UINT last, LPABCFLOAT abc) {
  Lock lock(G().lock);
  SDC* dc = LookupDC(handle);
  if (!dc || last < first || !abc || !dc->font) return FALSE;
  // The counter is 64-bit because a 32-bit one would wrap and never end when last is 0xFFFFFFFF.
  // The caller's array needs last - first + 1 entries.
  for (uint64_t c = first; c <= last; ++c) {
    const SGlyph& glyph = GetGlyph(dc->font, static_cast<uint32_t>(c));
    ABCFLOAT& out = abc[c - first];
    // The three widths add up to the advance: left 1, width 8 and advance 10 give 1, 8, 1. A glyph
    // without pixels, such as a space, puts its whole advance into B.
    if (glyph.width > 0) {
      out.abcfA = static_cast<FLOAT>(glyph.left);
      out.abcfB = static_cast<FLOAT>(glyph.width);
      out.abcfC = static_cast<FLOAT>(glyph.advance - glyph.width - glyph.left);
    } else {
      out.abcfA = 0;
      out.abcfB = static_cast<FLOAT>(glyph.advance);
      out.abcfC = 0;
    }
  }
  return TRUE;
}

int EnumFontFamiliesExA(HDC, LPLOGFONTA logFont, FONTENUMPROCA proc, LPARAM lParam, DWORD) {
  if (!proc) return 1;
  std::string dir;
  {
    SGdiState& g = G();
    Lock lock(g.lock);
    // Copied under the lock, so the directory can be read after the lock is released.
    dir = g.fontDir;
  }
  // These two names are offered whether or not the directory has files for them; ResolveFontFile
  // finds substitutes.
  std::vector<std::string> families = {"Tahoma", "Arial"};
  for (const std::string& name : ListDirectory(dir)) {
    const std::string lower = AsciiLower(name);
    // At least one character must precede the four-character extension. The family keeps the case
    // of the file name: "Foo.TTF" is offered as "Foo".
    if (lower.size() >= 5 && (EndsWith(lower, ".ttf") || EndsWith(lower, ".otf")))
      families.push_back(name.substr(0, name.size() - 4));
  }

  // The procedure runs without the GDI lock, so it may call GDI itself or wait on a thread that does.
  int result = 0;
  for (const std::string& family : families) {
    LOGFONTA font{};
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = logFont ? logFont->lfCharSet : static_cast<BYTE>(DEFAULT_CHARSET);
    // At most LF_FACESIZE - 1 bytes are copied into a zeroed record, so a long name is cut and
    // still terminated.
    std::strncpy(font.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    TEXTMETRICA metrics{};
    result = proc(&font, &metrics, TRUETYPE_FONTTYPE, lParam);
    // A zero from the procedure ends the enumeration; otherwise the caller gets the value of the
    // last call.
    if (result == 0) break;
  }
  return result;
}

}  // extern "C"
