// The net module's cost over the interpreter's own: 10,000 requests made from a script (item move,
// chat, whisper, quest input, a quarter each) through net, against the same script calling a
// native function of this benchmark that reads the same arguments with PyArg_ParseTuple and makes
// the same request of the game connection. Both queue the same bytes. Goal: <= 1.5x.
#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "FramePairs.h"
#include "NetDoubles.h"
#include "PythonLauncher.h"
#include "PythonNetworkStreamModule.h"
#include "Timer.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

// The script makes n // 4 rounds of four requests, here 2,500; a count not divisible by four would
// be rounded down.
constexpr int kRequests = 10000;

CPythonNetworkStream& Net() {
  return *CPythonNetworkStream::ms_singleton;
}

// ---- the baseline module: PyArg_ParseTuple and the same requests ----

PyObject* baseItemMove(PyObject*, PyObject* args) {
  int source = 0, target = 0, count = 0;
  // On a bad argument the parser has already set the exception, so returning null raises it in the
  // script, and Run then prints it and aborts.
  if (!PyArg_ParseTuple(args, "iii", &source, &target, &count)) return nullptr;
  Net().SendItemMovePacket(SItemPos(1, static_cast<WORD>(source)), SItemPos(1, static_cast<WORD>(target)),
                           static_cast<BYTE>(count));
  Py_RETURN_NONE;
}

PyObject* baseChat(PyObject*, PyObject* args) {
  const char* text = nullptr;
  int type = 0;
  // The type is optional and stays 0 when left out, as in the script's call.
  if (!PyArg_ParseTuple(args, "s|i", &text, &type)) return nullptr;
  Net().SendChatPacket(text, static_cast<BYTE>(type));
  Py_RETURN_NONE;
}

PyObject* baseWhisper(PyObject*, PyObject* args) {
  const char* name = nullptr;
  const char* text = nullptr;
  if (!PyArg_ParseTuple(args, "ss", &name, &text)) return nullptr;
  Net().SendWhisperPacket(name, text);
  Py_RETURN_NONE;
}

PyObject* baseQuestInput(PyObject*, PyObject* args) {
  const char* text = nullptr;
  if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
  Net().SendQuestInputStringPacket(text);
  Py_RETURN_NONE;
}

// The names match those the script calls, so run can take either module. The table is static
// because the interpreter keeps pointers into it, and the null entry ends it.
PyMethodDef s_baseMethods[] = {
    {"SendItemMovePacket", baseItemMove, METH_VARARGS, nullptr},
    {"SendChatPacket", baseChat, METH_VARARGS, nullptr},
    {"SendWhisperPacket", baseWhisper, METH_VARARGS, nullptr},
    {"SendQuestInputStringPacket", baseQuestInput, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The module is a parameter, so both sides execute the same bytecode and differ only in the
// functions reached. The mask keeps the source cell within 0 to 63: round 64 starts again at 0.
constexpr const char* kScript = R"(
import net
import netbase

def run(module, n):
    for i in xrange(n // 4):
        module.SendItemMovePacket(i & 63, 70, 1)
        module.SendChatPacket('meet me at the well')
        module.SendWhisperPacket('friend', 'bring the herbs')
        module.SendQuestInputStringPacket('the answer')
)";

// Both modules are registered before the script runs, since its first lines import them. The
// script only defines run, which is borrowed from the dictionary of __main__; net and base are
// owned references, held as long as the World.
struct World {
  World() {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("net-module-bench")) std::abort();
    initnet();
    Py_InitModule4_64("netbase", s_baseMethods, nullptr, nullptr, PYTHON_API_VERSION);
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    PyObject* result = PyRun_String(kScript, Py_file_input, dict, dict);
    if (!result) {
      PyErr_Print();
      std::abort();
    }
    Py_DECREF(result);
    run = PyDict_GetItemString(dict, "run");
    net = PyImport_ImportModule("net");
    base = PyImport_ImportModule("netbase");
    if (!run || !net || !base) std::abort();
    stream.SetGamePhase();
    stream.SetSendBufferSize(8 * 1024 * 1024);  // every request of a run fits
    player.record = false;
    player.hasMainActor = true;
  }

  // One run through module; the bytes queued.
  int Run(PyObject* module) {
    // Discards what the previous run queued, so the size returned below counts this run alone and
    // the send buffer does not fill up over the iterations.
    stream.DropSent();
    PyObject* result = PyObject_CallFunction(run, const_cast<char*>("Oi"), module, kRequests);
    if (!result) {
      PyErr_Print();
      std::abort();
    }
    Py_DECREF(result);
    return stream.GetSendWaiting();
  }

  CTimer timer;
  std::unique_ptr<CPythonLauncher> host;
  nerim::test::net::FedGameStream stream;
  nerim::test::net::RecordingPlayer player;
  PyObject* run = nullptr;
  PyObject* net = nullptr;
  PyObject* base = nullptr;
};

void BM_NetModuleRequests(benchmark::State& state) {
  // Built on the first call and never deleted, so a repeated call reuses the interpreter and its
  // modules instead of starting them again.
  static World* world = new World;
  int netBytes = 0, baseBytes = 0;
  const auto times = nerim::bench::TimeFramePairs(
      state, [&] { netBytes = world->Run(world->net); }, [&] { baseBytes = world->Run(world->base); });
  // Compares the sizes queued by the last pair of runs, not their contents. The zero check catches
  // two runs that queued nothing and would otherwise count as equal.
  if (netBytes != baseBytes || netBytes == 0) state.SkipWithError("the two runs queued different bytes");
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters["bytes_per_run"] = netBytes;
  state.counters["goal"] = 1.5;
}
BENCHMARK(BM_NetModuleRequests)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
