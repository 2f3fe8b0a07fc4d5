// Makes a data directory the client starts on, from our own material only: every archive start-up
// registers (small, written with the archive writer), the three required monster models, the UI
// scripts in the root archive, the locale texts, the compiled script library "lib", fonts copied
// from Debian's packages, the locale configuration and the updater's configuration that skips the
// update (there is no patch server for the demo). Variants for end-to-end tests leave out or add
// archives, damage a library file or drop in the update marker.
//
// Files the player changes ("ravok2.cfg", "interface.cfg", "UserData") are never written; the
// locale and updater configurations only when they are missing. Everything else is written again.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PackList.h"
#include "writers/PlovArchiveWriter.h"

namespace {

namespace fs = std::filesystem;
using nerim::test::PlovArchiveWriter;
using nerim::test::PlovStorage;

constexpr char kModelArchive[] = "tw_monster.ipk";
constexpr char kLocaleArchive[] = "locale.ipk";

// Fonts under the names the GDI emulation looks for (the default face, Tahoma and Arial in regular
// and bold), from the files of fonts-dejavu-core and fonts-liberation2.
struct SFont {
  const char* target;
  const char* source;
};
const SFont kFonts[] = {
    {"default.ttf", "DejaVuSans.ttf"},
    {"tahoma.ttf", "DejaVuSans.ttf"},
    {"tahomabd.ttf", "DejaVuSans-Bold.ttf"},
    {"LiberationSans-Regular.ttf", "LiberationSans-Regular.ttf"},
    {"LiberationSans-Bold.ttf", "LiberationSans-Bold.ttf"},
};

struct SOptions {
  fs::path dest;
  fs::path pylib = NERIM_DEMO_PYLIB;
  std::vector<fs::path> scripts;
  fs::path localeDir;
  std::string localeName = "tr";
  int codePage = 1254;
  std::vector<fs::path> fontDirs;
  std::set<std::string> without;
  std::vector<std::string> extra;
  std::string libWrongSize;
  std::string libWrongCrc;
  bool updateMarker = false;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: nerim-demo-data [options] DEST\n"
               "  --pylib DIR             the compiled script library copied as \"lib\"\n"
               "                          (default: the build's, %s)\n"
               "  --scripts PATH          a directory (every file below it, by its path there) or one\n"
               "                          file (by its name) for \"root.ipk\"; repeatable\n"
               "                          (default: %s)\n"
               "  --locale-dir DIR        locale texts for \"locale.ipk\", stored below \"locale/\"\n"
               "                          (default: %s)\n"
               "  --locale NAME           the locale of \"locale.cfg\" (default tr)\n"
               "  --code-page N           its code page (default 1254)\n"
               "  --font-dir DIR          where the Debian font files are; repeatable\n"
               "                          (default: /usr/share/fonts/truetype/dejavu and .../liberation2)\n"
               "variants:\n"
               "  --without-archive NAME  leave out one of the listed archives\n"
               "  --extra-archive NAME    add an archive start-up does not list\n"
               "  --lib-wrong-size FILE   make lib/FILE one byte longer\n"
               "  --lib-wrong-crc FILE    change one byte of lib/FILE\n"
               "  --update-marker         write the update marker \"newpatch.exe\"\n",
               NERIM_DEMO_PYLIB, NERIM_DEMO_SCRIPTS, NERIM_DEMO_LOCALE);
  std::exit(2);
}

bool Fail(const char* format, const std::string& what) {
  std::fprintf(stderr, "nerim-demo-data: ");
  std::fprintf(stderr, format, what.c_str());
  std::fprintf(stderr, "\n");
  return false;
}

bool IsListed(const std::string& name) {
  for (const char* listed : kPackList)
    if (name == listed) return true;
  return false;
}

