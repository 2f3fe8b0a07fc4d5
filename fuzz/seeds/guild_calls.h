// The input language of guild_module_fuzz, shared by the target and its seed maker: the language of
// grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the 35
// methods of the guild module and the 22 of the exchange module, in their tables' order.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::guild {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kGuildCalls[] = {
    "guild.IsGuildEnable", "guild.GuildIDToMarkID", "guild.GetMarkImageFilenameByMarkID",
    "guild.GetMarkIndexByMarkID", "guild.GetGuildID", "guild.HasGuildLand", "guild.GetGuildName",
    "guild.GetGuildMasterName", "guild.GetEnemyGuildName", "guild.GetGuildMoney", "guild.GetGuildBoardCommentCount",
    "guild.GetGuildBoardCommentData", "guild.GetGuildLevel", "guild.GetGuildExperience", "guild.GetGuildMemberCount",
    "guild.GetGuildMemberLevelSummary", "guild.GetGuildMemberLevelAverage", "guild.GetGuildExperienceSummary",
    "guild.GetGuildSkillPoint", "guild.GetDragonPowerPoint", "guild.GetGuildSkillLevel", "guild.GetSkillLevel",
    "guild.GetSkillMaxLevelNew", "guild.SetSkillIndex", "guild.GetSkillIndex", "guild.GetGradeData",
    "guild.GetGradeName", "guild.GetMemberCount", "guild.GetMemberData", "guild.MemberIndexToPID", "guild.IsMember",
    "guild.IsMemberByName", "guild.MainPlayerHasAuthority", "guild.Destroy", "guild.GetGuildBuildingList",
    "exchange.InitTrading", "exchange.isTrading", "exchange.GetElkFromSelf", "exchange.GetElkFromTarget",
    "exchange.GetItemVnumFromSelf", "exchange.GetItemVnumFromTarget", "exchange.GetItemCountFromSelf",
    "exchange.GetItemCountFromTarget", "exchange.GetAcceptFromSelf", "exchange.GetAcceptFromTarget",
    "exchange.GetNameFromSelf", "exchange.GetNameFromTarget", "exchange.GetLevelFromSelf",
    "exchange.GetLevelFromTarget", "exchange.GetItemRavokSocketFromTarget", "exchange.GetItemRavokSocketFromSelf",
    "exchange.GetItemAttributeFromTarget", "exchange.GetItemAttributeFromSelf", "exchange.GetElkMode",
    "exchange.SetElkMode", "exchange.GetChequeFromSelf", "exchange.GetChequeFromTarget",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kGuildCallCount = sizeof kGuildCalls / sizeof kGuildCalls[0];
static_assert(kGuildCallCount == 35 + 22 + 1);

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kGuildDestroyers[] = {"guild.Destroy", "exchange.InitTrading"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kGuildCalls, kGuildDestroyers) {}
};

}  // namespace nerim::fuzz::guild
