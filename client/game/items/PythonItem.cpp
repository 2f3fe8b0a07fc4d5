/*
 * Keeps the items lying on the ground and answers which one is picked, near or owned. CreateItem
 * enters an item in the id map and in a flat list of sight spheres; deletion has to undo both and
 * also release its name tail, effect and pool instance. Each frame Update first finds the items in
 * sight, then advances and picks among those alone, and Render draws the same list. Land positions
 * hold y negated against the game's coordinates, so the searches turn the sign back. Item types
 * are also mapped to use and drop sounds here.
 */
#include "PythonItem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "AbstractTextTail.h"
#include "EffectManager.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "Screen.h"
#include "SoundEngine.h"
#include "Timer.h"

namespace {

// The item types and sub-types the sounds depend on.
constexpr BYTE kTypeWeapon = 1, kTypeArmor = 2, kTypeUse = 3;
constexpr BYTE kArmorBody = 0, kArmorNeck = 5, kArmorEar = 6;
constexpr BYTE kUsePotion = 0, kUseTalisman = 1, kUseAbilityUp = 7, kUsePotionNoDelay = 11;
constexpr BYTE kWeaponBow = 2, kWeaponArrow = 6, kWeaponQuiver = 9;

CItemData* FindItem(DWORD vnum) {
  CItemManager* items = CItemManager::ms_singleton;
  CItemData* item = nullptr;
  if (!items || !items->GetItemDataPointer(vnum, &item)) return nullptr;
  return item;
}

void PlaySound2D(const std::string& fileName) {
  if (SoundEngine* sound = SoundEngine::ms_singleton) sound->PlaySound2D(fileName);
}

// The integer part of a coordinate as the searches compare them, in 64 bits so that a far item never
// wraps round to a near one; clamped far beyond any map (a NaN to the low end), so that no conversion
// or difference below overflows.
int64_t Truncated(float value) {
  // The negated test also catches a NaN, for which value > -kFar is false. In range, 1.9 becomes 1
  // and -1.9 becomes -1.
  constexpr float kFar = 1e15f;
  if (!(value > -kFar)) return -static_cast<int64_t>(kFar);
  if (value > kFar) return static_cast<int64_t>(kFar);
  return static_cast<int64_t>(value);
}

// The top of a fall's arc above the landing place (100 + 200r - 300r^2 at r = 1/3 is 133.3), and the
// least reach of a model's sight sphere (one not loaded yet has an empty box).
constexpr float kFallTop = 134.0f;
constexpr float kLeastSightRadius = 100.0f;

// Whether the frustum holds any of the sphere; one about no number is never in sight.
bool InSight(const Frustum& view, const D3DXVECTOR3& centre, float radius) {
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) return false;
  return view.ViewVolumeTest(Vector3d{centre.x, centre.y, centre.z}, radius) != VS_OUTSIDE;
}

// Whether a distance's parts can make a squared distance below 1,000,000 at all (nothing farther is
// ever a candidate), so that only such parts are squared.
bool WithinSearch(int64_t dx, int64_t dy) {
  // At 1000 on one axis the square alone is 1,000,000, already too far. Clamped coordinates can
  // differ by 2e15, whose square would overflow 64 bits.
  return dx > -1000 && dx < 1000 && dy > -1000 && dy < 1000;
}

}  // namespace

std::string CPythonItem::SGroundItemInstance::ms_astDropSoundFileName[DROPSOUND_NUM];

CPythonItem::CPythonItem() {
  m_GroundItemPool.Create(64);
}

CPythonItem::~CPythonItem() {
  Destroy();
}

void CPythonItem::Create() {
  // The registered id is kept because CreateItem starts this effect for every new item; without an
  // effect manager it stays as it was.
  if (CEffectManager* effects = CEffectManager::ms_singleton) {
    unsigned id = 0;
    effects->RegisterEffect2(kDropEffectFileName, &id, false);
    m_dwDropEffectID = id;
  }
}

// ---- the items

