// Inputs for text_tail_fuzz, from what the session drives: the cast's tags with titles, levels, flags
// and phones; bubbles renewed, expired and outliving their speakers; item names stacked with owners,
// picked and selected; the input block; the module's calls with good and wrong arguments.
// And the tags cleared or their characters deleted by the cycle collector inside the answers.
#include <string>

#include "FuzzSeeds.h"
#include "text_tail_calls.h"

// Builds byte programs for the name tags, in which operations and module calls follow one another
// in the order they are written. TailWriter puts an operation down as 0xE0 plus its index, so
// Op(kChat) gives 0xE5, followed by plain argument bytes; Calls appends the finished bytes of a
// CallWriter, whose call bytes lie below 0xE0. The two kinds can therefore alternate in one input,
// and a call meets the state that the earlier steps left. The hand-written seeds cover tag parts,
// bubbles, items and wrong arguments, and a loop at the end makes the collector seeds.
NERIM_FUZZ_SEEDS(text_tail_fuzz) {
  using namespace nerim::fuzz::text_tail;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("parts", TailWriter()
                         .Op(kAttachTitle).Byte(4).Text("Hero").Colour(200, 100, 50, 255)
                         .Op(kAttachLevel).Byte(4).Text("Lv 30").Colour(152, 255, 51, 255)
                         .Op(kAttachFlag).Byte(4).Text("de")
                         .Op(kAttachFlag).Byte(0).Text("../x")
                         .Op(kAttachFlag).Byte(0).Text(std::string(40, 'a'))
                         .Op(kAttachPhone).Byte(4).Byte(1)
                         .Op(kEnablePKTitle).Byte(0)
                         .Op(kDetachTitle).Byte(4)
                         .Op(kCharacterColour).Byte(1).Colour(255, 0, 0, 255)
                         .Op(kDeleteCharacter).Byte(4)
                         .Op(kRegisterCharacter).Byte(2).Byte(4).Colour(255, 255, 255, 127).Byte(10)
                         .Calls(CallWriter()
                                    .Call("textTail.UpdateAllTextTail", 0)
                                    .Call("textTail.ShowAllTextTail", 0)
                                    .Call("textTail.UpdateShowingTextTail", 0)
                                    .Call("textTail.ArrangeTextTail", 0)
                                    .Call("textTail.Render", 0)
                                    .Call("textTail.GetPosition", 1).Handle(4)
                                    .Call("textTail.GetPosition", 1).Int(77))
                         .bytes());
  // Time passes twice: the bytes 0x80 0x02 are 0x0280, or 640 ms, and 0xFF 0xFF are 65535 ms, the
  // longest step two bytes can hold. Character 3 is deleted before IsChat asks for handle 3, and
  // the last calls register new bubbles after the long wait.
  seeds.Add("bubbles", TailWriter()
                           .Op(kChat).Byte(4).Text("merhaba")
                           .Op(kInfo).Byte(1).Text("info")
                           .Op(kChat).Byte(0).Text("renewed")
                           .Op(kTime).Byte(0x80).Byte(0x02)
                           .Op(kDeleteInstance).Byte(3)
                           .Calls(CallWriter()
                                      .Call("textTail.ShowAllTextTail", 0)
                                      .Call("textTail.UpdateShowingTextTail", 0)
                                      .Call("textTail.ArrangeTextTail", 0)
                                      .Call("textTail.IsChat", 1).Handle(3))
                           .Op(kTime).Byte(0xFF).Byte(0xFF)
                           .Calls(CallWriter()
                                      .Call("textTail.RegisterChatTail", 2).Handle(0).Bytes("Aylin: hi")
                                      .Call("textTail.RegisterInfoTail", 2).Handle(1).Bytes("x", grp::kUnicode)
                                      .Call("textTail.ArrangeTextTail", 0))
                           .bytes());
  // Item 1 gets the owner Elif and then an empty one, written as a length byte 0 with no text
  // after it, while item 0 gets no owner. The show calls come before ArrangeTextTail and Pick,
  // which work on the names being shown, and item 0 is deleted only after Render.
  seeds.Add("items", TailWriter()
                         .Op(kRegisterItem).Byte(0).Text("Sword").Byte(1)
                         .Op(kRegisterItem).Byte(1).Text("Shield").Byte(1)
                         .Op(kRegisterItem).Byte(2).Text("Bow").Byte(1)
                         .Op(kItemOwner).Byte(1).Text("Elif")
                         .Op(kItemOwner).Byte(1).Text("")
                         .Op(kItemOwner).Byte(2).Text("Mert")
                         .Calls(CallWriter()
                                    .Call("textTail.ShowItemTextTail", 1).Handle(0)
                                    .Call("textTail.ShowItemTextTail", 1).Handle(1)
                                    .Call("textTail.ShowItemTextTail", 1).Handle(2)
                                    .Call("textTail.UpdateShowingTextTail", 0)
                                    .Call("textTail.ArrangeTextTail", 0)
                                    .Call("textTail.Pick", 2).Int(400).Int(300)
                                    .Call("textTail.SelectItemName", 1).Handle(1)
                                    .Call("textTail.Render", 0))
                         .Op(kDeleteItem).Byte(0)
                         .Op(kInputBlock).Byte(1)
                         .bytes());
  // Call bytes are steps of the input language by themselves, so no TailWriter is needed. The
  // number passed to Call is the argument count, and the tagged arguments follow it; EnablePKTitle
  // declares one argument but gets two tags. Clear and Initialize come last so that they cannot
  // affect the calls before them.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("textTail.GetPosition", 0)
                                 .Call("textTail.Pick", 1).Tag(grp::kHuge)
                                 .Call("textTail.AttachTitle", 4).Handle(4).Bytes("Kind").Float(1.0f).Float(0.5f)
                                 .Call("textTail.AttachTitle", 5).Handle(4).Bytes("Kind").Float(1.0f).Float(0.5f).Float(0.2f)
                                 .Call("textTail.RegisterCharacterTextTail", 2).Int(3).Handle(5)
                                 .Call("textTail.EnablePKTitle", 1).Tag(grp::kFloat).Tag(grp::ETag(0xFF))
                                 .Call("textTail.ShowCharacterTextTail", 1).Int(-1)
                                 .Call("textTail.Clear", 0)
                                 .Call("textTail.Initialize", 0)
                                 .bytes());
  // clang-format on
  // The tags cleared or their characters deleted by a finalizer while the answers are made.
  for (const char* destroyer : {"textTail.Clear", "text_tail_fuzz.DeleteInstance"}) {
    // Two destroyers with the values 0 to 3 give eight seeds, each passing a different pair to
    // ArmCollector.
    for (int after = 0; after < 4; ++after) {
      // The writer is made anew in each round, since calls append to it and those of earlier
      // rounds would pile up. The collector is armed after the bubble is registered, and
      // GetPosition is the call that follows the arming.
      CallWriter calls;
      calls.Call("textTail.RegisterChatTail", 2)
          .Handle(4)
          .Bytes("merhaba")
          .ArmCollector(destroyer, after)
          .Call("textTail.GetPosition", 1)
          .Handle(4);
      // The title operation is written ahead of the calls, so it is attached before the collector
      // is armed. The name joins destroyer and number, as in "collector textTail.Clear 0", which
      // keeps the eight seeds apart.
      seeds.Add(
          std::string("collector ") + destroyer + " " + std::to_string(after),
          TailWriter().Op(kAttachTitle).Byte(4).Text("Hero").Colour(200, 100, 50, 255).Calls(calls).bytes());
    }
  }
}
