// Script call sequences for chat_module_fuzz: boards made, placed and drawn in every state with
// lines of every type; whisper windows with flags, boxes and positions, a partner window by its
// handle; the button maker clearing windows while they are walked; arguments of wrong types, counts
// and sizes.
// And the boards and whispers destroyed by the cycle collector inside the answers.
#include "FuzzSeeds.h"
#include "chat_calls.h"

// Builds the starting inputs for the fuzzer of the chat scripts, as chains of calls that a
// CallWriter turns into bytes. Boards are addressed by a number, whispers by the partner's name
// and windows by a handle, and each has to be made earlier in the same chain for later calls to
// find it. The first seeds are single inputs passed to Add. The last three groups share one
// preparation, the board lambda, and go to AddEach, each pairing a different destroying call with
// a call that reads chat data.
NERIM_FUZZ_SEEDS(chat_module_fuzz) {
  using nerim::fuzz::chat::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("boards", CallWriter()
                          .Call("chat.CreateChatSet", 1).Int(0)
                          .Call("chat.SetPosition", 3).Int(0).Int(10).Int(500)
                          .Call("chat.SetHeight", 2).Int(0).Int(120)
                          .Call("chat.AppendChat", 2).Int(0).Bytes("Aylin: hello")
                          .Call("chat.AppendChat", 2).Int(12).Bytes("blue")
                          .Call("chat.AppendChat", 2).Int(1).Bytes("#ebvs")
                          .Call("chat.AppendChatWithDelay", 3).Int(2).Bytes("later").Int(0)
                          .Call("chat.SetBoardState", 2).Int(0).Int(1)
                          .Call("chat.DisableChatMode", 2).Int(0).Int(3)
                          .Call("chat.SetEndPos", 2).Int(0).Float(0.0f)
                          .Call("chat.Update", 1).Int(0)
                          .Call("chat.Render", 1).Int(0)
                          .Call("chat.SetBoardState", 2).Int(0).Int(2)
                          .Call("chat.SetStep", 2).Int(0).Int(0)
                          .Call("chat.Update", 1).Int(0)
                          .Call("chat.GetLineCount", 1).Int(0)
                          .Call("chat.SetChatColor", 4).Int(3).Int(255).Int(256).Int(0)
                          .Call("chat.Close", 0)
                          .Call("chat.Clear", 0)
                          .bytes());
  // The window is registered first, so that Handle(0) has something to name when the whisper with
  // Elif is created. The same handle is used again for Ayse after wndMgr.Destroy, which makes it
  // the handle of a destroyed window; swapping those two calls would lose that case. For Mert,
  // ETag(0) is no third argument: the call declares two, and the byte belongs to the kNearHandle
  // tag before it. The link at the end has the nine fields of an item and one pair, 5 and -30.
  seeds.Add("whispers", CallWriter()
                            .Call("wndMgr.Register", 2).Tag(grp::kNone).Bytes("UI")
                            .Call("chat.CreateWhisper", 2).Bytes("Elif").Handle(0)
                            .Call("chat.AppendWhisper", 5).Int(0).Bytes("Elif").Bytes("Elif : hi").Int(1).Bytes("tr")
                            .Call("chat.AppendWhisper", 3).Int(5).Bytes("a").Bytes("gm")
                            .Call("chat.SetWhisperBoxSize", 3).Bytes("Elif").Float(100.0f).Float(48.0f)
                            .Call("chat.SetWhisperPosition", 2).Bytes("Elif").Float(2.0f)
                            .Call("chat.RenderWhisper", 3).Bytes("Elif").Float(10.0f).Float(20.0f)
                            .Call("chat.InitWhisper", 1).Tag(grp::kTuple)
                            .Call("chat.SeenWhisper", 1).Bytes("Elif")
                            .Call("chat.CreateWhisper", 2).Bytes("Mert").Tag(grp::kNearHandle).Tag(grp::ETag(0))
                            .Call("wndMgr.Destroy", 1).Handle(0)
                            .Call("chat.CreateWhisper", 2).Bytes("Ayse").Handle(0)
                            .Call("chat.GetLinkFromHyperlink", 1).Bytes("item:a:1:0:0:0:0:0:0:5:-30")
                            .bytes());
  // Flagged lines that wrap in a narrow box, an empire that is no byte, a name of 25 characters.
  seeds.Add("wrapped flagged whispers", CallWriter()
                                            .Call("chat.AppendWhisper", 5).Int(0).Bytes("nnnnnnnnnnnnnnnnnnnnnnnnn")
                                                .Bytes("whisper whisper whisper whisper whisper whisper whisper")
                                                .Int(2).Bytes("tr")
                                            .Call("chat.AppendWhisper", 5).Int(0).Bytes("nnnnnnnnnnnnnnnnnnnnnnnnn")
                                                .Bytes("x").Int(257).Bytes("tr")
                                            .Call("chat.SetWhisperBoxSize", 3).Bytes("nnnnnnnnnnnnnnnnnnnnnnnnn")
                                                .Float(30.0f).Float(48.0f)
                                            .Call("chat.RenderWhisper", 3).Bytes("nnnnnnnnnnnnnnnnnnnnnnnnn")
                                                .Float(10.0f).Float(20.0f)
                                            .bytes());
  // The numbers sit at the edges of their types. 2147483647 is the largest 32-bit int, and
  // -2147483647 is one above the smallest, so it can still be negated. 3e38 is finite, just under
  // the float limit of about 3.4e38, but the distance between 3e38 and -3e38 is 6e38 and no longer
  // fits. The box gets a width of zero and a negative height. IgnoreCharacter is called with no
  // argument at all and GetEmpire with three.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("chat.CreateChatSet", 1).Tag(grp::kHuge)
                                 .Call("chat.SetHeight", 2).Int(0).Int(2147483647)
                                 .Call("chat.SetStep", 2).Int(0).Int(-2147483647)
                                 .Call("chat.SetEndPos", 2).Int(0).Tag(grp::kFloat).Tag(grp::ETag(0xFF))
                                 .Call("chat.AppendChat", 2).Int(0).Bytes("u", grp::kUnicode)
                                 .Call("chat.RenderWhisper", 3).Bytes("Elif").Float(3e38f).Float(-3e38f)
                                 .Call("chat.SetWhisperBoxSize", 3).Bytes("Elif").Float(0.0f).Float(-1.0f)
                                 .Call("chat.IgnoreCharacter", 0)
                                 .Call("chat.GetEmpire", 3).Int(1).Int(2).Int(3)
                                 .bytes());
  // clang-format on
  // The boards and whispers destroyed by a finalizer while the answers are made.
  const auto board = [](auto& w) {
    // Prepares the state for the three collector groups below: board 0 with one line, and one
    // whisper line from Elif. Both kinds are made each time, so whichever of Close, ClearWhisper
    // and Clear a group names, there is something for it to destroy. The parameter is auto& so
    // that the lambda accepts the writer type Collected passes. Whoever adds an argument to a
    // chain here must raise the count in its Call as well.
    w.Call("chat.CreateChatSet", 1)
        .Int(0)
        .Call("chat.AppendChat", 2)
        .Int(0)
        .Bytes("Aylin: hello")
        .Call("chat.AppendWhisper", 5)
        .Int(0)
        .Bytes("Elif")
        .Bytes("Elif : hi")
        .Int(1)
        .Bytes("tr");
  };
  // Close is the destroyer here, and the preparation has made board 0 before it can run.
  seeds.AddEach("collector closes the board", grp::Collected<CallWriter>(4, "chat.Close", board, [](auto& w) {
                  // Asks for board 0, the very one the preparation made; another number would not
                  // meet the board being closed.
                  w.Call("chat.GetLineCount", 1).Int(0);
                }));
  // Uses the same preparation, but the destroyer is aimed at whispers, so the line from Elif is
  // what it finds.
  seeds.AddEach("collector clears the whisper",
                grp::Collected<CallWriter>(4, "chat.ClearWhisper", board, [](auto& w) {
                  // The text is the partner's name from the preparation and not a link with
                  // fields, such as the "whispers" seed gives this method.
                  w.Call("chat.GetLinkFromHyperlink", 1).Bytes("Elif");
                }));
  // Clear is a destroyer apart from Close, and the "boards" seed likewise calls both. The question
  // is again about board 0, this time about its visible lines.
  seeds.AddEach("collector clears the boards",
                grp::Collected<CallWriter>(4, "chat.Clear", board,
                                           [](auto& w) { w.Call("chat.GetVisibleLineCount", 1).Int(0); }));
}
