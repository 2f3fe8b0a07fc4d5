// Script call sequences for wndmgr_fuzz: windows of every kind made, driven, destroyed and used
// again; slot grids with items, cool times and cover buttons; text lines, pictures and buttons;
// trees with loops asked for; windows destroyed while a call reads its numbers; arguments of wrong
// types and counts. Handle 0 is the image the target hands every input; windows follow in the order
// they are made.
// And the windows destroyed by the cycle collector inside the answers; the window manager's events
// to windows whose objects the collector frees meanwhile, and the mouse handler let go.
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "wndmgr_calls.h"

// Builds the starting inputs of wndmgr_fuzz, each one a byte string that a CallWriter collects and
// seeds.Add stores under a name. The first seeds are scripts written out by hand, one for each
// family of windows. The later ones come from loops that arm the collector right before one call
// or event and shift its moment by a container at a time. Handles are plain positions, so a window
// call added or removed in a chain renumbers the windows made after it. The counts beside the
// names go into the input as they are written, so they have to match the arguments that follow.
NERIM_FUZZ_SEEDS(wndmgr_fuzz) {
  using nerim::fuzz::grp::kBool;
  using nerim::fuzz::grp::kHuge;
  using nerim::fuzz::grp::kNearHandle;
  using nerim::fuzz::grp::kNone;
  using nerim::fuzz::grp::kTuple;
  using nerim::fuzz::grp::kUnicode;
  using nerim::fuzz::wndmgr::CallWriter;
  // Keeps its closing slash because the file names are joined to it directly: art + "00.sub" has
  // to name a file inside the folder.
  const std::string art = "d:/tolv work/ui/public/slotactiveeffect/";

  // One call a line, its arguments beside it.
  // clang-format off

  seeds.Add("inventory", CallWriter()
                             .Call("RegisterGridSlotWindow", 2).Tag(kNone).Bytes("UI")
                             .Call("ArrangeSlot", 8).Handle(1).Int(0).Int(5).Int(9).Int(32).Int(32).Int(0).Int(0)
                             .Call("Show", 1).Handle(1)
                             .Call("SetSlot", 7).Handle(1).Int(0).Int(7).Int(1).Int(3).Handle(0).Tag(kTuple)
                             .Call("SetSlot", 6).Handle(1).Int(6).Int(8).Int(258).Int(1).Handle(0)
                             .Call("RefreshSlot", 1).Handle(1)
                             .Call("SetSlotCoolTime", 4).Handle(1).Int(0).Float(1).Float(0.9f)
                             .Call("ActivateSlot", 3).Handle(1).Int(0).Float(0.5f)
                             .Call("SetSlotBaseImage", 6).Handle(1).Bytes(art + "00.sub").Float(1).Float(1).Float(1).Float(1)
                             .Call("SetCoverButton", 8).Handle(1).Int(0).Bytes(art + "01.sub").Bytes("").Bytes("x").Bytes("")
                                 .Tag(kBool).Tag(kBool)
                             .Call("SetSlotCount", 3).Handle(1).Int(0).Int(12)
                             .Call("AttachIcon", 5).Int(1).Int(7).Int(0).Int(1).Int(3)
                             .Call("SelectSlot", 2).Handle(1).Int(0)
                             .Call("GetSlotCoolTime", 2).Handle(1).Int(0)
                             .Call("Destroy", 1).Handle(1)
                             .Call("SetSlot", 6).Handle(1).Int(0).Int(7).Int(1).Int(1).Handle(0)
                             .Call("ClearAllSlot", 1).Handle(1)
                             .bytes());
  // A window from RegisterSlotWindow gets its slot through AppendSlot, where the grid of the
  // inventory seed used ArrangeSlot, so slot 0 has to be appended before the calls that name it.
  // The scales are uneven on purpose of coverage: 2 by 0.5 for the slot, 2 by 2 for its base
  // image, 1.5 for the window, and a unit size of 48 by 0 that GetSlotUnitSize asks for
  // afterwards. The plain SetSlot near the end fills the scaled slot again with another item
  // number, 8 after 7.
  seeds.Add("mobile scales", CallWriter()
                                 .Call("RegisterSlotWindow", 2).Tag(kNone).Bytes("UI")
                                 .Call("AppendSlot", 6).Handle(1).Int(0).Int(0).Int(0).Int(32).Int(32)
                                 .Call("Show", 1).Handle(1)
                                 .Call("SetSlotUnitSize", 3).Handle(1).Int(48).Int(0)
                                 .Call("SetSlotScale", 9).Handle(1).Int(0).Int(7).Int(1).Int(1).Handle(0).Tag(kTuple)
                                     .Float(2).Float(0.5f)
                                 .Call("SetSlotBaseImageScale", 8).Handle(1).Bytes(art + "00.sub").Float(1).Float(1)
                                     .Float(1).Float(1).Float(2).Float(2)
                                 .Call("SetSlotCoolTime", 4).Handle(1).Int(0).Float(1).Float(0.5f)
                                 .Call("SetWindowScale", 2).Handle(1).Float(1.5f)
                                 .Call("SetTouchNative", 2).Handle(1).Int(1)
                                 .Call("SetTekDokunus", 1).Handle(1)
                                 .Call("GetSlotUnitSize", 1).Handle(1)
                                 .Call("SetSlot", 6).Handle(1).Int(0).Int(8).Int(1).Int(1).Handle(0)
                                 .Call("ClearAllSlot", 1).Handle(1)
                                 .bytes());
  // The text carries colour and link marks, so the calls after it work on marked text and not just
  // plain letters. SetFontColor comes in both its forms, three floats (count 4 with the handle)
  // and a single number (count 2). The position 70000 does not fit in 16 bits and -3 is negative.
  // SetMax(3) follows a text that is already longer than that, and the size and cursor are asked
  // for last, once the limits are in place.
  seeds.Add("text", CallWriter()
                        .Call("RegisterTextLine", 2).Tag(kNone).Bytes("TOP_MOST")
                        .Call("SetFontName", 2).Handle(1).Bytes("any")
                        .Call("SetText", 2).Handle(1).Bytes("|cFFFF0000red|r and |Hitem:1|h[x]|h")
                        .Call("SetFontColor", 4).Handle(1).Float(1).Float(0.5f).Float(0)
                        .Call("SetFontColor", 2).Handle(1).Int(-1)
                        .Call("SetFixedRenderPos", 3).Handle(1).Int(70000).Int(-3)
                        .Call("SetMax", 2).Handle(1).Int(3)
                        .Call("SetMultiLine", 2).Handle(1).Int(1)
                        .Call("SetLimitWidth", 2).Handle(1).Float(10)
                        .Call("Show", 1).Handle(1)
                        .Call("GetTextSize", 1).Handle(1)
                        .Call("GetCursorPosition", 1).Handle(1)
                        .bytes());
  // Four windows in the order made: image box 1, expanded image box 2, animated box 3, mark box 4.
  // Window 2 gets its picture from a text argument and not from a file name. The numbers reach
  // past the usual ranges: a scale of -1, a rendering rect with -0.5, a delay of -2.5 and a mark
  // index of -1. Window 1 is unloaded after it was shown, so it stays a visible window whose
  // picture was taken away.
  seeds.Add("pictures", CallWriter()
                            .Call("RegisterImageBox", 2).Tag(kNone).Bytes("UI")
                            .Call("LoadImage", 2).Handle(1).Bytes(art + "frames.png")
                            .Call("RegisterExpandedImageBox", 2).Tag(kNone).Bytes("UI")
                            .Call("LoadImageCaptcha", 2).Handle(2).Bytes("iVBORw0KGgo=")
                            .Call("SetScale", 3).Handle(2).Float(2).Float(-1)
                            .Call("SetRotation", 2).Handle(2).Float(45)
                            .Call("SetRenderingRect", 5).Handle(2).Float(0).Float(0).Float(-0.5f).Float(2)
                            .Call("RegisterAniImageBox", 2).Tag(kNone).Bytes("UI")
                            .Call("AppendImage", 2).Handle(3).Bytes(art + "00.sub")
                            .Call("AppendImage", 2).Handle(3).Bytes(art + "02.sub")
                            .Call("SetDelay", 2).Handle(3).Float(-2.5f)
                            .Call("RegisterMarkBox", 2).Tag(kNone).Bytes("UI")
                            .Call("MarkBox_SetIndex", 2).Handle(4).Int(-1)
                            .Call("Show", 1).Handle(1)
                            .Call("Show", 1).Handle(2)
                            .Call("Show", 1).Handle(3)
                            .Call("UnloadImage", 1).Handle(1)
                            .bytes());
  // Window 1 is the button, 2 the drag button and 3 the toggle button, and of these window 1 alone
  // is given a picture, which is the one GetUpVisualFileName asks about. The movement area of
  // window 2 has a negative number, -5. SetColor takes three numbers here, while the tree seed
  // calls it with one on a bar.
  seeds.Add("buttons", CallWriter()
                           .Call("RegisterButton", 2).Tag(kNone).Bytes("UI")
                           .Call("SetUpVisual", 2).Handle(1).Bytes(art + "03.sub")
                           .Call("Down", 1).Handle(1)
                           .Call("Flash", 1).Handle(1)
                           .Call("IsDown", 1).Handle(1)
                           .Call("RegisterDragButton", 2).Tag(kNone).Bytes("UI")
                           .Call("SetRestrictMovementArea", 5).Handle(2).Int(0).Int(0).Int(-5).Int(9)
                           .Call("RegisterToggleButton", 2).Tag(kNone).Bytes("UI")
                           .Call("GetUpVisualFileName", 1).Handle(1)
                           .Call("SetColor", 4).Handle(2).Int(1).Int(2).Int(3)
                           .bytes());
  // Window 2 goes under 1 and then 1 is asked to go under 2, which would close a loop; the
  // clipping mask also points from 1 to 2. Window 1 is locked when Destroy takes it, and Unlock,
  // which names no window, comes later. GetName and IsIn then ask window 2, whose parent was just
  // destroyed. The bar is the third window made, hence handle 3.
  seeds.Add("tree", CallWriter()
                        .Call("Register", 2).Tag(kNone).Bytes("UI")
                        .Call("Register", 2).Tag(kNone).Bytes("UI")
                        .Call("SetParent", 2).Handle(2).Handle(1)
                        .Call("SetParent", 2).Handle(1).Handle(2)
                        .Call("SetClippingMaskWindow", 2).Handle(1).Handle(2)
                        .Call("AddFlag", 2).Handle(1).Bytes("FLOAT")
                        .Call("AddFlag", 2).Handle(1).Bytes("sticky")
                        .Call("SetFocus", 1).Handle(2)
                        .Call("Lock", 1).Handle(1)
                        .Call("KillFocus", 1).Handle(1)
                        .Call("Destroy", 1).Handle(1)
                        .Call("GetName", 1).Handle(2)
                        .Call("IsIn", 2).Handle(2).Tag(kBool)
                        .Call("Unlock", 0)
                        .Call("RegisterBar3D", 2).Tag(kNone).Bytes("CURTAIN")
                        .Call("SetColor", 2).Handle(3).Int(5)
                        .bytes());
  // Tags stand where a window's handle belongs, and SetSlot gets handle 0, an image, in place of a
  // window. Texts and floats sit where other types are expected, so the reading of arguments is
  // tried before any window work begins.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("Show", 1).Tag(kHuge)
                                 .Call("SetText", 2).Tag(kTuple).Bytes("x", kUnicode)
                                 .Call("Register", 2).Tag(kNone).Bytes("NOPE")
                                 .Call("SetWindowPosition", 3).Tag(kNearHandle).Float(1).Float(2)
                                 .Call("SetSlot", 7).Handle(0).Int(0).Int(1).Int(1).Int(1).Handle(0).Tag(kNone)
                                 .bytes());
  // Windows destroyed by a number of the call while the call reads it (the window stays allocated,
  // cleared: its slots, images and text go).
  seeds.Add("destroyed while read", CallWriter()
                                        .Call("RegisterGridSlotWindow", 2).Tag(kNone).Bytes("UI")
                                        .Call("ArrangeSlot", 8).Handle(1).Int(0).Int(3).Int(3).Int(32).Int(32).Int(0).Int(0)
                                        .Call("SetSlot", 6).Handle(1).Int(0).Killer().Int(1).Int(1).Handle(0)
                                        .Call("RegisterSlotWindow", 2).Tag(kNone).Bytes("UI")
                                        .Call("AppendSlot", 6).Handle(2).Int(0).Int(0).Killer().Int(32).Int(32)
                                        .Call("SetSlotCoolTime", 4).Handle(2).Int(0).Killer().Float(0.5f)
                                        .Call("RegisterTextLine", 2).Tag(kNone).Bytes("UI")
                                        .Call("SetText", 2).Handle(3).Bytes("text")
                                        .Call("SetFontColor", 4).Handle(3).Killer().Float(0.5f).Float(0)
                                        .Call("RegisterExpandedImageBox", 2).Tag(kNone).Bytes("UI")
                                        .Call("LoadImage", 2).Handle(4).Bytes(art + "00.sub")
                                        .Call("SetRenderingRect", 5).Handle(4).Float(0).Killer().Float(0).Float(1)
                                        .Call("Register", 2).Tag(kNone).Bytes("UI")
                                        .Call("SetWindowSize", 3).Handle(5).Int(10).Killer()
                                        .Call("Show", 1).Handle(5)
                                        .bytes());
  // clang-format on
  // The windows destroyed by a finalizer while the answers are made.
  const auto button = [&](CallWriter& w) {
    // Handle 1 is right only while the writer is still empty, since the button must be the first
    // window made. The picture is set so that the question for its file name has a name to answer
    // with.
    w.Call("RegisterButton", 2).Tag(kNone).Bytes("UI").Call("SetUpVisual", 2).Handle(1).Bytes(art + "03.sub");
  };
  // Each round lets the collection come one container later, from 0 to 3, so it falls at different
  // points while the answer is built. The arming counts for the next call alone, so it stands
  // directly before GetUpVisualFileName.
  for (int after = 0; after < 4; ++after) {
    CallWriter writer;
    button(writer);
    writer.ArmCollector("wndMgr.Destroy", after).Call("GetUpVisualFileName", 1).Handle(1);
    seeds.Add("collector destroys the button " + std::to_string(after), writer.bytes());
  }

  // Events to windows whose objects are script handlers (the kind bits of ScriptHandlers.h: 1
  // cyclic, 2 kept by the script, 8 its methods let the mouse handler go), the collector armed at
  // the event's first containers: an object dropped by the script and freed by that collection,
  // one the script keeps until a finalizer lets it go.
  struct Event {
    // Has to match a row of kWndMgrCalls letter for letter, since Call finds the method's byte by
    // comparing text.
    const char* name;
    // The length becomes the argument count, so {20, 20} is written as count 2 and two numbers.
    // The target takes counts modulo 13, so a list must stay at 12 or fewer.
    std::vector<int32_t> numbers;
  };
  // The points lie inside the window that placed() makes, 40 by 30 at the origin. The entry for
  // event.Focus has no numbers because its argument is a handle, which the event lambda writes
  // itself.
  const Event events[] = {
      {"event.Update", {}},        {"event.Render", {}},         {"event.Focus", {}},
      {"event.KeyDown", {7}},      {"event.KeyUp", {7}},         {"event.MouseMove", {20, 20}},
      {"event.MouseLeftButtonDown", {10, 10}}, {"event.MouseLeftButtonUp", {10, 10}},
      {"event.MouseWheel", {120}}, {"event.IMEKeyDown", {9}},
  };
  // Brings a window to the state where events can reach it, all before the collector is armed:
  // positioned, sized, shown, focused and with the mouse at (10, 10). It expects an empty writer,
  // as it calls its window handle 1.
  const auto placed = [](CallWriter& w, const char* kind, uint8_t handler) {
    // The handler takes the place of the None that the earlier seeds pass, so the window has a
    // script object behind it for the collector to free.
    w.Call(kind, 2).Handler(handler).Bytes("UI")
        .Call("SetWindowPosition", 3).Handle(1).Int(0).Int(0)
        .Call("SetWindowSize", 3).Handle(1).Int(40).Int(30)
        .Call("Show", 1).Handle(1)
        .Call("event.Focus", 1).Handle(1)
        .Call("event.MouseMove", 2).Int(10).Int(10);
  };
  const auto event = [](CallWriter& w, const Event& e) {
    // Wrapped in a std::string so that the text is compared; two const char pointers would be
    // compared by address.
    if (std::string(e.name) == "event.Focus") {
      w.Call(e.name, 1).Handle(1);
      return;
    }
    w.Call(e.name, uint8_t(e.numbers.size()));
    for (int32_t number : e.numbers) w.Int(number);
  };
  // One way for a window's object to go away: its kind bits and what the armed collection runs.
  struct Dropped {
    const char* name;
    uint8_t handler;
    // Null lets the collection itself free the object; otherwise a name from kWndMgrDestroyers, as
    // ArmCollector aborts on any other.
    const char* destroyer;
  };
  // The object the script keeps needs DropKept, since a collection alone cannot free what is still
  // referenced. The three others have bit 1, cyclic, and go without a destroyer. With ten events
  // and two moments each, the four rows give 4 * 10 * 2 = 80 seeds.
  for (const Dropped& d : {Dropped{"garbage", 1, nullptr}, Dropped{"kept until a finalizer", 2, "fuzzhandlers.DropKept"},
                           Dropped{"answering None", 1 | 32, nullptr}, Dropped{"raising", 1 | 12, nullptr}}) {
    for (const Event& e : events) {
      for (int after = 0; after < 2; ++after) {
        // A new writer for each seed restarts the handles, so the window is number 1 again.
        CallWriter writer;
        placed(writer, "Register", d.handler);
        // ArmCollector returns the same writer, so its row lands just before the event's. The
        // focus and mouse move from placed() have already run unarmed.
        event(writer.ArmCollector(d.destroyer, after), e);
        seeds.Add(std::string("window object ") + d.name + " " + e.name + " " + std::to_string(after), writer.bytes());
      }
    }
  }
  // A slot window's and a button's own events.
  for (int after = 0; after < 2; ++after) {
    CallWriter slot;
    placed(slot, "RegisterSlotWindow", 1);
    // Slot 3 covers 32 by 32 from the window's corner, so the press at (10, 10) falls on it.
    slot.Call("AppendSlot", 6).Handle(1).Int(3).Int(0).Int(0).Int(32).Int(32);
    slot.ArmCollector(nullptr, after).Call("event.MouseLeftButtonDown", 2).Int(10).Int(10);
    seeds.Add("slot object garbage " + std::to_string(after), slot.bytes());
    // This name hides the lambda button from here to the end of the loop body; the button is made
    // through placed() instead, to have a handler.
    CallWriter button;
    placed(button, "RegisterButton", 1);
    // The press goes in before the arming, so the collection falls into the release that follows
    // it.
    button.Call("event.MouseLeftButtonDown", 2).Int(10).Int(10);
    button.ArmCollector(nullptr, after).Call("event.MouseLeftButtonUp", 2).Int(10).Int(10);
    seeds.Add("button object garbage " + std::to_string(after), button.bytes());
  }
  // The mouse handler let go by a finalizer while it is asked, or by its own method.
  for (int after = 0; after < 3; ++after) {
    CallWriter writer;
    // The handler is set a second time because the first DropHandler may have let it go, and the
    // collector is armed again because each arming serves one call. The icon is attached before
    // the right button's release, so that event meets an attached icon.
    writer.Call("SetMouseHandler", 1).Handler(0)
        .ArmCollector("fuzzhandlers.DropHandler", after).Call("event.DeattachIcon", 0)
        .Call("SetMouseHandler", 1).Handler(0)
        .Call("AttachIcon", 5).Int(1).Int(7).Int(0).Int(1).Int(1)
        .ArmCollector("fuzzhandlers.DropHandler", after).Call("event.MouseRightButtonUp", 2).Int(5).Int(5);
    seeds.Add("mouse handler let go " + std::to_string(after), writer.bytes());
  }
  // Kind 8 drops the handler from inside its own method, so no collector is armed. The second
  // event.DeattachIcon comes when the first may already have left no handler.
  seeds.Add("mouse handler lets itself go", CallWriter()
                                                .Call("SetMouseHandler", 1).Handler(8)
                                                .Call("event.DeattachIcon", 0)
                                                .Call("event.DeattachIcon", 0)
                                                .bytes());
  // An answer of a rewritten format made while another is being made.
  for (int after = 0; after < 3; ++after) {
    CallWriter writer;
    // The same name is both destroyer and call: while the outer answer is being made, the
    // collection starts an inner one.
    writer.ArmCollector("fuzzhandlers.Rewritten", after).Call("fuzzhandlers.Rewritten", 1).Int(1);
    seeds.Add("rewritten inside rewritten " + std::to_string(after), writer.bytes());
  }
}
