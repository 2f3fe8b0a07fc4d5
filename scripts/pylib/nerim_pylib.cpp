// The "lib" tool's native half: byte-compiles the listed modules with the client's own interpreter
// (the same static CPython 2.7, so the same bytecode magic) and packs a directory into an archive
// with our archive writer. scripts/make-pylib.sh drives it.
//
//   nerim_pylib compile <source dir> <destination dir> <list file>
//       each listed "x.py" of the source directory becomes "x.pyc" below the destination; the
//       file name recorded in the code is "lib/x.py" and the recorded time 0, so the bytes depend
//       only on the source
//   nerim_pylib pack <directory> <archive> <prefix>
//       every file below the directory, as "<prefix>/<relative path>", LZ4-compressed
#include <Python.h>
#include <marshal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "writers/PlovArchiveWriter.h"

// The interpreter keeps a few objects until exit; that is not this tool's concern.
extern "C" const char* __lsan_default_options() {
  return "detect_leaks=0";
}

namespace {

namespace fs = std::filesystem;

bool ReadBytes(const fs::path& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteBytes(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The listed paths: one a line, blank lines and "#" comments skipped.
std::vector<std::string> ReadList(const fs::path& listFile) {
  std::vector<std::string> names;
  std::ifstream in(listFile);
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line.erase(
        std::remove_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; }),
        line.end());
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

bool CompileOne(const fs::path& source, const fs::path& target, const std::string& shownName) {
  std::string text;
  if (!ReadBytes(source, &text)) {
    std::fprintf(stderr, "nerim_pylib: cannot read %s\n", source.c_str());
    return false;
  }
  PyObject* code = Py_CompileStringFlags(text.c_str(), shownName.c_str(), Py_file_input, nullptr);
  if (!code) {
    PyErr_Print();
    return false;
  }
  PyObject* data = PyMarshal_WriteObjectToString(code, Py_MARSHAL_VERSION);
  Py_DECREF(code);
  if (!data) {
    PyErr_Print();
    return false;
  }
  const long magic = PyImport_GetMagicNumber();
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((magic >> (8 * i)) & 0xFF));
  bytes.append(4, '\0');  // source time
  bytes.append(PyString_AS_STRING(data), static_cast<size_t>(PyString_GET_SIZE(data)));
  Py_DECREF(data);
  if (!WriteBytes(target, bytes)) {
    std::fprintf(stderr, "nerim_pylib: cannot write %s\n", target.c_str());
    return false;
  }
  return true;
}

int Compile(const fs::path& sourceDir, const fs::path& destDir, const fs::path& listFile) {
  const std::vector<std::string> names = ReadList(listFile);
  if (names.empty()) {
    std::fprintf(stderr, "nerim_pylib: no files listed in %s\n", listFile.c_str());
    return 1;
  }
  Py_NoSiteFlag = 1;
  Py_IgnoreEnvironmentFlag = 1;
  Py_Initialize();
  int failures = 0;
  for (const std::string& name : names) {
    if (fs::path(name).extension() != ".py") {
      std::fprintf(stderr, "nerim_pylib: %s is not a module source\n", name.c_str());
      ++failures;
      continue;
    }
    if (!CompileOne(sourceDir / name, destDir / (name + "c"), "lib/" + name)) ++failures;
  }
  Py_Finalize();
  return failures == 0 ? 0 : 1;
}

int Pack(const fs::path& dir, const fs::path& archive, const std::string& prefix) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec || files.empty()) {
    std::fprintf(stderr, "nerim_pylib: nothing to pack in %s\n", dir.c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  nerim::test::PlovArchiveWriter writer;
  for (const fs::path& file : files) {
    std::string bytes;
    if (!ReadBytes(file, &bytes)) {
      std::fprintf(stderr, "nerim_pylib: cannot read %s\n", file.c_str());
      return 1;
    }
    const std::string name = prefix + "/" + fs::relative(file, dir).generic_string();
    writer.Add(name, std::vector<uint8_t>(bytes.begin(), bytes.end()), nerim::test::PlovStorage::kLz4);
  }
  fs::create_directories(archive.parent_path(), ec);
  if (!writer.WriteTo(archive.string())) {
    std::fprintf(stderr, "nerim_pylib: cannot write %s\n", archive.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "compile" && argc == 5) return Compile(argv[2], argv[3], argv[4]);
  if (command == "pack" && argc == 5) return Pack(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: nerim_pylib compile <source dir> <destination dir> <list file>\n"
               "       nerim_pylib pack <directory> <archive> <prefix>\n");
  return 2;
}