void CPythonItem::CreateItem(DWORD id, DWORD vnum, float x, float y, float z, bool drop) {
  CItemData* data = FindItem(vnum);
  if (!data) return;
  // A second item under a present id would be built and never freed: refused before anything is made.
  if (m_GroundItemMap.count(id) != 0) {
    TraceError("CPythonItem::CreateItem: ground item %u exists already", id);
    return;
  }
  // The refusal is traced once; DeleteItem and DeleteAllItems lower the flag again, since they
  // make room.
  if (m_GroundItemMap.size() >= kGroundItemMax) {
    if (!m_groundItemRefusalTraced)
      TraceError("CPythonItem::CreateItem: %u items lie on the ground already, %u is not made",
                 static_cast<unsigned>(m_GroundItemMap.size()), static_cast<unsigned>(id));
    m_groundItemRefusalTraced = true;
    return;
  }

  SGroundItemInstance* item = m_GroundItemPool.Alloc();
  item->dwVirtualNumber = vnum;

  CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
  if (drop) {
    // A drop lands 10 units above the terrain at x, y and ignores the z passed in: a terrain
    // height of 250 gives 260.
    z = (background ? background->GetHeight(x, y) : 0.0f) + 10.0f;
    item->bDropFinished = false;
  } else {
    item->bDropFinished = true;
  }

  if (CEffectManager* effects = CEffectManager::ms_singleton)
    item->dwDropEffectIndex =
        effects->CreateEffect(m_dwDropEffectID, D3DXVECTOR3(x, -y, z), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
  item->uDropSoundSlot = GetDropSoundType(*data);

  // The normal at the integer parts; a position beyond any int (a server's wild one) is off every map
  // and keeps the up normal, as a failed look-up does.
  D3DXVECTOR3 normal(0.0f, 0.0f, 1.0f);
  // The range is tested in 64 bits before the casts, as converting a float outside int's range is
  // undefined: 3e9 fails the test and keeps the up normal.
  const int64_t ix = Truncated(x), iy = Truncated(y);
  const bool inRange = ix >= INT32_MIN && ix <= INT32_MAX && iy >= INT32_MIN && iy <= INT32_MAX;
  if (!background || !inRange || !background->GetNormal(static_cast<int>(ix), static_cast<int>(iy), &normal))
    normal = D3DXVECTOR3(0.0f, 0.0f, 1.0f);

  CGraphicThingInstance& model = item->kThingInstance;
  model.Clear();
  model.ReserveModelThing(1);
  model.ReserveModelInstance(1);
  model.RegisterModelThing(0, data->GetDropModelThing());
  model.SetModelInstance(0, 0, 0, -1);

  item->v3LandPosition = D3DXVECTOR3(x, -y, z);
  // A dropped model is measured at the origin, so its box centre carries no landing position.
  if (drop)
    model.SetPosition(0.0f, 0.0f, 0.0f);
  else
    model.SetPosition(item->v3LandPosition);
  model.Update();
  model.Transform();
  model.Deform();

  D3DXVECTOR3 minimum, maximum;
  model.GetBoundBox(&minimum, &maximum);
  if (drop) {
    item->v3ModelCenter = (minimum + maximum) * 0.5f;
    MakeLandingPose(minimum, maximum, normal, &item->qLandRotation, &item->v3SpinAxis);
    const DWORD now = CTimer::Instance().GetCurrentMillisecond();
    item->dwDropStartTime = now;
    item->dwDropEndTime = now + kDropMilliseconds;
  }

  // Its sight sphere: about the top half of the fall's arc with a drop, about the model without.
  const D3DXVECTOR3 halfExtent = (maximum - minimum) * 0.5f;
  const D3DXVECTOR3 boxCentre = (minimum + maximum) * 0.5f;
  SSightSphere sphere{item->v3LandPosition, 0.0f, id, item};
  if (drop) {
    // With kFallTop at 134 the centre rises by 67 and the radius grows by 67, so the sphere spans
    // the fall from the landing place to the top of its arc.
    sphere.v3Center.z += kFallTop * 0.5f;
    sphere.fRadius = D3DXVec3Length(&halfExtent) + kFallTop * 0.5f;
  } else {
    sphere.fRadius = D3DXVec3Length(&boxCentre) + D3DXVec3Length(&halfExtent);
  }
  sphere.fRadius = std::max(sphere.fRadius, kLeastSightRadius);
  // Taken before push_back, so it is the index the sphere is about to get; __ForgetSight uses it
  // to find the sphere without a search.
  item->uSightIndex = m_sightSpheres.size();
  m_sightSpheres.push_back(sphere);

  // Shown once the next update finds it in sight.
  model.Hide();
  // __UpdateSight acts on changes of this flag, so it starts false to have Show called at the
  // first sighting.
  item->bInSight = false;
  m_GroundItemMap.emplace(id, item);
  // The id now belongs to an item, so a full filter may no longer drop it to make room.
  m_lootFilterAwaiting.erase(id);

  if (IAbstractTextTail* tails = IAbstractTextTail::ms_singleton)
    tails->RegisterItemTextTail(id, data->GetName(), &model);
}

void CPythonItem::SetOwnership(DWORD id, const char* ownerName) {
  const auto it = m_GroundItemMap.find(id);
  if (it == m_GroundItemMap.end()) return;
  // A null name is stored as no owner, and GetCloseItemVector offers such an item to any player.
  it->second->stOwnerName = ownerName ? ownerName : "";
  if (IAbstractTextTail* tails = IAbstractTextTail::ms_singleton)
    tails->SetItemTextTailOwner(id, it->second->stOwnerName.c_str());
}

// The pointer goes into the item's own string and holds only until its owner changes or the item
// is deleted. For an unknown id the output is left alone.
bool CPythonItem::GetOwnership(DWORD id, const char** ownerName) {
  const auto it = m_GroundItemMap.find(id);
  if (it == m_GroundItemMap.end()) return false;
  *ownerName = it->second->stOwnerName.c_str();
  return true;
}

void CPythonItem::__ForgetSight(DWORD id, SGroundItemInstance* item) {
  // The last sphere moves into the gap and its item learns the new index: with 5 spheres and the
  // item at 1, sphere 4 goes to 1. An item that is itself last is copied onto itself and popped.
  const size_t at = item->uSightIndex;
  m_sightSpheres[at] = m_sightSpheres.back();
  m_sightSpheres[at].pItem->uSightIndex = at;
  m_sightSpheres.pop_back();
  // Left in the list as an empty entry, which the frame skips: the list stays in id order.
  if (!item->bInSight) return;
  // __UpdateSight keeps the list sorted by id, which this binary search relies on.
  const auto found = std::lower_bound(m_inSight.begin(), m_inSight.end(), id,
                                      [](const SInSight& seen, DWORD key) { return seen.dwID < key; });
  if (found != m_inSight.end() && found->dwID == id) found->pItem = nullptr;
}

void CPythonItem::__FreeItem(DWORD id, SGroundItemInstance* item) {
  if (IAbstractTextTail* tails = IAbstractTextTail::ms_singleton) tails->DeleteItemTextTail(id);
  // CreateItem sets no owner, so the name is emptied before the instance returns to the pool, or
  // the next item could inherit it.
  item->stOwnerName.clear();
  item->kThingInstance.Clear();
  if (CEffectManager* effects = CEffectManager::ms_singleton)
    effects->DestroyEffectInstance(item->dwDropEffectIndex);
  m_GroundItemPool.Free(item);
}

void CPythonItem::DeleteItem(DWORD id) {
  const auto it = m_GroundItemMap.find(id);
  if (it == m_GroundItemMap.end()) return;
  SGroundItemInstance* item = it->second;
  // Comes before the instance is freed, because it reads the item's sight index and flag.
  __ForgetSight(id, item);
  item->stOwnerName.clear();
  item->kThingInstance.Clear();
  if (CEffectManager* effects = CEffectManager::ms_singleton)
    effects->DestroyEffectInstance(item->dwDropEffectIndex);
  m_GroundItemPool.Free(item);
  m_GroundItemMap.erase(it);
  if (IAbstractTextTail* tails = IAbstractTextTail::ms_singleton) tails->DeleteItemTextTail(id);
  if (m_LootFilteredItemSet.erase(id)) m_lootFilterRefusalTraced = false;
  m_groundItemRefusalTraced = false;
}

void CPythonItem::DeleteAllItems() {
  // The spheres and the sight list are cleared whole below, so no __ForgetSight is needed per
  // item.
  for (const auto& [id, item] : m_GroundItemMap) __FreeItem(id, item);
  m_GroundItemMap.clear();
  m_sightSpheres.clear();
  m_inSight.clear();
  m_groundItemRefusalTraced = false;
  ClearLootFilteredItems();
}

void CPythonItem::Destroy() {
  DeleteAllItems();
  m_GroundItemPool.Destroy();
}

void CPythonItem::InsertLootFilteredItem(DWORD id) {
  if (m_LootFilteredItemSet.count(id) != 0) return;
  if (m_LootFilteredItemSet.size() >= kLootFilterMax) {
    // Filtered ids without a ground item are the ones that can be given up. When there are none,
    // the new id is refused, which is traced once until an entry is removed or the filter cleared.
    if (m_lootFilterAwaiting.empty()) {
      if (!m_lootFilterRefusalTraced)
        TraceError("CPythonItem::InsertLootFilteredItem: %u items filtered already, %u not taken",
                   static_cast<unsigned>(m_LootFilteredItemSet.size()), static_cast<unsigned>(id));
      m_lootFilterRefusalTraced = true;
      return;
    }
    for (DWORD awaiting : m_lootFilterAwaiting) m_LootFilteredItemSet.erase(awaiting);
    m_lootFilterAwaiting.clear();
  }
  m_LootFilteredItemSet.insert(id);
  // An id may be filtered before its item appears; it waits here until CreateItem takes it out.
  if (m_GroundItemMap.count(id) == 0) m_lootFilterAwaiting.insert(id);
}

void CPythonItem::ClearLootFilteredItems() {
  m_LootFilteredItemSet.clear();
  m_lootFilterAwaiting.clear();
  m_lootFilterRefusalTraced = false;
}

// ---- sounds

void CPythonItem::SetUseSoundFileName(DWORD slot, const std::string& fileName) {
  if (slot >= USESOUND_NUM) return;
  m_astUseSoundFileName[slot] = fileName;
}

void CPythonItem::SetDropSoundFileName(DWORD slot, const std::string& fileName) {
  if (slot >= DROPSOUND_NUM) return;
  Tracenf("SetDropSoundFile %d : %s", static_cast<int>(slot), fileName.c_str());
  SGroundItemInstance::ms_astDropSoundFileName[slot] = fileName;
}

// The type decides first, then the sub-type: an arrow (weapon type 6) gets the default sound, a
// bow (2) its own, and the weapons without a case share one.
UINT CPythonItem::GetUseSoundType(const CItemData& item) {
  switch (item.GetType()) {
    case kTypeWeapon:
      switch (item.GetWeaponType()) {
        case kWeaponBow:
          return USESOUND_BOW;
        case kWeaponArrow:
        case kWeaponQuiver:
          return USESOUND_DEFAULT;
        default:
          return USESOUND_WEAPON;
      }
    case kTypeArmor:
      switch (item.GetSubType()) {
        case kArmorBody:
          return USESOUND_ARMOR;
        case kArmorNeck:
        case kArmorEar:
          return USESOUND_ACCESSORY;
        default:
          return USESOUND_DEFAULT;
      }
    case kTypeUse:
      switch (item.GetSubType()) {
        case kUsePotion:
        case kUsePotionNoDelay:
          return USESOUND_NONE;  // the server's potion effect plays it
        case kUseTalisman:
          return USESOUND_PORTAL;
        case kUseAbilityUp:
          return USESOUND_POTION;
        default:
          return USESOUND_DEFAULT;
      }
    default:
      return USESOUND_DEFAULT;
  }
}

// Sorts weapons and armour as GetUseSoundType does; usable items have no case here and fall to the
// default.
UINT CPythonItem::GetDropSoundType(const CItemData& item) {
  switch (item.GetType()) {
    case kTypeWeapon:
      switch (item.GetWeaponType()) {
        case kWeaponBow:
          return DROPSOUND_BOW;
        case kWeaponArrow:
        case kWeaponQuiver:
          return DROPSOUND_DEFAULT;
        default:
          return DROPSOUND_WEAPON;
      }
    case kTypeArmor:
      switch (item.GetSubType()) {
        case kArmorBody:
          return DROPSOUND_ARMOR;
        case kArmorNeck:
        case kArmorEar:
          return DROPSOUND_ACCESSORY;
        default:
          return DROPSOUND_DEFAULT;
      }
    default:
      return DROPSOUND_DEFAULT;
  }
}

void CPythonItem::PlayUseSound(DWORD vnum) {
  const CItemData* item = FindItem(vnum);
  if (!item) return;
  const UINT slot = GetUseSoundType(*item);
  // USESOUND_NONE means silence, so it returns before the value could serve as a table index.
  if (slot == USESOUND_NONE) return;
  PlaySound2D(m_astUseSoundFileName[slot]);
}

void CPythonItem::PlayDropSound(DWORD vnum) {
  const CItemData* item = FindItem(vnum);
  if (!item) return;
  PlaySound2D(SGroundItemInstance::ms_astDropSoundFileName[GetDropSoundType(*item)]);
}

void CPythonItem::PlayUsePotionSound() {
  PlaySound2D(m_astUseSoundFileName[USESOUND_POTION]);
}

// ---- the frame

void CPythonItem::__UpdateSight() {
  const auto byID = [](const SInSight& a, const SInSight& b) { return a.dwID < b.dwID; };
  // The previous list is kept for comparison, and swapping lets both vectors reuse their memory.
  m_wasInSight.swap(m_inSight);
  m_inSight.clear();
  const Frustum& view = CScreen::ms_frustum;
  for (const SSightSphere& sphere : m_sightSpheres)
    if (InSight(view, sphere.v3Center, sphere.fRadius)) m_inSight.push_back({sphere.dwID, sphere.pItem});
  // The spheres are in no id order, since a removal moves the last one into the gap, while the
  // binary searches here and in __ForgetSight need one.
  std::sort(m_inSight.begin(), m_inSight.end(), byID);

  for (const SInSight& was : m_wasInSight) {
    // An entry emptied by __ForgetSight is skipped, as its item has already been given back to the
    // pool.
    if (!was.pItem || std::binary_search(m_inSight.begin(), m_inSight.end(), was, byID)) continue;
    was.pItem->bInSight = false;
    was.pItem->kThingInstance.Hide();
  }
  // The landing time is compared as a signed difference so that it survives the wrap of the 32-bit
  // clock: an end of 0xFFFFFFF0 and a last update at 0x10 differ by 32, which counts as past.
  for (const SInSight& seen : m_inSight) {
    SGroundItemInstance& item = *seen.pItem;
    if (item.bInSight) continue;
    item.bInSight = true;
    item.kThingInstance.Show();
    // In sight at the last update it would have landed there, with its sound: it fell unseen.
    if (!item.bDropFinished && m_bUpdated && static_cast<int32_t>(m_dwLastUpdateTime - item.dwDropEndTime) > 0)
      item.RestUnseen();
  }
}

void CPythonItem::Update(const POINT& cursor) {
  // Runs before the clock is read, so its landing check still sees the previous update's time.
  __UpdateSight();
  // Without a game clock nothing has fallen (a drop reads it).
  if (CTimer* timer = CTimer::ms_singleton) {
    m_dwLastUpdateTime = timer->GetCurrentMillisecond();
    m_bUpdated = true;
  }

  // Only items in sight advance; a fall that ended out of sight is settled by __UpdateSight when
  // the item comes back into view.
  for (const SInSight& seen : m_inSight) seen.pItem->Update();

  // The list is in id order, so where several models are hit the lowest id wins. Name tails are
  // asked only when no model is hit.
  for (const SInSight& seen : m_inSight) {
    float u = 0.0f, v = 0.0f, t = 0.0f;
    if (seen.pItem->kThingInstance.Intersect(&u, &v, &t)) {
      m_dwPickedItemID = seen.dwID;
      return;
    }
  }
  IAbstractTextTail* tails = IAbstractTextTail::ms_singleton;
  m_dwPickedItemID = tails ? tails->Pick(cursor.x, cursor.y) : kNoPick;
}

void CPythonItem::Render() {
  CScreen::SetDiffuseOperation();
  for (const SInSight& seen : m_inSight) {
    // An item deleted since the last update has left an empty entry here.
    if (!seen.pItem) continue;
    CGraphicThingInstance& model = seen.pItem->kThingInstance;
    model.Render();
    model.BlendRender();
  }
}

// ---- the player's questions

bool CPythonItem::GetPickedItemID(DWORD* id) {
  if (m_dwPickedItemID == kNoPick) return false;
  *id = m_dwPickedItemID;
  return true;
}

bool CPythonItem::GetCloseItem(const D3DXVECTOR3& position, DWORD* id, DWORD distance) {
  int64_t best = 1000000;
  DWORD bestID = 0;
  bool found = false;
  const int64_t px = Truncated(position.x), py = Truncated(position.y);
  for (const auto& [itemID, item] : m_GroundItemMap) {
    const int64_t dx = px - Truncated(item->v3LandPosition.x);
    const int64_t dy = py - Truncated(-item->v3LandPosition.y);
    if (!WithinSearch(dx, dy)) continue;
    const int64_t d = dx * dx + dy * dy;
    // The filter is asked only of an item that would be the nearest so far.
    if (d < best && m_LootFilteredItemSet.count(itemID) == 0) {
      best = d;
      bestID = itemID;
      found = true;
    }
  }
  // Nothing near at all is no answer, whatever the distance asked.
  if (!found) return false;
  // Squared as floats, since a large distance would wrap in a DWORD product. A distance of 500
  // still reaches an item 300 and 400 away, as 250000 is not below 250000.
  const float reach = static_cast<float>(distance) * static_cast<float>(distance);
  if (reach < static_cast<float>(best)) return false;
  *id = bestID;
  return true;
}

bool CPythonItem::GetCloseItemVector(const std::string& ownerName, const D3DXVECTOR3& position,
                                     std::vector<DWORD>* ids) {
  for (const auto& [itemID, item] : m_GroundItemMap) {
    // Here the difference is truncated, not each coordinate: 10.1 and 9.9 are 0 apart, against 1
    // in GetCloseItem.
    const int64_t dx = Truncated(position.x - item->v3LandPosition.x);
    const int64_t dy = Truncated(position.y + item->v3LandPosition.y);
    if (!WithinSearch(dx, dy) || dx * dx + dy * dy > 999999) continue;
    if (!item->stOwnerName.empty() && item->stOwnerName != ownerName) continue;
    ids->push_back(itemID);
  }
  // True even when nothing was added; the ids are appended to whatever the caller's vector held.
  return true;
}

bool CPythonItem::GetGroundItemPosition(DWORD id, D3DXVECTOR3* position) {
  const auto it = m_GroundItemMap.find(id);
  if (it == m_GroundItemMap.end()) return false;
  *position = it->second->kThingInstance.GetPosition();
  // Turns the model's y back to the game's sign. This is the model's present position, which need
  // not be the landing place during a fall.
  position->y = -position->y;
  return true;
}

DWORD CPythonItem::GetVirtualNumberOfGroundItem(DWORD id) {
  const auto it = m_GroundItemMap.find(id);
  return it == m_GroundItemMap.end() ? 0 : it->second->dwVirtualNumber;
}

void CPythonItem::GetInfo(std::string* text) const {
  // Two ints of at most 11 characters and 18 characters of text make 40, so the line fits.
  char line[64];
  std::snprintf(line, sizeof line, "Item: Inst %d, Pool %d", static_cast<int>(m_GroundItemMap.size()),
                static_cast<int>(m_GroundItemPool.GetSlotCount()));
  text->append(line);
}