bool ParseOptions(int argc, char** argv, SOptions* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (arg == "--pylib") {
      o->pylib = value();
    } else if (arg == "--scripts") {
      o->scripts.emplace_back(value());
    } else if (arg == "--locale-dir") {
      o->localeDir = value();
    } else if (arg == "--locale") {
      o->localeName = value();
    } else if (arg == "--code-page") {
      o->codePage = std::atoi(value().c_str());
    } else if (arg == "--font-dir") {
      o->fontDirs.emplace_back(value());
    } else if (arg == "--without-archive") {
      o->without.insert(value());
    } else if (arg == "--extra-archive") {
      o->extra.push_back(value());
    } else if (arg == "--lib-wrong-size") {
      o->libWrongSize = value();
    } else if (arg == "--lib-wrong-crc") {
      o->libWrongCrc = value();
    } else if (arg == "--update-marker") {
      o->updateMarker = true;
    } else if (arg == "-h" || arg == "--help" || (!arg.empty() && arg[0] == '-') || !o->dest.empty()) {
      Usage();
    } else {
      o->dest = arg;
    }
  }
  if (o->dest.empty()) Usage();
  if (o->scripts.empty()) o->scripts.emplace_back(NERIM_DEMO_SCRIPTS);
  if (o->localeDir.empty()) o->localeDir = NERIM_DEMO_LOCALE;
  if (o->fontDirs.empty()) {
    o->fontDirs.emplace_back("/usr/share/fonts/truetype/dejavu");
    o->fontDirs.emplace_back("/usr/share/fonts/truetype/liberation2");
  }
  if (o->localeName.empty() || o->localeName.find_first_of(" \t\r\n/\\") != std::string::npos)
    return Fail("the locale name \"%s\" must be one word", o->localeName);
  for (const std::string& name : o->without)
    if (!IsListed(name)) return Fail("%s is not a listed archive", name);
  for (const std::string& name : o->extra) {
    const bool plainName = name.size() > 4 && name.compare(name.size() - 4, 4, ".ipk") == 0 &&
                           name.find_first_of("/\\") == std::string::npos;
    if (!plainName || IsListed(name) || name == kRootPackName)
      return Fail("%s cannot be an unlisted archive", name);
  }
  return true;
}

bool ReadBytes(const fs::path& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out) || Fail("cannot write %s", path.string());
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

using TFiles = std::map<std::string, fs::path>;

// Files below a directory as (name relative to it, path), or one file by its own name.
bool Collect(const fs::path& source, const std::string& prefix, TFiles* files) {
  std::error_code ec;
  if (fs::is_regular_file(source, ec)) {
    (*files)[prefix + source.filename().generic_string()] = source;
    return true;
  }
  if (!fs::is_directory(source, ec)) return Fail("%s does not exist", source.string());
  for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file())
      (*files)[prefix + fs::relative(it->path(), source).generic_string()] = it->path();
  return !ec || Fail("cannot list %s", source.string());
}

// An archive entry is never empty.
bool CheckNotEmpty(const TFiles& files) {
  std::error_code ec;
  for (const auto& [name, path] : files)
    if (fs::file_size(path, ec) == 0 || ec) return Fail("%s is empty", path.string());
  return true;
}

bool AddFiles(const TFiles& files, PlovArchiveWriter* writer) {
  for (const auto& [name, path] : files) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(path, &bytes)) return Fail("cannot read %s", path.string());
    writer->Add(name, std::move(bytes), PlovStorage::kLz4);
  }
  return true;
}

std::string MarkerText(const std::string& archive) {
  return "Demo archive " + archive + " of the Nerim client: generated, holds no game data.\n";
}

std::string RaceFileText(const std::string& path) {
  const std::string model = path.substr(0, path.size() - 4) + ".gr2";
  return "ScriptType\tRaceDataScript\n\nBaseModelFileName\t\"" + model + "\"\n";
}

bool WriteArchive(const fs::path& path, const PlovArchiveWriter& writer) {
  return writer.WriteTo(path.string()) || Fail("cannot write %s", path.string());
}

// Every input found and checked before anything is written, so a refused request leaves the
// destination as it was.
struct SPlan {
  TFiles scripts;
  TFiles localeTexts;
  TFiles library;
  std::vector<fs::path> fonts;  // in the order of kFonts
};

bool CheckLibraryName(const TFiles& library, const std::string& name) {
  if (name.empty() || library.count(name)) return true;
  return Fail("lib/%s is not a library file", name);
}

bool Plan(const SOptions& o, SPlan* plan) {
  for (const fs::path& source : o.scripts)
    if (!Collect(source, "", &plan->scripts)) return false;
  if (!plan->scripts.count("system.py")) return Fail("%s", "no \"system.py\" among the scripts");
  if (!Collect(o.localeDir, "locale/", &plan->localeTexts)) return false;
  if (!CheckNotEmpty(plan->scripts) || !CheckNotEmpty(plan->localeTexts)) return false;
  if (!Collect(o.pylib, "", &plan->library)) return false;
  if (plan->library.empty()) return Fail("%s holds no library", o.pylib.string());
  if (!CheckLibraryName(plan->library, o.libWrongSize) || !CheckLibraryName(plan->library, o.libWrongCrc))
    return false;
  std::error_code ec;
  for (const SFont& font : kFonts) {
    fs::path source;
    for (const fs::path& dir : o.fontDirs)
      if (source.empty() && fs::is_regular_file(dir / font.source, ec)) source = dir / font.source;
    if (source.empty())
      return Fail("%s not found (fonts-dejavu-core and fonts-liberation2 hold it; see --font-dir)",
                  font.source);
    plan->fonts.push_back(source);
  }
  return true;
}

