// The updater screen drawn with SDL's 2D renderer, its texts through FreeType.
#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "NerimHost.h"
#include "NerimHostUpdaterView.h"

namespace nerim::host {

namespace {

// Draws each UpdaterScene from scratch with an SDL renderer. A factory at the end of the file
// makes the renderer and hands it to an SdlPainter, which owns it from then on. Shapes are filled
// one pixel row at a time from the spans that RoundedSpan computes. Text is decoded to code
// points, broken into lines by TextSetter, rendered glyph by glyph through Font into a coverage
// buffer, then copied to the screen as a texture. Font holds one current size and one glyph slot,
// so setSize must come before any measuring or drawing, and each glyph must be used before the
// next is loaded.
struct Rgba {
  int r, g, b;
  double a = 1;
};

const Rgba kViewColor{17, 12, 12};
const Rgba kGold{246, 223, 166};
const Rgba kDetailColor{205, 190, 160};
const Rgba kBorder{138, 106, 58};
// The fourth value is opacity from 0 to 1, unlike the channels, which run to 255: color() turns
// 0.75 into 191. What is already drawn shows through.
const Rgba kPanelColor{18, 10, 6, 0.75};
const Rgba kTrackColor{0, 0, 0, 0.67};
const Rgba kFillTop{255, 214, 120};
const Rgba kFillBottom{196, 120, 32};
const Rgba kButtonColor{60, 34, 18, 0.92};
const Rgba kSpinnerColor{228, 197, 153};
const Rgba kWhite{255, 255, 255};

enum Align { kLeft = 0, kCentre = 1, kRight = 2 };
// Tail cuts the end and Middle keeps both ends, each on a single line; Wrap breaks into several
// lines and honours newlines.
enum class Overflow { Tail, Middle, Wrap };

// Turns UTF-8 into code points, so that one element is one character to measure. Malformed input
// does not stop it: the offending byte becomes U+FFFD and decoding resumes at the next byte.
std::u32string Decode(const std::string& text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the number of continuation bytes: 0xC3 >> 5 is 6, so one
    // follows. A stray continuation byte such as 0x80 matches no case and gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1f) : extra == 2 ? (c & 0x0f) : (c & 0x07);
    // The last byte of the sequence must lie inside the text. A text ending in E2 80 lacks its
    // third byte and yields two U+FFFD, one for each byte.
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) ok = false;
      else cp = (cp << 6) | (next & 0x3f);
    }
    if (!ok) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += cp;
    i += extra + 1;
  }
  return out;
}

