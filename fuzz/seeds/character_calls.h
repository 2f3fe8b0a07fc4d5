// The input language of character_modules_fuzz, shared by the target and its seed maker: the language
// of grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the
// methods of the modules chr, chrmgr and nonplayer. The handle tags name VIDs the input used before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "grp_calls.h"

namespace nerim::fuzz::characters {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kCharacterCalls[] = {
    "chr.DismountHorse", "chr.MountHorse", "chr.Destroy", "chr.Update", "chr.Deform", "chr.Render",
    "chr.RenderCollision", "chr.CreateInstance", "chr.DeleteInstance", "chr.DeleteInstanceByFade",
    "chr.SelectInstance", "chr.HasInstance", "chr.IsEnemy", "chr.IsNPC", "chr.IsGameMaster", "chr.IsKING",
    "chr.IsPartyMember", "chr.Select", "chr.SetAddRenderMode", "chr.SetBlendRenderMode", "chr.Unselect",
    "chr.Hide", "chr.Show", "chr.Pick", "chr.PickAll", "chr.SetArmor", "chr.SetWeapon", "chr.ChangeShape",
    "chr.SetRace", "chr.SetHair", "chr.SetAcce", "chr.ChangeHair", "chr.SetVirtualID", "chr.SetNameString",
    "chr.SetInstanceType", "chr.SetPixelPosition", "chr.SetDirection", "chr.Refresh", "chr.Revive",
    "chr.Die", "chr.AttachEffectByID", "chr.AttachEffectByName", "chr.LookAt", "chr.SetMotionMode",
    "chr.SetLoopMotion", "chr.BlendLoopMotion", "chr.PushOnceMotion", "chr.PushLoopMotion",
    "chr.GetPixelPosition", "chr.SetRotation", "chr.SetRotationAll", "chr.BlendRotation", "chr.GetRotation",
    "chr.GetRace", "chr.GetName", "chr.GetNameByVID", "chr.GetGuildID", "chr.GetProjectPosition",
    "chr.GetVirtualNumber", "chr.GetInstanceType", "chr.IsAffect", "chr.GetBoundBoxOnlyXY", "chr.RaceToJob",
    "chr.RaceToSex", "chr.testGetPKData", "chr.FaintTest", "chr.WeaponTraceSetTexture",
    "chr.WeaponTraceUseAlpha", "chr.WeaponTraceUseTexture", "chr.MoveToDestPosition",
    "chr.testSetComboType", "chr.testSetAddRenderMode", "chr.testSetModulateRenderMode",
    "chr.testSetAddRenderModeRGB", "chr.testSetModulateRenderModeRGB", "chr.testSetSpecularRenderMode",
    "chr.testSetSpecularRenderMode2", "chr.testRestoreRenderMode", "chr.testSetRideMan", "chr.IsPC",
    "chrmgr.SetEmpireNameMode", "chrmgr.GetVIDInfo", "chrmgr.GetPickedVID", "chrmgr.SetShapeModel",
    "chrmgr.AppendShapeSkin", "chrmgr.SetPathName", "chrmgr.LoadRaceData", "chrmgr.LoadLocalRaceData",
    "chrmgr.CreateRace", "chrmgr.SelectRace", "chrmgr.RegisterAttachingBoneName",
    "chrmgr.RegisterMotionMode", "chrmgr.SetMotionRandomWeight", "chrmgr.RegisterNormalAttack",
    "chrmgr.ReserveComboAttack", "chrmgr.RegisterComboAttack", "chrmgr.ReserveComboAttackNew",
    "chrmgr.RegisterComboAttackNew", "chrmgr.RegisterMotionData", "chrmgr.RegisterRaceName",
    "chrmgr.RegisterRaceSrcName", "chrmgr.RegisterCacheMotionData", "chrmgr.SetAffect",
    "chrmgr.SetEmoticon", "chrmgr.IsPossibleEmoticon", "chrmgr.RegisterEffect",
    "chrmgr.RegisterCacheEffect", "chrmgr.RegisterPointEffect", "chrmgr.ShowPointEffect",
    "chrmgr.ToggleDirectionLine", "chrmgr.SetMovingSpeed", "chrmgr.SetDustGap", "chrmgr.SetHorseDustGap",
    "chrmgr.RegisterTitleName", "chrmgr.RegisterNameColor", "chrmgr.RegisterTitleColor",
    "chrmgr.HasAffectByVID", "chrmgr.GetHorseVnumByVID", "chrmgr.GetMainVID", "chrmgr.SetRaceHeight",
    "nonplayer.GetEventType", "nonplayer.GetEventTypeByVID", "nonplayer.GetLevelByVID",
    "nonplayer.GetGradeByVID", "nonplayer.GetMonsterName", "nonplayer.GetRaceNumByVID",
    "nonplayer.GetMonsterMaxHP", "nonplayer.GetMonsterRaceFlag", "nonplayer.GetMonsterLevel",
    "nonplayer.GetMonsterDamage", "nonplayer.GetMonsterExp", "nonplayer.GetMonsterDamageMultiply",
    "nonplayer.GetMonsterST", "nonplayer.GetMonsterDX", "nonplayer.IsMonsterStone",
    "nonplayer.GetMobRegenCycle", "nonplayer.GetMobRegenPercent", "nonplayer.GetMobGoldMin",
    "nonplayer.GetMobGoldMax", "nonplayer.GetResist", "nonplayer.LoadNonPlayerData",
    "nonplayer.GetVnumByVID", "nonplayer.GetGoldMinByVID", "nonplayer.GetGoldMaxByVID",
    "nonplayer.GetExpByVID", "nonplayer.GetMaxHPByVID", "nonplayer.GetDefByVID", "nonplayer.GetAIFlagByVID",
    "nonplayer.GetRaceFlagByVID", "nonplayer.GetImmuneFlagByVID", "nonplayer.GetStrByVID",
    "nonplayer.GetDexByVID", "nonplayer.GetConByVID", "nonplayer.GetIntByVID",
    "nonplayer.GetDamageRangeMinByVID", "nonplayer.GetDamageRangeMaxByVID", "nonplayer.GetMonsterPrice",
    "nonplayer.GetMobsByName", "nonplayer.GetMonsterResist",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kCharacterCallCount = sizeof kCharacterCalls / sizeof kCharacterCalls[0];

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kCharacterDestroyers[] = {"chr.DeleteInstance", "chr.Destroy",
                                                       "character_fuzz.ReloadMobs"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  // The writer adds nothing of its own: it hands the base class the table of callable methods and
  // the table of destroyers, and the seed maker reaches both through it. Both are inline constexpr
  // arrays at namespace scope, so they outlive any writer. kCharacterCalls ends with
  // kCollectorArm, which kCharacterCallCount therefore counts too. A call is one byte of the
  // input, so the table can have at most 256 entries that stay distinct. A destroyer need not be
  // callable: "character_fuzz.ReloadMobs" stands in kCharacterDestroyers alone, while
  // "chr.DeleteInstance" and "chr.Destroy" stand in both tables.
  CallWriter() : TableCallWriter(kCharacterCalls, kCharacterDestroyers) {}
};

}  // namespace nerim::fuzz::characters
