// The README's keys and clicks, given as a player gives them: the run command (scripts/client.sh)
// plays the demo's game in its window under Xvfb, and the test strikes keys, clicks buttons and turns
// the wheel through the X server's own input (XTEST): a key's press and release back to back, a
// click's button held over one of the game's frames (the loop logs every frame,
// NERIM_DEMO_FRAME_REPORT=1, with where each character and stall shows), and once pressed and
// released back to back. Each step waits on the game log or the packets log (bounds only against a
// hang) and notes where both stood as it acted; the tests then read what each press brought between
// its note and the next. The window is clicked at the window's pixel scale: the log's places are the
// game's render pixels (640x360 here), the window is 1280x720.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Picture.h"
#include "RunScriptCheckout.h"
#include "ShellTestSupport.h"
#include "ShellXTest.h"

// Named after the file: the room's sources may be built as one.
namespace run_script_input_test {

using nerim::test::Checkout;
using nerim::test::kData;
using nerim::test::Picture;
using nerim::test::Rgb;
using nerim::test::ScriptRun;
using nerim::test::XTestInput;

constexpr const char* kTitle = "Nerim at the window";
constexpr int kRenderWidth = 640, kRenderHeight = 360;
// Bounds against a hang only: one event the game owes a press, and the keeper's trade, which the
// servers offer two minutes into the game (and the window's first frame, after the loading).
constexpr int kEventBoundMs = 45000;
constexpr int kTradeBoundMs = 300000;
// A click's button is held over one of the loop's frames (its press and its release reach the game
// in two passes), and left up two: a click on the world acts two updates after its release. A touch
// held longer than half a second is no click (the left button is the device's finger).
constexpr int kClickFrames = 1;
constexpr int kUpFrames = 2;
// Where the frame report places what is out of the camera's view.
constexpr struct { int x, y; } kOffView = {-100, -100};
// The monsters' VIDs, as the servers number them.
constexpr int kFirstMonster = 2001, kLastMonster = 2100;
constexpr int kWolf = 2001, kKeeper = 3001, kElif = 1100, kElifsStall = 5001, kBaransStall = 5002;

// A file another process appends lines to, read as it grows (the game log grows by every frame).
class GrowingFile {
 public:
  explicit GrowingFile(std::string path) : path_(std::move(path)) {}
  void Poll() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offset_ += more.size();
    partial_ += more;
    size_t begin = 0;
    for (size_t end; (end = partial_.find('\n', begin)) != std::string::npos; begin = end + 1)
      lines_.push_back(partial_.substr(begin, end - begin));
    partial_.erase(0, begin);
  }
  const std::vector<std::string>& lines() const { return lines_; }
  int size() const { return static_cast<int>(lines_.size()); }
  // The first line at or after from that holds text, or -1.
  int Find(const std::string& text, int from = 0) const {
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines_.size(); ++i)
      if (lines_[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  int FindLast(const std::string& text) const {
    for (size_t i = lines_.size(); i-- > 0;)
      if (lines_[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

 private:
  std::string path_;
  size_t offset_ = 0;
  std::string partial_;
  std::vector<std::string> lines_;
};

struct Point {
  int x = 0, y = 0;
};

// A point kept off the screen's edges and the boards along its top and foot.
Point Inside(Point p) {
  return {std::clamp(p.x, 20, kRenderWidth - 20), std::clamp(p.y, 70, kRenderHeight - 70)};
}

// "(X, Y)" at or after from in text, or false.
bool ReadPoint(const std::string& text, size_t from, Point* point) {
  const size_t open = text.find('(', from);
  return open != std::string::npos && std::sscanf(text.c_str() + open, "(%d, %d)", &point->x, &point->y) == 2;
}

// "(X, Y) W x H" after text in line: a window's place.
struct Place {
  int x = 0, y = 0, width = 0, height = 0;
  Point Middle() const { return {x + width / 2, y + height / 2}; }
  bool Holds(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};
bool ReadPlace(const std::string& line, const std::string& text, Place* place) {
  const size_t at = line.find(text);
  if (at == std::string::npos) return false;
  const size_t open = line.find('(', at + text.size());
  // "(X, Y) W x H", or "(X, Y), W x H" as the trade window's line has it.
  return open != std::string::npos && std::sscanf(line.c_str() + open, "(%d, %d)%*[, ]%d x %d", &place->x,
                                                  &place->y, &place->width, &place->height) == 4;
}

// The player at the window: keys and buttons through XTEST, each step noted ("NAME<TAB>log
// line<TAB>packets line" in the notes file) when it acts.
class Hands {
 public:
  Hands(const std::string& display, const Checkout& checkout)
      : x_(display),
        log_(checkout.file(std::string(kData) + "/nerim-ios.log")),
        packets_(checkout.file(std::string(kData) + "/demo-packets.log")),
        notes_(checkout.file("notes.txt")) {}

  // The window shows the game's world: it has the keyboard focus and the pointer.
  bool Ready() {
    if (!x_.ok()) return Note("missed: XTEST");
    if (!Until(
            [&] {
              window_ = x_.FindWindow(kTitle);
              return window_ != 0 && log_.Find("Nerim demo: frame ") >= 0 &&
                     log_.Find("Nerim demo: the first world frame is shown") >= 0 && Where(kWolf, nullptr);
            },
            kTradeBoundMs))
      return Note("missed: the world");
    int width = 0, height = 0;
    if (!x_.WindowSize(window_, &width, &height)) return Note("missed: the window's size");
    scaleX_ = static_cast<double>(width) / kRenderWidth;
    scaleY_ = static_cast<double>(height) / kRenderHeight;
    x_.SetFocus(window_);
    x_.MovePointer(window_, width / 2, height / 2);
    return true;
  }

  // Notes where the logs stand now, under name; returns false for the callers' convenience.
  bool Note(const std::string& name) {
    Poll();
    std::ofstream(notes_, std::ios::app) << name << '\t' << log_.size() << '\t' << packets_.size() << '\n';
    return false;
  }

  // Waits until the game log holds text at or after from (the last step's note when not given): the
  // line's position, or -1 (noted) when it did not come.
  int Log(const std::string& text, int from = -1, int boundMs = kEventBoundMs) {
    if (from < 0) from = noted_log_;
    if (Until([&] { return log_.Find(text, from) >= 0; }, boundMs)) return log_.Find(text, from);
    Note("missed: " + text);
    return -1;
  }
  int Packet(const std::string& text, int from = -1) {
    if (from < 0) from = noted_packets_;
    if (Until([&] { return packets_.Find(text, from) >= 0; }, kEventBoundMs))
      return packets_.Find(text, from);
    Note("missed: " + text);
    return -1;
  }

  // A key struck: its press and release back to back, as a quick typist's (the game takes every
  // press and release of a key in order). A key held over frames would repeat once the X server's
  // auto-repeat delay passed, which a loaded machine's frames may reach.
  void Key(const std::string& keysym, const std::string& step) {
    Act(step);
    x_.PressKey(keysym);
    x_.ReleaseKey(keysym);
  }
  // A key held until its release.
  void Press(const std::string& keysym, const std::string& step) {
    Act(step);
    x_.PressKey(keysym);
  }
  void Release(const std::string& keysym) { x_.ReleaseKey(keysym); }
  // Typed text, a key struck after another, as soon as the edit line has opened: letters (a capital
  // with Shift held), digits, '/' and spaces.
  void Type(const std::string& text) {
    for (char c : text) {
      const bool capital = c >= 'A' && c <= 'Z';
      const std::string keysym = c == '/'   ? "slash"
                                 : c == ' ' ? "space"
                                            : std::string(1, capital ? static_cast<char>(c - 'A' + 'a') : c);
      if (capital) x_.PressKey("Shift_L");
      x_.PressKey(keysym);
      x_.ReleaseKey(keysym);
      if (capital) x_.ReleaseKey("Shift_L");
    }
  }
  // A click of the left button at a point of the game's render pixels.
  void Click(Point at, const std::string& step, int frames = kClickFrames) {
    x_.MovePointer(window_, static_cast<int>(std::lround(at.x * scaleX_)),
                   static_cast<int>(std::lround(at.y * scaleY_)));
    Act(step);
    x_.PressButton(1);
    Frames(frames);
    x_.ReleaseButton(1);
    Frames(kUpFrames);
  }
  void Wheel(Point at, int notches, const std::string& step) {
    x_.MovePointer(window_, static_cast<int>(std::lround(at.x * scaleX_)),
                   static_cast<int>(std::lround(at.y * scaleY_)));
    Act(step);
    x_.TurnWheel(notches);
  }

  // The last frame's report of where the characters show.
  std::string FrameReport() {
    Poll();
    for (size_t i = static_cast<size_t>(log_.size()); i-- > 0;) {
      const std::string& text = log_.lines()[i];
      if (text.find("Nerim demo: frame ") != std::string::npos && text.find(" shows ") != std::string::npos)
        return text;
    }
    return "";
  }
  // Where a character or stall shows in the last frame reported; false when it is not there.
  bool Where(int vid, Point* point) {
    const std::string text = FrameReport();
    const std::string name = std::to_string(vid) + " at (";
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      // A whole VID: after "shows " or ", ".
      if (at > 0 && text[at - 1] == ' ') return ReadPoint(text, at, point ? point : &unused_);
    }
    return false;
  }
  // The main character's VID: the first one a frame reports.
  bool Main(Point* point) {
    const std::string text = FrameReport();
    const size_t at = text.find(" shows ");
    return at != std::string::npos && ReadPoint(text, at, point);
  }
  // The place the last log line holding text gives, once one has come.
  bool LastPlace(const std::string& text, Place* place, int from = 0) {
    if (Log(text, from) < 0) return false;
    return ReadPlace(log_.lines()[static_cast<size_t>(log_.FindLast(text))], text, place);
  }
  // Whether a point shows under one of the HUD's windows that stand over the world, as the log last
  // placed them (a click there is the window's); the chat board's lines only until they are gone.
  bool UnderWindow(Point p) {
    const char* const board = "Nerim demo: the chat board's lines stand at";
    const int boardGone = log_.FindLast("Nerim demo: the chat board's lines are gone");
    for (const char* text : {board, "Nerim demo: the items window stands at", "Nerim demo: the whisper box stands at",
                             "Nerim demo: the edit line stands at"}) {
      const int line = log_.FindLast(text);
      if (text == board && line < boardGone) continue;
      Place place;
      if (line >= 0 && ReadPlace(log_.lines()[static_cast<size_t>(line)], text, &place) &&
          Place{place.x - 8, place.y - 8, place.width + 16, place.height + 16}.Holds(p))
        return true;
    }
    return false;
  }
  // Whether a point is inside the screen, off its edges and the boards along its top and foot, and
  // under no window.
  bool OnScreen(Point p) {
    const Point inside = Inside(p);
    return inside.x == p.x && inside.y == p.y && !UnderWindow(p);
  }
  // Whether a point is well inside the screen, off the boards along its top and foot, and under no
  // window.
  bool Clear(Point p) {
    return p.x >= 40 && p.x <= kRenderWidth - 40 && p.y >= 80 && p.y <= kRenderHeight - 90 && !UnderWindow(p);
  }
  // Whether another character or stall the last frame reported, but the main character, shows near
  // the point of vid and in front of it, lower on the screen (the pick takes the one in front).
  bool Covered(int vid, Point p) {
    const std::string report = FrameReport();
    const std::string own = std::to_string(vid) + " at (";
    const size_t first = report.find(" at (");
    for (size_t at = first; at != std::string::npos; at = report.find(" at (", at + 1)) {
      const size_t name = report.rfind(' ', at - 1) + 1;
      Point c;
      if (at != first && report.compare(name, own.size(), own) != 0 && ReadPoint(report, at, &c) &&
          std::abs(c.x - p.x) < 50 && c.y >= p.y && c.y - p.y < 70)
        return true;
    }
    return false;
  }
  // Bare ground beside the main character: inside the screen, under no window and clear of every
  // character and stall the last frame reported (each from above its point down to its foot); of
  // those, the one nearest toward.
  bool Ground(Point toward, Point* point) {
    Point main;
    if (!Main(&main)) return false;
    const std::string report = FrameReport();
    std::vector<Point> shown;
    for (size_t at = report.find(" at ("); at != std::string::npos; at = report.find(" at (", at + 1)) {
      Point p;
      if (ReadPoint(report, at, &p)) shown.push_back(p);
    }
    // Rings around it: the chat board and the items window cover much of a small screen's lower left.
    bool found = false;
    double nearest = 0;
    for (int radius = 70; radius <= 190; radius += 30) {
      for (int step = 0; step < 16; ++step) {
        const double angle = step * 2 * M_PI / 16;
        const Point p{main.x + static_cast<int>(std::lround(radius * std::cos(angle))),
                      main.y + static_cast<int>(std::lround(radius * std::sin(angle) * 0.6))};
        // Not far up the screen: there the ground lies far off (toward the horizon), a long walk
        // that may leave everything out of view.
        const Point inside = Inside(p);
        if (p.y < main.y - 25 || inside.x != p.x || inside.y != p.y || UnderWindow(p)) continue;
        const bool onCharacter = std::any_of(shown.begin(), shown.end(), [&](const Point& c) {
          return std::abs(p.x - c.x) < 40 && p.y > c.y - 60 && p.y < c.y + 70;
        });
        const double distance = std::hypot(p.x - toward.x, p.y - toward.y);
        if (!onCharacter && (!found || distance < nearest)) {
          found = true;
          nearest = distance;
          *point = p;
        }
      }
    }
    return found;
  }
  // Where the first monsters show on the whole, on the screen or off it (the main character's place
  // when none is in view).
  Point Monsters() {
    Point sum, p;
    int count = 0;
    for (int vid = kFirstMonster; vid <= kFirstMonster + 3; ++vid) {
      if (!Where(vid, &p) || (p.x == kOffView.x && p.y == kOffView.y)) continue;
      sum.x += p.x;
      sum.y += p.y;
      ++count;
    }
    if (count == 0) return Main(&p) ? p : Point{kRenderWidth / 2, kRenderHeight / 2};
    return {sum.x / count, sum.y / count};
  }
  // The monster inside the screen, and under no window, that shows farthest from the main character,
  // or 0.
  int FarMonster(Point* at) {
    Point main;
    if (!Main(&main)) return 0;
    int found = 0;
    double farthest = 0;
    for (int vid = kFirstMonster; vid <= kLastMonster; ++vid) {
      Point p;
      if (!Where(vid, &p)) {
        if (vid > kFirstMonster + 3) break;
        continue;
      }
      const double distance = std::hypot(p.x - main.x, p.y - main.y);
      if (!Clear(p) || Covered(vid, p) || distance < 60) continue;
      if (distance > farthest) {
        farthest = distance;
        found = vid;
        *at = p;
      }
    }
    return found;
  }

  // Waits until the game log holds a line stamped ms later than the last step's note (the log's lines
  // begin with their time, "HH:MM:SS.mmm"): the game's clock has run that long since.
  void LogTimePassed(int ms) {
    const auto stamp = [](const std::string& line) {
      int h = 0, m = 0, sec = 0, milli = 0;
      return std::sscanf(line.c_str(), "%d:%d:%d.%d", &h, &m, &sec, &milli) == 4
                 ? ((h * 60 + m) * 60 + sec) * 1000 + milli
                 : -1;
    };
    int from = -1;
    for (int i = std::min(noted_log_, log_.size()) - 1; i >= 0 && from < 0; --i)
      from = stamp(log_.lines()[static_cast<size_t>(i)]);
    if (from < 0) return;
    Until(
        [&] {
          const int now = log_.size() > 0 ? stamp(log_.lines().back()) : -1;
          // Across midnight too.
          return now >= 0 && (now - from + 86400000) % 86400000 >= ms;
        },
        kEventBoundMs);
  }

  // Waits a number of the loop's frames.
  void Frames(int count) {
    const int from = Frame();
    Until([&] { return Frame() >= from + count; }, kEventBoundMs);
  }
  const GrowingFile& gameLog() const { return log_; }
  // Notes the step and keeps where the logs stood: the waits after it read from there.
  void Act(const std::string& step) {
    Note(step);
    noted_log_ = log_.size();
    noted_packets_ = packets_.size();
  }

 private:
  void Poll() {
    log_.Poll();
    packets_.Poll();
  }
  int Frame() {
    const int line = log_.FindLast("Nerim demo: frame ");
    return line < 0 ? 0
                    : std::atoi(log_.lines()[static_cast<size_t>(line)].c_str() +
                                log_.lines()[static_cast<size_t>(line)].find("frame ") + 6);
  }
  template <typename F>
  bool Until(F done, int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
      Poll();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  XTestInput x_;
  GrowingFile log_, packets_;
  std::string notes_;
  unsigned long window_ = 0;
  double scaleX_ = 1, scaleY_ = 1;
  Point unused_;
  int noted_log_ = 0, noted_packets_ = 0;
};

// A line longer than the edit line holds at 640x360.
constexpr const char* kLongLine =
    "the wolves by the lake are hungry tonight so mind the path home and the hill";

// The chat lines typed: letters and digits that are the game's keys too, which the open edit line
// takes from the game.
const char* const kTypedLines[] = {"ola", "zmw", "fg12", "l", "wolf", "mgz", "lz", "fim", "w1", "m2"};

// The keys that open and close a window, and what each press logs.
struct WindowKey {
  const char* keysym;
  const char* step;
  const char* line;
};
// Each key's second press comes after other keys' presses were seen: by then its release has reached
// the game too (the keys reach it in their order).
constexpr WindowKey kWindowKeys[] = {
    {"plus", "press +", "Nerim demo: the minimap zooms in"},
    {"minus", "press -", "Nerim demo: the minimap zooms out"},
    {"m", "press m", "Nerim demo: the atlas is open"},
    {"f", "press f", "Nerim demo: the messenger's lists open"},
    {"g", "press g", "Nerim demo: the guild board opens"},
    {"w", "press w", "Nerim demo: the encyclopedia opens"},
    {"m", "press m again", "Nerim demo: the atlas closes"},
    {"f", "press f again", "Nerim demo: the messenger's lists close"},
    {"g", "press g again", "Nerim demo: the guild board closes"},
    {"w", "press w again", "Nerim demo: the encyclopedia closes"},
};

// The windows Escape closes: the key that opens one, and what its opening and its closing log.
struct EscapeCase {
  const char* keysym;
  const char* opens;
  const char* closes;
};
constexpr EscapeCase kEscapeCases[] = {
    {"m", "Nerim demo: the atlas is open", "Nerim demo: the atlas closes"},
    {"f", "Nerim demo: the messenger's lists open", "Nerim demo: the messenger's lists close"},
    {"g", "Nerim demo: the guild board opens", "Nerim demo: the guild board closes"},
    {"w", "Nerim demo: the encyclopedia opens", "Nerim demo: the encyclopedia closes"},
    {"l", "Nerim demo: the chat log opens", "Nerim demo: the chat log closes (Escape)"},
};

// The items window and the whisper box closed and opened again: each step's key or click, and what it
// logs.
struct AwayStep {
  const char* keysym;  // nullptr: a click on the place the log line gives
  const char* place;
  const char* step;
  const char* line;
};
constexpr AwayStep kAwaySteps[] = {
    {"i", nullptr, "press i to close the items window", "Nerim demo: the items window closes (I)"},
    {"i", nullptr, "press i to open the items window", "Nerim demo: the items window opens (I)"},
    {nullptr, "Nerim demo: the items window's close line stands at", "click the items window's close line",
     "Nerim demo: the items window closes (its close line)"},
    {"i", nullptr, "press i to open the items window again", "Nerim demo: the items window opens (I)"},
    // Escape closes the window on top: the items window, which opened last, then the whisper box.
    {"Escape", nullptr, "press escape over the items window", "Nerim demo: the items window closes (Escape)"},
    {"Escape", nullptr, "press escape over the whisper box", "Nerim demo: the whisper box closes (Escape)"},
    {"b", nullptr, "press b to open the whisper box", "Nerim demo: the whisper box opens (B)"},
    {nullptr, "Nerim demo: the whisper box's close line stands at", "click the whisper box's close line",
     "Nerim demo: the whisper box closes (its close line)"},
    {"b", nullptr, "press b to open the whisper box again", "Nerim demo: the whisper box opens (B)"},
    {"b", nullptr, "press b to close the whisper box", "Nerim demo: the whisper box closes (B)"},
    {"b", nullptr, "press b to open the whisper box at last", "Nerim demo: the whisper box opens (B)"},
    {"i", nullptr, "press i to open the items window at last", "Nerim demo: the items window opens (I)"},
};

// The chat log's steps after it opened, and whether each goes back to older lines.
struct LogStep {
  const char* keysym;  // nullptr: the wheel
  int notches;
  const char* step;
  bool older;
};
constexpr LogStep kLogSteps[] = {
    {"Page_Up", 0, "press page up", true},
    {"Page_Down", 0, "press page down", false},
    {nullptr, 1, "turn the wheel away", true},
    {nullptr, -1, "turn the wheel toward", false},
};

// The player's session, step by step; each waits on what its press brings before the next.
void Play(Hands& hands) {
  if (!hands.Ready()) return;
  Point at;
  // ---- the wolf beside the start: a click attacks it, Space held strikes it until it falls; the
  // servers remove it and announce it again further off, its potion lying where it fell.
  if (hands.Where(kWolf, &at)) hands.Click(at, "click the wolf");
  hands.Packet("game 2 attack type=0 victim=2001");
  hands.Press("space", "press space");
  hands.Log("Nerim demo: the target board shows 2001 at 0%");
  hands.Act("release space");
  hands.Release("space");
  hands.Log("CNetworkActorManager::__AppendCharacterManagerActor(2001, ");
  hands.Key("z", "press z");
  hands.Log("Nerim demo: the items window shows cell 0: ");

  // ---- the items window and the whisper box: closed and opened again by their keys, their close
  // lines and Escape
  for (const AwayStep& a : kAwaySteps) {
    Place place;
    if (a.keysym)
      hands.Key(a.keysym, a.step);
    else if (hands.LastPlace(a.place, &place))
      hands.Click(place.Middle(), a.step);
    hands.Log(a.line);
  }

  // ---- the skills: key 1, then key 2 once the first skill's motion has ended
  hands.Key("1", "press 1");
  hands.Packet("game 7 move func=0", hands.Packet("game 52 use-skill skill=1 "));
  hands.Key("2", "press 2");
  hands.Packet("game 7 move func=0", hands.Packet("game 52 use-skill skill=2 "));
  // Keys 3 and 4: their quick slots, which hold nothing here.
  hands.Key("3", "press 3");
  hands.Log("Nerim demo: key 3 uses quick slot 2");
  hands.Key("4", "press 4");
  hands.Log("Nerim demo: key 4 uses quick slot 3");

  // ---- the minimap, the atlas and the boards
  for (const WindowKey& k : kWindowKeys) {
    hands.Key(k.keysym, k.step);
    hands.Log(k.line);
  }

  // ---- Escape closes each window a key opens, one press each
  for (const EscapeCase& e : kEscapeCases) {
    hands.Key(e.keysym, std::string("press ") + e.keysym + " before escape");
    hands.Log(e.opens);
    hands.Key("Escape", std::string("press escape after ") + e.keysym);
    hands.Log(e.closes);
  }

  // ---- the edit line: Return (or a click on it) opens it, it takes the keys typed, Return sends;
  // as many lines as the chat log shows, so that its history holds more
  Place edit, log, line;
  hands.LastPlace("Nerim demo: the edit line stands at", &edit);
  hands.LastPlace("Nerim demo: the chat log stands at", &log);
  const std::string logLine = hands.gameLog().lines()[static_cast<size_t>(
      std::max(0, hands.gameLog().FindLast("Nerim demo: the chat log stands at")))];
  const size_t count = std::min<size_t>(
      std::size(kTypedLines), static_cast<size_t>(std::atoi(logLine.c_str() + logLine.rfind(", ") + 2)));
  for (size_t i = 0; i < count; ++i) {
    const std::string typed = kTypedLines[i];
    if (i == 0)
      hands.Click(edit.Middle(), "click the edit line");
    else
      hands.Key("Return", "press return to open");
    hands.Log("Nerim demo: the edit line opens");
    hands.Act("type " + typed);
    hands.Type(typed);
    hands.Key("Return", "press return to send " + typed);
    hands.Log("Nerim demo: says " + typed);
    hands.Packet("game 3 chat type=0 text=" + typed);
  }

  // ---- Escape closes the open edit line and sends nothing
  hands.Key("Return", "press return to open for escape");
  hands.Log("Nerim demo: the edit line opens");
  hands.Act("type zz");
  hands.Type("zz");
  hands.Key("Escape", "press escape in the edit line");
  hands.Log("Nerim demo: the edit line closes (Escape)");

  // ---- a line longer than the edit line holds: it stops taking keys where it is full, and the line
  // sent comes back on the chat board broken between words into rows within its width
  hands.Key("Return", "press return to open for a long line");
  hands.Log("Nerim demo: the edit line opens");
  hands.Act("type a long line");
  hands.Type(kLongLine);
  hands.Log("Nerim demo: the edit line is full at ");
  hands.Key("Return", "press return to send the long line");
  hands.Log("Nerim demo: says the wolves");
  hands.Packet("game 3 chat type=0 text=the wolves");
  hands.Log("Nerim demo: the chat board takes ");

  // ---- a whisper: "/w NAME TEXT" sent from the edit line goes to NAME
  hands.Key("Return", "press return to open for a whisper");
  hands.Log("Nerim demo: the edit line opens");
  hands.Act("type /w Elif psst");
  hands.Type("/w Elif psst");
  hands.Key("Return", "press return to whisper");
  hands.Log("Nerim demo: whispers psst to Elif");
  hands.Packet("game 19 whisper");

  // ---- a whisper to a name nobody in the game has: the servers say so, and the whisper box shows
  // that name's conversation with what was typed and the answer
  hands.Key("Return", "press return to open for a whisper to Yokkisi");
  hands.Log("Nerim demo: the edit line opens");
  hands.Act("type /w Yokkisi hello");
  hands.Type("/w Yokkisi hello");
  hands.Key("Return", "press return to send the whisper to Yokkisi");
  hands.Log("Nerim demo: the whisper box of Yokkisi shows Yokkisi is not in the game.");

  // ---- the chat log: L opens it, the page keys and the wheel over it scroll it, L closes it; a click
  // on the board's newest line (a line just sent) opens it too, and a click on its close line closes it
  hands.Key("l", "press l to open");
  hands.Log("Nerim demo: the chat log opens");
  for (const LogStep& s : kLogSteps) {
    if (s.keysym)
      hands.Key(s.keysym, s.step);
    else
      hands.Wheel(log.Middle(), s.notches, s.step);
    hands.Log("Nerim demo: the chat log scrolls");
  }
  hands.Key("l", "press l to close");
  hands.Log("Nerim demo: the chat log closes");
  hands.Key("Return", "press return to open");
  hands.Log("Nerim demo: the edit line opens");
  hands.Type("ok");
  hands.Key("Return", "press return to send ok");
  hands.Log("Nerim demo: says ok");
  Place board;
  if (hands.LastPlace("Nerim demo: the chat board's lines stand at", &board, hands.gameLog().size() - 1))
    // At its right end: on a small screen the items window stands over its left part.
    hands.Click({board.x + board.width - 20, board.y + board.height - 5}, "click the chat board's lines");
  hands.Log("Nerim demo: the chat log opens");
  if (hands.LastPlace("Nerim demo: the chat log's close line stands at", &line))
    hands.Click(line.Middle(), "click the chat log's close line");
  hands.Log("Nerim demo: the chat log closes");

  // ---- the keeper: a click opens its dialogue, "I want to buy" the merchant's shop, whose first item is
  // bought and which "Leave" closes
  // Toward it until it shows clear of the screen's foot and the windows (it stands south of the start,
  // low on the screen from where the fight ended).
  for (int walk = 0; walk < 3 && hands.Where(kKeeper, &at) && !hands.Clear(at); ++walk) {
    const Point toward = at;
    if (!hands.Ground(toward, &at)) break;
    hands.Click(at, "walk toward the keeper at (" + std::to_string(at.x) + ", " + std::to_string(at.y) +
                        "); " + hands.FrameReport());
    hands.Packet("game 7 move func=0", hands.Packet("game 7 move func=1"));
  }
  // Its dialogue closed by Escape first; clicked again once the game's second between two clicks on a
  // character has passed (a click sooner is not sent).
  if (hands.Where(kKeeper, &at) && hands.Clear(at)) {
    hands.Click(at, "click the keeper before escape");
    hands.Log("Nerim demo: the quest dialogue opens");
    hands.Key("Escape", "press escape in the dialogue");
    hands.Log("Nerim demo: Escape closes the quest dialogue");
    hands.LogTimePassed(1200);
  }
  if (hands.Where(kKeeper, &at) && hands.Clear(at))
    hands.Click(at, "click the keeper");
  else
    hands.Note("missed: the keeper clear on the screen; " + hands.FrameReport());
  if (hands.LastPlace("I want to buy stands at", &line, hands.gameLog().size() - 1))
    hands.Click(line.Middle(), "click I want to buy");
  hands.Log("Nerim demo: the shop of 3002 opens");
  if (hands.LastPlace("Nerim demo: the shop's line item 1 stands at", &line))
    hands.Click(line.Middle(), "click the shop's first item");
  hands.Packet("game 50 shop buy slot=0");
  // Bought again: with the trade's two, the character holds six items.
  if (hands.LastPlace("Nerim demo: the shop's line item 1 stands at", &line))
    hands.Click(line.Middle(), "click the shop's first item again");
  hands.Packet("game 50 shop buy slot=0");
  hands.Key("Escape", "press escape in the shop");
  hands.Log("Nerim demo: the shop ends");

  // ---- bare ground beside the main character, then a quick click (pressed and released back to
  // back) on the monster that shows farthest off
  // The walk goes toward the monsters: the camera follows the character, and they come clear of the
  // windows at the screen's lower left.
  if (hands.Ground(hands.Monsters(), &at))
    hands.Click(at, "click the ground at (" + std::to_string(at.x) + ", " + std::to_string(at.y) + "); " +
                        hands.FrameReport());
  else
    hands.Note("missed: bare ground beside the main character");
  hands.Packet("game 7 move func=0", hands.Packet("game 7 move func=1"));
  // Further on while no monster shows clear of the others and of the windows (a few walks at most).
  for (int walk = 0; walk < 3 && hands.FarMonster(&at) == 0 && hands.Ground(hands.Monsters(), &at); ++walk) {
    hands.Click(at, "walk toward the monsters at (" + std::to_string(at.x) + ", " + std::to_string(at.y) +
                        "); " + hands.FrameReport());
    hands.Packet("game 7 move func=0", hands.Packet("game 7 move func=1"));
  }
  if (const int vid = hands.FarMonster(&at)) {
    hands.Click(at, "quick click on " + std::to_string(vid), 0);
    hands.Packet("game 2 attack type=0 victim=" + std::to_string(vid));
  } else {
    hands.Note("missed: a monster clear on the screen; " + hands.FrameReport());
  }

  // ---- Elif's red stall: a click opens her shop's window, a click on an item's line buys it, Escape
  // leaves the window; clicked again, its "Leave" does
  // Back toward it until it shows on the screen, clear of the windows.
  for (int walk = 0; walk < 3 && !(hands.Where(kElifsStall, &at) && hands.OnScreen(at)); ++walk) {
    // The stall where it projects, else Elif beside it (a character out of view projects nowhere).
    Point toward;
    if (!hands.Where(kElifsStall, &toward) &&
        !(hands.Where(kElif, &toward) && (toward.x != kOffView.x || toward.y != kOffView.y)))
      break;
    if (!hands.Ground(toward, &at)) break;
    hands.Click(at, "walk toward Elif's stall");
    hands.Packet("game 7 move func=0", hands.Packet("game 7 move func=1"));
  }
  if (hands.Where(kElifsStall, &at) && hands.OnScreen(at))
    hands.Click(at, "click Elif's stall");
  else
    hands.Note("missed: Elif's stall clear on the screen; " + hands.FrameReport());
  Place market;
  if (hands.LastPlace("Nerim demo: Elif's guest shop window shows", &market)) {
    if (hands.LastPlace("Nerim demo: the market window's line 0 at", &line))
      hands.Click(line.Middle(), "click Elif's first item");
    hands.Packet("game 84 offlineshop sub=5 buy-item");
    hands.Key("Escape", "press escape in Elif's window");
    hands.Log("Nerim demo: leaving Elif's market window");
    hands.Packet("game 84 offlineshop sub=29 close-shop-guest");
  }
  if (hands.Where(kElifsStall, &at) && hands.OnScreen(at)) {
    hands.Click(at, "click Elif's stall again");
    if (hands.Log("Nerim demo: Elif's guest shop window shows") >= 0 &&
        hands.LastPlace("Nerim demo: Elif's guest shop window shows", &market))
      // The window's "Leave" line runs along its foot.
      hands.Click({market.x + market.width / 2, market.y + market.height - 16}, "click Leave in Elif's window");
    hands.Log("Nerim demo: leaving Elif's market window");
    hands.Packet("game 84 offlineshop sub=29 close-shop-guest");
  }

  // ---- Baran's golden stall, off the first screen: walked toward until it shows clear of the
  // windows, a click opens his auction's window and Escape leaves it, which ends the game's story
  // The camera follows the walk, so the stall may pass along the screen's foot for some walks.
  for (int walk = 0; walk < 8 && !(hands.Where(kBaransStall, &at) && hands.OnScreen(at)); ++walk) {
    Point toward;
    if (!hands.Where(kBaransStall, &toward) || !hands.Ground(toward, &at)) break;
    hands.Click(at, "walk toward Baran's stall at (" + std::to_string(at.x) + ", " + std::to_string(at.y) +
                        "); " + hands.FrameReport());
    hands.Packet("game 7 move func=0", hands.Packet("game 7 move func=1"));
  }
  if (hands.Where(kBaransStall, &at) && hands.OnScreen(at)) {
    hands.Click(at, "click Baran's stall");
    if (hands.Log("Nerim demo: Baran's auction window at") >= 0) {
      hands.Key("Escape", "press escape in Baran's window");
      hands.Log("Nerim demo: leaving Baran's market window");
      hands.Packet("game 84 offlineshop sub=26 auction-exit");
    }
  } else {
    hands.Note("missed: Baran's stall clear on the screen; " + hands.FrameReport());
  }

  // ---- the keeper's trade, once the story has ended (two minutes into the game at the latest):
  // Escape leaves the first offer as Cancel does, the keeper offers it again, and Accept takes it
  Place trade;
  const int offered = hands.Log("Nerim demo: the trade window opens with Bekci at", 0, kTradeBoundMs);
  hands.Log("Nerim demo: the picture of the trade window is asked for", offered);
  hands.Key("Escape", "press escape in the trade");
  hands.Log("Nerim demo: the trade window closes: the trade ended");
  hands.Packet("game 27 trade leave");
  const int again = hands.Log("Nerim demo: the trade window opens with Bekci at");
  if (again >= 0 && hands.LastPlace("Nerim demo: the trade window opens with Bekci at", &trade, again))
    hands.Click({trade.x + trade.width / 2 - 46, trade.y + trade.height - 15}, "click Accept");
  hands.Log("Nerim demo: the trade window closes: the trade ended");
  hands.Log(" to 6 of 6: ");
  hands.Act("close the window");
}

// ---- the session as the tests read it

struct Step {
  std::string name;
  int log = 0, packets = 0;
};

struct Session {
  std::unique_ptr<Checkout> checkout;
  std::string skipped;  // why the session did not run
  ScriptRun run;
  std::vector<std::string> packets;  // the packets log's lines without their times
  std::vector<Step> steps;           // in their order
  std::string notes;                 // for failure messages

  // The step named so (its first), and where the next one began: [from, to) of both logs.
  struct Span {
    bool found = false;
    int log0 = 0, log1 = 0, packets0 = 0, packets1 = 0;
  };
  Span Of(const std::string& name) const {
    Span span;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].name.rfind(name, 0) != 0) continue;
      span.found = true;
      span.log0 = steps[i].log;
      span.packets0 = steps[i].packets;
      span.log1 = i + 1 < steps.size() ? steps[i + 1].log : static_cast<int>(run.log.size());
      span.packets1 = i + 1 < steps.size() ? steps[i + 1].packets : static_cast<int>(packets.size());
      return span;
    }
    return span;
  }
  // Lines of the span that hold text.
  std::vector<std::string> LogLines(const Span& span, const std::string& text) const {
    std::vector<std::string> found;
    for (int i = span.log0; i < span.log1 && i < static_cast<int>(run.log.size()); ++i)
      if (run.log[static_cast<size_t>(i)].find(text) != std::string::npos)
        found.push_back(run.log[static_cast<size_t>(i)]);
    return found;
  }
  int Request(const Span& span, const std::string& prefix, int from = -1) const {
    for (int i = std::max(from, span.packets0); i < span.packets1 && i < static_cast<int>(packets.size());
         ++i)
      if (packets[static_cast<size_t>(i)].rfind(prefix, 0) == 0) return i;
    return -1;
  }
  std::string Requests(const Span& span) const {
    std::string text;
    for (int i = span.packets0; i < span.packets1 && i < static_cast<int>(packets.size()); ++i)
      text += packets[static_cast<size_t>(i)] + "\n";
    return text;
  }
};

std::unique_ptr<Session> PlaySession() {
  auto session = std::make_unique<Session>();
  if (access(nerim::test::kXvfb, X_OK) != 0) {
    session->skipped = "Xvfb is not installed; the test needs it";
    return session;
  }
  nerim::test::Xvfb server("1280x720x24");
  std::string why;
  if (!server.Start(&why)) {
    session->skipped = "Xvfb did not start: " + why;
    return session;
  }
  session->checkout = std::make_unique<Checkout>();
  const Checkout& checkout = *session->checkout;
  checkout.WriteData("ravok2.cfg", "WIDTH " + std::to_string(kRenderWidth) + "\nHEIGHT " +
                                       std::to_string(kRenderHeight) + "\nWINDOWED 1\n");
  const std::string display = server.display();
  session->run =
      checkout.Run({"--name", kTitle},
                   {{"DISPLAY", display},
                    {"NERIM_DEMO_FRAME_REPORT", "1"},
                    {"NERIM_DEMO_TRADE_PICTURE", checkout.file(std::string(kData) + "/trade.png")}},
                   [&](pid_t) {
                     Hands hands(display, checkout);
                     Play(hands);
                     return nerim::test::CloseWindowTitled(display, kTitle);
                   });
  const std::string packets = checkout.ReadData("demo-packets.log");
  size_t begin = 0;
  for (size_t end; (end = packets.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = packets.substr(begin, end - begin);
    session->packets.push_back(line.substr(line.find(' ') + 1));
  }
  std::ifstream notes(checkout.file("notes.txt"));
  for (std::string line; std::getline(notes, line);) {
    Step step;
    const size_t tab = line.find('\t');
    step.name = line.substr(0, tab);
    std::sscanf(line.c_str() + tab, "\t%d\t%d", &step.log, &step.packets);
    session->steps.push_back(step);
    session->notes += line + "\n";
  }
  return session;
}

const Session& Played() {
  static const std::unique_ptr<Session> session = PlaySession();
  return *session;
}

class RunScriptInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Played().skipped.empty()) GTEST_SKIP() << Played().skipped;
  }
  const Session& s() const { return Played(); }
  Session::Span Step(const std::string& name) const {
    const Session::Span span = s().Of(name);
    EXPECT_TRUE(span.found) << "no step " << name << "\n" << s().notes;
    return span;
  }
};

// The session ran to its end: every step's event came, and the player's closing of the window ended
// the client with status 0.
TEST_F(RunScriptInputTest, ThePlayersSessionRunsToTheClosedWindow) {
  const ScriptRun& run = s().run;
  ASSERT_TRUE(run.result.exited) << (run.result.timedOut ? "timed out\n" : "") << run.output << s().notes;
  EXPECT_EQ(run.result.exitCode, 0) << run.output << s().notes;
  EXPECT_EQ(run.closing, "nerim-client: exit status 0; packets log build/default/demo/demo-packets.log")
      << run.output;
  std::string missed;
  for (const auto& step : s().steps)
    if (step.name.rfind("missed: ", 0) == 0) missed += step.name + "\n";
  EXPECT_EQ(missed, "") << "what the player's presses waited for and did not see\n" << s().notes;
  EXPECT_TRUE(s().Of("close the window").found) << s().notes;
}

// A click on the wolf beside the start targets it and strikes it; Space held strikes it until it falls;
// Z picks up the potion it dropped.
TEST_F(RunScriptInputTest, AClickAndSpaceStrikeTheWolfAndZPicksUpItsPotion) {
  const Session::Span click = Step("click the wolf");
  const int target = s().Request(click, "game 61 target vid=2001");
  EXPECT_GE(target, 0) << s().Requests(click);
  EXPECT_GT(s().Request(click, "game 2 attack type=0 victim=2001", target), target) << s().Requests(click);

  const Session::Span space = Step("press space");
  const int swing = s().Request(space, "game 7 move func=3");
  EXPECT_GE(swing, 0) << s().Requests(space);
  EXPECT_GT(s().Request(space, "game 2 attack type=0 victim=2001", swing), swing) << s().Requests(space);
  EXPECT_EQ(s().LogLines(space, "Nerim demo: the target board shows 2001 at 0%").size(), 1u) << s().notes;

  const Session::Span z = Step("press z");
  EXPECT_GE(s().Request(z, "game 15 item-pickup vid="), 0) << s().Requests(z);
  EXPECT_EQ(s().LogLines(z, "Nerim demo: the items window shows cell 0: Kirmizi iksir").size(), 1u)
      << s().run.logText;
}

// Keys 1 to 4 use their quick slots: 1 and 2 the main character's two skills, 3 and 4 empty ones.
TEST_F(RunScriptInputTest, KeysOneToFourUseTheirQuickSlots) {
  const struct {
    const char* step;
    const char* line;
    const char* request;
  } kCases[] = {
      {"press 1", "Nerim demo: key 1 uses quick slot 0", "game 52 use-skill skill=1 "},
      {"press 2", "Nerim demo: key 2 uses quick slot 1", "game 52 use-skill skill=2 "},
      {"press 3", "Nerim demo: key 3 uses quick slot 2", nullptr},
      {"press 4", "Nerim demo: key 4 uses quick slot 3", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.step);
    const Session::Span span = Step(c.step);
    EXPECT_EQ(s().LogLines(span, c.line).size(), 1u) << s().notes;
    if (c.request)
      EXPECT_GE(s().Request(span, c.request), 0) << s().Requests(span);
    else
      EXPECT_EQ(s().Request(span, "game 52 "), -1) << "an empty slot used a skill\n" << s().Requests(span);
  }
}

// "+" and "-" zoom the minimap, M opens and closes the atlas, F, G and W their windows: one press does
// it once.
TEST_F(RunScriptInputTest, KeysOpenAndCloseTheirWindowsOncePerPress) {
  for (const WindowKey& k : kWindowKeys) {
    SCOPED_TRACE(k.step);
    EXPECT_EQ(s().LogLines(Step(k.step), k.line).size(), 1u) << s().notes;
  }
}

// Return, or a click on the edit line, opens it; while open it takes every key typed (the game's keys
// among them play nothing) and Return sends the line as typed.
TEST_F(RunScriptInputTest, TheEditLineOpensOnReturnOrAClickTakesTheKeysAndReturnSends) {
  const Session::Span clicked = Step("click the edit line");
  EXPECT_EQ(s().LogLines(clicked, "Nerim demo: the edit line opens").size(), 1u) << s().notes;
  size_t typed = 0;
  for (const char* text : kTypedLines) {
    const std::string line = text;
    const Session::Span send = s().Of("press return to send " + line);
    if (!send.found) break;
    SCOPED_TRACE(line);
    ++typed;
    EXPECT_EQ(s().LogLines(send, "Nerim demo: says " + line).size(), 1u) << s().notes;
    EXPECT_GE(s().Request(send, "game 3 chat type=0 text=" + line), 0) << s().Requests(send);
  }
  EXPECT_GE(typed, 8u) << "as many lines as the chat log shows\n" << s().notes;
  // From the first letter typed to the chat log's key nothing but the chat answered the keys.
  Session::Span typing = Step("type ola");
  typing.log1 = Step("press l to open").log0;
  typing.packets1 = Step("press l to open").packets0;
  for (const char* played : {"zooms", "the atlas", "the messenger's lists", "the guild board",
                             "the encyclopedia", "the chat log", "uses quick slot"})
    EXPECT_EQ(s().LogLines(typing, played).size(), 0u) << played;
  for (const char* played : {"game 15 ", "game 52 ", "game 7 move func=3"})
    EXPECT_EQ(s().Request(typing, played), -1) << s().Requests(typing);
}

// A line typed past the edit line's end: the line stops taking keys where its text fills it (it shows
// all it took), and sends what it took; the chat board shows the line's echo as rows within its width,
// broken between words (two rows or more come at once).
TEST_F(RunScriptInputTest, ALongLineStopsAtTheEditLinesEndAndComesBackInRowsOnTheChatBoard) {
  const Session::Span typed = Step("type a long line");
  const std::vector<std::string> full = s().LogLines(typed, "Nerim demo: the edit line is full at ");
  ASSERT_FALSE(full.empty()) << s().notes;
  const int taken = std::atoi(full.front().c_str() + full.front().find(" full at ") + 9);
  ASSERT_GT(taken, 10);
  ASSERT_LT(taken, static_cast<int>(std::string(kLongLine).size()));
  const Session::Span sent = Step("press return to send the long line");
  const std::string text = std::string(kLongLine).substr(0, static_cast<size_t>(taken));
  EXPECT_GE(s().Request(sent, "game 3 chat type=0 text=" + text), 0) << s().Requests(sent);
  EXPECT_EQ(s().LogLines(sent, "Nerim demo: says " + text).size(), 1u) << s().notes;
  // The echo comes into the chat as two rows or more at once.
  const std::vector<std::string> came = s().LogLines(sent, "Nerim demo: the chat board takes ");
  ASSERT_FALSE(came.empty()) << s().notes;
  EXPECT_GE(std::atoi(came.front().c_str() + came.front().find(" takes ") + 7), 2) << came.front();
  // The board shows five lines at most: the lines typed one after another and the long line's rows
  // keep its back under the items window.
  Place items;
  const char* const kItems = "Nerim demo: the items window stands at";
  const char* const kBoard = "Nerim demo: the chat board's lines stand at";
  const auto itemsLine = std::find_if(s().run.log.begin(), s().run.log.end(),
                                      [&](const std::string& line) { return ReadPlace(line, kItems, &items); });
  ASSERT_NE(itemsLine, s().run.log.end()) << s().notes;
  int boards = 0;
  for (const std::string& line : s().run.log) {
    Place board;
    if (!ReadPlace(line, kBoard, &board)) continue;
    ++boards;
    EXPECT_GE(board.y, items.y + items.height) << line;
  }
  EXPECT_GT(boards, 5) << s().notes;
}

// "/w NAME TEXT" typed into the edit line (a capital and the slash among its keys) whispers TEXT to
// NAME, and is no talk line.
TEST_F(RunScriptInputTest, ASlashWTypedIntoTheEditLineWhispersToTheName) {
  const Session::Span whisper = Step("press return to whisper");
  EXPECT_EQ(s().LogLines(whisper, "Nerim demo: whispers psst to Elif").size(), 1u) << s().notes;
  EXPECT_GE(s().Request(whisper, "game 19 whisper"), 0) << s().Requests(whisper);
  EXPECT_EQ(s().Request(whisper, "game 3 chat"), -1) << s().Requests(whisper);
}

// "lines A to B of C" of the chat log's last report at or before the span's end.
int NewestShown(const Session& s, const Session::Span& span) {
  for (int i = std::min(span.log1, static_cast<int>(s.run.log.size())); i-- > 0;) {
    const std::string& line = s.run.log[static_cast<size_t>(i)];
    int first = 0, newest = 0, count = 0;
    const size_t at = line.find("Nerim demo: the chat log ");
    if (at != std::string::npos && line.find(": lines ", at) != std::string::npos &&
        std::sscanf(line.c_str() + line.find(": lines ", at), ": lines %d to %d of %d", &first, &newest,
                    &count) == 3)
      return newest;
  }
  return -1;
}

// L, or a click on the chat board's lines, opens the chat log; Page Up and the wheel turned away go
// back to older lines, Page Down and the wheel turned toward forward again; L, or a click on its close
// line, closes it.
// A whisper typed to a name nobody in the game has: the whisper goes out, the servers answer with the
// whisper error, and the whisper box shows that name's conversation saying so, not an empty one.
TEST_F(RunScriptInputTest, AWhisperToANameNobodyHasIsAnsweredInItsConversation) {
  const Session::Span sent = Step("press return to send the whisper to Yokkisi");
  EXPECT_GE(s().Request(sent, "game 19 whisper to=Yokkisi text=hello"), 0) << s().Requests(sent);
  for (const char* line : {"Nerim demo: whispers hello to Yokkisi",
                           "Nerim demo: the whisper box shows Yokkisi",
                           "Nerim demo: the whisper to Yokkisi reached nobody (whisper type 1)",
                           "Nerim demo: the whisper box of Yokkisi shows Yokkisi is not in the game."}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(s().LogLines(sent, line).size(), 1u) << s().notes;
  }
}

TEST_F(RunScriptInputTest, TheChatLogOpensOnLOrAClickScrollsOnThePageKeysAndTheWheelAndLClosesIt) {
  EXPECT_EQ(s().LogLines(Step("press l to open"), "Nerim demo: the chat log opens").size(), 1u) << s().notes;
  EXPECT_EQ(s().LogLines(Step("press l to close"), "Nerim demo: the chat log closes").size(), 1u)
      << s().notes;
  EXPECT_EQ(s().LogLines(Step("click the chat board's lines"), "Nerim demo: the chat log opens").size(), 1u)
      << s().notes;
  for (const LogStep& step : kLogSteps) {
    SCOPED_TRACE(step.step);
    const Session::Span span = Step(step.step);
    Session::Span before = span;
    before.log1 = span.log0;
    ASSERT_EQ(s().LogLines(span, "Nerim demo: the chat log scrolls").size(), 1u) << s().notes;
    const int was = NewestShown(s(), before), now = NewestShown(s(), span);
    ASSERT_GT(was, 0) << s().run.logText;
    if (step.older)
      EXPECT_LT(now, was);
    else
      EXPECT_GT(now, was);
  }
  EXPECT_EQ(s().LogLines(Step("click the chat log's close line"), "Nerim demo: the chat log closes").size(),
            1u)
      << s().notes;
}

// A click on the ground walks the main character there; a quick click, pressed and released back to
// back, on a monster some way off targets it, and the character goes to it and strikes it.
TEST_F(RunScriptInputTest, AClickOnTheGroundWalksAndAQuickClickOnAFarMonsterStrikesIt) {
  const Session::Span ground = Step("click the ground");
  EXPECT_GE(s().Request(ground, "game 7 move func=1"), 0) << s().Requests(ground);
  std::string name;
  for (const auto& step : s().steps)
    if (step.name.rfind("quick click on ", 0) == 0) name = step.name;
  ASSERT_NE(name, "") << "no monster showed on the screen\n" << s().notes;
  const std::string vid = name.substr(std::string("quick click on ").size());
  const Session::Span quick = Step(name);
  const int target = s().Request(quick, "game 61 target vid=" + vid);
  EXPECT_GE(target, 0) << s().Requests(quick);
  EXPECT_GT(s().Request(quick, "game 2 attack type=0 victim=" + vid, target), target) << s().Requests(quick);
}

// A click on the keeper opens its dialogue; the answer "I want to buy" opens the merchant's shop and leaves
// the main character where it stood (the click ends in the dialogue); a click on the shop's first item
// buys it and Escape leaves the shop as its "Leave" does.
TEST_F(RunScriptInputTest, TheAnswerToBuyOpensTheMerchantsShopAndLeavesTheCharacterWhereItStood) {
  const Session::Span keeper = Step("click the keeper");
  EXPECT_GE(s().Request(keeper, "game 26 on-click vid=3001"), 0) << s().Requests(keeper);
  EXPECT_EQ(s().LogLines(keeper, "Nerim demo: the quest dialogue opens").size(), 1u) << s().notes;
  const Session::Span answer = Step("click I want to buy");
  EXPECT_GE(s().Request(answer, "game 29 script-answer answer=1"), 0) << s().Requests(answer);
  EXPECT_EQ(s().Request(answer, "game 7 move"), -1) << "the character walked\n" << s().Requests(answer);
  EXPECT_EQ(s().LogLines(answer, "Nerim demo: the shop of 3002 opens").size(), 1u) << s().notes;
  const Session::Span buy = Step("click the shop's first item");
  EXPECT_GE(s().Request(buy, "game 50 shop buy slot=0"), 0) << s().Requests(buy);
  const Session::Span leave = Step("press escape in the shop");
  EXPECT_GE(s().Request(leave, "game 50 shop leave"), 0) << s().Requests(leave);
  EXPECT_EQ(s().LogLines(leave, "Nerim demo: the shop ends").size(), 1u) << s().notes;
}

// Escape closes what is open, one window a press: the atlas, the lists, the guild board, the
// encyclopedia, the chat log, the open edit line (sending nothing) and the keeper's dialogue.
TEST_F(RunScriptInputTest, EscapeClosesTheWindowThatIsOpen) {
  for (const EscapeCase& e : kEscapeCases) {
    SCOPED_TRACE(e.keysym);
    EXPECT_EQ(s().LogLines(Step(std::string("press ") + e.keysym + " before escape"), e.opens).size(), 1u)
        << s().notes;
    const Session::Span escape = Step(std::string("press escape after ") + e.keysym);
    EXPECT_EQ(s().LogLines(escape, e.closes).size(), 1u) << s().notes;
    // Only that window: no other closes with it.
    EXPECT_EQ(s().LogLines(escape, " close").size(), 1u) << s().notes;
  }
  const Session::Span edit = Step("press escape in the edit line");
  EXPECT_EQ(s().LogLines(edit, "Nerim demo: the edit line closes (Escape)").size(), 1u) << s().notes;
  EXPECT_EQ(s().LogLines(edit, " closes").size(), 1u) << "the edit line alone\n" << s().notes;
  EXPECT_EQ(s().Request(edit, "game 3 chat"), -1) << "the line was sent\n" << s().Requests(edit);
  const Session::Span dialogue = Step("press escape in the dialogue");
  EXPECT_EQ(s().LogLines(dialogue, "Nerim demo: Escape closes the quest dialogue").size(), 1u) << s().notes;
  EXPECT_EQ(s().Request(dialogue, "game 29 script-answer"), -1) << s().Requests(dialogue);
}

// The items window and the whisper box close on their keys (I, B), their close lines and Escape, and
// open again on their keys.
TEST_F(RunScriptInputTest, TheItemsWindowAndTheWhisperBoxCloseAndOpenAgain) {
  for (const AwayStep& a : kAwaySteps) {
    SCOPED_TRACE(a.step);
    const Session::Span span = Step(a.step);
    EXPECT_EQ(s().LogLines(span, a.line).size(), 1u) << s().notes;
    EXPECT_EQ(s().LogLines(span, "Nerim demo: the items window c").size() +
                  s().LogLines(span, "Nerim demo: the items window o").size() +
                  s().LogLines(span, "Nerim demo: the whisper box c").size() +
                  s().LogLines(span, "Nerim demo: the whisper box o").size(),
              1u)
        << "one window a press\n"
        << s().notes;
  }
}

// Every item the character holds can be seen: the sixth (the merchant's sword bought twice, Elif's
// item, the potion and the trade's two) comes into the items window's list.
TEST_F(RunScriptInputTest, TheSixthItemShowsInTheItemsWindow) {
  const Session::Span accept = Step("click Accept");
  const std::vector<std::string> lists = s().LogLines(accept, "Nerim demo: the items window lists items ");
  ASSERT_FALSE(lists.empty()) << s().notes;
  EXPECT_NE(lists.back().find(" to 6 of 6: "), std::string::npos) << lists.back();
}

// A click on Elif's red stall opens her shop's window, a click on an item's line buys it; clicked again
// (after Escape), the window shows what is left, and its "Leave" line closes it.
TEST_F(RunScriptInputTest, AClickOnElifsStallOpensHerShopItsLineBuysAndLeaveClosesIt) {
  const Session::Span stall = Step("click Elif's stall");
  EXPECT_GE(s().Request(stall, "game 84 offlineshop sub=30 click-entity vid=5001"), 0) << s().Requests(stall);
  EXPECT_EQ(s().LogLines(stall, "Nerim demo: Elif's guest shop window shows 3 items").size(), 1u)
      << s().notes;
  const Session::Span buy = Step("click Elif's first item");
  EXPECT_GE(s().Request(buy, "game 84 offlineshop sub=5 buy-item"), 0) << s().Requests(buy);
  const Session::Span again = Step("click Elif's stall again");
  EXPECT_GE(s().Request(again, "game 84 offlineshop sub=30 click-entity vid=5001"), 0) << s().Requests(again);
  EXPECT_EQ(s().LogLines(again, "Nerim demo: Elif's guest shop window shows 2 items").size(), 1u)
      << s().notes;
  const Session::Span leave = Step("click Leave in Elif's window");
  EXPECT_EQ(s().LogLines(leave, "Nerim demo: leaving Elif's market window").size(), 1u) << s().notes;
  EXPECT_GE(s().Request(leave, "game 84 offlineshop sub=29 close-shop-guest"), 0) << s().Requests(leave);
}

// Baran's golden stall, walked to: a click opens his auction's window.
TEST_F(RunScriptInputTest, AClickOnBaransStallOpensHisAuction) {
  const Session::Span stall = Step("click Baran's stall");
  EXPECT_GE(s().Request(stall, "game 84 offlineshop sub=30 click-entity vid=5002"), 0) << s().Requests(stall);
  EXPECT_EQ(s().LogLines(stall, "Nerim demo: Baran's auction window at").size(), 1u) << s().notes;
}

// Escape in Elif's and Baran's windows leaves them as their "Leave" does, and in the trade window it
// leaves the trade as Cancel does (nothing taken); the keeper then offers the trade again.
TEST_F(RunScriptInputTest, EscapeLeavesTheStallsWindowsAndTheTrade) {
  const struct {
    const char* step;
    const char* line;
    const char* closed;
    const char* request;
  } kCases[] = {
      {"press escape in Elif's window", "Nerim demo: Escape leaves Elif's market window",
       "Nerim demo: leaving Elif's market window", "game 84 offlineshop sub=29 close-shop-guest"},
      {"press escape in Baran's window", "Nerim demo: Escape leaves Baran's market window",
       "Nerim demo: leaving Baran's market window", "game 84 offlineshop sub=26 auction-exit"},
      {"press escape in the trade", "Nerim demo: Escape leaves the trade",
       "Nerim demo: the trade window closes: the trade ended", "game 27 trade leave"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.step);
    const Session::Span span = Step(c.step);
    EXPECT_EQ(s().LogLines(span, c.line).size(), 1u) << s().notes;
    EXPECT_EQ(s().LogLines(span, c.closed).size(), 1u) << s().notes;
    EXPECT_GE(s().Request(span, c.request), 0) << s().Requests(span);
    for (const char* taken : {"game 27 trade accept", "game 84 offlineshop sub=5 "})
      EXPECT_EQ(s().Request(span, taken), -1) << s().Requests(span);
  }
  const Session::Span trade = Step("press escape in the trade");
  const std::vector<std::string> opened = s().LogLines(trade, "Nerim demo: the trade window opens with Bekci");
  EXPECT_EQ(opened.size(), 1u) << "the keeper's offer again\n" << s().notes;
}

// The outline's slate blue, which the HUD's boards and the trade window's boxes are drawn in.
bool IsOutline(const Rgb& c) {
  return std::abs(c.r - 0x7F) <= 10 && std::abs(c.g - 0x93) <= 10 && std::abs(c.b - 0xB5) <= 10;
}

// The trade window's picture (the frame in which it first shows the keeper's offer) has no outlined box
// at the screen's corner, where none of its own boxes belong; a click on Accept takes the offer (the
// keeper's second, the first left with Escape).
TEST_F(RunScriptInputTest, TheTradeWindowDrawsNoBoxAtTheCornerAndAcceptTakesTheOffer) {
  Picture picture;
  ASSERT_TRUE(picture.Read(s().checkout->file(std::string(kData) + "/trade.png"))) << s().notes;
  ASSERT_EQ(picture.width(), kRenderWidth);
  // The status board stands 8 pixels in from the corner: its outline is not on the screen's edges.
  EXPECT_EQ(picture.Count(0, 120, 0, 2, IsOutline) + picture.Count(0, 2, 0, 40, IsOutline), 0)
      << "an outlined box at the screen's corner";
  const Session::Span accept = Step("click Accept");
  EXPECT_GE(s().Request(accept, "game 27 trade accept"), 0) << s().Requests(accept);
  EXPECT_EQ(s().LogLines(accept, "Nerim demo: the trade window closes: the trade ended").size(), 1u)
      << s().notes;
}

}  // namespace run_script_input_test
