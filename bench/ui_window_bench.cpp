// The UI windows' own costs, on a tree of 1,000 shown windows: 200 in each of the five layers,
// six levels deep, every child a random rectangle inside its parent.
//
// BM_PickVsHandWalk: the window under each of 4,096 random points through the window manager's
// picking, against a hand-written walk over the same rectangles (plain structs, the same order:
// layers from the top, children from the topmost, the deepest window under the point). Goal:
// "vs_hand_walk" at most 1.5.
//
// BM_UpdateAndRenderPasses: the manager's update and render passes over the same tree, every
// window bound to a script object whose OnUpdate and OnRender are "pass". Reported: the cost per
// window of each pass ("update_ns", "render_ns") and the share of it spent in the interpreter
// ("update_in_interpreter", "render_in_interpreter": the time of the same method look-ups and
// calls made directly, over the pass's time; the render pass also looks for OnAfterRender). The render pass
// runs inside a scene on the null GL driver; the base window draws nothing of its own. No goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "GraphicDevice.h"
#include "NerimHost.h"
#include "NullGl.h"
#include "PythonLauncher.h"
#include "PythonUtils.h"
#include "Screen.h"
#include "WindowManager.h"
#include "ZibarPlatformIOS.h"
#include "windows.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr const char* kLayers[] = {"GAME", "UI_BOTTOM", "UI", "TOP_MOST", "CURTAIN"};
// Windows per level below each layer: 200 a layer, six levels.
constexpr int kLevels[] = {4, 8, 16, 32, 64, 76};
constexpr int kPoints = 4096;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A small deterministic generator, so that every run builds the same tree.
struct Random {
  uint32_t state = 12345;
  int Next(int low, int high) {
    state = state * 1664525u + 1013904223u;
    return low + static_cast<int>((state >> 8) % static_cast<uint32_t>(high - low + 1));
  }
};

// The hand-written side: the same rectangles in screen coordinates.
struct Node {
  int64_t left, top, right, bottom;
  std::vector<uint32_t> children;
};

struct Tree {
  std::vector<Node> nodes;            // the five layers first
  std::vector<UI::CWindow*> windows;  // the window of each node
};

// Builds the windows in the manager (each bound to handlers[i] when given) and their nodes.
Tree Build(UI::CWindowManager& manager, const std::vector<PyObject*>& handlers) {
  manager.SetScreenSize(kScreenWidth, kScreenHeight);
  manager.SetResolution(kScreenWidth, kScreenHeight);
  Tree tree;
  Random random;
  size_t registered = 0;
  for (const char* layerName : kLayers) {
    tree.nodes.push_back({0, 0, kScreenWidth, kScreenHeight, {}});
    tree.windows.push_back(manager.GetLayer(layerName));
  }
  for (uint32_t layer = 0; layer < 5; ++layer) {
    std::vector<uint32_t> previous = {layer};
    for (int level = 0; level < 6; ++level) {
      std::vector<uint32_t> current;
      for (int i = 0; i < kLevels[level]; ++i) {
        const uint32_t parentIndex = previous[static_cast<size_t>(i) % previous.size()];
        const Node parent = tree.nodes[parentIndex];
        const int64_t parentWidth = parent.right - parent.left, parentHeight = parent.bottom - parent.top;
        int64_t width, height;
        if (level == 0) {
          width = random.Next(200, 500);
          height = random.Next(150, 350);
        } else {
          width = parentWidth * random.Next(30, 70) / 100 + 4;
          height = parentHeight * random.Next(30, 70) / 100 + 4;
        }
        const int64_t x = random.Next(0, static_cast<int>(std::max<int64_t>(0, parentWidth - width)));
        const int64_t y = random.Next(0, static_cast<int>(std::max<int64_t>(0, parentHeight - height)));
        PyObject* handler = registered < handlers.size() ? handlers[registered] : nullptr;
        ++registered;
        UI::CWindow* window = manager.RegisterWindow(handler, kLayers[layer]);
        if (level > 0) manager.SetParent(window, tree.windows[parentIndex]);
        window->SetPosition(x, y);
        window->SetSize(width, height);
        window->Show();
        const uint32_t index = static_cast<uint32_t>(tree.nodes.size());
        tree.nodes.push_back(
            {parent.left + x, parent.top + y, parent.left + x + width, parent.top + y + height, {}});
        tree.nodes[parentIndex].children.push_back(index);
        tree.windows.push_back(window);
        current.push_back(index);
      }
      previous = current;
    }
  }
  return tree;
}

