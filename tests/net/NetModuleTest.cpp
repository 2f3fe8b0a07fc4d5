// The net module as the scripts call it: every method once with good arguments (what the game fake
// receives equals what the same request made from C++ sends) and once with bad ones (no crash, the
// bad-call result None, nothing sent); the item-position forms, the captcha range, the loot
// settings block, the module's own stores, the receive buffer, and the connection control.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NetClock.h"
#include "NetDoubles.h"
#include "NetSession.h"
#include "PythonMain.h"
#include "PythonNetworkStreamModule.h"

namespace nerim::test::net {
namespace {

using nerim::test::PyEval;
using NetModuleRequest = std::function<void(CPythonNetworkStream&)>;

// The exact bytes of SendTargetInfoLoadPacket(0xABCD): the header 89, then the 32-bit argument
// with its low byte first, so 0xABCD becomes CD AB 00 00. Drain looks for this sequence at the end
// of the stream, so the argument there and these bytes have to change together.
const Bytes kNetModuleMarker = {89, 0xCD, 0xAB, 0, 0};

// Puts the client into the game against a fake server and then compares what scripts cause on the
// wire. Call runs one script expression and gives back its repr; Drain gives back the bytes that
// reached the server since the previous Drain. A test alternates the two, because bytes left
// undrained would be counted with the next request.
class NetModuleTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // The static makes the registration and the import run once per process; later tests of this
    // fixture reuse the stored result. If it failed, the ASSERT below fails in each of them
    // instead of letting their scripts raise one by one.
    static const bool kRegistered = [] {
      initnet();
      return RunScript("import net");
    }();
    ASSERT_TRUE(kRegistered);
    // The clock exists before the game is entered, so the requests of the session are timed by it
    // and not by real time. Tests move it on by hand to get past the request filters.
    clock_ = std::make_unique<NetClock>(100000);
    player_ = std::make_unique<RecordingPlayer>();
    player_->hasMainActor = true;
    ASSERT_TRUE(EnterGame(server_));
    // Entering the game already sends bytes and calls windows. Both are skipped here: seen_ starts
    // behind the bytes received so far and TakeCalls throws the recorded calls away, so that a
    // test sees only what it causes itself.
    server_.Poll();
    seen_ = server_.received().size();
    TakeCalls();
  }
  // Releases in the reverse order of SetUp, and before the base fixture takes the connections
  // down. The resets do no harm if SetUp stopped early, since resetting an empty unique_ptr does
  // nothing.
  void TearDown() override {
    player_.reset();
    clock_.reset();
    NetTest::TearDown();
  }

  // What the client sent since the last drain, up to a marker request sent now.
  Bytes Drain() {
    clock_->Advance(2000);  // past every request filter
    // The marker travels on the same connection as the requests before it, and TCP keeps the
    // order. Once the marker has arrived, whatever was sent earlier has arrived too, so even
    // "nothing was sent" can be shown without waiting for a fixed time.
    EXPECT_TRUE(game_->SendTargetInfoLoadPacket(0xABCD));
    Bytes all;
    const bool marked = PollUntil([&] {
      server_.Poll();
      all = server_.received();
      // The size is tested first because the previous Drain left its own marker at the end of the
      // stream. Without this condition that old marker would match at once and the wait would end
      // before the new bytes came in. It also keeps the iterator below from reaching before the
      // start of a short buffer.
      return all.size() >= seen_ + kNetModuleMarker.size() &&
             std::equal(kNetModuleMarker.begin(), kNetModuleMarker.end(),
                        all.end() - static_cast<long>(kNetModuleMarker.size()));
    });
    // A plain EXPECT, since the fatal ASSERT form cannot be used in a function that returns a
    // value. It records the failure, so the empty result returned next cannot pass for a quiet
    // connection.
    EXPECT_TRUE(marked);
    if (!marked) return {};
    // Cuts out the part between the old mark and the new marker. With seen_ at 40 and a 4-byte
    // request, the stream is 49 bytes long: bytes 40 to 43 are returned and the last five are
    // dropped.
    Bytes sent(all.begin() + static_cast<long>(seen_),
               all.end() - static_cast<long>(kNetModuleMarker.size()));
    // The mark moves past the marker as well, otherwise the next Drain would return those five
    // bytes as the start of its answer.
    seen_ = all.size();
    return sent;
  }

  // Runs a script statement that stores its answer in `r`; the answer's repr.
  std::string Call(const std::string& call) {
    // Moves time on before the call, so that a request filter still running from the previous case
    // cannot swallow this one.
    clock_->Advance(2000);
    // An exception gives a text of its own, which differs from the repr of None. A method that
    // raises is therefore told apart from one that answers a bad call with None.
    if (!RunScript("r = " + call)) return "<raised>";
    // The repr keeps types apart: a returned string shows its quotes, so 'None' as text would not
    // match None, and '' is visible as an empty string.
    return PyEval("repr(r)");
  }

  FakePeer server_;
  std::unique_ptr<NetClock> clock_;
  std::unique_ptr<RecordingPlayer> player_;
  // The main character the player reports may act.
  RecordingCharacterManager characters_;
  // How many of the bytes in server_.received() earlier drains have already handed out. The
  // server's buffer itself is not emptied, so this only grows.
  size_t seen_ = 0;
};

// One script call paired with its C++ counterpart. The text of the call also serves as the trace
// that names the case when it fails.
struct GoodCase {
  const char* call;
  NetModuleRequest same;  // the same request made from C++; null when the call sends nothing
};

