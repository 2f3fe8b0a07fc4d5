// Script call sequences for render_target_module_fuzz: a render-target window made, sized, bound and
// shown; a preview chosen, dressed, turned, zoomed and lit; indices removed under a window that still
// draws them or while a call reads its numbers; arguments of wrong types, counts and sizes.
// And the previews destroyed by the cycle collector inside a call.
#include "FuzzSeeds.h"
#include "render_target_calls.h"

// Chains script calls on a CallWriter and adds the bytes it gathers as seeds. Three seeds are
// fixed chains, one is built by loops over a table of calls, and the last two groups come from the
// collector helper. Calls within a seed depend on their order: a window is registered before
// Handle(0) names it, and a preview index gets its model before it is dressed or turned. The
// second number of a Call counts the arguments chained after it, so the two have to be changed
// together; a bool takes two links but counts once.
NERIM_FUZZ_SEEDS(render_target_module_fuzz) {
  using nerim::fuzz::render_targets::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("window", CallWriter()
                          .Call("wndMgr.RegisterRenderTarget", 2).Tag(grp::kNone).Bytes("UI")
                          .Call("wndMgr.SetWindowSize", 3).Handle(0).Int(64).Int(96)
                          .Call("wndMgr.SetWindowPosition", 3).Handle(0).Int(10).Int(20)
                          .Call("wndMgr.SetRenderTarget", 2).Handle(0).Int(3)
                          .Call("wndMgr.Show", 1).Handle(0)
                          .Call("renderTarget.SelectModel", 2).Int(3).Int(0)
                          .Call("renderTarget.SetArmor", 2).Int(3).Int(11401)
                          .Call("renderTarget.SetHair", 3).Int(3).Int(5).Tag(grp::kBool).Tag(grp::ETag(1))
                          .Call("renderTarget.SetHair", 2).Int(3).Int(11201)
                          .Call("renderTarget.SetWeapon", 2).Int(3).Int(11)
                          .Call("renderTarget.AddAffect", 2).Int(3).Int(1)
                          .Call("renderTarget.Zoom", 2).Int(3).Int(-10)
                          .Call("renderTarget.RotateEyeAroundTarget", 3).Int(3).Float(10).Float(20)
                          .Call("renderTarget.SetMotionIndex", 2).Int(3).Int(1)
                          .Call("renderTarget.SetScale", 2).Int(3).Float(0)
                          .Call("renderTarget.Remove", 1).Int(3)
                          .Call("wndMgr.Destroy", 1).Handle(0)
                          .bytes());
  // The window is bound to index 1 and at once to index 0, so the calls that follow work on a
  // preview its window has just left. GetFreeIndex is asked with 1 and 4, then with its numbers
  // the wrong way round at the int limit, 2147483647 and -1. Destroy comes last and takes no
  // index, unlike the Remove that closes the window seed.
  seeds.Add("previews", CallWriter()
                            .Call("wndMgr.RegisterRenderTarget", 2).Tag(grp::kNone).Bytes("TOP_MOST")
                            .Call("wndMgr.SetWindowSize", 3).Handle(0).Int(32).Int(32)
                            .Call("wndMgr.SetRenderTarget", 2).Handle(0).Int(1)
                            .Call("wndMgr.SetRenderTarget", 2).Handle(0).Int(0)
                            .Call("renderTarget.GetFreeIndex", 2).Int(1).Int(4)
                            .Call("renderTarget.GetFreeIndex", 2).Int(2147483647).Int(-1)
                            .Call("renderTarget.SelectModel", 2).Int(1).Int(101)
                            .Call("renderTarget.SetScale", 2).Int(1).Float(0.5f)
                            .Call("renderTarget.SetModelRender", 2).Int(1).Int(0)
                            .Call("renderTarget.SetVisibility", 2).Int(1).Int(0)
                            .Call("renderTarget.SetMotionIndex", 2).Int(1).Int(2)
                            .Call("renderTarget.SetBackground", 2).Int(1).Bytes("none.png")
                            .Call("renderTarget.SetModelV3Eye", 4).Int(1).Float(0).Float(-500).Float(100)
                            .Call("renderTarget.SetModelV3Target", 4).Int(1).Float(0).Float(0).Float(50)
                            .Call("renderTarget.SetMount", 2).Int(1).Int(20030)
                            .Call("renderTarget.ResetModel", 1).Int(1)
                            .Call("renderTarget.Destroy", 0)
                            .bytes());
  // SelectModel gets one argument here and two elsewhere, and IsShow gets none. The 77 is a plain
  // number where other calls pass a window handle. The NOWHERE registration comes before the
  // resize because it is the only one in this input that Handle(0) could refer to.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("renderTarget.SelectModel", 1).Tag(grp::kHuge)
                                 .Call("renderTarget.IsShow", 0)
                                 .Call("renderTarget.SetHair", 3).Int(1).Int(2).Tag(grp::kTuple)
                                 .Call("renderTarget.Zoom", 2).Int(1).Int(2147483647)
                                 .Call("wndMgr.SetRenderTarget", 2).Int(77).Int(1)
                                 .Call("wndMgr.RegisterRenderTarget", 2).Tag(grp::kNone).Bytes("NOWHERE")
                                 .Call("wndMgr.SetWindowSize", 3).Handle(0).Int(-5).Int(100000)
                                 .bytes());
  // clang-format on

  // Previews removed, or all destroyed, by a number of the call while the call reads it; the window
  // binds the index again before each call.
  CallWriter killed;
  // These three calls are written once and serve the rounds below, which share one window and one
  // input.
  killed.Call("wndMgr.RegisterRenderTarget", 2).Tag(grp::kNone).Bytes("UI");
  killed.Call("wndMgr.SetWindowSize", 3).Handle(0).Int(32).Int(32);
  killed.Call("wndMgr.Show", 1).Handle(0);
  struct Killed {
    const char* call;
    uint8_t argc;
    // Zero-based place of the argument that destroys the previews. It has to be below argc, or the
    // round would hold no killer at all.
    int at;
  };
  // The killer never stands at place 0, so the preview index always comes before it as a plain 2.
  // SetModelV3Eye has it at place 2, which leaves one ordinary number before it after the index
  // and one behind it.
  const Killed kKilled[] = {{"renderTarget.SetArmor", 2, 1},
                            {"renderTarget.SelectModel", 2, 1},
                            {"renderTarget.SetHair", 3, 1},
                            {"renderTarget.SetModelV3Eye", 4, 2},
                            {"renderTarget.RotateEyeAroundTarget", 3, 1},
                            {"renderTarget.Zoom", 2, 1},
                            {"renderTarget.SetScale", 2, 1},
                            {"renderTarget.SetMotionIndex", 2, 1},
                            {"renderTarget.SetVisibility", 2, 1}};
  for (const Killed& row : kKilled) {
    // The values 0 and 1 stand for the two entries of kRenderTargetDestroyers, so a third entry
    // there would need this bound raised. Nine rows by two destroyers give 18 rounds of three
    // calls, 54 calls after the three of the setup.
    for (uint8_t destroyer = 0; destroyer < 2; ++destroyer) {
      killed.Call("wndMgr.SetRenderTarget", 2).Handle(0).Int(2);
      // The round before may have destroyed preview 2, so its model is chosen again; otherwise
      // later rows would run without a preview to lose.
      killed.Call("renderTarget.SelectModel", 2).Int(2).Int(0);
      killed.Call(row.call, row.argc);
      for (int i = 0; i < row.argc; ++i) {
        // For SetHair, with argc 3 and at 1, this writes 2, the killer, 2. Places that take a
        // float in the other seeds get the integer 2 here as well.
        if (i == row.at)
          killed.Killer(destroyer);
        else
          killed.Int(2);
      }
    }
  }
  // Added once after both loops, so all rounds run in one input and a later round meets the state
  // the earlier ones left.
  seeds.Add("destroyed while read", killed.bytes());
  // The previews destroyed by a finalizer while the answers are made.
  const auto preview = [](auto& w) { w.Call("renderTarget.SelectModel", 2).Int(3).Int(0); };
  // The preview lambda gives index 3 a model first, and the numbers 1 and 4 of GetFreeIndex lie on
  // either side of that index.
  seeds.AddEach("collector removes the preview",
                grp::Collected<CallWriter>(4, "renderTarget.Remove", preview, [](auto& w) {
                  w.Call("renderTarget.GetFreeIndex", 2).Int(1).Int(4);
                }));
  // SetScale names index 3 itself, the one the preview lambda filled, so here the call works on a
  // preview that the collector can destroy.
  seeds.AddEach("collector destroys the previews",
                grp::Collected<CallWriter>(4, "renderTarget.Destroy", preview, [](auto& w) {
                  w.Call("renderTarget.SetScale", 2).Int(3).Float(2);
                }));
}
