// Script call sequences for effect_module_fuzz: effects registered, created, moved, stepped, drawn
// and deleted, then used again; indexed projectile scripts; arguments of wrong types and counts.
// And the effect deleted by the cycle collector inside a call.
#include "FuzzSeeds.h"
#include "effect_calls.h"

// Each seed is one byte string that a chained CallWriter builds, and the calls run in the order
// written. The count given to Call has to match the arguments chained after it, because the bytes
// of the next call follow directly. Handle(0) stands for an index that an earlier call answered,
// so an effect is created before it is moved or deleted, and is named again after its deletion on
// purpose.
NERIM_FUZZ_SEEDS(effect_module_fuzz) {
  using nerim::fuzz::effect::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("effects", CallWriter()
                           .Call("effect.RegisterEffect", 1).Bytes("fx/spark.mse")
                           .Call("effect.CreateEffect", 1).Bytes("fx/spark.mse")
                           .Call("effect.SetPosition", 4).Handle(0).Float(10).Float(-20).Float(30)
                           .Call("effect.Update", 0)
                           .Call("effect.Render", 0)
                           .Call("effect.DeleteEffect", 1).Handle(0)
                           .Call("effect.SetPosition", 4).Handle(0).Float(1).Float(2).Float(3)
                           .Call("effect.Render", 0)
                           .bytes());
  // Nothing is registered in this input, so both creations ask for unknown effects and Handle(0)
  // has no created effect behind it. The second path is fx/spark.mse spelt with capitals and a
  // backslash.
  seeds.Add("unregistered", CallWriter()
                                .Call("effect.CreateEffect", 1).Bytes("fx/never.mse")
                                .Call("effect.DeleteEffect", 1).Handle(0)
                                .Call("effect.CreateEffect", 1).Bytes("FX\\Spark.mse")
                                .Call("effect.Update", 0)
                                .bytes());
  // 258 does not fit in a byte: cut to eight bits it would become 2, the value the third call
  // passes.
  seeds.Add("projectiles", CallWriter()
                               .Call("effect.RegisterIndexedFlyData", 3).Int(1).Int(0).Bytes("fly/arrow.msf")
                               .Call("effect.RegisterIndexedFlyData", 3).Int(1).Int(258).Bytes("fly/arrow.msf")
                               .Call("effect.RegisterIndexedFlyData", 3).Int(-1).Int(2).Bytes("fly/none.msf")
                               .bytes());
  // The counts are wrong for the methods, not for the stream: SetPosition gets 2 arguments instead
  // of 4 and Update 3 instead of none, yet each count equals the arguments written, so the
  // following calls still decode.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("effect.RegisterEffect", 1).Tag(grp::kNone)
                                 .Call("effect.CreateEffect", 1).Int(5)
                                 .Call("effect.SetPosition", 2).Handle(0).Tag(grp::kHuge)
                                 .Call("effect.SetPosition", 4).Tag(grp::kTuple).Float(1).Float(2).Float(3)
                                 .Call("effect.DeleteEffect", 1).Tag(grp::kHuge)
                                 .Call("effect.RegisterIndexedFlyData", 3).Int(1).Bytes("0").Int(7)
                                 .Call("effect.Update", 3).Int(1).Int(2).Int(3)
                                 .bytes());
  // clang-format on
  // The effect deleted by a finalizer while the answers are made.
  seeds.AddEach("collector deletes the effect",
                grp::Collected<CallWriter>(
                    4, "effect.DeleteEffect",
                    [](auto& w) {
                      // The effect must exist before the measured call, since Handle(0) in the
                      // second function names the index this creation answers.
                      w.Call("effect.RegisterEffect", 1)
                          .Bytes("fx/spark.mse")
                          .Call("effect.CreateEffect", 1)
                          .Bytes("fx/spark.mse");
                    },
                    [](auto& w) { w.Call("effect.SetPosition", 4).Handle(0).Float(1).Float(2).Float(3); }));
}