// Checks how the module converts arguments, not the wire format: the expected bytes come from the
// connection's own methods. A position given as one number means window 1, and wide numbers are
// cut to the field, so 0x103 arrives as 3 and 0x10005 as 5.
TEST_F(NetModuleTest, EveryRequestSendsWhatTheSameRequestSendsFromCpp) {
  // The cases share one connection and run in order, and some depend on it: SendEmoticon(0) sends
  // "(x)" only because the case before it registered that string first. The amount 5000000000 does
  // not fit in 32 bits, so it shows that the exchange money is passed on as a 64-bit number.
  const GoodCase kCases[] = {
      {"net.SendTargetInfoLoad(0x1234)", [](auto& n) { n.SendTargetInfoLoadPacket(0x1234); }},
      {"net.LogOutGame()", [](auto& n) { n.LogOutGame(); }},
      {"net.ExitGame()", [](auto& n) { n.ExitGame(); }},
      {"net.ExitApplication()", [](auto& n) { n.ExitApplication(); }},
      {"net.SendItemUsePacket(7)", [](auto& n) { n.SendItemUsePacket(SItemPos(1, 7)); }},
      {"net.SendItemUsePacket(2, 7)", [](auto& n) { n.SendItemUsePacket(SItemPos(2, 7)); }},
      {"net.SendItemUseToItemPacket(3, 4)",
       [](auto& n) { n.SendItemUseToItemPacket(SItemPos(1, 3), SItemPos(1, 4)); }},
      {"net.SendItemUseToItemPacket(2, 3, 5, 4)",
       [](auto& n) { n.SendItemUseToItemPacket(SItemPos(2, 3), SItemPos(5, 4)); }},
      {"net.SendItemDropPacket(5)", [](auto& n) { n.SendItemDropPacket(SItemPos(1, 5), 0); }},
      {"net.SendItemDropPacket(2, 5)", [](auto& n) { n.SendItemDropPacket(SItemPos(2, 5), 0); }},
      {"net.SendItemDropPacketNew(5, 9)", [](auto& n) { n.SendItemDropPacketNew(SItemPos(1, 5), 0, 9); }},
      {"net.SendItemDropPacketNew(2, 5, 9)", [](auto& n) { n.SendItemDropPacketNew(SItemPos(2, 5), 0, 9); }},
      {"net.SendItemDestroyPacket(6)", [](auto& n) { n.SendItemDestroyPacket(SItemPos(1, 6)); }},
      {"net.SendElkDropPacket(4294967295)",
       [](auto& n) { n.SendItemDropPacket(SItemPos(0, 0), 0xFFFFFFFFu); }},
      {"net.SendGoldDropPacketNew(500)", [](auto& n) { n.SendItemDropPacketNew(SItemPos(0, 0), 500, 0); }},
      {"net.SendItemMovePacket(1, 2, 3)",
       [](auto& n) { n.SendItemMovePacket(SItemPos(1, 1), SItemPos(1, 2), 3); }},
      {"net.SendItemMovePacket(2, 1, 3, 2, 4)",
       [](auto& n) { n.SendItemMovePacket(SItemPos(2, 1), SItemPos(3, 2), 4); }},
      {"net.SendItemPickUpPacket(77)", [](auto& n) { n.SendItemPickUpPacket(77); }},
      {"net.SendGiveItemPacket(9, 4, 2)", [](auto& n) { n.SendGiveItemPacket(9, SItemPos(1, 4), 2); }},
      {"net.SendGiveItemPacket(9, 2, 4, 2)", [](auto& n) { n.SendGiveItemPacket(9, SItemPos(2, 4), 2); }},
      {"net.SoulRoulettePacket(0x103)", [](auto& n) { n.SoulRoulette(3); }},
      {"net.SendChatPacket('hi')", [](auto& n) { n.SendChatPacket("hi", 0); }},
      {"net.SendChatPacket('hi', 4)", [](auto& n) { n.SendChatPacket("hi", 4); }},
      {"net.SendChatPacket('hi', 'x')", [](auto& n) { n.SendChatPacket("hi", 0); }},
      {"net.RegisterEmoticonString('(x)')", nullptr},
      {"net.SendEmoticon(0)", [](auto& n) { n.SendChatPacket("(x)"); }},
      {"net.SendWhisperPacket('bob', 'hey')", [](auto& n) { n.SendWhisperPacket("bob", "hey"); }},
      {"net.SendMobileMessagePacket()", nullptr},
      {"net.SendCharacterPositionPacket(0x102)", [](auto& n) { n.SendCharacterPositionPacket(2); }},
      {"net.SendShopEndPacket()", [](auto& n) { n.SendShopEndPacket(); }},
      {"net.SendShopBuyPacket(3)", [](auto& n) { n.SendShopBuyPacket(3); }},
      {"net.SendShopSellPacket(4)", [](auto& n) { n.SendShopSellPacket(4); }},
      {"net.SendShopSellPacketNew(300, 2)", [](auto& n) { n.SendShopSellPacketNew(300, 2); }},
      {"net.SendExchangeStartPacket(5)", [](auto& n) { n.SendExchangeStartPacket(5); }},
      {"net.SendExchangeItemAddPacket(2, 7, 1)",
       [](auto& n) { n.SendExchangeItemAddPacket(SItemPos(2, 7), 1); }},
      {"net.SendExchangeItemDelPacket(1)", nullptr},
      {"net.SendExchangeElkAddPacket(5000000000)", [](auto& n) { n.SendExchangeElkAddPacket(5000000000LL); }},
      {"net.SendExchangeAcceptPacket()", [](auto& n) { n.SendExchangeAcceptPacket(); }},
      {"net.SendExchangeExitPacket()", [](auto& n) { n.SendExchangeExitPacket(); }},
      {"net.SendExchangeChequeAddPacket(50)", [](auto& n) { n.SendExchangeChequeAddPacket(50); }},
      {"net.SendOnClickPacket(8)", [](auto& n) { n.SendOnClickPacket(8); }},
      {"net.SendMessengerAddByVIDPacket(9)", [](auto& n) { n.SendMessengerAddByVIDPacket(9); }},
      {"net.SendMessengerAddByNamePacket('amy')", [](auto& n) { n.SendMessengerAddByNamePacket("amy"); }},
      {"net.SendMessengerRemovePacket('k', 'amy')", [](auto& n) { n.SendMessengerRemovePacket("k", "amy"); }},
      {"net.SendPartyInvitePacket(10)", [](auto& n) { n.SendPartyInvitePacket(10); }},
      {"net.SendPartyInviteAnswerPacket(11, 1)", [](auto& n) { n.SendPartyInviteAnswerPacket(11, 1); }},
      {"net.SendPartyExitPacket()", nullptr},
      {"net.SendPartyRemovePacket(12)", [](auto& n) { n.SendPartyRemovePacket(12); }},
      {"net.SendPartyRemovePacketPID(12)", [](auto& n) { n.SendPartyRemovePacket(12); }},
      {"net.SendPartyRemovePacketVID(13)", nullptr},
      {"net.SendPartySetStatePacket(14, 1, 1)", [](auto& n) { n.SendPartySetStatePacket(14, 1, 1); }},
      {"net.SendPartyUseSkillPacket(2, 15)", [](auto& n) { n.SendPartyUseSkillPacket(2, 15); }},
      {"net.SendPartyParameterPacket(1)", [](auto& n) { n.SendPartyParameterPacket(1); }},
      {"net.SendSafeboxSaveMoneyPacket(100)", nullptr},
      {"net.SendSafeboxWithdrawMoneyPacket(100)", nullptr},
      {"net.SendSafeboxCheckinPacket(5, 6)", [](auto& n) { n.SendSafeBoxCheckinPacket(SItemPos(1, 5), 6); }},
      {"net.SendSafeboxCheckinPacket(2, 5, 6)",
       [](auto& n) { n.SendSafeBoxCheckinPacket(SItemPos(2, 5), 6); }},
      {"net.SendSafeboxCheckoutPacket(6, 5)",
       [](auto& n) { n.SendSafeBoxCheckoutPacket(6, SItemPos(1, 5)); }},
      {"net.SendSafeboxCheckoutPacket(6, 2, 5)",
       [](auto& n) { n.SendSafeBoxCheckoutPacket(6, SItemPos(2, 5)); }},
      {"net.SendSafeboxItemMovePacket(1, 2, 3)", [](auto& n) { n.SendSafeBoxItemMovePacket(1, 2, 3); }},
      {"net.SendMallCheckoutPacket(4, 9)", [](auto& n) { n.SendMallCheckoutPacket(4, SItemPos(1, 9)); }},
      {"net.SendMallCheckoutPacket(4, 2, 9)", [](auto& n) { n.SendMallCheckoutPacket(4, SItemPos(2, 9)); }},
      {"net.SendAnswerMakeGuildPacket('g')", [](auto& n) { n.SendAnswerMakeGuildPacket("g"); }},
      {"net.SendQuestInputStringPacket('txt')", [](auto& n) { n.SendQuestInputStringPacket("txt"); }},
      {"net.SendQuestConfirmPacket(1, 99)", [](auto& n) { n.SendQuestConfirmPacket(1, 99); }},
      {"net.SendQuestCancelPacket()", [](auto& n) { n.SendQuestCancelPacket(); }},
      {"net.SendGuildAddMemberPacket(5)", [](auto& n) { n.SendGuildAddMemberPacket(5); }},
      {"net.SendGuildRemoveMemberPacket('bob')", nullptr},
      {"net.SendGuildChangeGradeNamePacket(2, 'x')",
       [](auto& n) { n.SendGuildChangeGradeNamePacket(2, "x"); }},
      {"net.SendGuildChangeGradeAuthorityPacket(2, 3)",
       [](auto& n) { n.SendGuildChangeGradeAuthorityPacket(2, 3); }},
      {"net.SendGuildOfferPacket(100)", [](auto& n) { n.SendGuildOfferPacket(100); }},
      {"net.SendGuildPostCommentPacket('c')", [](auto& n) { n.SendGuildPostCommentPacket("c"); }},
      {"net.SendGuildDeleteCommentPacket(3)", [](auto& n) { n.SendGuildDeleteCommentPacket(3); }},
      {"net.SendGuildRefreshCommentsPacket(4)", [](auto& n) { n.SendGuildRefreshCommentsPacket(4); }},
      {"net.SendGuildChangeMemberGradePacket(5, 2)",
       [](auto& n) { n.SendGuildChangeMemberGradePacket(5, 2); }},
      {"net.SendGuildUseSkillPacket(151, 6)", [](auto& n) { n.SendGuildUseSkillPacket(151, 6); }},
      {"net.SendGuildChangeMemberGeneralPacket(7, 1)",
       [](auto& n) { n.SendGuildChangeMemberGeneralPacket(7, 1); }},
      {"net.SendGuildInviteAnswerPacket(8, 1)", [](auto& n) { n.SendGuildInviteAnswerPacket(8, 1); }},
      {"net.SendGuildChargeGSPPacket(9)", [](auto& n) { n.SendGuildChargeGSPPacket(9); }},
      {"net.SendGuildDepositMoneyPacket(10)", [](auto& n) { n.SendGuildDepositMoneyPacket(10); }},
      {"net.SendGuildWithdrawMoneyPacket(11)", [](auto& n) { n.SendGuildWithdrawMoneyPacket(11); }},
      {"net.SendRequestRefineInfoPacket(1)", nullptr},
      {"net.SendRefinePacket(0x105, 0x203)", [](auto& n) { n.SendRefinePacket(5, 3); }},
      {"net.SendSelectItemPacket(77)", [](auto& n) { n.SendSelectItemPacket(77); }},
      {"net.SendItemCombinationPacket(1, 2, 3)", [](auto& n) { n.SendItemCombinationPacket(1, 2, 3); }},
      {"net.SendItemCombinationPacketCancel()", [](auto& n) { n.SendItemCombinationPacketCancel(); }},
      {"net.SendOpenChestPacket(9, 0x10005)", [](auto& n) { n.SendOpenChestPacket(SItemPos(1, 9), 5); }},
      {"net.SendChestDropInfo(0x10007)", [](auto& n) { n.SendChestDropInfo(7); }},
      {"net.SendBuffNPCCreate(1, 'buff', 2)", [](auto& n) { n.SendBuffNPCCreate(1, "buff", 2); }},
      {"net.SendBuffNPCAction(1, 2, 3, 4, 5)", [](auto& n) { n.SendBuffNPCAction(1, 2, 3, 4, 5); }},
      {"net.SendEnterGamePacket()", [](auto& n) { n.SendEnterGame(); }},
      {"net.RegisterErrorLog('oops')", nullptr},
      {"net.SetPacketSequenceMode()", nullptr},
  };
  for (const GoodCase& c : kCases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Call(c.call), "None");
    const Bytes sent = Drain();
    // No counterpart means the method takes its arguments and answers None, but must leave the
    // connection silent.
    if (!c.same) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    // The same request is now made a second time, and a filter could drop it as a repeat. Moving
    // the clock on first gives it the same chance as the script's call had.
    clock_->Advance(2000);
    c.same(*game_);
    const Bytes expected = Drain();
    // If both ways sent nothing, the comparison below would hold for two empty streams and the
    // case would prove nothing. This makes sure that there is something to compare.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(sent, expected);
  }
}

