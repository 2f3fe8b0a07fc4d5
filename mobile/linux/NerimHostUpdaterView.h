// Drawing of the updater screen on this host: the platform logic lays the screen out and hands
// down a scene (frames and texts); a painter draws it into an SDL window with SDL's 2D renderer
// and FreeType text, into an SDL surface (tests), or prints it as a terminal progress line when
// there is no display. The look (colours, fonts, corners) lives here.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace nerim::host {

// A frame in view coordinates (one point is one window pixel on this host).
struct UpdaterFrame {
  double x = 0, y = 0, w = 0, h = 0;
  bool visible = false;
  bool contains(double px, double py) const { return visible && px >= x && py >= y && px < x + w && py < y + h; }
};

// The whole screen at one moment. Every frame is absolute in the view.
struct UpdaterScene {
  int width = 0, height = 0;
  bool loading = false;  // the loading screen instead of the progress panel
  UpdaterFrame background, logo, title, panel, header, detail, track, fill, percent, left, right;
  UpdaterFrame retry, play, spinner, loadingText;
  double progress = 0;  // 0 to 1; the fill frame is already this share of the track
  bool detailMultiline = false;
  std::string titleText, headerText, detailText, percentText, leftText, rightText, loadingTextText;
  std::string retryTitle, playTitle;
  int spinnerStep = 0;  // advances with the loading-text timer, turns the spinner
};

class UpdaterPainter {
 public:
  virtual ~UpdaterPainter() = default;
  // Height that the text needs when wrapped at width, in points.
  virtual double textHeight(const std::string& text, double points, bool bold, double width) = 0;
  // Pixel size of a bundle image ("updater_logo", "updater_background"); false when there is none.
  virtual bool imageSize(const std::string& name, int* width, int* height) = 0;
  // Draws (or prints) the scene now; called on the main thread.
  virtual void paint(const UpdaterScene& scene) = 0;
};

// The font file of the updater screen: `fontPath` when it names a regular file, else the first of
// "default.ttf" and then any ".ttf"/".otf" (by name) in the data directory's "fonts" directory;
// empty when there is none.
std::string UpdaterFontFile(const std::string& dataDir, const std::string& fontPath);

// Draws into an SDL window (an SDL_Window*) through an SDL 2D renderer made for it; the renderer
// is destroyed with the painter. Null when the renderer cannot be made. Without a usable font
// file the texts are left out (logged). The bundle's background and logo are drawn as laid out.
std::unique_ptr<UpdaterPainter> UpdaterPainter_CreateForWindow(void* sdlWindow, const std::string& fontFile);
// Draws into an overlay over the shell's window (Shell_CreateOverlay), which goes with the
// painter: the game's drawing underneath stays hidden until then. Null without one.
std::unique_ptr<UpdaterPainter> UpdaterPainter_CreateForOverlay(const std::string& fontFile);
// Draws into an SDL surface (an SDL_Surface*, kept by the caller) with SDL's software renderer;
// without bundleImages the view's own colour stands where the images would be.
std::unique_ptr<UpdaterPainter> UpdaterPainter_CreateForSurface(void* sdlSurface, const std::string& fontFile,
                                                                bool bundleImages = true);
// Headless: prints every change as one terminal progress line (rewritten in place with '\r' when
// `out` is a terminal, else one line per change, the loading line once) to `out`; when null, to
// standard output as it is at creation (a copy, so it stays the terminal after the game log
// takes standard output over).
std::unique_ptr<UpdaterPainter> UpdaterPainter_CreateTerminal(FILE* out);

// The progress line printed for a scene (no line ending).
std::string UpdaterProgressLine(const UpdaterScene& scene);

}  // namespace nerim::host
