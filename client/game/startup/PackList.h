#pragma once

// The archives start-up registers from "pack", in their order, every name exactly as written
// (letter case included); the root archive, registered last and on its own; and the monster
// models that must be in the archives once they are registered. Header-only, so the tool that
// makes our data directories uses the same list.

#include <cstddef>

inline constexpr const char* kPackList[] = {
    "icon.ipk",
    "locale.ipk",
    "maps.ipk",
    "new_att_0.ipk",
    "new_att_1.ipk",
    "new_att_10.ipk",
    "new_att_11.ipk",
    "new_att_12.ipk",
    "new_att_13.ipk",
    "new_att_2.ipk",
    "new_att_3.ipk",
    "new_att_5.ipk",
    "new_att_7.ipk",
    "new_att_8.ipk",
    "new_att_visual0.ipk",
    "new_att_visual1.ipk",
    "new_att_visual10.ipk",
    "new_att_visual11.ipk",
    "new_att_visual2.ipk",
    "new_att_visual3.ipk",
    "new_att_visual4.ipk",
    "new_halloween_1.ipk",
    "new_pyramide_dungeon.ipk",
    "Property.ipk",
    "root_ex.ipk",
    "season.ipk",
    "sound.ipk",
    "special_patch_animation.ipk",
    "special_patch_common.ipk",
    "special_patch_ex.ipk",
    "special_patch_hair.ipk",
    "special_patch_old_paeryong.ipk",
    "textureset.ipk",
    "xml_data.ipk",
    "tw_etc.ipk",
    "tw_monster.ipk",
    "tw_monster2.ipk",
    "tw_npc.ipk",
    "tw_npc2.ipk",
    "tw_npc_mount.ipk",
    "tw_npc_pet.ipk",
    "tw_pc.ipk",
    "tw_pc2.ipk",
    "tw_pc3.ipk",
    "tw_zone.ipk",
};
inline constexpr size_t kPackListCount = sizeof kPackList / sizeof kPackList[0];
static_assert(kPackListCount == 45);

inline constexpr const char kRootPackName[] = "root.ipk";

// Paths inside the archives, checked in this order.
inline constexpr const char* kRequiredMonsterModels[] = {
    "d:/tolv work/monster/wolf/wolf.msm",
    "d:/tolv work/monster/stray_dog/stray_dog.msm",
    "d:/tolv work/monster/ravokstone/ravokstone_01.msm",
};
