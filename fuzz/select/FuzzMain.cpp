// libFuzzer's driver calls these two entry points of a room's program; they hand over to the one
// target chosen when the program starts: the one named like the program (the links beside it,
// fuzz/<name>), otherwise the one NERIM_FUZZ_TARGET names. A process runs one target only, so the
// targets' harness state never meets.
//
// Many targets move into a scratch directory of their own when they start, since the client reads
// its data relative to the working directory. The paths on the command line (the corpus folders and
// files, and the flags that name files) are therefore made absolute against the directory the
// program was started in before the target starts, and a crash's files land there as well.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTargets.h"

namespace {

using nerim::fuzz::FuzzTarget;

const FuzzTarget* g_target = nullptr;

const FuzzTarget* Find(const char* name) {
  if (!name) return nullptr;
  for (size_t i = 0; i < nerim::fuzz::kFuzzTargetCount; ++i) {
    if (std::strcmp(nerim::fuzz::kFuzzTargets[i].name, name) == 0) return &nerim::fuzz::kFuzzTargets[i];
  }
  return nullptr;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// libFuzzer's flags whose value names a file or folder; seed_inputs is a comma-separated list whose
// "@" form names a file that lists them.
constexpr const char* kPathFlags[] = {"artifact_prefix", "exact_artifact_path", "dict", "features_dir",
                                      "mutation_graph_file", "merge_control_file", "data_flow_trace",
                                      "collect_data_flow", "seed_inputs"};

std::string Absolute(const std::string& path, const std::string& cwd) {
  if (path.empty() || path[0] == '/') return path;
  return cwd + "/" + path;
}

std::string AbsoluteList(const std::string& list, const std::string& cwd) {
  if (!list.empty() && list[0] == '@') return "@" + Absolute(list.substr(1), cwd);
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    out += Absolute(item, cwd);
    if (comma == std::string::npos) break;
    out += ',';
    start = comma + 1;
  }
  return out;
}

// One argument with its paths made absolute; a flag without a path is kept as it is.
std::string ResolveArgument(const std::string& arg, const std::string& cwd) {
  if (arg.empty()) return arg;
  if (arg[0] != '-') return Absolute(arg, cwd);
  const size_t equals = arg.find('=');
  if (equals == std::string::npos) return arg;
  const std::string flag = arg.substr(arg.find_first_not_of('-'), equals - arg.find_first_not_of('-'));
  for (const char* name : kPathFlags) {
    if (flag != name) continue;
    const std::string value = arg.substr(equals + 1);
    if (flag == "seed_inputs") return arg.substr(0, equals + 1) + AbsoluteList(value, cwd);
    std::string resolved = Absolute(value, cwd);
    // The prefix is joined to a file's name as it stands: a prefix naming a folder keeps its slash.
    if (flag == "artifact_prefix" && !value.empty() && value.back() == '/' && resolved.back() != '/') resolved += '/';
    return arg.substr(0, equals + 1) + resolved;
  }
  return arg;
}

// Rewrites the command line that libFuzzer reads after this program's initialisation: every path
// absolute, and a crash's files in the starting directory unless a flag says where.
void ResolvePaths(int* argc, char*** argv) {
  if (!argc || !argv || !*argv) return;
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer)) return;
  const std::string cwd = buffer;
  // Kept for the whole process: libFuzzer keeps pointers into the arguments.
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  bool hasArtifactPrefix = false;
  for (int i = 0; i < *argc; ++i) {
    const std::string arg = (*argv)[i];
    hasArtifactPrefix = hasArtifactPrefix || arg.rfind("-artifact_prefix=", 0) == 0;
    args.push_back(i == 0 ? arg : ResolveArgument(arg, cwd));
  }
  if (!hasArtifactPrefix) args.insert(args.begin() + 1, "-artifact_prefix=" + cwd + "/");
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();
}

[[noreturn]] void Refuse(const char* program, const char* wanted) {
  if (wanted && *wanted) {
    std::fprintf(stderr, "%s: the room \"%s\" has no fuzz target \"%s\".\n", program, nerim::fuzz::kFuzzRoom,
                 wanted);
  } else {
    std::fprintf(stderr, "%s: no fuzz target chosen: set NERIM_FUZZ_TARGET, or run the link named after the "
                 "target.\n", program);
  }
  std::fprintf(stderr, "The fuzz targets of the room \"%s\":\n", nerim::fuzz::kFuzzRoom);
  for (size_t i = 0; i < nerim::fuzz::kFuzzTargetCount; ++i) {
    std::fprintf(stderr, "  %s\n", nerim::fuzz::kFuzzTargets[i].name);
  }
  std::exit(2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* program = argv && *argv && (*argv)[0] ? BaseName((*argv)[0]) : "fuzz";
  const char* wanted = std::getenv("NERIM_FUZZ_TARGET");
  g_target = Find(program);
  if (!g_target) g_target = Find(wanted);
  if (!g_target) Refuse(program, wanted);
  ResolvePaths(argc, argv);
  return g_target->initialize ? g_target->initialize(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return g_target->testOneInput(data, size);
}
