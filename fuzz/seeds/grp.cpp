// Script call sequences for grp_fuzz: image, text and text-bar handles made, used, deleted and used
// again; primitives and state calls; line splitting; arguments of wrong types and counts; every
// call with a number that destroys its handle's object when converted, and every image call with one
// that deletes its instance through an icon deleter.
// And the handles' objects destroyed by the cycle collector inside the answers.
#include <string>

#include "FuzzSeeds.h"
#include "grp_calls.h"

NERIM_FUZZ_SEEDS(grp_fuzz) {
  using nerim::fuzz::grp::CallWriter;
  using nerim::fuzz::grp::kHuge;
  using nerim::fuzz::grp::kNone;
  using nerim::fuzz::grp::kTuple;
  using nerim::fuzz::grp::kUnicode;

  // One call a line, its arguments beside it.
  // clang-format off

  seeds.Add("images", CallWriter()
                          .Call("grpImage.Generate", 1).Bytes("ui/white.png")
                          .Call("grpImage.GenerateExpanded", 1).Bytes("ui/white.png")
                          .Call("grpImage.SetPosition", 3).Handle(0).Float(10).Float(20)
                          .Call("grpImage.SetScale", 3).Handle(1).Float(2).Float(-1)
                          .Call("grpImage.SetRenderingRect", 5).Handle(1).Float(0).Float(0).Float(-0.5f).Float(2)
                          .Call("grpImage.Render", 1).Handle(1)
                          .Call("grpImage.Delete", 1).Handle(1)
                          .Call("grpImage.Render", 1).Handle(1)
                          .Call("grpImage.SetOrigin", 3).Handle(0).Float(1).Float(1)
                          .Call("grpImage.GetWidth", 1).Handle(0)
                          .bytes());
  seeds.Add("texts", CallWriter()
                         .Call("grpText.Generate", 0)
                         .Call("grpText.SetFontName", 2).Handle(0).Bytes("any")
                         .Call("grpText.SetText", 2).Handle(0).Bytes("|cFFFF0000red|r and |Hitem:1|h[x]|h")
                         .Call("grpText.SetFontColor", 4).Handle(0).Float(1).Float(0).Float(0)
                         .Call("grpText.Update", 1).Handle(0)
                         .Call("grpText.Render", 1).Handle(0)
                         .Call("grpText.GetSize", 1).Handle(0)
                         .Call("grpText.PixelPositionToCharacterPosition", 2).Handle(0).Int(9)
                         .Call("grpText.Destroy", 1).Handle(0)
                         .Call("grpText.GetText", 1).Handle(0)
                         .bytes());
  seeds.Add("text bars", CallWriter()
                             .Call("grp.CreateTextBar", 2).Int(300).Int(20)
                             .Call("grp.TextBarSetTextColor", 4).Handle(0).Int(255).Int(0).Int(0)
                             .Call("grp.TextBarTextOut", 4).Handle(0).Int(2).Int(3).Bytes("Hello")
                             .Call("grp.SetTextBarClipRect", 5).Handle(0).Int(0).Int(0).Int(100).Int(10)
                             .Call("grp.RenderTextBar", 3).Handle(0).Int(5).Int(6)
                             .Call("grp.TextBarGetTextExtent", 2).Handle(0).Bytes("abc")
                             .Call("grp.DestroyTextBar", 1).Handle(0)
                             .Call("grp.ClearTextBar", 1).Handle(0)
                             .bytes());
  seeds.Add("primitives", CallWriter()
                              .Call("grp.SetInterfaceRenderState", 0)
                              .Call("grp.PushState", 0)
                              .Call("grp.SetColor", 1).Int(int32_t(0xFF00FF00u))
                              .Call("grp.RenderRoundBox", 4).Int(0).Int(0).Int(10).Int(10)
                              .Call("grp.RenderGradationBar", 6).Int(0).Int(0).Int(8).Int(4).Int(-1).Int(5)
                              .Call("grp.PushMatrix", 0)
                              .Call("grp.Translate", 2).Float(1).Float(2)
                              .Call("grp.Rotate", 4).Float(90).Float(0).Float(0).Float(0)
                              .Call("grp.RenderCube", 6).Float(0).Float(0).Float(0).Float(1).Float(1).Float(1)
                              .Call("grp.SetViewport", 4).Float(0.5f).Float(0).Float(0.5f).Float(1)
                              .Call("grp.RestoreViewport", 0)
                              .Call("grp.SaveScreenShotToPath", 1).Bytes("../shot_")
                              .bytes());
  seeds.Add("splitting", CallWriter()
                             .Call("grpText.GetSplitingTextLineCount", 2).Bytes("abcdef|gh").Int(4)
                             .Call("grpText.GetSplitingTextLine", 3).Bytes("ab\xb0\xa1|").Int(3).Int(0)
                             .Call("grpText.GetSplitingTextLine", 3).Bytes("a\xb0").Int(-5).Int(7)
                             .bytes());
  seeds.Add("bad arguments", CallWriter()
                                 .Call("grpImage.Render", 1).Tag(kHuge)
                                 .Call("grpText.SetText", 2).Tag(kTuple).Bytes("x", kUnicode)
                                 .Call("grp.RenderLine", 3).Tag(kNone).Int(1).Float(2)
                                 .Call("grpImage.Generate", 1).Bytes("ui/white.png", kUnicode)
                                 .bytes());
  // clang-format on

  // Every call, after a handle of each kind, with a number that destroys the handle's object when
  // the call converts it (as its second, third or fourth argument).
  struct Round {
    int at;
    uint8_t argc;
  };
  const Round kRounds[] = {{1, 2}, {2, 4}, {3, 5}};
  for (const char* call : nerim::fuzz::grp::kGrpCalls) {
    CallWriter writer;
    int made = 0;
    for (const Round& round : kRounds) {
      writer.Call("grpText.Generate", 0)
          .Call("grpImage.Generate", 1)
          .Bytes("ui/white.png")
          .Call("grpImage.GenerateExpanded", 1)
          .Bytes("ui/white.png")
          .Call("grp.CreateTextBar", 2)
          .Int(64)
          .Int(16);
      // The kinds in the order of the destroyers: text, image, expanded image, text bar.
      for (uint8_t kind = 0; kind < 4; ++kind)
        writer.KillerCall(call, made + kind, round.at, round.argc, kind);
      made += 4;
    }
    seeds.Add(std::string("killer ") + call, writer.bytes());
  }

  // The image calls with a number that deletes their image instance through the item module's and
  // the skill module's icon deleters (destroyers 4 and 5).
  for (const char* call : nerim::fuzz::grp::kGrpCalls) {
    if (std::string(call).rfind("grpImage.", 0) != 0) continue;
    CallWriter writer;
    int made = 0;
    for (const Round& round : kRounds) {
      for (uint8_t destroyer : {uint8_t{4}, uint8_t{5}}) {
        writer.Call("grpImage.Generate", 1).Bytes("ui/white.png");
        writer.KillerCall(call, made++, round.at, round.argc, destroyer);
      }
    }
    seeds.Add(std::string("icon deleter ") + call, writer.bytes());
  }
  // The handles' objects destroyed by a finalizer while the answers are made.
  const auto text = [](auto& w) {
    w.Call("grpText.Generate", 0).Call("grpText.SetText", 2).Handle(0).Bytes("|cFFFF0000red|r and more");
  };
  seeds.AddEach("collector destroys the text",
                nerim::fuzz::grp::Collected<CallWriter>(
                    4, "grpText.Destroy", text, [](auto& w) { w.Call("grpText.GetText", 1).Handle(0); }));
  seeds.AddEach("collector destroys the text of a size",
                nerim::fuzz::grp::Collected<CallWriter>(
                    4, "grpText.Destroy", text, [](auto& w) { w.Call("grpText.GetSize", 1).Handle(0); }));
}
