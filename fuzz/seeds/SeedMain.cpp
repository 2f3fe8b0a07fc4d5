// fuzz_seeds <corpus directory> <target>...: writes the seeds of each named target into
// <corpus directory>/<target>/ and the comma-separated list of their absolute paths into
// <corpus directory>/<target>.list, which the target's smoke run reads with -seed_inputs=@.
// Fails when a named target has no maker or no seed, or when a maker names a target that was not
// asked for (a misspelt name would otherwise go unseeded without a word).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "FuzzSeeds.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, nerim::fuzz::TSeedMaker>& Makers() {
  static std::map<std::string, nerim::fuzz::TSeedMaker> makers;
  return makers;
}

// "<index>-<name>" with every byte outside [A-Za-z0-9._-] as '_', so names stay plain file names.
std::string FileName(size_t index, const std::string& name) {
  std::string file = std::to_string(index) + "-";
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    file += plain ? c : '_';
  }
  return file;
}

bool WriteFile(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "fuzz_seeds: %s\n", message.c_str());
  return 1;
}

}  // namespace

nerim::fuzz::SeedRegistration::SeedRegistration(const char* target, TSeedMaker maker) {
  if (!Makers().emplace(target, maker).second) {
    std::fprintf(stderr, "fuzz_seeds: two seed makers for %s\n", target);
    std::abort();
  }
}

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: fuzz_seeds <corpus directory> <target>...");
  const fs::path root = fs::absolute(argv[1]);
  const std::set<std::string> asked(argv + 2, argv + argc);
  for (const auto& [target, maker] : Makers()) {
    if (!asked.count(target)) return Fail("seeds made for " + target + ", which no fuzz target names");
  }

  for (const std::string& target : asked) {
    const auto it = Makers().find(target);
    if (it == Makers().end()) return Fail(target + " names seeds, but no source makes them");
    nerim::fuzz::SeedSet seeds;
    it->second(seeds);
    if (seeds.seeds().empty()) return Fail("no seeds for " + target);

    const fs::path dir = root / target;
    std::error_code error;
    fs::remove_all(dir, error);
    fs::create_directories(dir, error);
    if (error) return Fail("cannot create " + dir.string());
    std::string list;
    for (size_t i = 0; i < seeds.seeds().size(); ++i) {
      const auto& [name, bytes] = seeds.seeds()[i];
      const fs::path file = dir / FileName(i, name);
      if (file.string().find(',') != std::string::npos) return Fail("a comma in " + file.string());
      if (!WriteFile(file, bytes.data(), bytes.size())) return Fail("cannot write " + file.string());
      if (!list.empty()) list += ',';
      list += file.string();
    }
    // The list last: it is the build step's output, so a failed run leaves none behind.
    const fs::path listPath = root / (target + ".list");
    const fs::path partial = root / (target + ".list.partial");
    if (!WriteFile(partial, list.data(), list.size())) return Fail("cannot write " + partial.string());
    fs::rename(partial, listPath, error);
    if (error) return Fail("cannot write " + listPath.string());
  }
  return 0;
}