// Pins the bytes as literals, so a change that alters both the script and the C++ path still
// shows. The cell is two bytes with the low one first, and 0x10007 is cut to 7. The captcha
// accepts 100 to 999: 999 is 0x3E7 and goes out as E7 03, while 99 and 1000 are dropped.
TEST_F(NetModuleTest, ItemPositionsAndAmountsByteForByte) {
  struct Case {
    const char* call;
    // Empty when the call must send nothing; the answer of the call is None in either case.
    Bytes expected;
  };
  const Case kCases[] = {
      {"net.SendItemUsePacket(7)", {11, 1, 7, 0}},
      {"net.SendItemUsePacket(2, 7)", {11, 2, 7, 0}},
      {"net.SendItemUsePacket(1, 0x10007)", {11, 1, 7, 0}},
      {"net.SendElkDropPacket(4294967295)", {12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"net.SendCaptcha(100)", {237, 100, 0}},
      {"net.SendCaptcha(999)", {237, 0xE7, 0x03}},
      {"net.SendCaptcha(99)", {}},
      {"net.SendCaptcha(1000)", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Call(c.call), "None");
    EXPECT_EQ(Drain(), c.expected);
  }
}

// Bad calls have to be harmless, because a script does not check the answer. The cases leave
// arguments out, pass the wrong type, or go just past a range: 4294967296 is one more than a
// 32-bit amount holds, and -1 is below it.
TEST_F(NetModuleTest, BadCallsAnswerNoneAndSendNothing) {
  // Methods with two forms are called with a count that fits neither. SendItemMovePacket takes
  // three arguments or five, so four is a bad call, and SendItemUseToItemPacket takes two or four,
  // so three is.
  const char* kCalls[] = {
      "net.GetBettingGuildWarValue(1)",
      "net.EnableChatInsultFilter('x')",
      "net.SetServerInfo(1)",
      "net.PreserveServerCommand(None)",
      "net.Warp(1)",
      "net.SetMarkServer('h')",
      "net.IsChatInsultIn(1)",
      "net.IsInsultIn()",
      "net.LoadInsultList(2)",
      "net.UploadMark(3)",
      "net.UploadSymbol()",
      "net.GetAccountCharacterSlotDataInteger(0)",
      "net.GetAccountCharacterSlotDataString('a', 1)",
      "net.SendTargetInfoLoad('x')",
      "net.SetLoginInfo('id')",
      "net.SetPhaseWindow(1)",
      "net.ClearPhaseWindow()",
      "net.SetServerCommandParserWindow()",
      "net.SetAccountConnectorHandler()",
      "net.SetHandler()",
      "net.SetTCPRecvBufferSize('big')",
      "net.SetTCPSendBufferSize(None)",
      "net.DirectEnter()",
      "net.ConnectTCP(1, 2)",
      "net.ConnectToAccountServer('h', 1, 'h')",
      "net.SendLoginPacket('id', 5)",
      "net.SendSelectEmpirePacket('A')",
      "net.SendSelectCharacterPacket()",
      "net.SendChangeNamePacket(0, 1)",
      "net.SendCreateCharacterPacket(0, 'n', 1, 2, 3, 4, 5)",
      "net.SendDestroyCharacterPacket(0)",
      "net.SendItemUsePacket(1, 2, 3)",
      "net.SendItemUsePacket()",
      "net.SendItemUseToItemPacket(1, 2, 3)",
      "net.SendItemDropPacket()",
      "net.SendItemDropPacketNew(5)",
      "net.SendItemDestroyPacket('a')",
      "net.SendElkDropPacket(4294967296)",
      "net.SendElkDropPacket(-1)",
      "net.SendGoldDropPacketNew()",
      "net.SendItemMovePacket(1, 2, 3, 4)",
      "net.SendItemMovePacket(1, 2, 'x')",
      "net.SendItemPickUpPacket()",
      "net.SendGiveItemPacket(9, 4)",
      "net.SoulRoulettePacket()",
      "net.SendChatPacket(5)",
      "net.SendEmoticon('a')",
      "net.SendWhisperPacket('bob')",
      "net.SendCharacterPositionPacket()",
      "net.SendShopBuyPacket()",
      "net.SendShopSellPacket('a')",
      "net.SendShopSellPacketNew(3)",
      "net.SendExchangeStartPacket()",
      "net.SendExchangeItemAddPacket(7, 1)",
      "net.SendExchangeItemDelPacket()",
      "net.SendExchangeElkAddPacket('x')",
      "net.SendOnClickPacket()",
      "net.RegisterEmoticonString(1)",
      "net.SendMessengerAddByVIDPacket('a')",
      "net.SendMessengerAddByNamePacket(1)",
      "net.SendMessengerRemovePacket('k')",
      "net.SendPartyInvitePacket()",
      "net.SendPartyInviteAnswerPacket(1)",
      "net.SendPartyRemovePacket()",
      "net.SendPartyRemovePacketPID('a')",
      "net.SendPartyRemovePacketVID()",
      "net.SendPartySetStatePacket(1, 2)",
      "net.SendPartyUseSkillPacket(1)",
      "net.SendPartyParameterPacket()",
      "net.SendSafeboxSaveMoneyPacket()",
      "net.SendSafeboxWithdrawMoneyPacket('a')",
      "net.SendSafeboxCheckinPacket(5)",
      "net.SendSafeboxCheckoutPacket(6)",
      "net.SendSafeboxItemMovePacket(1, 2)",
      "net.SendMallCheckoutPacket(4)",
      "net.SendAnswerMakeGuildPacket(1)",
      "net.SendQuestInputStringPacket()",
      "net.SendQuestConfirmPacket(1)",
      "net.SendGuildAddMemberPacket()",
      "net.SendGuildRemoveMemberPacket(1)",
      "net.SendGuildChangeGradeNamePacket(2)",
      "net.SendGuildChangeGradeAuthorityPacket(2)",
      "net.SendGuildOfferPacket()",
      "net.SendGuildPostCommentPacket(3)",
      "net.SendGuildDeleteCommentPacket()",
      "net.SendGuildRefreshCommentsPacket('a')",
      "net.SendGuildChangeMemberGradePacket(5)",
      "net.SendGuildUseSkillPacket(1)",
      "net.SendGuildChangeMemberGeneralPacket(7)",
      "net.SendGuildInviteAnswerPacket(8)",
      "net.SendGuildChargeGSPPacket()",
      "net.SendGuildDepositMoneyPacket()",
      "net.SendGuildWithdrawMoneyPacket('a')",
      "net.SendRequestRefineInfoPacket()",
      "net.SendRefinePacket(1)",
      "net.SendSelectItemPacket()",
      "net.SendItemCombinationPacket(1, 2)",
      "net.SetEmpireLanguageMode()",
      "net.SetSkillGroupFake('a')",
      "net.RegisterErrorLog(1)",
      "net.SendExchangeChequeAddPacket()",
      "net.SendLootingSettings()",
      "net.SendOpenChestPacket(9)",
      "net.SendCaptcha('100')",
      "net.SendBuffNPCCreate(1, 2, 3)",
      "net.SendBuffNPCAction(1, 2, 3, 4)",
  };
  for (const char* call : kCalls) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Call(call), "None");
    // None together with a pending exception would be wrong: Python would report that exception
    // later, in some unrelated statement. The bad argument has to be dealt with completely inside
    // the call.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    // Draining inside the loop ties stray bytes to the call that sent them, instead of to a later
    // case.
    EXPECT_TRUE(Drain().empty());
  }
  // The recorded calls are not taken inside the loop, so this single check covers the whole table.
  EXPECT_TRUE(TakeCalls().empty()) << "no window or handler was called";
}

