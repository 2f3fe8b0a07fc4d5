// The feature-window records of the Game phase (acce, switchbot, cube, chest drops, captcha, rank,
// equipment view, soul roulette, dragon-soul refine, voice frames), each followed by a ping.
#include "NetRecordTable.h"

namespace nerim::test::net {
namespace {

using NetFeatureTest = NetRecordTableTest;

// Builds a combination record of 27 bytes in which only the sub-header, window flag and slot vary.
// The rows below show how these are used: sub-headers 0 to 3 become actions 1 to 4, and 4 gives
// action 4 again.
Bytes Acce(uint8_t subheader, uint8_t window, uint8_t slot) {
  return Writer().U8(215).U8(subheader).U8(window).U64(500).U8(slot).U8(1).U16(9).U32(85).U32(1).U32(2).bytes;
}

// Builds the 51-byte body of a slot update: 6 bytes of slot, number and count, six sockets of 4
// bytes and seven attributes of 3. Negative values are written as their 16-bit pattern, so -30
// goes out as 65506 and must come back as -30.
Bytes SlotUpdate(uint8_t slot) {
  Writer w;
  w.U8(slot).U32(12345).U8(3);
  for (uint32_t i = 0; i < 6; ++i) w.U32(100 + i);
  for (int i = 0; i < 7; ++i) w.U8(static_cast<uint8_t>(i + 1)).U16(static_cast<uint16_t>(-10 * i));
  return w.bytes;
}

TEST_F(NetFeatureTest, AcceSwitchbotCubeAndChestRecords) {
  // Mirrors SlotUpdate(2) in the order the player must receive it: the count, then sockets 0 to 5,
  // then attributes 0 to 6. Attribute 3, for example, has type 4 and value -30. A change to
  // SlotUpdate needs the same change here.
  Strings slotCalls = {"SetItemCount(11:2, 3)"};
  for (int i = 0; i < 6; ++i)
    slotCalls.push_back("SetItemRavokSocket(11:2, " + std::to_string(i) + ", " + std::to_string(100 + i) +
                        ")");
  for (int i = 0; i < 7; ++i)
    slotCalls.push_back("SetItemAttribute(11:2, " + std::to_string(i) + ", " + std::to_string(i + 1) + ", " +
                        std::to_string(-10 * i) + ")");
  // The switchbot head takes 7 bytes, so a table body of 244 makes a total of 251 and a slot
  // update of 51 makes 58; 250 and 57 are one byte short. Adding 0x10000 to 251 leaves its low 16
  // bits unchanged, so only a check of the full 32-bit total can notice it. Unknown sub-headers
  // are still consumed, without a call to the game window.
  RunAll({
      {"the combination opens", Acce(0, 1, 0), true, {"game.ActAcce(1, 1)"}},
      {"the combination closes", Acce(1, 0, 0), true, {"game.ActAcce(2, 0)"}},
      {"a material in slot 0", Acce(2, 1, 0), true, {"game.ActAcce(3, 1)"}},
      {"a material in slot 1 shows its result",
       Acce(2, 1, 1),
       true,
       {"game.AlertAcce(1)", "game.ActAcce(3, 1)"}},
      {"a material removed", Acce(3, 1, 0), true, {"game.ActAcce(4, 1)"}},
      {"refined", Acce(4, 1, 0), true, {"game.ActAcce(4, 1)"}},
      {"an unknown combination sub-header",
       Acce(5, 1, 0),
       true,
       {},
       {},
       "RecvAccePacket: unknown subheader 5"},
      {"the switchbot's table", packet::Switchbot(0, Bytes(244, 0)), true, {"game.RefreshSwitchbotWindow()"}},
      {"a table of total 250", packet::Switchbot(0, Bytes(243, 0)), false, {}},
      {"a slot update",
       packet::Switchbot(1, SlotUpdate(2)),
       true,
       {"game.RefreshSwitchbotItem(2)"},
       slotCalls},
      {"a slot update of total 57", packet::Switchbot(1, Bytes(50, 0)), false, {}},
      {"a slot update of total 251", packet::Switchbot(1, Bytes(244, 0)), false, {}},
      {"a 32-bit total above the framed one",
       packet::Switchbot(0, Bytes(244, 0), 251 + 0x10000),
       false,
       {},
       {},
       "total 65787 is not the framed 251"},
      {"attributes with a remainder", packet::Switchbot(2, Bytes(23, 1)), true, {}},
      {"an unknown switchbot sub-header", packet::Switchbot(3, Bytes(4, 1)), true, {}},
      {"a switchbot record below its head", Writer().U8(171).U16(6).Fill(3, 0).bytes, false, {}},
      {"the crafting window opens",
       Writer().U8(173).U8(0).Fill(169, 7).bytes,
       true,
       {"game.BINARY_CUBE_RENEWAL_OPEN()"}},
      {"a recipe", Writer().U8(173).U8(2).Fill(169, 7).bytes, true, {}},
      {"chest drops with a remainder",
       [] {
         // Two complete drops followed by three stray bytes, too few for a third drop. Both drops
         // must be reported and the rest passed over.
         Bytes p = packet::ChestDrop(50, {{1, 2, 27, 3}, {4, 5, 28, 6}});
         p.insert(p.end(), {9, 9, 9});
         // The length must cover the added bytes, or they would be read as the start of the next
         // record. Rewriting its low byte is enough because the record stays below 256 bytes.
         p[1] = static_cast<uint8_t>(p.size());
         return p;
       }(),
       true,
       {"game.BINARY_AddChestDropInfo(50, 1, 2, 27, 3)", "game.BINARY_AddChestDropInfo(50, 4, 5, 28, 6)",
        "game.BINARY_RefreshChestDropInfo(50)"}},
      {"a chest without drops only refreshes",
       packet::ChestDrop(50, {}),
       true,
       {"game.BINARY_RefreshChestDropInfo(50)"}},
      {"a chest record below its head", packet::Dynamic16WithTotal(219, 6, {1, 2, 3}), false, {}},
  });
}

// The long expectations are built in the same loops or from the same formulas as the bytes, with
// values that depend on the index, so a shifted field or a swapped slot shows up in the
// comparison.
TEST_F(NetFeatureTest, CaptchaRankEquipmentRouletteAndRefineRecords) {
  Strings equipment = {"game.OpenEquipmentDialog(200)"};
  Writer view;
  // The record has a fixed size: 5 bytes of head and 32 slots of 50 bytes (4 + 1 + 6 * 4 + 7 * 3),
  // 1605 in all.
  view.U8(99).U32(200);
  for (int i = 0; i < 32; ++i) {
    view.U32(static_cast<uint32_t>(100 + i)).U8(1);
    for (int s = 0; s < 6; ++s) view.U32(static_cast<uint32_t>(s));
    for (int a = 0; a < 7; ++a) view.U8(static_cast<uint8_t>(a)).U16(static_cast<uint16_t>(-a));
    const std::string at = "200, " + std::to_string(i) + ", ";
    // Each slot gives 14 calls in this order: the item, six sockets, seven attributes. With the
    // opening call that makes 32 * 14 + 1 = 449.
    equipment.push_back("game.SetEquipmentDialogItem(" + at + std::to_string(100 + i) + ", 1)");
    for (int s = 0; s < 6; ++s)
      equipment.push_back("game.SetEquipmentDialogSocket(" + at + std::to_string(s) + ", " +
                          std::to_string(s) + ")");
    for (int a = 0; a < 7; ++a) {
      equipment.push_back("game.SetEquipmentDialogAttr(" + at + std::to_string(a) + ", " + std::to_string(a) +
                          ", " + std::to_string(-a) + ")");
    }
  }
  // Every sub-header gets the same 107-byte record, 7 bytes of head and 20 icons of 5, so the
  // record is full-sized even when the roulette only closes.
  auto roulette = [](uint8_t subheader) {
    Writer w;
    w.U8(145).U8(subheader).U32(70).U8(2);
    for (uint32_t i = 0; i < 20; ++i) w.U32(500 + i).U8(static_cast<uint8_t>(i + 1));
    return w.bytes;
  };
  // The 20 icons must reach the window before the call that opens it.
  Strings rouletteOpen;
  for (int i = 0; i < 20; ++i)
    rouletteOpen.push_back("game.BINARY_ROULETTE_ICON(" + std::to_string(i) + ", " + std::to_string(500 + i) +
                           ", " + std::to_string(i + 1) + ")");
  rouletteOpen.push_back("game.BINARY_ROULETTE_OPEN(70, 2)");
  // The sub-header selects the result: 0 opens with 0 and 12 opens with 3, 5 and 10 fail and pass
  // their own number on, 11 succeeds, and 4 does nothing.
  auto refine = [](uint8_t subheader) { return Writer().U8(209).U8(subheader).U8(1).U16(300).bytes; };
  // The rank entry uses distinct numbers because the script gets them in another order than the
  // record holds them: 1, 2, 3, 4 arrive as 1, 4, 2 and, after the name and the large value, 3.
  // That value, 5000000000, does not fit in 32 bits, so a cut would show. The turn reports the
  // first icon, 500 with count 1.
  RunAll({
      {"a captcha challenge",
       packet::Fixed(237, Writer().Text("12x7", 4096).bytes),
       true,
       {"game.BINARY_ShowCaptchaChallenge('12x7')"}},
      {"the captcha's release",
       packet::Fixed(237, Writer().Text("1000", 4096).bytes),
       true,
       {"game.BINARY_ShowCaptchaChallenge('1000')"}},
      {"a rank entry",
       Writer()
           .U8(226)
           .Text("ann", 25)
           .U32(1)
           .U32(2)
           .U32(3)
           .U32(4)
           .U64(5000000000ull)
           .U8(6)
           .Text("x", 14)
           .U32(7)
           .bytes,
       true,
       {"game.BINARY_RANK_APPEND(1, 4, 2, 'ann', 5000000000L, 3, 6, 'x', 7)"}},
      {"another player's equipment", view.bytes, true, equipment},
      {"the roulette opens", roulette(0), true, rouletteOpen},
      {"the roulette closes", roulette(1), true, {"game.BINARY_ROULETTE_CLOSE()"}},
      {"the roulette turns", roulette(2), true, {"game.BINARY_ROULETTE_TURN(500, 1)"}},
      {"an unknown roulette sub-header", roulette(3), true, {}},
      {"the refine window opens", refine(0), true, {"game.BINARY_DragonSoulRefineWindow_Open(0)"}},
      {"the refine window opens with 3", refine(12), true, {"game.BINARY_DragonSoulRefineWindow_Open(3)"}},
      {"a refine fails (5)", refine(5), true, {"game.BINARY_DragonSoulRefineWindow_RefineFail(5, 1, 300)"}},
      {"a refine fails (10)",
       refine(10),
       true,
       {"game.BINARY_DragonSoulRefineWindow_RefineFail(10, 1, 300)"}},
      {"a refine succeeds", refine(11), true, {"game.BINARY_DragonSoulRefineWindow_RefineSucceed(1, 300)"}},
      {"an unknown refine sub-header", refine(4), true, {}},
  });
}

// A frame with data puts the speaking effect (291) on its speaker when the speaker is known, goes to
// voice chat and then to the game window.
TEST_F(NetFeatureTest, VoiceFrames) {
  // Must exist before the frames are delivered, as it collects what reaches voice chat over the
  // whole table.
  RecordingVoiceChat voice;
  // Chat types 1 to 3 pass, while 0 and 4 are refused. A raw frame (flag 0) of 3 bytes is refused,
  // but a compressed one (flag 1) of 3 bytes passes. The name must end within its 25 bytes, so 25
  // letters leave no room for the NUL. The last argument of Voice overrides the stated data
  // length: 2 against 4 bytes present. A record shorter than its head fails earlier, with a log
  // text of its own.
  RunAll({
      {"a raw frame",
       packet::Voice(1, 0, "ann", 200, {1, 2, 3, 4}),
       true,
       {"game.BINARY_OnVoice('ann', 1)"},
       {},
       {},
       {"AttachSpecialEffect(200, 291)"}},
      {"a compressed frame of odd length",
       packet::Voice(3, 1, "ann", 200, {1, 2, 3}),
       true,
       {"game.BINARY_OnVoice('ann', 3)"},
       {},
       {},
       {"AttachSpecialEffect(200, 291)"}},
      {"a speaker not in sight",
       packet::Voice(2, 1, "bob", 300, {9}),
       true,
       {"game.BINARY_OnVoice('bob', 2)"}},
      {"a frame without data is consumed and ignored", packet::Voice(2, 0, "ann", 200, {}), true, {}},
      {"a raw frame of length 3", packet::Voice(1, 0, "ann", 200, {1, 2, 3}), false, {}},
      {"chat type 4", packet::Voice(4, 0, "ann", 200, {1, 2}), false, {}, {}, "INVALID VOICE CHAT PACKET"},
      {"chat type 0", packet::Voice(0, 0, "ann", 200, {1, 2}), false, {}, {}, "INVALID VOICE CHAT PACKET"},
      {"encoding flag 2",
       packet::Voice(1, 2, "ann", 200, {1, 2}),
       false,
       {},
       {},
       "INVALID VOICE CHAT PACKET"},
      {"a name without its NUL",
       packet::Voice(1, 0, std::string(25, 'v'), 200, {1, 2}),
       false,
       {},
       {},
       "INVALID VOICE CHAT PACKET"},
      {"a data length other than the total's",
       packet::Voice(1, 0, "ann", 200, {1, 2, 3, 4}, 2),
       false,
       {},
       {},
       "INVALID VOICE CHAT PACKET"},
      {"a voice record below its head",
       packet::Dynamic16WithTotal(182, 20, Bytes(17, 0)),
       false,
       {},
       {},
       "FAILED TO RECEIVE VOICE CHAT PACKET"},
  });
  // The fourth value is 300 in all three calls, also for ann, whose number in the record is 200,
  // so it is not the speaker's number. The last value is the count of data bytes: 4, 3 and 1.
  EXPECT_EQ(voice.TakeCalls(), (Strings{"OnRecvVoiceChatPacket('ann', 1, 0, 300, 4)",
                                        "OnRecvVoiceChatPacket('ann', 3, 1, 300, 3)",
                                        "OnRecvVoiceChatPacket('bob', 2, 1, 300, 1)"}))
      << "only frames with data that pass the checks";
  // The payloads must arrive byte for byte and in the order of sending.
  EXPECT_EQ(voice.data, (std::vector<Bytes>{{1, 2, 3, 4}, {1, 2, 3}, {9}}));
}

}  // namespace
}  // namespace nerim::test::net