// One FreeType face with its library. The metrics and glyph methods use face_ unchecked, so
// callers test ok() first.
class Font {
 public:
  explicit Font(const std::string& file) {
    if (file.empty() || FT_Init_FreeType(&library_) != 0) return;
    // ok() relies on the null pointer, so a failed open resets it explicitly.
    if (FT_New_Face(library_, file.c_str(), 0, &face_) != 0) face_ = nullptr;
  }
  ~Font() {
    // The face goes first: closing the library releases its faces too, and the face handle would
    // then be dangling.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  // A copy would release the same FreeType handles a second time.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool ok() const { return face_ != nullptr; }
  FT_Face face() const { return face_; }

  void setSize(double points) {
    // One point is one pixel here, rounded to a whole number and at least 1, so 0.3 still gives a
    // valid size.
    FT_UInt pixels = static_cast<FT_UInt>(std::max(1L, std::lround(points)));
    // pixels_ starts at 0, which the line above cannot produce, so the first call does set the
    // size.
    if (pixels != pixels_) {
      FT_Set_Pixel_Sizes(face_, 0, pixels);
      pixels_ = pixels;
    }
  }
  // FreeType keeps these metrics in 64ths of a pixel: 1050 is 16.4 pixels, rounded up to 17.
  double lineHeight() const { return std::ceil(face_->size->metrics.height / 64.0); }
  double ascender() const { return std::ceil(face_->size->metrics.ascender / 64.0); }

  // Loads (and, for bold, emboldens) the glyph into the face's slot; false when it has none.
  bool load(char32_t cp, bool bold) {
    // Embedded bitmaps are skipped so that the slot holds an outline, which can be emboldened and
    // rendered. A character the font lacks maps to glyph 0, normally the font's missing-glyph
    // shape.
    if (FT_Load_Char(face_, cp, FT_LOAD_NO_BITMAP) != 0) return false;
    // Emboldening also widens the advance, so a text must be measured with the same bold flag it
    // is drawn with.
    if (bold) FT_GlyphSlot_Embolden(face_->glyph);
    return true;
  }
  // A glyph that fails to load counts as zero width, which agrees with text(), where it is skipped
  // without moving the pen.
  double advance(char32_t cp, bool bold) { return load(cp, bold) ? face_->glyph->advance.x / 64.0 : 0; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  FT_UInt pixels_ = 0;
};

// One text as drawn: its lines with the advance of each character.
struct Line {
  std::u32string text;
  // Sum of the advances; text() uses it to centre or right-align the line.
  double width = 0;
};

// Measures at the font's current size, so the caller sets the size first. It keeps a reference,
// and the font must outlive it.
class TextSetter {
 public:
  explicit TextSetter(Font& font) : font_(font) {}

  // One entry per code point, so the same index serves the text and its advances.
  std::vector<double> advances(const std::u32string& text, bool bold) {
    std::vector<double> out;
    out.reserve(text.size());
    for (char32_t c : text) out.push_back(font_.advance(c, bold));
    return out;
  }

  std::vector<Line> lines(const std::string& utf8, bool bold, double width, Overflow overflow) {
    std::u32string text = Decode(utf8);
    std::vector<double> adv = advances(text, bold);
    std::vector<Line> out;
    if (overflow == Overflow::Wrap) {
      wrap(text, adv, width, out);
      return out;
    }
    // The two other modes produce one line, so line breaks and tabs become spaces.
    for (char32_t& c : text)
      if (c == U'\n' || c == U'\r' || c == U'\t') c = U' ';
    double total = 0;
    for (double a : adv) total += a;
    if (total <= width || text.empty()) {
      out.push_back(Line{text, total});
      return out;
    }
    const char32_t ellipsis = U'\u2026';
    const double dots = font_.advance(ellipsis, bold);
    // Running sums: the width of any head or tail is one subtraction, so trying each cut below
    // needs no new summing.
    std::vector<double> prefix(adv.size() + 1, 0);
    for (size_t i = 0; i < adv.size(); ++i) prefix[i + 1] = prefix[i] + adv[i];
    // Tries ever shorter texts, starting one character below the full length, which is already
    // known not to fit. At keep == 0 the lone ellipsis is accepted even if it is wider than the
    // line, so the loop ends with a result.
    for (size_t keep = text.size(); keep-- > 0;) {
      // For Middle the head gets the odd character: with keep 5, "abcdefgh" becomes "abc", the
      // ellipsis and "gh". For Tail the tail is empty.
      size_t head = overflow == Overflow::Middle ? (keep + 1) / 2 : keep;
      size_t tail = keep - head;
      double w = prefix[head] + dots + (prefix[text.size()] - prefix[text.size() - tail]);
      if (w <= width || keep == 0) {
        out.push_back(Line{text.substr(0, head) + ellipsis + text.substr(text.size() - tail), w});
        return out;
      }
    }
    return out;
  }

 private:
  static void wrap(const std::u32string& text, const std::vector<double>& adv, double width, std::vector<Line>& out) {
    size_t start = 0;
    // The comparison includes the end of the text, so an empty text gives one empty line and "a\n"
    // gives two lines. textHeight therefore counts at least one line.
    while (start <= text.size()) {
      size_t end = text.find(U'\n', start);
      if (end == std::u32string::npos) end = text.size();
      wrapParagraph(text, adv, start, end, width, out);
      start = end + 1;
    }
  }

  // Greedy word wrap of [begin, end); a word wider than the line breaks between characters.
  static void wrapParagraph(const std::u32string& text, const std::vector<double>& adv, size_t begin, size_t end,
                            double width, std::vector<Line>& out) {
    // A blank line still takes up its height.
    if (begin == end) {
      out.push_back(Line{});
      return;
    }
    size_t lineStart = begin;
    while (lineStart < end) {
      double w = 0;
      size_t i = lineStart;
      size_t lastSpace = std::u32string::npos;
      // The first character is taken even when it is wider than the line; without that the outer
      // loop would not advance.
      while (i < end && (w + adv[i] <= width || i == lineStart)) {
        if (text[i] == U' ') lastSpace = i;
        w += adv[i];
        ++i;
      }
      size_t lineEnd = i;
      size_t next = i;
      // Goes back to the last space if text remains. With advances of 1 and width 5, "abc defg"
      // stops after "abc d", and the line becomes "abc" with "defg" next. A space at the line's
      // very start does not count, as it would leave an empty line.
      if (i < end && lastSpace != std::u32string::npos && lastSpace > lineStart) {
        lineEnd = lastSpace;
        next = lastSpace + 1;
      }
      Line line;
      line.text = text.substr(lineStart, lineEnd - lineStart);
      for (size_t k = lineStart; k < lineEnd; ++k) line.width += adv[k];
      out.push_back(line);
      // After a break at a space, the rest of a run of spaces is dropped too. After a break
      // between characters next equals lineEnd, and nothing is skipped.
      lineStart = next;
      while (lineStart < end && text[lineStart] == U' ' && next != lineEnd) ++lineStart;
    }
  }

  Font& font_;
};

// Horizontal extent [x0, x1) of a rounded rectangle at the pixel row whose centre is yc.
bool RoundedSpan(const UpdaterFrame& f, double radius, double yc, double* x0, double* x1) {
  // Returning here leaves x0 and x1 unwritten, so callers may read them only after true.
  if (f.w <= 0 || f.h <= 0 || yc < f.y || yc >= f.y + f.h) return false;
  // The radius is held to half the shorter side: 13 on a frame 20 high becomes 10, which gives
  // round ends.
  double r = std::clamp(radius, 0.0, std::min(f.w, f.h) / 2);
  double dx = 0;
  double dy = 0;
  if (yc < f.y + r) dy = f.y + r - yc;
  else if (yc > f.y + f.h - r) dy = yc - (f.y + f.h - r);
  // dy is how far the row lies beyond the corner circle's centre. With r 10 and dy 8, the circle
  // is 6 wide there, so the row is shortened by 4 at each side.
  if (dy > 0) dx = r - std::sqrt(std::max(r * r - dy * dy, 0.0));
  *x0 = f.x + dx;
  *x1 = f.x + f.w - dx;
  return *x1 > *x0;
}

// The size may turn negative for a small frame; RoundedSpan then answers false and the callers
// draw border only.
UpdaterFrame Inset(const UpdaterFrame& f, double by) {
  UpdaterFrame out = f;
  out.x += by;
  out.y += by;
  out.w -= 2 * by;
  out.h -= 2 * by;
  return out;
}

// One bundle image as a texture of the renderer.
struct Picture {
  // Null when the image could not be loaded; width and height are then 0 and must not be divided
  // by.
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;
};

class SdlPainter final : public UpdaterPainter {
 public:
  // images: draw the bundle's background and logo. gone: runs after the renderer is destroyed.
  SdlPainter(SDL_Renderer* renderer, const std::string& fontFile, bool images,
             std::function<void()> gone = {})
      : renderer_(renderer), font_(fontFile), setter_(font_), gone_(std::move(gone)) {
    // SDL's default for fills is to overwrite; the translucent panel, track and spinner colours
    // need blending.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // The painter stays usable without a font: textHeight gives 0 and text() returns early.
    if (!font_.ok()) {
      std::string text = "atualizador: fonte não encontrada (" + fontFile + "); textos omitidos";
      SystemLog(false, "NerimIOS", text.c_str());
    }
    if (images) {
      background_ = Load("updater_background", "jpg");
      logo_ = Load("updater_logo", "png");
    }
  }
  ~SdlPainter() override {
    // Textures belong to the renderer, so they go before it. gone_ runs last, because it may
    // destroy the window the renderer draws into.
    for (Picture* p : {&background_, &logo_})
      if (p->texture) SDL_DestroyTexture(p->texture);
    SDL_DestroyRenderer(renderer_);
    if (gone_) gone_();
  }

  double textHeight(const std::string& text, double points, bool bold, double width) override {
    if (!font_.ok()) return 0;
    font_.setSize(points);
    // Wraps with the same code as a multi-line detail text in paint(), so the height agrees when
    // size, weight and width are the same.
    return setter_.lines(text, bold, std::max(width, 1.0), Overflow::Wrap).size() * font_.lineHeight();
  }
  bool imageSize(const std::string& name, int* width, int* height) override {
    const Picture* p = name == "updater_background" ? &background_
                       : name == "updater_logo"     ? &logo_
                                                    : nullptr;
    // The outputs are left untouched on false, for an unknown name as well as a missing image.
    if (!p || !p->texture) return false;
    *width = p->width;
    *height = p->height;
    return true;
  }

  // Draws back to front, so the order of the calls is the stacking order.
  void paint(const UpdaterScene& s) override {
    SDL_SetRenderDrawColor(renderer_, kViewColor.r, kViewColor.g, kViewColor.b, 255);
    SDL_RenderClear(renderer_);
    if (s.background.visible) fill(background_, s.background);
    if (s.logo.visible) fit(logo_, s.logo);
    if (s.title.visible) label(s.titleText, s.title, 26, true, kCentre, kGold, Overflow::Tail);
    // Header, detail, progress track and the two lower labels belong to the panel: with it hidden
    // they are not drawn, whatever their own flags say.
    if (s.panel.visible) {
      rounded(s.panel, 14, kPanelColor, 1.5, kBorder);
      label(s.headerText, s.header, 21, true, kLeft, kGold, Overflow::Tail);
      if (s.detail.visible)
        label(s.detailText, s.detail, 14, false, kLeft, kDetailColor,
              s.detailMultiline ? Overflow::Wrap : Overflow::Middle);
      track(s);
      label(s.leftText, s.left, 15, false, kLeft, kGold, Overflow::Tail);
      label(s.rightText, s.right, 15, false, kRight, kGold, Overflow::Tail);
    }
    for (const auto& [frame, title] : {std::pair{&s.retry, &s.retryTitle}, std::pair{&s.play, &s.playTitle}}) {
      if (!frame->visible) continue;
      rounded(*frame, 10, kButtonColor, 1.5, kBorder);
      text(*title, *frame, 15, true, kCentre, kGold, Overflow::Tail, false);
    }
    if (s.spinner.visible) spinner(s.spinner, s.spinnerStep);
    if (s.loadingText.visible) label(s.loadingTextText, s.loadingText, 22, true, kCentre, kGold, Overflow::Tail);
    SDL_RenderPresent(renderer_);
  }

 private:
  Picture Load(const char* name, const char* type) {
    Picture p;
    BundleImage image;
    if (!Bundle_Image(name, type, &image)) return p;
    // The surface borrows the image's pixels, so image must live until the texture has been made
    // from them.
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormatFrom(image.rgba.data(), image.width, image.height, 32,
                                                             image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!pixels) return p;
    p.texture = SDL_CreateTextureFromSurface(renderer_, pixels);
    SDL_FreeSurface(pixels);
    // The size is stored only after this check, so a Picture with a texture also has its
    // dimensions.
    if (!p.texture) return p;
    SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(p.texture, SDL_ScaleModeLinear);
    p.width = image.width;
    p.height = image.height;
    return p;
  }

  // The picture fills the frame with its aspect kept; what overflows is cut off evenly.
  void fill(const Picture& p, const UpdaterFrame& f) {
    if (!p.texture || f.w < 1 || f.h < 1) return;
    // The larger ratio covers the frame: a 200x100 picture in a 100x100 frame has scale 1, and the
    // source rectangle is the middle 100 columns, from x 50.
    const double scale = std::max(f.w / p.width, f.h / p.height);
    const double sw = f.w / scale, sh = f.h / scale;
    SDL_Rect src{static_cast<int>(std::lround((p.width - sw) / 2)),
                 static_cast<int>(std::lround((p.height - sh) / 2)), static_cast<int>(std::lround(sw)),
                 static_cast<int>(std::lround(sh))};
    SDL_Rect dst{static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)),
                 static_cast<int>(std::lround(f.w)), static_cast<int>(std::lround(f.h))};
    SDL_RenderCopy(renderer_, p.texture, &src, &dst);
  }