// Unlike the calls in the table above, this method reports a bad argument by raising. The script
// catches the exception itself and stores its kind, because Call would only say that something was
// raised, and a different exception would look the same.
TEST_F(NetModuleTest, AChestDropInfoWithoutANumberRaisesTheBadArgumentError) {
  ASSERT_TRUE(RunScript(
      "try:\n    net.SendChestDropInfo('x')\n    r = 'no error'\nexcept TypeError:\n    r = 'TypeError'\n"));
  EXPECT_EQ(PyEval("r"), "TypeError");
  EXPECT_TRUE(Drain().empty());
}

TEST_F(NetModuleTest, TheServerInformationAndThePreservedCommands) {
  // Asked before anything was stored: an empty queue answers with an empty string, not with None
  // or an error.
  EXPECT_EQ(Call("net.GetPreservedServerCommand()"), "''");
  EXPECT_EQ(Call("net.SetServerInfo('Kanal 1 - Yoğun')"), "None");
  // The text comes back as the same bytes. The repr of a Python 2 string escapes what is not
  // ASCII, so the letter ğ shows as its two UTF-8 bytes C4 9F.
  EXPECT_EQ(Call("net.GetServerInfo()"), "'Kanal 1 - Yo\\xc4\\x9fun'");
  for (const char* command : {"net.PreserveServerCommand('quit')", "net.PreserveServerCommand('logout now')",
                              "net.PreserveServerCommand('')"}) {
    EXPECT_EQ(Call(command), "None");
  }
  // Commands come back in the order they were stored, and reading one removes it: 'quit' first,
  // then 'logout now', then only empty strings.
  EXPECT_EQ(Call("net.GetPreservedServerCommand()"), "'quit'");
  EXPECT_EQ(Call("net.GetPreservedServerCommand()"), "'logout now'");
  EXPECT_EQ(Call("net.GetPreservedServerCommand()"), "''");
  EXPECT_EQ(Call("net.GetPreservedServerCommand()"), "''");
}

