// The input language of player_module_fuzz, shared by the target and its seed maker: the language of
// grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the rows of
// the player module and the phone's additions to it. The handle tags name VIDs and cells the input
// used before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "grp_calls.h"

namespace nerim::fuzz::player {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kPlayerCalls[] = {
    "player.NerimAutoFarmNearby", "player.NerimNearbyEnemies", "player.NerimAutoFarmClear", "player.NerimAutoFarmCount", "player.GetDayEvents",
    "player.GetDayEventDataByID", "player.GetServerTime", "player.GetAutoPotionInfo",
    "player.SetAutoPotionInfo", "player.PickCloseItem", "player.PickCloseItemVector", "player.SetGameWindow",
    "player.RegisterEffect", "player.RegisterCacheEffect", "player.SetMouseState", "player.SetMouseFunc",
    "player.GetMouseFunc", "player.SetMouseMiddleButtonState", "player.SetMainCharacterIndex",
    "player.GetMainCharacterIndex", "player.GetMainCharacterName", "player.GetMainCharacterPosition",
    "player.IsMainCharacterIndex", "player.CanAttackInstance", "player.IsActingEmotion",
    "player.IsPVPInstance", "player.IsSameEmpire", "player.IsChallengeInstance", "player.IsRevengeInstance",
    "player.IsCantFightInstance", "player.GetCharacterDistance", "player.IsInSafeArea",
    "player.IsMountingHorse", "player.IsObserverMode", "player.ActEmotion", "player.ShowPlayer",
    "player.HidePlayer", "player.ComboAttack", "player.SetAutoCameraRotationSpeed",
    "player.SetAttackKeyState", "player.SetSingleDIKKeyState", "player.EndKeyWalkingImmediately",
    "player.StartMouseWalking", "player.EndMouseWalking", "player.ResetCameraRotation",
    "player.SetQuickCameraMode", "player.SetSkill", "player.GetSkillIndex", "player.GetSkillSlotIndex",
    "player.GetSkillGrade", "player.GetSkillLevel", "player.GetSkillCurrentEfficientPercentage",
    "player.GetSkillNextEfficientPercentage", "player.ClickSkillSlot", "player.ChangeCurrentSkillNumberOnly",
    "player.ClearSkillDict", "player.GetItemIndex", "player.GetItemFlags", "player.GetItemCount",
    "player.GetItemCountByVnum", "player.GetItemRavokSocket", "player.GetItemAttribute",
    "player.GetISellItemPrice", "player.MoveItem", "player.SendClickItemPacket", "player.GetName",
    "player.GetJob", "player.GetRace", "player.GetPlayTime", "player.SetPlayTime", "player.IsSkillCoolTime",
    "player.GetSkillCoolTime", "player.IsSkillActive", "player.UseGuildSkill",
    "player.AffectIndexToSkillIndex", "player.GetEXP", "player.GetStatus", "player.SetStatus",
    "player.GetElk", "player.GetMoney", "player.GetCheque", "player.GetGuildID", "player.GetGuildName",
    "player.GetAlignmentData", "player.RequestAddLocalQuickSlot", "player.RequestAddToEmptyLocalQuickSlot",
    "player.RequestDeleteGlobalQuickSlot", "player.RequestMoveGlobalQuickSlotToLocalQuickSlot",
    "player.RequestUseLocalQuickSlot", "player.LocalQuickSlotIndexToGlobalQuickSlotIndex",
    "player.GetQuickPage", "player.SetQuickPage", "player.GetLocalQuickSlot", "player.GetGlobalQuickSlot",
    "player.RemoveQuickSlotByValue", "player.IsQuickSlotExpanded", "player.SetQuickSlotExpanded",
    "player.RequestAddGlobalQuickSlot", "player.RequestMoveGlobalQuickSlot",
    "player.RequestUseGlobalQuickSlot", "player.isItem", "player.IsEquipmentSlot", "player.IsDSEquipmentSlot",
    "player.IsCostumeSlot", "player.IsValuableItem", "player.IsOpenPrivateShop", "player.IsBeltInventorySlot",
    "player.IsEquippingBelt", "player.IsAvailableBeltInventoryCell", "player.IsSkillBookInventorySlot",
    "player.IsUpgradeItemsInventorySlot", "player.IsStoneInventorySlot", "player.IsGiftBoxInventorySlot",
    "player.GetItemGrade", "player.CanRefine", "player.CanDetach", "player.CanUnlock",
    "player.CanAttachRavok", "player.IsRefineGradeScroll", "player.ClearTarget", "player.SetTarget",
    "player.OpenCharacterMenu", "player.Update", "player.Render", "player.Clear", "player.IsPartyMember",
    "player.IsPartyLeader", "player.IsPartyLeaderByPID", "player.GetPartyMemberHPPercentage",
    "player.GetPartyMemberState", "player.GetPartyMemberAffects", "player.RemovePartyMember",
    "player.ExitParty", "player.PartyMemberVIDToPID", "player.GetPKMode", "player.HasMobilePhoneNumber",
    "player.RegisterEmotionIcon", "player.GetEmotionIconImage", "player.SetWeaponAttackBonusFlag",
    "player.ToggleCoolTime", "player.ToggleLevelLimit", "player.GetTargetVID", "player.SetItemRavokSocket",
    "player.SetItemAttribute", "player.SetItemCount", "player.GetRouletteData", "player.GetItemLink",
    "player.SlotTypeToInvenType", "player.SendDragonSoulRefine",
    "player.SetItemCombinationWindowActivedItemSlot", "player.GetInvenSlotAttachedToConbWindowSlot",
    "player.CanAttachToCombMediumSlot", "player.CanAttachToCombItemSlot",
    "player.GetConbWindowSlotByAttachedInvenSlot", "player.IsAntiFlagBySlot", "player.GetItemTypeBySlot",
    "player.GetItemSubTypeBySlot", "player.IsSameItemVnum", "player.CheckAffect", "player.RefreshInventory",
    "player.CanEscapeState", "player.GetMainCharacterPart", "player.MoveToDirection",
    "player.NerimAttackDirection", "player.IsCameraMode",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kPlayerCallCount = sizeof kPlayerCalls / sizeof kPlayerCalls[0];
// The array takes its size from its initialiser, so the count follows the table by itself, and
// kCollectorArm at the end uses up a row like the others. A byte holds 0 to 255, so exactly 256
// rows still fit and one more stops the build here instead of leaving a row that no input can
// name. The seed maker looks rows up by name, so its seeds follow a changed order once they are
// made again, but bytes saved earlier hold row numbers: inserting, removing or moving a row makes
// them call something else.
static_assert(kPlayerCallCount <= 256, "a call is one byte");

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kPlayerDestroyers[] = {"player.RemoveQuickSlotByValue",
                                                    "player.RemovePartyMember",
                                                    "player.ClearSkillDict",
                                                    "player.ClearTarget",
                                                    "player.Clear",
                                                    "player.NerimAutoFarmClear"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  // Hands the base the call table and the destroyers; both arrays have static storage, so they
  // outlive every writer. Each destroyer is also a row of kPlayerCalls, spelt the same, and a
  // renamed row has to change in both. The constructor takes no arguments because the seeds start
  // from a plain CallWriter() and give grp::Collected only the type. A chain states the argument
  // count before the arguments, as in Call("player.GetItemIndex", 1).Int(7), so whoever adds an
  // argument must raise that number by hand; bytes() at the end yields the input.
  CallWriter() : TableCallWriter(kPlayerCalls, kPlayerDestroyers) {}
};

}  // namespace nerim::fuzz::player