bool WriteArchives(const SOptions& o, const SPlan& plan) {
  const fs::path pack = o.dest / "pack";
  for (const char* name : kPackList) {
    if (o.without.count(name)) continue;
    PlovArchiveWriter writer;
    writer.Add("demo/" + std::string(name) + ".txt", Bytes(MarkerText(name)));
    if (std::strcmp(name, kModelArchive) == 0)
      for (const char* model : kRequiredMonsterModels) writer.Add(model, Bytes(RaceFileText(model)));
    if (std::strcmp(name, kLocaleArchive) == 0 && !AddFiles(plan.localeTexts, &writer)) return false;
    if (!WriteArchive(pack / name, writer)) return false;
  }

  PlovArchiveWriter root;
  if (!AddFiles(plan.scripts, &root) || !WriteArchive(pack / kRootPackName, root)) return false;

  for (const std::string& name : o.extra) {
    PlovArchiveWriter writer;
    writer.Add("demo/" + name + ".txt", Bytes(MarkerText(name)));
    if (!WriteArchive(pack / name, writer)) return false;
  }
  return true;
}

bool CopyFiles(const TFiles& files, const fs::path& dir) {
  std::error_code ec;
  for (const auto& [name, path] : files) {
    const fs::path target = dir / name;
    fs::create_directories(target.parent_path(), ec);
    if (!fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec))
      return Fail("cannot copy %s", path.string());
  }
  return true;
}

// The variants' damage to one library file: a byte more, or one byte changed.
bool DamageLibraryFile(const SOptions& o, const std::string& name, bool grow) {
  if (name.empty()) return true;
  const fs::path path = o.dest / "lib" / name;
  std::vector<uint8_t> bytes;
  if (!ReadBytes(path, &bytes) || bytes.empty()) return Fail("cannot read %s", path.string());
  if (grow)
    bytes.push_back('\n');
  else
    bytes[bytes.size() / 2] ^= 0x5A;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out) || Fail("cannot write %s", path.string());
}

// Configuration files the player may change: written only when missing.
bool WriteIfMissing(const fs::path& path, const std::string& text) {
  std::error_code ec;
  if (fs::exists(path, ec)) return true;
  return WriteText(path, text);
}

bool WriteConfiguration(const SOptions& o) {
  // There is no patch server for the demo: the updater finishes at once.
  if (!WriteIfMissing(o.dest / "nerim-update.cfg", "skip=1\n")) return false;
  if (!WriteIfMissing(o.dest / "locale.cfg",
                      "10000 " + std::to_string(o.codePage) + " " + o.localeName + "\n"))
    return false;
  if (!WriteText(o.dest / "ravok2client.dat",
                 "[en]\nAPP_NAME=Nerim\n\n[" + o.localeName + "]\nAPP_NAME=Nerim\n"))
    return false;
  if (o.updateMarker && !WriteText(o.dest / "newpatch.exe", "update marker of a demo variant\n"))
    return false;
  return true;
}

bool Generate(const SOptions& o) {
  SPlan plan;
  if (!Plan(o, &plan)) return false;
  std::error_code ec;
  fs::create_directories(o.dest / "pack", ec);
  if (ec) return Fail("cannot create %s", (o.dest / "pack").string());
  TFiles fonts;
  for (size_t i = 0; i < plan.fonts.size(); ++i) fonts[kFonts[i].target] = plan.fonts[i];
  return WriteArchives(o, plan) && CopyFiles(plan.library, o.dest / "lib") &&
         DamageLibraryFile(o, o.libWrongSize, true) && DamageLibraryFile(o, o.libWrongCrc, false) &&
         CopyFiles(fonts, o.dest / "fonts") && WriteConfiguration(o);
}

}  // namespace

int main(int argc, char** argv) {
  SOptions options;
  if (!ParseOptions(argc, argv, &options)) return 1;
  return Generate(options) ? 0 : 1;
}