TEST_F(NetModuleTest, TheReceiveBufferGrowsToAtLeast614400AndKeepsWhatItHolds) {
  // Half a phase packet waits in the buffer.
  const Bytes phase = packet::Phase(5);
  // A single byte is not enough to frame the packet, so it has to stay in the buffer while the
  // buffer is replaced below.
  ASSERT_TRUE(server_.Send(Bytes(phase.begin(), phase.begin() + 1)));
  // Waits until the byte has really been read from the socket. Resizing earlier would test an
  // empty buffer and show nothing about keeping its contents.
  ASSERT_TRUE(PollUntil([&] { return game_->GetRecvBufferSize() == 1; }));

  EXPECT_EQ(Call("net.SetTCPRecvBufferSize(1000)"), "None");
  // A request below the minimum is raised to it: 1000 gives 614400. The larger request further
  // down, 1000000, is taken as it is.
  EXPECT_EQ(game_->GetRecvBufferCapacity(), 614400);
  EXPECT_EQ(game_->GetRecvBufferSize(), 1);
  EXPECT_EQ(Call("net.SetTCPRecvBufferSize(1000000)"), "None");
  EXPECT_EQ(game_->GetRecvBufferCapacity(), 1000000);
  EXPECT_EQ(game_->GetRecvBufferSize(), 1);

  // The rest of the phase packet and a ping: the kept byte frames with them.
  Bytes rest(phase.begin() + 1, phase.end());
  const Bytes ping = packet::Ping();
  // The ping follows the phase packet in the same send. Its answer can only come if the byte kept
  // from before and the rest join into one whole packet; a lost or doubled byte would shift the
  // framing and no proper pong would be sent.
  rest.insert(rest.end(), ping.begin(), ping.end());
  ASSERT_TRUE(server_.Send(rest));
  const Bytes pong = {254};
  Bytes answer;
  ASSERT_TRUE(Receive(server_, 1, &answer));
  EXPECT_EQ(answer, pong);
  // The pong was read without Drain, so the mark is moved by hand. Otherwise it would turn up as
  // something a script had sent.
  seen_ = server_.received().size();
  EXPECT_EQ(game_->GetPhase(), "Game");

  EXPECT_EQ(Call("net.SetTCPSendBufferSize(200000)"), "None");
  // The send buffer takes the requested 200000 exactly, although this is less than the minimum of
  // the receive buffer.
  EXPECT_EQ(game_->GetSendBufferCapacity(), 200000);

  // No script makes a buffer larger than 16 MiB.
  EXPECT_EQ(Call("net.SetTCPRecvBufferSize(0x7FFFFFFF)"), "None");
  // The request of 2147483647 bytes is cut to 16777216, so one bad number in a script cannot use
  // up the memory.
  EXPECT_EQ(game_->GetRecvBufferCapacity(), 16 << 20);
  EXPECT_EQ(Call("net.SetTCPSendBufferSize(0x7FFFFFFF)"), "None");
  EXPECT_EQ(game_->GetSendBufferCapacity(), 16 << 20);
}

