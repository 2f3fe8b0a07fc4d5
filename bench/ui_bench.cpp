// The script host and its call glue, each against the interpreter's own way in the same run.
//
// BM_CallClassMemberFunc: a script method with two int arguments called through
// PyCallClassMemberFunc (arguments built with ZibarPy_BuildValue), and the same call through
// PyObject_CallMethod. "vs_CallMethod" is our time over the direct call's; goal: at most 1.2.
//
// BM_ArgumentReaders: a module function that reads four int arguments with PyTuple_GetInteger,
// and the same function with PyArg_ParseTuple("iiii"), both called with the same tuple.
// "vs_ParseTuple" is our time over PyArg_ParseTuple's; goal: at most 1.2.
//
// BM_StartUpToSystemPy/loose and /archive: from constructing the host (the interpreter starts)
// through Create and the module registration to the first line of "system.py" (read from an
// archive), with "lib" a loose directory of ".pyc" files, or only inside an archive. Both figures
// are reported; there is no goal. "import_ms" is the time the same script then takes to import the
// client's usual modules from that "lib" (loose: the interpreter's own import; archive: an importer
// of the script's over pack.Get).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "PythonDbgModule.h"
#include "PythonLauncher.h"
#include "PythonPackModule.h"
#include "PythonProfilerModule.h"
#include "PythonUtils.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/PlovArchiveWriter.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 200;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A running interpreter with a handler object, for the call benchmarks.
struct Interpreter {
  Interpreter() {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    host->Create("vorn.python");
    const std::string code =
        "class Window(object):\n"
        "    def OnUpdate(self, x, y):\n"
        "        return x\n"
        "WINDOW = Window()\n";
    host->RunMemoryTextFile("bench.py", code.size(), code.data());
    PyObject* main = PyImport_AddModule("__main__");
    window = PyDict_GetItemString(PyModule_GetDict(main), "WINDOW");
  }
  std::unique_ptr<CPythonLauncher> host;
  PyObject* window = nullptr;
};

void BM_CallClassMemberFunc(benchmark::State& state) {
  Interpreter interpreter;
  PyObject* window = interpreter.window;
  auto viaGlue = [window] {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      benchmark::DoNotOptimize(PyCallClassMemberFunc(window, "OnUpdate", ZibarPy_BuildValue("(ii)", i, 2)));
    }
    return Seconds(Clock::now() - t0);
  };
  auto direct = [window] {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      PyObject* result =
          PyObject_CallMethod(window, const_cast<char*>("OnUpdate"), const_cast<char*>("(ii)"), i, 2);
      benchmark::DoNotOptimize(result);
      Py_XDECREF(result);
    }
    return Seconds(Clock::now() - t0);
  };
  double ours = 0;
  double theirs = 0;
  bool glueFirst = true;
  for (auto _ : state) {
    // Turn about, so that neither side always runs on the caches the other left.
    const double a = glueFirst ? viaGlue() : direct();
    const double b = glueFirst ? direct() : viaGlue();
    const double glue = glueFirst ? a : b;
    ours += glue;
    theirs += glueFirst ? b : a;
    glueFirst = !glueFirst;
    state.SetIterationTime(glue);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["vs_CallMethod"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_CallClassMemberFunc)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

long g_sink = 0;

PyObject* ReadWithReaders(PyObject*, PyObject* args) {
  int a = 0, b = 0, c = 0, d = 0;
  if (!PyTuple_GetInteger(args, 0, &a) || !PyTuple_GetInteger(args, 1, &b) ||
      !PyTuple_GetInteger(args, 2, &c) || !PyTuple_GetInteger(args, 3, &d)) {
    return Py_BuildException();
  }
  g_sink += a + b + c + d;
  return Py_BuildNone();
}

PyObject* ReadWithParseTuple(PyObject*, PyObject* args) {
  int a = 0, b = 0, c = 0, d = 0;
  if (!PyArg_ParseTuple(args, "iiii", &a, &b, &c, &d)) return nullptr;
  g_sink += a + b + c + d;
  return Py_BuildNone();
}

PyMethodDef s_readers = {"ReadWithReaders", ReadWithReaders, METH_VARARGS, nullptr};
PyMethodDef s_parse = {"ReadWithParseTuple", ReadWithParseTuple, METH_VARARGS, nullptr};

void BM_ArgumentReaders(benchmark::State& state) {
  Interpreter interpreter;
  PyObject* readers = PyCFunction_New(&s_readers, nullptr);
  PyObject* parse = PyCFunction_New(&s_parse, nullptr);
  PyObject* args = Py_BuildValue("(iiii)", 1, 2, 3, 4);
  double ours = 0;
  double theirs = 0;
  auto run = [args](PyObject* function) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) Py_DECREF(PyObject_Call(function, args, nullptr));
    return Seconds(Clock::now() - t0);
  };
  bool readersFirst = true;
  for (auto _ : state) {
    const double a = run(readersFirst ? readers : parse);
    const double b = run(readersFirst ? parse : readers);
    const double glue = readersFirst ? a : b;
    ours += glue;
    theirs += readersFirst ? b : a;
    readersFirst = !readersFirst;
    state.SetIterationTime(glue);
  }
  benchmark::DoNotOptimize(g_sink);
  Py_DECREF(args);
  Py_DECREF(readers);
  Py_DECREF(parse);
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["vs_ParseTuple"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_ArgumentReaders)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// ---- Start-up ----------------------------------------------------------------------------