  // The picture fitted into the frame with its aspect kept, centred.
  void fit(const Picture& p, const UpdaterFrame& f) {
    if (!p.texture || f.w < 1 || f.h < 1) return;
    // The smaller ratio keeps the whole picture visible: 200x100 in a 100x100 frame becomes
    // 100x50, placed 25 below the top.
    const double scale = std::min(f.w / p.width, f.h / p.height);
    const double w = p.width * scale, h = p.height * scale;
    SDL_Rect dst{static_cast<int>(std::lround(f.x + (f.w - w) / 2)),
                 static_cast<int>(std::lround(f.y + (f.h - h) / 2)), static_cast<int>(std::lround(w)),
                 static_cast<int>(std::lround(h))};
    SDL_RenderCopy(renderer_, p.texture, nullptr, &dst);
  }

  void color(const Rgba& c) {
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b),
                           static_cast<Uint8>(std::lround(std::clamp(c.a, 0.0, 1.0) * 255)));
  }
  // Both ends are rounded rather than the width, so neighbouring spans that share an end meet
  // without a gap or a doubly blended pixel. From 10.4 to 20.6 fills pixels 10 to 20.
  void span(int row, double x0, double x1) {
    int a = static_cast<int>(std::lround(x0));
    int b = static_cast<int>(std::lround(x1));
    if (b <= a) return;
    SDL_Rect r{a, row, b - a, 1};
    SDL_RenderFillRect(renderer_, &r);
  }

  // A rounded rectangle with its fill inside the border and the border around it.
  void rounded(const UpdaterFrame& f, double radius, const Rgba& fill, double border, const Rgba& edge) {
    // Whole pixels keep the border even: 1.5 becomes 2, and an outer radius of 14 gives an inner
    // one of 12 around the same corner centre.
    double bw = std::round(border);
    UpdaterFrame inner = Inset(f, bw);
    // Takes in rows that are partly covered; RoundedSpan then decides by the pixel centre. With
    // f.y at 10.6, row 10 has its centre at 10.5 and is skipped.
    for (int row = static_cast<int>(std::floor(f.y)); row < static_cast<int>(std::ceil(f.y + f.h)); ++row) {
      double yc = row + 0.5;
      double ox0, ox1, ix0, ix1;
      if (!RoundedSpan(f, radius, yc, &ox0, &ox1)) continue;
      if (RoundedSpan(inner, radius - bw, yc, &ix0, &ix1)) {
        color(fill);
        span(row, ix0, ix1);
        color(edge);
        span(row, ox0, ix0);
        span(row, ix1, ox1);
      } else {
        // Rows above or below the inner shape are border from side to side.
        color(edge);
        span(row, ox0, ox1);
      }
    }
  }

  void track(const UpdaterScene& s) {
    const UpdaterFrame& t = s.track;
    UpdaterFrame inner = Inset(t, 1);
    for (int row = static_cast<int>(std::floor(t.y)); row < static_cast<int>(std::ceil(t.y + t.h)); ++row) {
      double yc = row + 0.5;
      double ox0, ox1, ix0, ix1, fx0, fx1;
      if (!RoundedSpan(t, 13, yc, &ox0, &ox1)) continue;
      // ix0 and ix1 hold values only when this is true, hence the checks of in below.
      bool in = RoundedSpan(inner, 12, yc, &ix0, &ix1);
      if (in) {
        color(kTrackColor);
        span(row, ix0, ix1);
        // The fill is clipped by the track's shape; its gradient spans the track's height.
        if (s.fill.visible && RoundedSpan(s.fill, 13, yc, &fx0, &fx1)) {
          // 0 at the track's top and 1 at its bottom. Halfway down, the colour is 226, 167, 76.
          double k = std::clamp((yc - t.y) / std::max(t.h, 1.0), 0.0, 1.0);
          Rgba g{static_cast<int>(std::lround(kFillTop.r + (kFillBottom.r - kFillTop.r) * k)),
                 static_cast<int>(std::lround(kFillTop.g + (kFillBottom.g - kFillTop.g) * k)),
                 static_cast<int>(std::lround(kFillTop.b + (kFillBottom.b - kFillTop.b) * k))};
          color(g);
          // Intersects the fill with the inner track; when they do not meet, span() gets an empty
          // range and draws nothing.
          span(row, std::max(fx0, ix0), std::min(fx1, ix1));
        }
      }
      color(kBorder);
      if (in) {
        span(row, ox0, ix0);
        span(row, ix1, ox1);
      } else {
        span(row, ox0, ox1);
      }
    }
    // Drawn last so that the percentage stays on top of the fill.
    label(s.percentText, s.percent, 14, true, kCentre, kWhite, Overflow::Tail);
  }

  void spinner(const UpdaterFrame& f, int step) {
    const double cx = f.x + f.w / 2;
    const double cy = f.y + f.h / 2;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 12; ++i) {
      // Steps since spoke i was the brightest. At step 2, spoke 2 has age 0 and spoke 11 has age
      // 3, so opacity 0.805; the oldest, age 11, has 0.285. Adding 12 avoids a negative remainder
      // for steps from 0 up.
      int age = ((step % 12) - i + 12) % 12;
      Rgba c = kSpinnerColor;
      c.a = 1.0 - age * 0.065;
      color(c);
      // Spokes are 30 degrees apart, clockwise from the top, as y grows downwards.
      double angle = i * pi / 6;
      // The 3x3 squares are one pixel apart and overlap, so blending makes a spoke denser than c.a
      // alone.
      for (double r = 9; r <= 17; r += 1) {
        SDL_Rect dot{static_cast<int>(std::lround(cx + std::sin(angle) * r - 1.5)),
                     static_cast<int>(std::lround(cy - std::cos(angle) * r - 1.5)), 3, 3};
        SDL_RenderFillRect(renderer_, &dot);
      }
    }
  }

  void label(const std::string& s, const UpdaterFrame& f, double points, bool bold, int align, const Rgba& c,
             Overflow overflow) {
    text(s, f, points, bold, align, c, overflow, true);
  }

  // Draws the text inside the frame (lines centred vertically, cut at the frame), with the
  // labels' black shadow (radius 3, no offset) when asked.
  void text(const std::string& s, const UpdaterFrame& f, double points, bool bold, int align, const Rgba& c,
            Overflow overflow, bool shadow) {
    if (s.empty() || !font_.ok() || !f.visible || f.w < 1 || f.h < 1) return;
    font_.setSize(points);
    std::vector<Line> lines = setter_.lines(s, bold, f.w, overflow);
    const double lineH = font_.lineHeight();
    // Lines beyond the frame's height are dropped, but one is kept even in a very low frame:
    // height 50 with lines of 17 keeps two.
    size_t fit = std::max<size_t>(1, static_cast<size_t>(f.h / lineH));
    if (lines.size() > fit) lines.resize(fit);
    // Margin around the frame into which the shadow can spread.
    const int pad = shadow ? 3 : 0;
    const int w = static_cast<int>(std::ceil(f.w)) + 2 * pad;
    const int h = static_cast<int>(std::ceil(f.h)) + 2 * pad;
    // Opacity of the text alone, 0 to 1 per pixel; colour and shadow are added after all glyphs
    // are in.
    std::vector<float> cover(static_cast<size_t>(w) * h, 0.f);
    // With height 50, two lines of 17 and a margin of 3, the first line starts at 11.
    double top = pad + (f.h - lines.size() * lineH) / 2;
    FT_Face face = font_.face();
    for (const Line& line : lines) {
      double pen = pad + (align == kCentre ? (f.w - line.width) / 2 : align == kRight ? f.w - line.width : 0);
      const int baseline = static_cast<int>(std::lround(top + font_.ascender()));
      for (char32_t cp : line.text) {
        if (!font_.load(cp, bold)) continue;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
          const FT_Bitmap& bm = face->glyph->bitmap;
          const int gx = static_cast<int>(std::lround(pen)) + face->glyph->bitmap_left;
          // bitmap_top counts upwards from the baseline, while rows count downwards.
          const int gy = baseline - face->glyph->bitmap_top;
          for (unsigned y = 0; y < bm.rows; ++y) {
            for (unsigned x = 0; x < bm.width; ++x) {
              int px = gx + static_cast<int>(x);
              int py = gy + static_cast<int>(y);
              // Glyphs are cut at the frame itself, leaving the margin to the shadow.
              if (px < pad || py < pad || px >= w - pad || py >= h - pad) continue;
              float v = bm.buffer[y * bm.pitch + x] / 255.f;
              float& dst = cover[static_cast<size_t>(py) * w + px];
              // Where neighbouring glyphs overlap the stronger coverage wins, so the value stays
              // within 1 and an empty corner erases nothing.
              dst = std::max(dst, v);
            }
          }
        }
        // The pen moves even if rendering failed, keeping the line at its measured width.
        pen += face->glyph->advance.x / 64.0;
      }
      top += lineH;
    }
    std::vector<float> shade;
    if (shadow) shade = Blur(cover, w, h, pad);
    SDL_Surface* layer = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!layer) return;
    for (int y = 0; y < h; ++y) {
      // The pitch is in bytes, so the row is found through a byte pointer before it is read as
      // 32-bit pixels.
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(layer->pixels) + static_cast<size_t>(y) * layer->pitch);
      for (int x = 0; x < w; ++x) {
        float a = cover[static_cast<size_t>(y) * w + x] * static_cast<float>(c.a);
        float sa = shadow ? shade[static_cast<size_t>(y) * w + x] : 0.f;
        // Text laid over shadow: coverage 0.5 over shade 0.4 gives 0.7.
        float out = a + sa * (1 - a);
        Uint32 r = 0, g = 0, b = 0;
        if (out > 0) {  // the shadow is black, so only the text adds colour
          // Dividing by the total opacity gives a colour not yet multiplied by alpha, as SDL's
          // blend mode expects; in that example the channel is 0.5 / 0.7 of the text colour.
          r = static_cast<Uint32>(std::lround(c.r * a / out));
          g = static_cast<Uint32>(std::lround(c.g * a / out));
          b = static_cast<Uint32>(std::lround(c.b * a / out));
        }
        Uint32 alpha = static_cast<Uint32>(std::lround(std::clamp(out, 0.f, 1.f) * 255));
        row[x] = (alpha << 24) | (r << 16) | (g << 8) | b;
      }
    }
    if (SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, layer)) {
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      // Moved up and left by the margin, so that the text lands on the frame.
      SDL_Rect dst{static_cast<int>(std::lround(f.x)) - pad, static_cast<int>(std::lround(f.y)) - pad, w, h};
      SDL_RenderCopy(renderer_, texture, nullptr, &dst);
      SDL_DestroyTexture(texture);
    }
    SDL_FreeSurface(layer);
  }

  // A soft copy of the coverage: two box passes of the radius in each direction.
  static std::vector<float> Blur(const std::vector<float>& in, int w, int h, int radius) {
    std::vector<float> a = in;
    std::vector<float> b(in.size());
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          float sum = 0;
          // Samples beyond the edge repeat the edge pixel, so the divisor is the same for each
          // pixel: 7 for radius 3.
          for (int k = -radius; k <= radius; ++k) sum += a[static_cast<size_t>(y) * w + std::clamp(x + k, 0, w - 1)];
          b[static_cast<size_t>(y) * w + x] = sum / (2 * radius + 1);
        }
      }
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          float sum = 0;
          for (int k = -radius; k <= radius; ++k) sum += b[static_cast<size_t>(std::clamp(y + k, 0, h - 1)) * w + x];
          // Doubling in each pass strengthens the shadow, which averaging alone would leave faint
          // on thin strokes. An even 0.3 becomes 0.6, then is capped at 1.
          a[static_cast<size_t>(y) * w + x] = std::min(1.f, 2 * sum / (2 * radius + 1));
        }
      }
    }
    return a;
  }

  SDL_Renderer* renderer_;
  // Must stay declared before setter_, which is built with a reference to it.
  Font font_;
  TextSetter setter_;
  Picture background_, logo_;
  std::function<void()> gone_;
};

}  // namespace