// A loot settings dictionary with every category, each value distinct.
constexpr const char* kLootSettings = R"(
loot = {}
for name, levels, count in (('weapon', 1, 5), ('armor', 1, 5), ('head', 1, 5), ('common', 1, 10),
                            ('costume', 0, 6), ('ds', 0, 2), ('unique', 0, 2), ('refine', 0, 3),
                            ('potion', 0, 3), ('fish_mining', 0, 3), ('mount_pet', 0, 4),
                            ('skill_book', 0, 6), ('etc', 0, 8), ('event', 0, 0)):
    category = {'onoff': 7}
    if levels:
        category.update({'refine_min': 0x101, 'refine_max': 9, 'wearing_level_min': 10, 'wearing_level_max': 2.9})
    if count:
        category['select_data'] = [i % 2 for i in range(count)]
    loot[name] = category
)";

// The block has a fixed layout, so each category needs its place even when it is switched off. The
// values are chosen to show the conversions: onoff 7 becomes 1, 0x101 is cut to 1, and the level
// 2.9 loses its fraction and becomes 2.
TEST_F(NetModuleTest, LootSettingsFillTheBlockInOrderAndNeedEveryCategory) {
  // The ground items' filtered items are cleared once the whole dictionary was read, and only then.
  RecordingGroundItems items;
  ASSERT_TRUE(RunScript(kLootSettings));
  EXPECT_EQ(Call("net.SendLootingSettings(loot)"), "True");
  EXPECT_EQ(items.TakeCalls(), std::vector<std::string>{"ClearLootFilteredItems()"});
  Bytes expected = {230};
  // Builds one category the way the block holds it: the switch, then the four level bytes if it
  // has them, then one byte for each selection flag. The flags alternate 0 and 1, so a list that
  // is shifted or read backwards would show up in most categories.
  const auto category = [&](bool levels, int count) {
    expected.push_back(1);
    if (levels) expected.insert(expected.end(), {1, 9, 10, 2});
    for (int i = 0; i < count; ++i) expected.push_back(static_cast<uint8_t>(i % 2));
  };
  // Weapon, armor and head give 10 bytes each and common gives 15, together 45. The ten categories
  // after them give 10 switches and 37 flags, together 47. With the header this makes the 93 bytes
  // checked below.
  for (int i = 0; i < 4; ++i) category(true, i == 3 ? 10 : 5);
  for (int count : {6, 2, 2, 3, 3, 3, 4, 6, 8, 0}) category(false, count);
  ASSERT_EQ(expected.size(), 93u);
  EXPECT_EQ(Drain(), expected);

  // Each case changes one fresh dictionary. A missing category, a list that is too short or a
  // value that is not a number refuses the whole request. A missing select_data or level is
  // accepted, and the length stays 93 because the fields keep their places.
  struct Case {
    const char* change;
    const char* result;
    size_t sent;
  };
  const Case kCases[] = {
      {"del loot['event']", "False", 0},
      {"del loot['weapon']", "False", 0},
      {"loot['ds']['select_data'] = [1]", "False", 0},
      {"loot['ds']['select_data'] = [1, 'x']", "False", 0},
      {"loot['ds']['select_data'] = 'ab'", "False", 0},
      {"loot['armor']['onoff'] = None", "False", 0},
      {"loot['armor'] = 5", "False", 0},
      {"loot = [1]", "False", 0},
      {"del loot['costume']['select_data']; del loot['head']['refine_max']", "True", 93},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.change);
    // The settings are built again for each case, since the change before it damaged the global
    // dictionary.
    ASSERT_TRUE(RunScript(kLootSettings));
    ASSERT_TRUE(RunScript(c.change));
    EXPECT_EQ(Call("net.SendLootingSettings(loot)"), c.result);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_EQ(Drain().size(), c.sent);
    // Clearing and sending belong together: a refused dictionary must leave the filtered items
    // alone, or they would be lost without new settings reaching the server.
    EXPECT_EQ(items.TakeCalls().size(), c.sent ? 1u : 0u);
  }
}

