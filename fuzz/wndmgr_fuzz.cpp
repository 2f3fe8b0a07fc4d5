// The wndMgr module called from the interpreter with arbitrary argument tuples
// (seeds/wndmgr_calls.h): every argument reader and window-handle lookup meets missing arguments,
// wrong types, unicode, huge and negative numbers, NaN, handles that are live, destroyed, of
// another kind or forged, and numbers whose conversion destroys the window the call names, over
// windows of every kind with the generated interface artwork. The window manager's events (keys,
// the mouse, update, render, focus, the icon's detach) run among the calls, the collector armed for
// them as for the calls, on windows whose objects and mouse handlers are script objects of every
// kind (ScriptHandlers.h): dropped between calls, cyclic garbage the collector frees in the middle
// of one, or letting the mouse handler go from inside a call. Each input ends with an update and a
// render of the tree on the recording Direct3D fake, then the window manager's teardown frees what
// it made. Font names and grid cell counts are held small (the fonts' own limits and a grid's memory
// are not what is fuzzed here).
#include <Python.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicImage.h"
#include "GraphicResourceKinds.h"
#include "PythonGraphic.h"
#include "PythonLauncher.h"
#include "PythonResource.h"
#include "PythonWindowManagerModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptFuzzWorld.h"
#include "ScriptHandlers.h"
#include "ScriptHandle.h"
#include "Timer.h"
#include "Util.h"
#include "VornPackManager.h"
#include "WindowManager.h"
#include "WndMgrMobile_mobile.h"
#include "ZibarPlatformIOS.h"
#include "seeds/wndmgr_calls.h"
#include "windows.h"
#include "writers/UiArtwork.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

namespace wnd = nerim::fuzz::wndmgr;

// The picture every input's first handle names (an image, as item data hands them out).
constexpr const char* kIcon = "d:/tolv work/ui/public/slotactiveeffect/frames.png";

struct World {
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonResource> resources;
  std::unique_ptr<CPythonGraphic> graphic;
  std::unique_ptr<CTimer> timer;
  std::unique_ptr<UI::CWindowManager> manager;
  std::unique_ptr<CPythonLauncher> host;
  std::unique_ptr<nerim::fuzz::ScriptHandlers> handlers;
  std::unique_ptr<nerim::fuzz::ScriptCollector> collector;
  std::vector<PyObject*> calls;  // kWndMgrCalls' functions, in order (null for the events)
  long long icon = 0;

  World() {
    const std::filesystem::path dir = nerim::fuzz::EnterScriptFuzzDirectory("nerim-wndmgr-fuzz");
    const std::string artwork = (dir / "artwork.ipk").string();
    if (!nerim::test::WriteUiArtworkArchive(artwork)) std::abort();

    fake.factoryCaps().MaxTextureWidth = fake.factoryCaps().MaxTextureHeight = 256;
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
    packs = std::make_unique<CVornPackManager>();
    if (!packs->RegisterPack(artwork.c_str(), "")) std::abort();
    RegisterGraphicResourceKinds();
    resources = std::make_unique<CPythonResource>();
    CResource::SetDeleteImmediately(true);
    graphic = std::make_unique<CPythonGraphic>();
    timer = std::make_unique<CTimer>();
    nerim::fuzz::HoldScriptFonts(*resources);
    CResource* image = resources->GetResourceManager().GetResourcePointer(kIcon);
    if (!image || !image->IsType(CGraphicImage::Type())) std::abort();
    image->AddReference();
    icon = CScriptHandleRegistry::Instance().Register(image, SCRIPT_HANDLE_IMAGE);

    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("wndmgr-fuzz")) std::abort();
    manager = std::make_unique<UI::CWindowManager>();
    manager->SetScreenSize(64, 48);
    manager->SetResolution(64, 48);
    initwndMgr();
    ZibarWndMgr_InitMobile();
    handlers = std::make_unique<nerim::fuzz::ScriptHandlers>("    import wndMgr\n    wndMgr.SetMouseHandler(None)");
    collector = std::make_unique<nerim::fuzz::ScriptCollector>(wnd::kWndMgrDestroyers);
    PyObject* module = PyImport_ImportModule("wndMgr");
    if (!module) std::abort();
    std::set<std::string> listed;
    for (size_t row = 0; row < wnd::kWndMgrCallCount; ++row) {
      const char* call = wnd::kWndMgrCalls[row];
      if (row >= wnd::kFirstEvent) {
        calls.push_back(nullptr);
        continue;
      }
      if (std::strchr(call, '.')) {  // the collector's row and the like, not the module's
        calls.push_back(nerim::fuzz::ScriptFunction(call));
        continue;
      }
      PyObject* function = PyObject_GetAttrString(module, call);
      if (!function) std::abort();  // the table names a method the module lacks
      calls.push_back(function);
      listed.insert(call);
    }
    // And the module has no method the table misses.
    PyObject* names = PyObject_Dir(module);
    for (Py_ssize_t i = 0; names && i < PyList_Size(names); ++i) {
      const char* name = PyString_AsString(PyList_GetItem(names, i));
      PyObject* attribute = PyObject_GetAttrString(module, name);
      if (attribute && PyCFunction_Check(attribute) && !listed.count(name)) std::abort();
      Py_XDECREF(attribute);
    }
    Py_XDECREF(names);
    Py_DECREF(module);
  }
};