uint32_t HandPickNode(const std::vector<Node>& nodes, uint32_t index, int64_t x, int64_t y) {
  const Node& node = nodes[index];
  for (size_t i = node.children.size(); i-- > 0;) {
    const uint32_t childIndex = node.children[i];
    const Node& child = nodes[childIndex];
    if (child.left <= x && x <= child.right && child.top <= y && y <= child.bottom)
      return HandPickNode(nodes, childIndex, x, y);
  }
  return index;
}

// The node under the point, or -1.
int64_t HandPick(const std::vector<Node>& nodes, int64_t x, int64_t y) {
  for (uint32_t layer = 5; layer-- > 0;) {
    const uint32_t picked = HandPickNode(nodes, layer, x, y);
    if (picked != layer) return picked;
  }
  return -1;
}

std::vector<std::pair<int64_t, int64_t>> Points() {
  Random random;
  random.state = 777;
  std::vector<std::pair<int64_t, int64_t>> points;
  for (int i = 0; i < kPoints; ++i)
    points.emplace_back(random.Next(0, kScreenWidth - 1), random.Next(0, kScreenHeight - 1));
  return points;
}

void BM_PickVsHandWalk(benchmark::State& state) {
  UI::CWindowManager manager;
  const Tree tree = Build(manager, {});
  const auto points = Points();
  // Both sides must agree before their times mean anything.
  size_t hits = 0;
  for (const auto& [x, y] : points) {
    const int64_t node = HandPick(tree.nodes, x, y);
    UI::CWindow* expected = node < 0 ? nullptr : tree.windows[static_cast<size_t>(node)];
    if (manager.__PickWindow(x, y) != expected) {
      state.SkipWithError("the picking and the hand-written walk disagree");
      return;
    }
    hits += node >= 0;
  }

  uintptr_t sink = 0;
  auto ours = [&] {
    const auto t0 = Clock::now();
    for (const auto& [x, y] : points) sink += reinterpret_cast<uintptr_t>(manager.__PickWindow(x, y));
    return Seconds(Clock::now() - t0);
  };
  auto hand = [&] {
    const auto t0 = Clock::now();
    for (const auto& [x, y] : points) sink += static_cast<uintptr_t>(HandPick(tree.nodes, x, y));
    return Seconds(Clock::now() - t0);
  };
  double oursTotal = 0, handTotal = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    // Turn about, so that neither side always runs on the caches the other left.
    const double a = oursFirst ? ours() : hand();
    const double b = oursFirst ? hand() : ours();
    const double mine = oursFirst ? a : b;
    oursTotal += mine;
    handTotal += oursFirst ? b : a;
    oursFirst = !oursFirst;
    state.SetIterationTime(mine);
  }
  benchmark::DoNotOptimize(sink);
  const double picks = static_cast<double>(state.iterations()) * kPoints;
  state.counters["vs_hand_walk"] = handTotal > 0 ? oursTotal / handTotal : 0;
  state.counters["pick_ns"] = 1e9 * oursTotal / picks;
  state.counters["hand_ns"] = 1e9 * handTotal / picks;
  state.counters["hit_share"] = static_cast<double>(hits) / kPoints;
  state.SetLabel("goal: vs_hand_walk <= 1.5");
}
BENCHMARK(BM_PickVsHandWalk)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// A running interpreter and a graphics device on the null GL driver, for the whole run.
struct World {
  bool Open() {
    const std::string gl = nerim::nullgl::SystemGlLibrary();
    if (!gl.empty()) return Fail("a system GL library is loaded");
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("vorn.python")) return Fail("no interpreter");
    constexpr int kSize = 16;
    nativeWindow = nerim::host::NativeWindow_CreateHeadless(kSize, kSize);
    if (!nativeWindow) return Fail("no window");
    NerimIOS_PostWindow(nativeWindow, kSize, kSize);
    ZibarPlatform_PumpEvents(5000);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "NerimUiWindowBench";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "bench", 0, 0, 0, kSize, kSize, nullptr, nullptr,
                                nullptr, nullptr);
    if (device.Create(hwnd, kSize, kSize, true, 32, 60) != CGraphicDevice::CREATE_OK)
      return Fail("no device");
    return true;
  }
  bool Fail(const char* why) {
    error = why;
    return false;
  }
  static World* Get() {
    static World world;
    static const bool ready = world.Open();
    return ready ? &world : nullptr;
  }

  std::unique_ptr<CPythonLauncher> host;
  nerim::host::NativeWindow* nativeWindow = nullptr;
  CGraphicDevice device;
  const char* error = nullptr;
};

