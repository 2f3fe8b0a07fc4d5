// Script call sequences for character_modules_fuzz: characters created, selected, driven and deleted;
// races described with and without a selection; point effects, affects and emoticons by VID; the
// monster table by vnum, by VID and by name; arguments of wrong types and counts.
// And the characters and the monster table destroyed by the cycle collector inside the answers.
#include "FuzzSeeds.h"
#include "character_calls.h"

// Builds the starting inputs for the fuzzer of the character scripts, each a chain of calls that a
// fresh CallWriter turns into bytes. Call gives a method's name and its argument count, the links
// after it supply the arguments, and bytes() ends the chain. Order matters inside a chain, because
// a created race or a selected character serves the calls that follow. The first five seeds are
// single inputs passed to Add; the others come from grp::Collected, which pairs a destroying call
// with a reading one, and go to AddEach.
NERIM_FUZZ_SEEDS(character_modules_fuzz) {
  using nerim::fuzz::characters::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("chr", CallWriter()
                       .Call("chr.CreateInstance", 1).Int(20)
                       .Call("chr.CreateInstance", 2).Int(21).Tag(grp::kNone)
                       .Call("chr.SelectInstance", 1).Int(2)
                       .Call("chr.SetRotation", 1).Float(0)
                       .Call("chr.GetRotation", 0)
                       .Call("chr.SetDirection", 1).Int(3)
                       .Call("chr.SetPixelPosition", 3).Int(100).Int(-200).Int(0)
                       .Call("chr.Die", 0)
                       .Call("chr.Update", 0)
                       .Call("chr.Deform", 0)
                       .Call("chr.Render", 0)
                       .Call("chr.Pick", 0)
                       .Call("chr.IsAffect", 2).Int(3).Int(64)
                       .Call("chr.RaceToSex", 1).Int(9)
                       .Call("chr.GetNameByVID", 1).Int(99)
                       .Call("chr.testSetRideMan", 3).Int(100).Int(100).Int(20030)
                       .Call("chr.DeleteInstance", 1).Int(2)
                       .Call("chr.SetDirection", 1).Int(2)
                       .bytes());
  // RegisterMotionData comes first while this input has selected no race, then twice more after
  // CreateRace and SelectRace have named race 500, so moving those two calls up would lose the
  // case without a selection. The later pair passes a fourth argument, 150 and then -1.
  // ToggleDirectionLine is called twice, so the second call undoes the first.
  seeds.Add("chrmgr", CallWriter()
                          .Call("chrmgr.RegisterMotionData", 3).Int(1).Int(1).Bytes("none.msa")
                          .Call("chrmgr.CreateRace", 1).Int(500)
                          .Call("chrmgr.SelectRace", 1).Int(500)
                          .Call("chrmgr.RegisterMotionMode", 1).Int(1)
                          .Call("chrmgr.RegisterMotionData", 4).Int(1).Int(1).Bytes("none.msa").Int(150)
                          .Call("chrmgr.RegisterMotionData", 4).Int(1).Int(1).Bytes("none.msa").Int(-1)
                          .Call("chrmgr.RegisterPointEffect", 2).Int(255).Bytes("fx.mse")
                          .Call("chrmgr.ShowPointEffect", 2).Int(-5).Int(1)
                          .Call("chrmgr.ToggleDirectionLine", 0)
                          .Call("chrmgr.ToggleDirectionLine", 0)
                          .Call("chrmgr.GetVIDInfo", 1).Int(5)
                          .Call("chrmgr.SetAffect", 3).Int(2).Int(70).Int(1)
                          .Call("chrmgr.SetEmoticon", 2).Int(3).Int(1)
                          .Call("chrmgr.RegisterTitleName", 2).Int(9).Bytes("x")
                          .Call("chrmgr.RegisterNameColor", 4).Int(1).Int(255).Int(0).Int(0)
                          .bytes());
  // The table is asked in three ways: GetMobsByName takes text, the ByVID methods take a
  // character's VID, and GetMonsterName and GetResist take a vnum. The -1 given to GetMonsterName
  // is a vnum below zero.
  seeds.Add("nonplayer", CallWriter()
                             .Call("nonplayer.GetMobsByName", 1).Bytes("")
                             .Call("nonplayer.GetMobsByName", 1).Bytes("MON")
                             .Call("nonplayer.GetVnumByVID", 1).Int(2)
                             .Call("nonplayer.GetLevelByVID", 1).Int(99)
                             .Call("nonplayer.GetResist", 2).Int(101).Int(11)
                             .Call("nonplayer.GetEventTypeByVID", 1).Int(4)
                             .Call("nonplayer.GetMonsterName", 1).Int(-1)
                             .bytes());
  // The methods are real ones from the table; only the arguments are off. ShowPointEffect gets one
  // argument where the "chrmgr" seed gives it two, and that one is 1e30, beyond even a 64-bit
  // integer (about 9.2e18). GetMobsByName gets the number 3 instead of text.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("chr.CreateInstance", 2).Int(30).Tag(grp::kTuple)
                                 .Call("chr.SelectInstance", 1).Tag(grp::kHuge)
                                 .Call("chrmgr.SetShapeModel", 2).Tag(grp::kUnicode).Int(0)
                                 .Call("chrmgr.ShowPointEffect", 1).Float(1e30f)
                                 .Call("nonplayer.GetMobsByName", 1).Int(3)
                                 .Call("chr.MoveToDestPosition", 3).Tag(grp::kHuge).Int(1).Int(2)
                                 .bytes());
  // A description whose numbers empty or grow it while it is read.
  seeds.Add("meddled description", CallWriter()
                                       .Call("chr.CreateInstance", 2).Int(22).Meddled({2, 2, 1, 0, 5, 2, 2, 9, 3, 3, 1})
                                       .Call("chr.SetPixelPosition", 3).Meddled({0, 1, 1, 4}).Int(1).Int(2)
                                       .bytes());
  // clang-format on
  // The characters and the monster table destroyed by a finalizer while the answers are made.
  const auto none = [](auto&) {};
  // Collected takes the destroying method, a lambda that writes calls to prepare the state, and a
  // lambda that writes the call whose answer is being made. Here the preparation is none, which
  // writes nothing, and the answer is the name of VID 3.
  seeds.AddEach("collector deletes the character",
                grp::Collected<CallWriter>(4, "chr.DeleteInstance", none,
                                           [](auto& w) { w.Call("chr.GetNameByVID", 1).Int(3); }));
  // Among the collector seeds this one alone needs preparation: it selects VID 2 first, then asks
  // for the position of the same VID. The destroyer is chr.Destroy, which takes the characters
  // together instead of one by one.
  seeds.AddEach("collector destroys the characters",
                grp::Collected<CallWriter>(
                    4, "chr.Destroy", [](auto& w) { w.Call("chr.SelectInstance", 1).Int(2); },
                    [](auto& w) { w.Call("chr.GetPixelPosition", 1).Int(2); }));
  // The same destroyer as in the seed before, but without a selection and with the question put
  // through chrmgr, so the lookup by VID is reached from the other module.
  seeds.AddEach("collector reads the characters' information",
                grp::Collected<CallWriter>(4, "chr.Destroy", none,
                                           [](auto& w) { w.Call("chrmgr.GetVIDInfo", 1).Int(2); }));
  // ReloadMobs is missing from kCharacterCalls, so an ordinary Call in these seeds cannot stand in
  // for it; it enters as a destroyer. The answer concerns vnum 101, which the "nonplayer" seed
  // also uses for GetResist.
  seeds.AddEach("collector reloads the monsters",
                grp::Collected<CallWriter>(4, "character_fuzz.ReloadMobs", none,
                                           [](auto& w) { w.Call("nonplayer.GetMonsterName", 1).Int(101); }));
  // The seed above reads one monster by its vnum. A search by name can gather several, so here the
  // reload may fall between two entries of one answer.
  seeds.AddEach("collector reloads the monsters of a search",
                grp::Collected<CallWriter>(4, "character_fuzz.ReloadMobs", none,
                                           [](auto& w) { w.Call("nonplayer.GetMobsByName", 1).Bytes(""); }));
}
