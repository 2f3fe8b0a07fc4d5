// Script call sequences for minimap_module_fuzz: the minimap made, zoomed, updated and drawn; the
// atlas shown, drawn and asked; way points, guild areas with numbers of every kind, the window; calls
// with arguments missing or of the wrong type.
// And the minimap and its atlas destroyed by the cycle collector inside the answers.
#include "FuzzSeeds.h"
#include "minimap_calls.h"

// Builds the starting inputs for fuzzing the miniMap script calls. Each chain of a CallWriter is
// one input, in which Call gives a row of kMiniMapCalls and an argument count and the tagged
// arguments follow in the method's order. State carries from call to call, so a sequence loads,
// shows or adds something before it draws or asks about it. Four inputs are written by hand; the
// three collector groups share one setup lambda and differ in the destroying call or in the
// question asked.
NERIM_FUZZ_SEEDS(minimap_module_fuzz) {
  using nerim::fuzz::minimap::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("a frame", CallWriter()
                           .Call("miniMap.Show", 0)
                           .Call("miniMap.ScaleUp", 0)
                           .Call("miniMap.Update", 2).Float(38400).Float(38400)
                           .Call("miniMap.Render", 2).Float(10).Float(10)
                           .Call("miniMap.GetInfo", 2).Float(74).Float(74)
                           .Call("miniMap.SetScale", 1).Float(0.5f)
                           .Call("miniMap.SetAutoHuntRange", 1).Float(300)
                           .Call("miniMap.SetAutoHuntRangeStatus", 1).Int(1)
                           .Call("miniMap.Render", 2).Float(10).Float(10)
                           .bytes());
  // Way point 9 is added before the atlas is updated and drawn and removed only afterwards, so the
  // drawing happens while it exists. The window is registered and then unregistered, so the second
  // call has something to undo.
  seeds.Add("the atlas", CallWriter()
                             .Call("miniMap.LoadAtlas", 0)
                             .Call("miniMap.ShowAtlas", 0)
                             .Call("miniMap.AddWayPoint", 4).Int(9).Float(3000).Float(4000).Bytes("Well")
                             .Call("miniMap.UpdateAtlas", 0)
                             .Call("miniMap.RenderAtlas", 2).Float(0).Float(0)
                             .Call("miniMap.GetAtlasInfo", 2).Float(10).Float(13)
                             .Call("miniMap.GetAtlasSize", 0)
                             .Call("miniMap.RemoveWayPoint", 1).Int(9)
                             .Call("miniMap.RegisterAtlasWindow", 1).Tag(grp::kTuple)
                             .Call("miniMap.UnregisterAtlasWindow", 0)
                             .bytes());
  // 1e30 is a valid float far outside the range of a 32-bit integer. 3e38 is still finite, as a
  // float ends near 3.4e38, but the distance from -3e38 to 3e38 is 6e38 and overflows to infinity.
  // After Destroy the map is drawn once before Create makes it again, which covers drawing with no
  // map in place.
  seeds.Add("numbers", CallWriter()
                           .Call("miniMap.GetGuildAreaID", 2).Float(1e30f).Float(-1)
                           .Call("miniMap.GetGuildAreaID", 2).Tag(grp::kHuge).Int(5)
                           .Call("miniMap.SetCenterPosition", 2).Float(3e38f).Float(-3e38f)
                           .Call("miniMap.SetMiniMapSize", 2).Float(0).Float(-5)
                           .Call("miniMap.Update", 2).Float(1).Float(1)
                           .Call("miniMap.Render", 2).Float(-1e9f).Float(1e9f)
                           .Call("miniMap.SetScale", 1).Meddled({0, 1, 0, 0, 7})
                           .Call("miniMap.Destroy", 0)
                           .Call("miniMap.Render", 2).Float(0).Float(0)
                           .Call("miniMap.Create", 0)
                           .bytes());
  // Where a call has several arguments, the wrong one changes place: AddWayPoint is given a string
  // for its number first, then a number for its text after three good arguments. A check that
  // stops at the first bad argument is so reached both early and late.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("miniMap.SetScale", 0)
                                 .Call("miniMap.SetMiniMapSize", 2).Float(100).Bytes("tall")
                                 .Call("miniMap.Update", 1).Float(38400)
                                 .Call("miniMap.Render", 2).Bytes("10", grp::kUnicode).Float(10)
                                 .Call("miniMap.GetInfo", 2).Tag(grp::kTuple).Float(10)
                                 .Call("miniMap.RenderAtlas", 1).Float(0)
                                 .Call("miniMap.GetAtlasInfo", 2).Float(1).Bytes("y")
                                 .Call("miniMap.AddWayPoint", 4).Bytes("1").Float(2).Float(3).Bytes("Well")
                                 .Call("miniMap.AddWayPoint", 4).Int(1).Float(2).Float(3).Int(4)
                                 .Call("miniMap.RemoveWayPoint", 1).Tag(grp::kTuple)
                                 .Call("miniMap.RegisterAtlasWindow", 0)
                                 .Call("miniMap.GetGuildAreaID", 1).Float(1)
                                 .Call("miniMap.SetAutoHuntRangeStatus", 1).Bytes("on")
                                 .Call("miniMap.SetAutoHuntRange", 0)
                                 .bytes());
  // clang-format on
  // The minimap and its atlas destroyed by a finalizer while the answers are made.
  const auto atlas = [](auto& w) {
    // The atlas is loaded before the way point is added, and the number 9 and its position are the
    // same as in the atlas input above.
    w.Call("miniMap.LoadAtlas", 0)
        .Call("miniMap.AddWayPoint", 4)
        .Int(9)
        .Float(3000)
        .Float(4000)
        .Bytes("Well");
  };
  seeds.AddEach("collector removes the way point",
                grp::Collected<CallWriter>(4, "miniMap.RemoveWayPoint", atlas, [](auto& w) {
                  // The position asked about repeats the numbers the way point was added with,
                  // 3000 and 4000, to aim the answer at the point being removed.
                  w.Call("miniMap.GetAtlasInfo", 2).Float(3000).Float(4000);
                }));
  seeds.AddEach("collector destroys the minimap",
                grp::Collected<CallWriter>(4, "miniMap.Destroy", atlas, [](auto& w) {
                  // 74, 74 is the same position that the frame input asks GetInfo about.
                  w.Call("miniMap.GetInfo", 2).Float(74).Float(74);
                }));
  // The destroying call is the same as in the group before; only the question differs, and it
  // takes no arguments.
  seeds.AddEach("collector destroys the atlas",
                grp::Collected<CallWriter>(4, "miniMap.Destroy", atlas,
                                           [](auto& w) { w.Call("miniMap.GetAtlasSize", 0); }));
}
