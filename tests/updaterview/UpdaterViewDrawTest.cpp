// The updater screen drawn into an SDL surface with the software renderer (no display), and its
// headless form, the terminal progress line.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "NerimHost.h"
#include "NerimUpdaterView.h"
#include "TempDir.h"
#include "TestHost.h"

using nerim::host::UpdaterFrame;
using nerim::host::UpdaterScene;
using nerim::test::ReadFile;
using nerim::test::TempDir;
using nerim::test::TestHost;

namespace {

// The usual place of this font on Debian-like systems. SetUp fails with a message when it is
// absent, because the pixel counts for drawn text need a real font.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Rgb {
  int r, g, b;
};

// Each test builds a view that paints into a surface in memory, reports something to it, drains
// the host so that the queued work runs, and then compares pixels at places taken from the scene's
// own frames. Positions thus follow the layout, while colours are fixed in the tests.
class DrawTest : public ::testing::Test {
 protected:
  // The font is copied into the temporary data folder because the view looks for it there. A
  // failed ASSERT in SetUp keeps the test body from running. The surface is 800 x 600 like the
  // view, so that layout coordinates can be used directly as pixel positions.
  void SetUp() override {
    const std::string font = ReadFile(kDejaVu);
    ASSERT_FALSE(font.empty()) << "the test font is missing: " << kDejaVu;
    data.write("fonts/DejaVuSans.ttf", font);
    surface = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
  }
  // The view owns the painter that draws into the surface, so it has to go before the surface is
  // freed. The surface is still null if SetUp stopped early.
  void TearDown() override {
    view.reset();
    if (surface) SDL_FreeSurface(surface);
  }
  // Without the bundle's images the view's own colours can be checked pixel by pixel.
  void Make(bool images = false) {
    const std::string fontFile = nerim::host::UpdaterFontFile(data.path(), "");
    ASSERT_EQ(fontFile, data.file("fonts/DejaVuSans.ttf"));
    auto painter = nerim::host::UpdaterPainter_CreateForSurface(surface, fontFile, images);
    ASSERT_NE(painter, nullptr);
    NerimUpdaterOptions options;
    options.dataDir = data.path();
    view = std::make_unique<NerimUpdaterView>(800, 600, options, [] {}, host, std::move(painter));
  }
  // Fractions are cut to the pixel that contains the point. Rows are stepped by the pitch in
  // bytes, which may be larger than the width times four. The read expects 32-bit pixels, and
  // nothing checks the bounds, so the point must lie on the surface.
  Rgb At(double x, double y) const {
    const int px = static_cast<int>(x);
    const int py = static_cast<int>(y);
    const auto* row = static_cast<const Uint8*>(surface->pixels) + static_cast<size_t>(py) * surface->pitch;
    Uint32 v = reinterpret_cast<const Uint32*>(row)[px];
    Uint8 r, g, b;
    SDL_GetRGB(v, surface->format, &r, &g, &b);
    return Rgb{r, g, b};
  }
  void ExpectNear(double x, double y, Rgb want, int tolerance, const char* what) const {
    Rgb got = At(x, y);
    EXPECT_TRUE(std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                std::abs(got.b - want.b) <= tolerance)
        << what << " at (" << x << ", " << y << "): got (" << got.r << ", " << got.g << ", " << got.b
        << "), want (" << want.r << ", " << want.g << ", " << want.b << ")";
  }
  // The bundle's background as it fills an 800 x 600 view (its aspect kept, the sides cut off).
  static Rgb BackgroundAt(const nerim::host::BundleImage& image, double x, double y) {
    // The larger of the two ratios covers the view without gaps, and what sticks out is cut
    // equally on both sides. For an image of 1600 x 900 the scale is 0.667, 1200 columns remain
    // visible, and x = 10 reads column 200 + 15 = 215.
    const double scale = std::max(800.0 / image.width, 600.0 / image.height);
    const int ix = static_cast<int>((image.width - 800 / scale) / 2 + (x + 0.5) / scale);
    const int iy = static_cast<int>((image.height - 600 / scale) / 2 + (y + 0.5) / scale);
    const unsigned char* p = &image.rgba[(static_cast<size_t>(iy) * image.width + ix) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
  // Pixels of the frame brighter than the panel: drawn text.
  int BrightPixels(const UpdaterFrame& f) const {
    // The red channel alone is enough, since the panel (18) and the button face (57) stay far
    // below 150. The progress fill lies above it, so frames that overlap the bar would count as
    // text.
    int count = 0;
    for (int y = static_cast<int>(f.y); y < static_cast<int>(f.y + f.h); ++y)
      for (int x = static_cast<int>(f.x); x < static_cast<int>(f.x + f.w); ++x)
        if (At(x, y).r > 150) ++count;
    return count;
  }

  TempDir data;
  TestHost host;
  SDL_Surface* surface = nullptr;
  std::unique_ptr<NerimUpdaterView> view;
};

TEST_F(DrawTest, ProgressBarFillsItsShare) {
  Make();
  // 450 of 1000 leaves the bar partly filled, so that the fill, its end and the empty track can
  // all be sampled.
  view->ui("Baixando atualização  (1 de 3)", "pack/a.dat", "1.0 MB de 2.0 MB", "", 450, 1000);
  host.drain();
  const UpdaterScene& s = view->scene();
  const UpdaterFrame& t = s.track;
  // The track is 26 high, so 13 below its top is the middle row.
  const double mid = t.y + 13;
  ExpectNear(2, 2, {17, 12, 12}, 0, "view background");
  // The gradient at the middle row: halfway between (255, 214, 120) and (196, 120, 32).
  ExpectNear(t.x + 6, mid, {224, 165, 74}, 4, "fill near the left end");
  // Rows 3, 23 and 5 of the track (their centres at 3.5, 23.5 and 5.5 of 26).
  ExpectNear(t.x + 14, t.y + 3, {247, 201, 108}, 2, "fill near the top");
  // The row's centre is at 23.5 / 26 = 0.904 of the way down the gradient: red is 255 - 59 x 0.904
  // = 202, green 214 - 94 x 0.904 = 129 and blue about 40.
  ExpectNear(t.x + 14, t.y + 23, {202, 129, 40}, 2, "fill near the bottom");
  ExpectNear(t.x + 5.5, t.y + 23, {138, 106, 58}, 3, "track border in the rounded corner");
  // This sample and the next lie 15 on either side of the fill's end and on the same row, so only
  // the end of the fill can explain the change of colour.
  ExpectNear(s.fill.x + s.fill.w - 15, t.y + 5, {243, 194, 101}, 2, "fill before its end");
  ExpectNear(s.fill.x + s.fill.w + 15, t.y + 5, {6, 3, 2}, 3, "empty track after the fill");
  ExpectNear(t.x + t.w - 8, mid, {6, 3, 2}, 3, "empty track at the right end");
  ExpectNear(t.x + t.w - 0.5, mid, {138, 106, 58}, 3, "track border");
  ExpectNear(s.panel.x + 8, s.panel.y + s.panel.h / 2, {18, 10, 7}, 2, "panel");
  EXPECT_GT(BrightPixels(s.header), 100) << "the header is drawn";
  EXPECT_GT(BrightPixels(s.left), 30) << "the left text is drawn";
}

TEST_F(DrawTest, FailureDrawsBothButtons) {
  // Created before the view, so that the data folder already holds a pack folder when the failure
  // is reported. Both buttons are expected in that state.
  ASSERT_EQ(mkdir(data.file("pack").c_str(), 0755), 0);
  Make();
  view->failed("HTTP 404 em http://127.0.0.1/Builds/builds_index.json");
  host.drain();
  const UpdaterScene& s = view->scene();
  ASSERT_TRUE(s.retry.visible);
  ASSERT_TRUE(s.play.visible);
  for (const UpdaterFrame* b : {&s.retry, &s.play}) {
    ExpectNear(b->x + 6, b->y + b->h / 2, {57, 32, 18}, 3, "button face");
    ExpectNear(b->x + 0.5, b->y + b->h / 2, {138, 106, 58}, 3, "button border");
    EXPECT_GT(BrightPixels(*b), 80) << "the button's title is drawn";
  }
  // The buttons stand one above the other to the right of the panel. The view's plain background
  // has to show in the gap below the first button and, in the next check, in the gap to its left.
  ExpectNear(s.retry.x + 6, s.retry.y + s.retry.h + 4, {17, 12, 12}, 0, "between the buttons");
  ExpectNear(s.retry.x - 7, s.retry.y + 20, {17, 12, 12}, 0, "gap between panel and buttons");
  ExpectNear(s.panel.x + s.panel.w - 8, s.panel.y + s.panel.h / 2, {18, 10, 7}, 2, "panel beside the buttons");
  EXPECT_GT(BrightPixels(s.detail), 50) << "the reason is drawn";
}

TEST_F(DrawTest, LoadingScreenReplacesThePanel) {
  Make();
  view->ui("Pronto.", "", "", "", 1, 1);
  host.drain();
  // Copied by value, because showLoading changes the scene and the test needs the place where the
  // full bar was drawn before.
  const UpdaterFrame track = view->scene().track;
  view->showLoading();
  const UpdaterScene& s = view->scene();
  // The old bar must be painted over completely, so its former place has to show the exact
  // background colour.
  ExpectNear(track.x + 6, track.y + 13, {17, 12, 12}, 0, "no bar on the loading screen");
  EXPECT_GT(BrightPixels(s.loadingText), 100);
  EXPECT_GT(BrightPixels(s.spinner), 30) << "the spinner is drawn";
  EXPECT_GT(BrightPixels(s.title), 100) << "the title stands in for the logo";
}

// Our own background fills the view with its aspect kept; our own logo stands in for the title
// at the place and size the layout gives it.
TEST_F(DrawTest, TheBundlesBackgroundAndLogoAreDrawnAsLaidOut) {
  nerim::host::BundleImage background, logo;
  ASSERT_TRUE(nerim::host::Bundle_Image("updater_background", "jpg", &background));
  ASSERT_TRUE(nerim::host::Bundle_Image("updater_logo", "png", &logo));
  // The failed lookup is given the logo that was already loaded, and its width and height are used
  // below. It must therefore leave the output untouched.
  EXPECT_FALSE(nerim::host::Bundle_Image("updater_background", "png", &logo)) << "looked up by name and type";
  Make(true);
  view->ui("Procurando atualizações...");
  host.drain();
  const UpdaterScene& s = view->scene();
  ASSERT_TRUE(s.logo.visible);
  EXPECT_FALSE(s.title.visible) << "the logo carries the name";
  EXPECT_NEAR(s.logo.w / s.logo.h, static_cast<double>(logo.width) / logo.height, 1e-9);
  // Here 800 x 0.42 = 336 is smaller than 640 - 80 = 560, so the first limit decides the width.
  EXPECT_NEAR(s.logo.w, std::min(800 * 0.42, 800 * 0.8 - 40 - 40), 1e-9);
  for (const auto& [x, y] :
       {std::pair{10.0, 590.0}, std::pair{790.0, 10.0}, std::pair{400.0, 8.0}, std::pair{3.0, 300.0}})
    ExpectNear(x, y, BackgroundAt(background, x, y), 14, "background");
  // The emblem's face, and the logo's clear corner showing the background.
  const double k = s.logo.w / logo.width;
  // The factor k turns pixels of the logo image into units of the view. The sampled point lies 95
  // image pixels from the left and 70 from the top.
  const Rgb face = At(s.logo.x + 70 * k + 25 * k, s.logo.y + 70 * k);
  EXPECT_GT(face.r, 170);
  EXPECT_GT(face.g, 110);
  ExpectNear(s.logo.x + 2, s.logo.y + 2, BackgroundAt(background, s.logo.x + 2, s.logo.y + 2), 14,
             "around the logo");

  view->showLoading();
  const UpdaterScene& loading = view->scene();
  ASSERT_TRUE(loading.logo.visible);
  // The same point of the image is worked out again from the new frame, so a logo left at its old
  // place or size would not match.
  const Rgb moved =
      At(loading.logo.x + 70 * (loading.logo.w / logo.width) + 25 * (loading.logo.w / logo.width),
         loading.logo.y + 70 * (loading.logo.h / logo.height));
  EXPECT_GT(moved.r, 170) << "the logo moves with the loading screen's layout";
}

// The window painter on SDL's display-less video driver: the same drawing reaches the window's
// surface, and the window is free again once the view is removed.
TEST_F(DrawTest, WindowPainterDrawsIntoTheWindow) {
  // SDL reads the hint when the video subsystem starts, so it has to be set before that.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("nerim", 0, 0, 800, 600, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    // The inner block ends the life of the view and its painter before the window is destroyed.
    // Images are left at the painter's default here, and the background check further down expects
    // them to be on.
    auto painter = nerim::host::UpdaterPainter_CreateForWindow(window, nerim::host::UpdaterFontFile(data.path(), ""));
    ASSERT_NE(painter, nullptr);
    NerimUpdaterOptions options;
    options.dataDir = data.path();
    NerimUpdaterView windowed(800, 600, options, [] {}, host, std::move(painter));
    windowed.ui("Baixando", "pack/a.dat", "", "", 1, 2);
    host.drain();
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    ASSERT_NE(shown, nullptr);
    // At and ExpectNear read the fixture's surface, so the window's surface takes its place for
    // these checks. It has to be swapped back because it belongs to the window, while TearDown
    // frees whatever the fixture holds.
    std::swap(surface, shown);
    const UpdaterFrame& t = windowed.scene().track;
    ExpectNear(t.x + 6, t.y + 13, {224, 165, 74}, 4, "fill in the window");
    nerim::host::BundleImage background;
    ASSERT_TRUE(nerim::host::Bundle_Image("updater_background", "jpg", &background));
    ExpectNear(2, 590, BackgroundAt(background, 2, 590), 14, "window background");
    std::swap(surface, shown);
    windowed.removeFromSuperview();
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Paths and reasons from the server reach the screen and the terminal without their control
// characters; a scene text that still holds one never sends it to the terminal.
TEST(UpdaterViewHeadless, ControlCharactersNeverReachTheScreenOrTheTerminal) {
  TempDir data;
  TestHost host;
  NerimUpdaterOptions options;
  options.dataDir = data.path();
  NerimUpdaterView view(
      1280, 720, options, [] {}, host, nullptr);
  // The literals are split because a hex escape in C++ takes in every hex digit that follows:
  // "\x07a" would be read as one character. The last text holds U+009B in UTF-8, a control
  // character made of two bytes.
  view.ui("Baixando\x1b[H",
          "pack/\x1b]0;dono\x07"
          "a.dat",
          "\r1.0 MB",
          "\xC2\x9B"
          "2J",
          1, 2);
  host.drain();
  // The view turns each control byte into visible text such as \x1b and keeps the printable rest.
  EXPECT_EQ(view.scene().headerText, "Baixando\\x1b[H");
  EXPECT_EQ(view.scene().detailText, "pack/\\x1b]0;dono\\x07a.dat");
  EXPECT_EQ(view.scene().leftText, "\\x0d1.0 MB");
  EXPECT_EQ(view.scene().rightText, "\\xc2\\x9b2J");
  view.failed("falhou\x1b[31m\nde novo");
  host.drain();
  EXPECT_EQ(view.scene().detailText, "falhou\\x1b[31m\\x0ade novo");

  // This scene is filled by hand and so bypasses the view's escaping. The progress line has its
  // own guard, which puts a space for each control character; with the two spaces between parts,
  // three stand after the b.
  UpdaterScene raw;
  raw.headerText = "a\x1b[2Jb\x7f";
  raw.detailText = "c\nd";
  EXPECT_EQ(nerim::host::UpdaterProgressLine(raw), "a [2Jb   c d");
}

TEST(UpdaterViewFont, LookupOrder) {
  TempDir data;
  EXPECT_EQ(nerim::host::UpdaterFontFile(data.path(), ""), "");
  // b.otf is written first, yet a.TTF is chosen, so the name decides and not the order of
  // creation. The ending is recognised in capitals too.
  data.write("fonts/b.otf", "x");
  data.write("fonts/a.TTF", "x");
  EXPECT_EQ(nerim::host::UpdaterFontFile(data.path(), ""), data.file("fonts/a.TTF"));
  data.write("fonts/Default.ttf", "x");
  EXPECT_EQ(nerim::host::UpdaterFontFile(data.path(), ""), data.file("fonts/Default.ttf"));
  data.write("own.ttf", "x");
  EXPECT_EQ(nerim::host::UpdaterFontFile(data.path(), data.file("own.ttf")), data.file("own.ttf"));
  // A configured path that does not exist falls back to the fonts folder instead of leaving the
  // view without a font.
  EXPECT_EQ(nerim::host::UpdaterFontFile(data.path(), data.file("missing.ttf")), data.file("fonts/Default.ttf"));
}

TEST(UpdaterViewHeadless, ProgressLineTexts) {
  TempDir data;
  TestHost host;
  std::string out;
  {
    // A temporary file is not a terminal, so the painter writes whole lines that can be read back
    // and compared.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    NerimUpdaterOptions options;
    options.dataDir = data.path();
    NerimUpdaterView view(1280, 720, options, [] {}, host, nerim::host::UpdaterPainter_CreateTerminal(file));
    view.ui("Procurando atualizações...");
    host.drain();
    EXPECT_EQ(nerim::host::UpdaterProgressLine(view.scene()), "Procurando atualizações...");
    view.ui("Baixando atualização  (1 de 3)", "pack/a.dat", "1.0 MB de 2.0 MB", "2.0 MB/s  ·  faltam 1 s", 450, 1000);
    // The same report is repeated on purpose, and the output checked at the end must hold it only
    // once.
    view.ui("Baixando atualização  (1 de 3)", "pack/a.dat", "1.0 MB de 2.0 MB", "2.0 MB/s  ·  faltam 1 s", 450, 1000);
    host.drain();
    // 45% of the 20 cells gives 9 filled ones and 11 dashes.
    EXPECT_EQ(nerim::host::UpdaterProgressLine(view.scene()),
              "Baixando atualização  (1 de 3)  [#########-----------] 45%  pack/a.dat  1.0 MB de 2.0 MB  "
              "2.0 MB/s  ·  faltam 1 s");
    view.failed("HTTP 404 em http://x/\nlinha dois");
    host.drain();
    EXPECT_EQ(nerim::host::UpdaterProgressLine(view.scene()),
              "Não foi possível atualizar  [#########-----------] 45%  HTTP 404 em http://x/\\x0alinha dois");
    view.showLoading();
    // One tick brings the first dot. The dots are padded to three places, so the line keeps its
    // length.
    host.tick();
    EXPECT_EQ(nerim::host::UpdaterProgressLine(view.scene()), "Carregando.  ");
    view.removeFromSuperview();
    // The stream is flushed before it is rewound, because the test changes from writing to reading
    // on the same file.
    std::fflush(file);
    std::rewind(file);
    char buffer[4096];
    size_t n = std::fread(buffer, 1, sizeof buffer, file);
    out.assign(buffer, n);
    std::fclose(file);
  }
  // Not a terminal: one line per change; repeats, the empty first layout and the loading dots
  // left out.
  EXPECT_EQ(out,
            "Procurando atualizações...\n"
            "Baixando atualização  (1 de 3)  [#########-----------] 45%  pack/a.dat  1.0 MB de 2.0 MB  "
            "2.0 MB/s  ·  faltam 1 s\n"
            "Não foi possível atualizar  [#########-----------] 45%  HTTP 404 em http://x/\\x0alinha dois\n"
            "Carregando   \n");
}

}  // namespace
