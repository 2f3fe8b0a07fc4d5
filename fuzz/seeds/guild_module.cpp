// Script call sequences for guild_module_fuzz: every method of both modules with right arguments,
// then slots, indices, grades and mark ids at and past their ends, negative ones, wrong types and
// containers that change as they are read.
// And the guild and the trade destroyed by the cycle collector inside the answers.
#include <string>

#include "FuzzSeeds.h"
#include "guild_calls.h"

// Builds byte inputs by chaining calls on a CallWriter, which encodes a function as its index in
// kGuildCalls followed by an argument count and tagged arguments. Calls chained on one writer form
// one input, in the order written. The last seeds go through grp::Collected, which writes a
// collector arm directly ahead of one call. Function names must be spelled as in the table, since
// Call writes the index byte only on a match.
NERIM_FUZZ_SEEDS(guild_module_fuzz) {
  using nerim::fuzz::guild::CallWriter;
  using nerim::fuzz::guild::kGuildCalls;
  namespace grp = nerim::fuzz::grp;

  CallWriter every;
  // Each entry takes 12 bytes: index, count, and two tagged ints of five. The table ends with
  // kCollectorArm, so the loop's last entry is an arm of destroyer 1 with count 0, and no call
  // follows it.
  for (const char* call : kGuildCalls) every.Call(call, 2).Int(1).Int(0);
  seeds.Add("every method", every.bytes());

  // clang-format off
  seeds.Add("ends and past them", CallWriter()
                                      .Call("guild.GetMemberData", 1).Int(3)
                                      .Call("guild.GetMemberData", 1).Int(-1)
                                      .Call("guild.MemberIndexToPID", 1).Int(-2147483647 - 1)
                                      .Call("guild.IsMember", 1).Int(-1)
                                      .Call("guild.GetEnemyGuildName", 1).Int(6)
                                      .Call("guild.GetEnemyGuildName", 1).Int(-1)
                                      .Call("guild.GetGuildBoardCommentData", 1).Int(-1)
                                      .Call("guild.GetGuildSkillLevel", 1).Int(12)
                                      .Call("guild.GetSkillLevel", 1).Int(152)
                                      .Call("guild.SetSkillIndex", 2).Int(153).Int(-1)
                                      .Call("guild.GetSkillLevel", 1).Int(153)
                                      .Call("guild.GetGradeName", 1).Int(257)
                                      .Call("guild.GetGradeData", 1).Int(-255)
                                      .Call("guild.GetMarkImageFilenameByMarkID", 1).Int(6400)
                                      .Call("guild.GetMarkImageFilenameByMarkID", 1).Int(-1)
                                      .Call("guild.GetMarkIndexByMarkID", 1).Int(-1)
                                      .Call("exchange.GetItemVnumFromTarget", 1).Int(279)
                                      .Call("exchange.GetItemAttributeFromTarget", 2).Int(23).Int(7)
                                      .Call("exchange.GetItemRavokSocketFromSelf", 2).Int(256).Int(5)
                                      .bytes());
  // kHuge, kNone and kTuple stand alone because their tags carry no payload. Meddled writes its
  // six bytes without a length, so their number must be what the reader takes, or the Int(1) after
  // them is misread. GetGuildBuildingList follows Destroy on purpose of order: it asks for guild
  // data once the guild has been destroyed.
  seeds.Add("wrong types", CallWriter()
                               .Call("guild.GetGuildName", 1).Bytes("10")
                               .Call("guild.IsMemberByName", 1).Int(5)
                               .Call("guild.IsMemberByName", 1).Bytes("hero", grp::kUnicode)
                               .Call("guild.MainPlayerHasAuthority", 1).Tag(grp::kHuge)
                               .Call("guild.GetMemberData", 1).Tag(grp::kNone)
                               .Call("exchange.SetElkMode", 1).Float(1e30f)
                               .Call("exchange.GetItemAttributeFromSelf", 1).Tag(grp::kTuple)
                               .Call("guild.SetSkillIndex", 2).Meddled({0, 2, 3, 5, 1, 7}).Int(1)
                               .Call("guild.Destroy", 0)
                               .Call("guild.GetGuildBuildingList", 0)
                               .Call("exchange.InitTrading", 0)
                               .bytes());
  // clang-format on
  // The guild and the trade destroyed by a finalizer while the answers are made.
  const auto none = [](auto&) {};
  // Six calls with counts 0 to 3 give 24 inputs. Collected runs the lambda before it returns, so
  // capturing call by reference is sound.
  for (const char* call :
       {"guild.GetMemberData", "guild.GetGuildName", "guild.GetGradeData", "guild.GetGuildBoardCommentData",
        "guild.GetEnemyGuildName", "guild.GetGuildMasterName"})
    seeds.AddEach(
        std::string("collector destroys the guild in ") + call,
        grp::Collected<CallWriter>(4, "guild.Destroy", none, [&](auto& w) { w.Call(call, 1).Int(1); }));
  // The name resolves to index 1 in kGuildDestroyers; a name absent there aborts the seed maker.
  seeds.AddEach("collector ends the trade",
                grp::Collected<CallWriter>(4, "exchange.InitTrading", none,
                                           [](auto& w) { w.Call("exchange.GetNameFromTarget", 0); }));
}
