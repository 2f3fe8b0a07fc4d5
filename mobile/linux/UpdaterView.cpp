// The updater screen's font lookup and its headless form: one terminal progress line.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "NerimHostUpdaterView.h"

namespace nerim::host {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Multi-line texts become one line, and no control byte reaches the terminal (the texts come
// escaped already; this is the line's own guard).
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += (byte < 0x20 || byte == 0x7F) ? ' ' : c;
  }
  return out;
}

// The terminal as it is now: standard output is later taken by the game log, while the loading
// screen still shows here.
FILE* OwnTerminal() {
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return nullptr;
  FILE* out = fdopen(fd, "w");
  if (!out) close(fd);
  return out;
}

class TerminalPainter final : public UpdaterPainter {
 public:
  explicit TerminalPainter(FILE* out)
      : owned_(out ? nullptr : OwnTerminal()),
        out_(out      ? out
             : owned_ ? owned_
                      : stdout),
        tty_(isatty(fileno(out_)) == 1) {}
  ~TerminalPainter() override {
    if (tty_ && printed_) {
      std::fputc('\n', out_);
      std::fflush(out_);
    }
    if (owned_) std::fclose(owned_);
  }

  double textHeight(const std::string& text, double points, bool, double width) override {
    // A character is about half a point wide; enough for the panel's height on a terminal.
    double perLine = std::max(1.0, std::floor(width / std::max(points * 0.5, 1.0)));
    double lines = std::max(1.0, std::ceil(static_cast<double>(text.size()) / perLine));
    return lines * std::ceil(points * 1.2);
  }
  bool imageSize(const std::string&, int*, int*) override { return false; }

  void paint(const UpdaterScene& scene) override {
    std::string line = UpdaterProgressLine(scene);
    // Nothing to say yet (the first layout), or nothing new.
    if (line.empty() || (printed_ && line == last_)) return;
    // Off a terminal the loading dots are no news: the loading line is written once.
    if (!tty_ && scene.loading && loadingShown_) return;
    loadingShown_ = scene.loading;
    if (tty_) std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    else std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
    last_ = line;
    printed_ = true;
  }

 private:
  FILE* owned_;  // our own copy of standard output, when no stream was given
  FILE* out_;
  bool tty_;
  bool printed_ = false;
  bool loadingShown_ = false;
  std::string last_;
};

}  // namespace

std::string UpdaterFontFile(const std::string& dataDir, const std::string& fontPath) {
  if (!fontPath.empty() && IsRegularFile(fontPath)) return fontPath;
  std::string dir = (dataDir.empty() ? std::string(".") : dataDir) + "/fonts";
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* item = readdir(d)) names.emplace_back(item->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (Lower(name) == "default.ttf" && IsRegularFile(dir + "/" + name)) return dir + "/" + name;
  for (const std::string& name : names) {
    std::string lower = Lower(name);
    if ((EndsWith(lower, ".ttf") || EndsWith(lower, ".otf")) && IsRegularFile(dir + "/" + name))
      return dir + "/" + name;
  }
  return std::string();
}

std::string UpdaterProgressLine(const UpdaterScene& scene) {
  if (scene.loading) return OneLine(scene.loadingTextText);
  std::vector<std::string> parts;
  if (!scene.headerText.empty()) parts.push_back(OneLine(scene.headerText));
  if (!scene.percentText.empty()) {
    const int cells = 20;
    int full = static_cast<int>(std::clamp(scene.progress, 0.0, 1.0) * cells);
    parts.push_back("[" + std::string(full, '#') + std::string(cells - full, '-') + "] " + scene.percentText);
  }
  for (const std::string* text : {&scene.detailText, &scene.leftText, &scene.rightText})
    if (!text->empty()) parts.push_back(OneLine(*text));
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : "  ") + part;
  return line;
}

std::unique_ptr<UpdaterPainter> UpdaterPainter_CreateTerminal(FILE* out) {
  return std::make_unique<TerminalPainter>(out);
}

}  // namespace nerim::host