World& Get() {
  static World* world = new World;
  return *world;
}

// The tuple tag: a colour (1.0, 0.5, 0.25, 1.0).
PyObject* Colour() {
  return Py_BuildValue("(ffff)", 1.0, 0.5, 0.25, 1.0);
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"SetFontName", Colour, wnd::kWndMgrDestroyers,
                                              nerim::fuzz::ScriptHandler};

// A grid's start and cell counts are held small, whatever their type, to keep the runs quick (the
// module itself refuses negative counts and grids past its bound); its sizes and blanks are left
// as they come, out to the ends of int.
void HoldGridSize(const std::string& call, PyObject* args) {
  if (call != "ArrangeSlot") return;
  for (Py_ssize_t i = 1; i < PyTuple_GET_SIZE(args) && i < 4; ++i) {
    PyObject* item = PyTuple_GET_ITEM(args, i);
    if (PyBool_Check(item) || !(PyInt_Check(item) || PyLong_Check(item) || PyFloat_Check(item))) continue;
    const double value = PyFloat_Check(item) ? PyFloat_AsDouble(item) : double(PyLong_AsLongLong(item));
    PyErr_Clear();
    PyTuple_SET_ITEM(args, i,
                     PyInt_FromLong(std::isfinite(value) ? long(std::fmod(std::fabs(value), 12.0)) : 0));
    Py_DECREF(item);
  }
}

// Argument i of an event row as a number (its conversion may run script code), 0 when it is missing
// or has none.
long long EventNumber(PyObject* args, Py_ssize_t i) {
  if (i >= PyTuple_GET_SIZE(args) || !PyNumber_Check(PyTuple_GET_ITEM(args, i))) return 0;
  const long long value = PyLong_AsLongLong(PyTuple_GET_ITEM(args, i));
  if (value == -1 && PyErr_Occurred()) PyErr_Clear();
  return value;
}

// A coordinate or a wheel step as the application hands them on (16 bits of a message's).
int16_t EventShort(PyObject* args, Py_ssize_t i) {
  return int16_t(EventNumber(args, i));
}

// The event of row `row` (at least wnd::kFirstEvent).
void RunEvent(UI::CWindowManager& manager, size_t row, PyObject* args) {
  const int16_t x = EventShort(args, 0);
  const int16_t y = EventShort(args, 1);
  switch (row - wnd::kFirstEvent) {
    case 0:
      manager.Update();
      break;
    case 1:
      manager.Render();
      break;
    case 2:
      manager.RunKeyDown(int(EventNumber(args, 0)));
      break;
    case 3:
      manager.RunKeyUp(int(EventNumber(args, 0)));
      break;
    case 4:
      manager.RunMouseMove(x, y);
      break;
    case 5:
      manager.RunMouseLeftButtonDown(x, y);
      break;
    case 6:
      manager.RunMouseLeftButtonUp(x, y);
      break;
    case 7:
      manager.RunMouseLeftButtonDoubleClick(x, y);
      break;
    case 8:
      manager.RunMouseRightButtonDown(x, y);
      break;
    case 9:
      manager.RunMouseRightButtonUp(x, y);
      break;
    case 10:
      manager.RunMouseMiddleButtonDown(x, y);
      break;
    case 11:
      manager.RunMouseWheel(x);
      break;
    case 12:
      manager.RunPressEscapeKey();
      break;
    case 13:
      manager.RunIMEKeyDown(int(EventNumber(args, 0)));
      break;
    case 14: {
      const long long handle = EventNumber(args, 0);
      if (void* window = CScriptHandleRegistry::Instance().Find(handle, WINDOW_HANDLES_ANY))
        manager.ActivateWindow(static_cast<UI::CWindow*>(window));
      break;
    }
    default:
      manager.DeattachIcon();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  World& world = Get();
  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles{world.icon};
  for (int calls = 0; calls < 64 && !in.Empty(); ++calls) {
    const size_t index = in.Byte() % wnd::kWndMgrCallCount;
    const std::string call = wnd::kWndMgrCalls[index];
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, call, kStyle);
    if (index >= wnd::kFirstEvent) {
      world.collector->Run([&] { RunEvent(*world.manager, index, args); }, args);
      Py_DECREF(args);
      PyErr_Clear();
      continue;
    }
    HoldGridSize(call, args);
    PyObject* result = world.collector->Call(world.calls[index], args);
    // Windows hold their objects weakly and the mouse handler counts its own: what the script
    // does not keep is let go here.
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
  }
  world.manager->Update();
  world.manager->Render();
  PyErr_Clear();
  world.manager->SetMouseHandler(nullptr);
  world.manager->SetAttachingFlag(FALSE);
  world.manager->UnlockWindow();
  world.manager->Destroy();
  world.manager->SetScreenSize(64, 48);
  world.handlers->EndInput();
  g_bOutlineBoxEnable = 0;
  g_bShowOverInWindowName = 0;
  world.fake.ClearCalls();
  return 0;
}
