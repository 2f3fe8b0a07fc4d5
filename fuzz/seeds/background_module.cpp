// Script call sequences for background_module_fuzz: a world walked without a map, then into the
// fuzz map by WarpTest and LoadMap with its view distances, snow, shadows and guild areas drawn;
// environment files registered over the current record; range and argument errors; the map destroyed
// by the cycle collector inside the answers.
#include "FuzzSeeds.h"
#include "background_calls.h"

// Builds six named byte strings, each a list of calls the target plays back against the background
// module. A CallWriter appends a call's row and argument count, then one method per argument adds
// its tagged value, so the count has to agree with what follows it. Order inside a seed matters,
// because calls work on the world that earlier rows set up. Five seeds are written as one chain on
// a temporary writer; the last needs a loop and keeps its writer in a variable.
NERIM_FUZZ_SEEDS(background_module_fuzz) {
  using nerim::fuzz::background::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("without a map", CallWriter()
                                 .Call("background.GetDistanceSetInfo", 0)
                                 .Call("background.GetRenderedSplatNum", 0)
                                 .Call("background.GetHeight", 2).Float(100).Float(100)
                                 .Call("background.Render", 0)
                                 .Call("background.SetViewDistanceSet", 2).Int(0).Float(20000)
                                 .Call("background.GlobalPositionToMapInfo", 2).Int(100).Int(100)
                                 .bytes());
  // Setup comes first: the warp brings in a map, then view distance, snow and shadow settings are
  // made, then one Update at (100, 100, 0) precedes the drawing. The sky is drawn before
  // BeginEnvironment, while Render and RenderWater stand between it and EndEnvironment. The splat
  // count is asked for only after Render, so there is a drawn frame to count.
  seeds.Add("a warp and frames", CallWriter()
                                     .Call("background.Initialize", 0)
                                     .Call("background.WarpTest", 2).Int(1).Int(1)
                                     .Call("background.SetViewDistanceSet", 2).Int(0).Float(20000)
                                     .Call("background.EnableSnow", 1).Int(1)
                                     .Call("background.SetShadowTargetLevel", 1).Int(3)
                                     .Call("background.SetShadowQualityLevel", 1).Int(2)
                                     .Call("background.Update", 3).Float(100).Float(100).Float(0)
                                     .Call("background.RenderCharacterShadowToTexture", 0)
                                     .Call("background.RenderSky", 0)
                                     .Call("background.BeginEnvironment", 0)
                                     .Call("background.Render", 0)
                                     .Call("background.RenderWater", 0)
                                     .Call("background.EndEnvironment", 0)
                                     .Call("background.GetRenderedSplatNum", 0)
                                     .Call("background.GetPickingPoint", 0)
                                     .Call("background.VisibleGuildArea", 0)
                                     .Call("background.SetXMasTree", 1).Int(5)
                                     .bytes());
  // Enters the map by name and position instead of by warp. The environment file is registered
  // under number 0, the same number SetEnvironmentData then selects, so the two must change
  // together. Destroy comes last, with the environment still set.
  seeds.Add("load and environments", CallWriter()
                                         .Call("background.Initialize", 0)
                                         .Call("background.LoadMap", 4).Bytes("fuzzmap").Float(100).Float(100).Float(0)
                                         .Call("background.RegisterEnvironmentData", 2).Int(0)
                                             .Bytes("d:/tolv work/environment/fuzzmap.msenv")
                                         .Call("background.SetEnvironmentData", 1).Int(0)
                                         .Call("background.SetEnvironmentFog", 1).Tag(grp::kBool).Tag(grp::kInt8)
                                         .Call("background.SelectViewDistanceNum", 1).Int(0)
                                         .Call("background.GetFarClip", 0)
                                         .Call("background.Destroy", 0)
                                         .bytes());
  // No Initialize or map comes first, so these calls meet a module without a world. Numbers lie on
  // both sides of a range, such as parts 6 and -1, and the warp takes values at the ends of a
  // 32-bit int. LoadMap gets a single number where the seed above passes a name and three floats.
  seeds.Add("range and argument errors", CallWriter()
                                             .Call("background.SetVisiblePart", 2).Int(6).Int(1)
                                             .Call("background.SetVisiblePart", 2).Int(-1).Int(0)
                                             .Call("background.SetSplatLimit", 1).Int(-1)
                                             .Call("background.SetViewDistanceSet", 2).Int(5).Float(1000)
                                             .Call("background.SelectViewDistanceNum", 1).Tag(grp::kHuge)
                                             .Call("background.SetRenderSort", 1).Int(7)
                                             .Call("background.WarpTest", 2).Int(-2147483647).Int(2147483647)
                                             .Call("background.GetHeight", 2).Tag(grp::kNone).Float(1)
                                             .Call("background.LoadMap", 1).Int(5)
                                             .bytes());
  // The map destroyed by a finalizer while its answers are made.
  CallWriter answers;
  // The first round needs a map to destroy, so one warp is made before the loop.
  answers.Call("background.Initialize", 0).Call("background.WarpTest", 2).Int(1).Int(1);
  // The rounds differ only in the value handed to ArmCollector: 0, 1, then 2.
  for (int after = 0; after < 3; ++after) {
    // Arming holds for the next row, so each ArmCollector must stand directly before the call it
    // is meant for. The warps put a map back for later calls; none stands between the first two
    // armed calls, so the second may find the map already gone. With nullptr the collector is
    // armed without naming a destroyer.
    answers.ArmCollector("background.Destroy", after).Call("background.GlobalPositionToMapInfo", 2).Int(100).Int(100)
        .ArmCollector("background.Destroy", after).Call("background.GetCurrentMapName", 0)
        .Call("background.WarpTest", 2).Int(1).Int(1)
        .ArmCollector("background.Destroy", after).Call("background.GetDistanceSetInfo", 0)
        .ArmCollector(nullptr, after).Call("background.GlobalPositionToLocalPosition", 2).Int(100).Int(100)
        .Call("background.WarpTest", 2).Int(1).Int(1);
  }
  // All three rounds go into one input, 12 armed calls and 7 warps, so each round starts from what
  // the previous one left.
  seeds.Add("collector destroys the map inside the answers", answers.bytes());
  // clang-format on
}