// The painter takes over the renderer but not the window, which remains the caller's.
std::unique_ptr<UpdaterPainter> UpdaterPainter_CreateForWindow(void* sdlWindow, const std::string& fontFile) {
  // The software renderer keeps GL off the window, which the game's EGL surface takes later.
  SDL_Renderer* renderer = SDL_CreateRenderer(static_cast<SDL_Window*>(sdlWindow), -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    std::string text = std::string("atualizador: sem desenho na janela: ") + SDL_GetError();
    SystemLog(true, "NerimIOS", text.c_str());
    return nullptr;
  }
  return std::make_unique<SdlPainter>(renderer, fontFile, true);
}

std::unique_ptr<UpdaterPainter> UpdaterPainter_CreateForOverlay(const std::string& fontFile) {
  void* overlay = Shell_CreateOverlay();
  if (!overlay) return nullptr;
  SDL_Renderer* renderer = SDL_CreateRenderer(static_cast<SDL_Window*>(overlay), -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    std::string text = std::string("atualizador: sem desenho na janela: ") + SDL_GetError();
    SystemLog(true, "NerimIOS", text.c_str());
    // No painter exists yet to do this, so the overlay is released here.
    Shell_DestroyOverlay(overlay);
    return nullptr;
  }
  // From here the overlay's life is tied to the painter, whose destructor runs this callback after
  // destroying the renderer.
  return std::make_unique<SdlPainter>(renderer, fontFile, true, [overlay] { Shell_DestroyOverlay(overlay); });
}

std::unique_ptr<UpdaterPainter> UpdaterPainter_CreateForSurface(void* sdlSurface, const std::string& fontFile,
                                                                bool bundleImages) {
  // The renderer draws straight into the caller's surface, which must therefore outlive the
  // painter.
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(static_cast<SDL_Surface*>(sdlSurface));
  if (!renderer) return nullptr;
  return std::make_unique<SdlPainter>(renderer, fontFile, bundleImages);
}

}  // namespace nerim::host