// A value whose conversion to a number runs a statement first, as a script's object may.
constexpr const char* kMeddler = R"(
class Meddler(object):
    def __init__(self, statement):
        self.statement = statement
    def __int__(self):
        exec self.statement in globals()
        return 1
)";

// Converting a value can run script code, and that code may free the very container being read.
// The reader therefore has to hold its own references. Deleting "weapon" while it is being read
// still gives True, although the same deletion before the call gives False.
TEST_F(NetModuleTest, LootSettingsSurviveValuesThatChangeTheSettingsWhileTheyAreRead) {
  ASSERT_TRUE(RunScript(kMeddler));
  // In the last case the statement empties the outer dictionary while the first category is read.
  // The categories still to come are then missing, so the request is refused and sends nothing.
  struct Case {
    const char* change;
    const char* result;
    size_t sent;
  };
  // "weapon" holds six keys, so its table lives outside the dictionary and a dropped one is freed.
  const Case kCases[] = {
      {"loot['ds']['select_data'] = [Meddler(\"del loot['ds']['select_data'][:]\"), 1]", "True", 93},
      {"loot['ds']['select_data'] = [Meddler(\"loot['ds']['select_data'] = [0]\"), 1]", "True", 93},
      {"loot['ds']['select_data'] = (Meddler(\"del loot['ds']\"), 1)", "True", 93},
      {"loot['weapon']['onoff'] = Meddler(\"del loot['weapon']\")", "True", 93},
      {"loot['weapon']['refine_min'] = Meddler(\"loot['weapon'] = {}\")", "True", 93},
      {"loot['weapon']['select_data'][0] = Meddler('loot.clear()')", "False", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.change);
    ASSERT_TRUE(RunScript(kLootSettings));
    // This only puts the object in place. Its statement runs later, inside the call below, when
    // the module asks for the number.
    ASSERT_TRUE(RunScript(c.change));
    EXPECT_EQ(Call("net.SendLootingSettings(loot)"), c.result);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_EQ(Drain().size(), c.sent);
  }
}