// The direct equivalent of what a pass asks of each script: look each method up and call it (the
// render pass also asks for OnAfterRender, which these scripts lack: a failed look-up).
double CallDirectly(const std::vector<PyObject*>& handlers, std::initializer_list<PyObject*> names,
                    PyObject* noArguments) {
  const auto t0 = Clock::now();
  for (PyObject* handler : handlers) {
    for (PyObject* name : names) {
      PyObject* method = PyObject_GetAttr(handler, name);
      PyObject* result = method ? PyObject_CallObject(method, noArguments) : nullptr;
      if (!method) PyErr_Clear();
      Py_XDECREF(result);
      Py_XDECREF(method);
    }
  }
  return Seconds(Clock::now() - t0);
}

void BM_UpdateAndRenderPasses(benchmark::State& state) {
  World* world = World::Get();
  if (!world) {
    state.SkipWithError("no interpreter or graphics device");
    return;
  }
  const std::string code =
      "class Window(object):\n"
      "    def OnUpdate(self):\n"
      "        pass\n"
      "    def OnRender(self):\n"
      "        pass\n"
      "HANDLERS = [Window() for i in range(1000)]\n";
  world->host->RunMemoryTextFile("bench.py", code.size(), code.data());
  PyObject* list = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "HANDLERS");
  std::vector<PyObject*> handlers;
  for (Py_ssize_t i = 0; list && i < PyList_GET_SIZE(list); ++i) handlers.push_back(PyList_GET_ITEM(list, i));

  UI::CWindowManager manager;
  Build(manager, handlers);
  PyObject* onUpdate = PyString_InternFromString("OnUpdate");
  PyObject* onRender = PyString_InternFromString("OnRender");
  PyObject* onAfterRender = PyString_InternFromString("OnAfterRender");
  PyObject* noArguments = PyTuple_New(0);

  double update = 0, render = 0, updateDirect = 0, renderDirect = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    manager.Update();
    const auto t1 = Clock::now();
    CScreen::Begin();
    const auto t2 = Clock::now();
    manager.Render();
    const auto t3 = Clock::now();
    CScreen::End();
    update += Seconds(t1 - t0);
    render += Seconds(t3 - t2);
    updateDirect += CallDirectly(handlers, {onUpdate}, noArguments);
    renderDirect += CallDirectly(handlers, {onRender, onAfterRender}, noArguments);
    state.SetIterationTime(Seconds(t1 - t0) + Seconds(t3 - t2));
  }
  Py_DECREF(noArguments);
  Py_DECREF(onUpdate);
  Py_DECREF(onRender);
  Py_DECREF(onAfterRender);
  const double windows = static_cast<double>(state.iterations()) * static_cast<double>(handlers.size());
  state.counters["windows"] = static_cast<double>(handlers.size());
  state.counters["update_ns"] = 1e9 * update / windows;
  state.counters["render_ns"] = 1e9 * render / windows;
  state.counters["update_in_interpreter"] = update > 0 ? updateDirect / update : 0;
  state.counters["render_in_interpreter"] = render > 0 ? renderDirect / render : 0;
  state.SetLabel("null GL; per window, no goal");
}
BENCHMARK(BM_UpdateAndRenderPasses)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
