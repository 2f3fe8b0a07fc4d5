// Script call sequences for app_module_fuzz: the mouse and interface handlers set, asked by the
// frame and let go by a finalizer, by their own method or by the script while they are asked; the
// cursor, the camera and the clocks; arguments of wrong types and counts.
// And an answer of a rewritten format made while another is being made.
#include <string>

#include "FuzzSeeds.h"
#include "app_calls.h"

NERIM_FUZZ_SEEDS(app_module_fuzz) {
  using nerim::fuzz::app::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("frame", CallWriter()
                         .Call("app.SetMouseHandler", 1).Handler(0)
                         .Call("event.MouseMove", 2).Int(40).Int(30)
                         .Call("event.MouseUpdate", 0)
                         .Call("event.MouseRender", 0)
                         .Call("app.SetSoftwareCursor", 0)
                         .Call("app.SetCursor", 1).Int(2)
                         .Call("app.GetCursor", 0)
                         .Call("app.GetCursorPosition", 0)
                         .Call("systemSetting.SetInterfaceHandler", 1).Handler(0)
                         .Call("event.SaveInterfaceStatus", 0)
                         .Call("systemSetting.DestroyInterfaceHandler", 0)
                         .Call("app.SetMouseHandler", 1).Tag(grp::kNone)
                         .bytes());
  seeds.Add("camera and clocks", CallWriter()
                                     .Call("app.SetCamera", 4).Float(1000).Float(30).Float(45).Float(100)
                                     .Call("app.GetCamera", 0)
                                     .Call("app.RotateCamera", 1).Int(1)
                                     .Call("app.ZoomCamera", 1).Float(-2)
                                     .Call("app.SetCameraMaxDistance", 1).Float(2500)
                                     .Call("app.GetTime", 0)
                                     .Call("app.GetGlobalTimeStamp", 0)
                                     .Call("app.GetRandom", 2).Int(5).Int(-5)
                                     .Call("app.GetDegreeDifference", 2).Float(350).Float(10)
                                     .Call("app.GetTextWidth", 1).Bytes("width")
                                     .Call("app.EncryptText", 1).Bytes("secret")
                                     .bytes());
  seeds.Add("bad arguments", CallWriter()
                                 .Call("app.SetCursor", 1).Tag(grp::kHuge)
                                 .Call("app.SetCamera", 2).Bytes("x", grp::kUnicode).Tag(grp::kTuple)
                                 .Call("app.GetRandom", 0)
                                 .Call("app.SetMouseHandler", 0)
                                 .Call("event.MouseMove", 1).Tag(grp::kHuge)
                                 .bytes());
  // clang-format on

  // The mouse handler let go by a finalizer while the frame asks it, and one that lets itself go
  // (the kind bits of ScriptHandlers.h: 8, its methods drop the handlers).
  for (const char* event : {"event.MouseUpdate", "event.MouseRender"}) {
    seeds.AddEach(std::string("mouse handler let go in ") + event,
                  grp::Collected<CallWriter>(
                      3, "fuzzhandlers.DropHandler",
                      [](auto& w) { w.Call("app.SetMouseHandler", 1).Handler(0); },
                      [&](auto& w) { w.Call(event, 0); }));
  }
  seeds.AddEach("mouse handler let go by the cursor",
                grp::Collected<CallWriter>(
                    3, "fuzzhandlers.DropHandler",
                    [](auto& w) { w.Call("app.SetMouseHandler", 1).Handler(0).Call("app.SetSoftwareCursor", 0); },
                    [](auto& w) { w.Call("app.SetCursor", 1).Int(3); }));
  seeds.AddEach("interface handler let go",
                grp::Collected<CallWriter>(
                    3, "fuzzhandlers.DropHandler",
                    [](auto& w) { w.Call("systemSetting.SetInterfaceHandler", 1).Handler(0); },
                    [](auto& w) { w.Call("event.SaveInterfaceStatus", 0); }));
  seeds.Add("handlers let themselves go", CallWriter()
                                              .Call("app.SetMouseHandler", 1).Handler(8)
                                              .Call("event.MouseUpdate", 0)
                                              .Call("app.SetMouseHandler", 1).Handler(8 | 1)
                                              .Call("event.MouseRender", 0)
                                              .Call("systemSetting.SetInterfaceHandler", 1).Handler(8)
                                              .Call("event.SaveInterfaceStatus", 0)
                                              .bytes());
  seeds.AddEach("rewritten inside rewritten",
                grp::Collected<CallWriter>(
                    3, "fuzzhandlers.Rewritten", [](auto&) {},
                    [](auto& w) { w.Call("fuzzhandlers.Rewritten", 1).Int(1); }));
}