TEST_F(NetModuleTest, ValuesAndConstantsTheScriptsRead) {
  // The field music is process-wide: set it for this test and give it back for the others.
  const std::string music = gs_fieldMusic_fileName;
  const float volume = gs_fieldMusic_volume;
  gs_fieldMusic_fileName = "field.mp3";
  // One half is exact as a float, so the script sees 0.5. A value such as 0.1 would come back with
  // extra digits once widened to Python's double.
  gs_fieldMusic_volume = 0.5f;
  // The destructor puts the old values back however the test body is left, so a failing case
  // cannot leak the test's music into other tests.
  struct Restore {
    std::string music;
    float volume;
    ~Restore() {
      gs_fieldMusic_fileName = music;
      gs_fieldMusic_volume = volume;
    }
  } restore{music, volume};
  struct Case {
    const char* expression;
    const char* repr;
  };
  // The last two cases count the module's names: 46 constants in capitals and 133 others, without
  // those that start with an underscore. Adding or removing a method or constant means changing
  // these numbers, which makes an accidental loss visible.
  const Case kCases[] = {
      {"net.IsTest()", "0"},
      {"net.IsConnect()", "1"},
      {"net.GetGuildID()", "0"},
      {"net.GetEmpireID()", "0"},
      {"net.GetMainActorVID()", "0"},
      {"net.GetBettingGuildWarValue('betting_money')", "0"},
      {"net.IsInsultIn('x')", "0"},
      {"net.IsChatInsultIn('x')", "0"},
      {"net.LoadInsultList('none.txt')", "0"},
      {"net.UploadMark('mark.tga')", "6"},
      {"net.GetAccountCharacterSlotDataInteger(0, net.ACCOUNT_CHARACTER_SLOT_LEVEL)", "0"},
      {"net.GetAccountCharacterSlotDataString(0, net.ACCOUNT_CHARACTER_SLOT_NAME)", "''"},
      {"net.GetFieldMusicFileName()", "'field.mp3'"},
      {"net.GetFieldMusicVolume()", "0.5"},
      {"(net.PHASE_WINDOW_LOGO, net.PHASE_WINDOW_GAME, net.PHASE_WINDOW_EMPIRE)", "(0, 5, 6)"},
      {"(net.ACCOUNT_CHARACTER_SLOT_INT, net.ACCOUNT_CHARACTER_SLOT_HTH, "
       "net.ACCOUNT_CHARACTER_SLOT_LAST_PLAYTIME)",
       "(7, 6, 17)"},
      {"(net.CHARACTER_SLOT_COUNT_MAX, net.SERVER_COMMAND_QUIT, net.EMPIRE_C)", "(4, 2, 3)"},
      {"(net.ERROR_MARK_CHECK_NEED_RECONNECT, net.DS_SUB_HEADER_REFINE_SUCCEED)", "(7, 11)"},
      {"len([k for k in dir(net) if k.isupper()])", "46"},
      {"len([k for k in dir(net) if not k.startswith('_') and not k.isupper()])", "133"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Call(c.expression), c.repr);
  }
}

// Goes through the setters that change the connections themselves, then through the windows and
// the handler, and last through disconnecting. The order matters: the window checks need the
// connection that Disconnect ends.
TEST_F(NetModuleTest, ConnectionControlReachesBothConnections) {
  EXPECT_EQ(Call("net.SetLoginInfo('hero', 'secret')"), "None");
  EXPECT_EQ(Call("net.GetLoginID()"), "'hero'");
  EXPECT_TRUE(game_->HasPassword());
  // One call from the script has to reach both connections, because the login server and the game
  // server are reached through separate objects.
  EXPECT_TRUE(login_->HasPassword());

  EXPECT_EQ(Call("net.EnableChatInsultFilter(1)"), "None");
  EXPECT_TRUE(game_->IsChatInsultFilterEnabled());
  EXPECT_EQ(Call("net.SetMarkServer('127.0.0.1', 13100)"), "None");
  EXPECT_EQ(game_->GetMarkServerAddress().GetPort(), 13100);
  EXPECT_EQ(Call("net.SetSkillGroupFake(2)"), "None");
  EXPECT_EQ(game_->GetMainActorSkillGroup(), 2u);
  // Changing the skill group makes the game window refresh the character. That this is the only
  // entry also shows that the setters before it called no window.
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"game.RefreshCharacter()"});
  EXPECT_EQ(Call("net.SetEmpireLanguageMode(0)"), "None");
  EXPECT_EQ(gs_bEmpireLanuageEnable, 0);
  // The flag is a global of the process, so it is set back by hand for the tests that follow.
  gs_bEmpireLanuageEnable = 1;

  // The windows: a game window set from the script is the one the connection calls.
  ASSERT_TRUE(RunScript("w = Recorder('scriptgame')"));
  EXPECT_EQ(Call("net.SetPhaseWindow(net.PHASE_WINDOW_GAME, w)"), "None");
  EXPECT_EQ(Call("net.ToggleGameDebugInfo()"), "None");
  // The recorder's name is in the call, which proves that the script's window replaced the one
  // from the fixture and was not merely added next to it.
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"scriptgame.ToggleDebugInfo()"});
  EXPECT_EQ(Call("net.ClearPhaseWindow(net.PHASE_WINDOW_GAME, w)"), "None");
  EXPECT_EQ(game_->GetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME), nullptr);
  EXPECT_EQ(Call("net.SetHandler(w)"), "None");
  // Compares the pointers: the connection must hold the script's own object, not a wrapper around
  // it.
  EXPECT_EQ(game_->GetHandler(), nerim::test::PyMain("w"));
  EXPECT_EQ(Call("net.StartGame()"), "None");
  // Gives the connection a turn before the recorded calls are compared. The window was cleared
  // above, so the call that appears comes through the handler.
  Poll();
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"scriptgame.SetGamePhase()"});

  EXPECT_EQ(Call("net.Disconnect()"), "None");
  EXPECT_EQ(game_->GetPhase(), "OffLine");
  EXPECT_EQ(Call("net.IsConnect()"), "0");

  // Connecting again from the script.
  EXPECT_EQ(Call("net.ConnectTCP('127.0.0.1', " + std::to_string(server_.port()) + ")"), "None");
  // The connection need not be up when ConnectTCP returns, so the test polls until it is online
  // instead of asking once.
  EXPECT_TRUE(PollUntil([&] { return game_->IsOnline(); }));
  // Clearing the game window did not touch the handler, which is registered separately and still
  // refers to w. It is taken off here so that the connection does not call the recorder after this
  // test.
  ASSERT_TRUE(RunScript("net.SetHandler(None)"));
}

}  // namespace
}  // namespace nerim::test::net