Clock::time_point g_firstLine;

PyObject* MarkFirstLine(PyObject*, PyObject*) {
  g_firstLine = Clock::now();
  return Py_BuildNone();
}

PyMethodDef s_benchMethods[] = {
    {"MarkFirstLine", MarkFirstLine, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The start-up script: marks its first line, then imports the client's usual modules, from "lib" or,
// with the archive, through the importer the tests use too.
std::string SystemPy() {
  return "import bench; bench.MarkFirstLine()\n"
         "if ARCHIVE:\n"
         "    exec IMPORTER\n"
         "import os, re, random, string, copy, traceback, weakref\n";
}

struct StartUpData {
  StartUpData() {
    const std::string text = SystemPy();
    const std::vector<uint8_t> script(text.begin(), text.end());
    std::filesystem::create_directories(data.file("pack"));
    std::filesystem::create_directories(data.file("loose"));
    std::filesystem::create_directories(data.file("archive"));
    std::filesystem::create_directory_symlink(NERIM_BENCH_PYLIB, data.file("loose/lib"));
    nerim::test::PlovArchiveWriter().Add("system.py", script).WriteTo(data.file("pack/root.ipk"));
    packs.RegisterPack(data.file("pack/root.ipk").c_str(), "");
    packs.RegisterPack(NERIM_BENCH_PYLIB_ARCHIVE, "");
  }
  nerim::test::TempDir data;
  CVornPackManager packs;
};

void BM_StartUpToSystemPy(benchmark::State& state) {
  static StartUpData startUp;
  const bool archive = state.range(0) == 1;
  const std::string dir = startUp.data.file(archive ? "archive" : "loose");
  if (chdir(dir.c_str()) != 0) {
    state.SkipWithError("cannot enter the data directory");
    return;
  }
  Py_NoSiteFlag = 1;
  Py_IgnoreEnvironmentFlag = 1;
  const std::string importer = nerim::test::ReadFile(std::string(NERIM_UI_TEST_SCRIPTS) + "/packimporter.py");
  double imports = 0;
  for (auto _ : state) {
    g_firstLine = Clock::time_point();
    const auto t0 = Clock::now();
    auto host = std::make_unique<CPythonLauncher>();
    host->Create("vorn.python");
    initpack();
    initdbg();
    initProfiler();
    Py_InitModule4_64("bench", s_benchMethods, nullptr, nullptr, PYTHON_API_VERSION);
    PyObject* builtins = PyImport_ImportModule("__builtin__");
    PyModule_AddIntConstant(builtins, "ARCHIVE", archive ? 1 : 0);
    PyModule_AddStringConstant(builtins, "IMPORTER", importer.c_str());
    Py_DECREF(builtins);
    const bool ran = host->RunFile("system.py");
    const auto t1 = Clock::now();
    host.reset();
    if (!ran || g_firstLine == Clock::time_point()) {
      state.SkipWithError("system.py did not run");
      break;
    }
    state.SetIterationTime(Seconds(g_firstLine - t0));
    imports += Seconds(t1 - g_firstLine);
  }
  state.counters["import_ms"] =
      state.iterations() ? 1000 * imports / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(BM_StartUpToSystemPy)
    ->ArgName("archive")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

}  // namespace
