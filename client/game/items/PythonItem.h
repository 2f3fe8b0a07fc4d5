#pragma once

// The items lying on the ground of the current map, as the server announces them: each with its drop
// model (falling for 300 ms onto the terrain when it drops, then resting tilted onto the slope), its
// drop effect, its name tag and its owner. The player points at them through their models or their
// names and picks the nearest; the loot filter hides some from the nearest-item search. The same
// manager plays the items' use and drop sounds, also for inventory actions. The connection, the
// loader, the characters and the player reach it through IAbstractGroundItems; the item module reads
// it for the scripts.
//
// At most kGroundItemMax items lie on the ground at once. A frame's work follows what is in sight:
// each frame a sphere per item (kept apart from the records, in one array) is tested against the
// view's frustum, and only the items in sight fall, are tried by the pick ray and are drawn; the
// others keep their model hidden (so their names are not shown either) until they come into sight.
//
// Threads: the game thread only, but for the sound files, which the loading thread sets under its own
// lock before the game thread reads them (the scripts' setters join that thread first).

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "AbstractGroundItems.h"
#include "GraphicThingInstance.h"
#include "Pool.h"
#include "Singleton.h"
#include "d3dx9.h"

class CItemData;

class CPythonItem : public CSingleton<CPythonItem>, public IAbstractGroundItems {
 public:
  // The use-sound slots (0: no sound).
  enum {
    USESOUND_NONE,
    USESOUND_DEFAULT,
    USESOUND_ARMOR,
    USESOUND_WEAPON,
    USESOUND_BOW,
    USESOUND_ACCESSORY,
    USESOUND_POTION,
    USESOUND_PORTAL,
    USESOUND_NUM,
  };
  // The drop-sound slots.
  enum {
    DROPSOUND_DEFAULT,
    DROPSOUND_ARMOR,
    DROPSOUND_WEAPON,
    DROPSOUND_BOW,
    DROPSOUND_ACCESSORY,
    DROPSOUND_NUM,
  };

  static constexpr DWORD kNoPick = 0xFFFFFFFF;
  static constexpr DWORD kDropMilliseconds = 300;
  // The loot filter holds at most this many ids, far more than a view's ground items.
  static constexpr size_t kLootFilterMax = 4096;
  // The items held at once. A boss's drop is a few hundred and the server announces only the items
  // around the player; past the bound a new item is refused before anything is made (each holds a
  // record of about a kilobyte, a model, an effect and a name tag), traced once until one goes.
  static constexpr size_t kGroundItemMax = 20000;
  static constexpr const char* kDropEffectFileName = "d:/tolv work/effect/etc/dropitem/dropitem.mse";

  // One item on the ground. Its model instance is its own; the pool keeps the records.
  struct SGroundItemInstance {
    SGroundItemInstance() = default;
    virtual ~SGroundItemInstance() = default;
    SGroundItemInstance(const SGroundItemInstance&) = delete;
    SGroundItemInstance& operator=(const SGroundItemInstance&) = delete;

    // The fall's step at the game time: false once the fall is over (or never ran); the frame after
    // its end the item comes to rest and its drop sound plays.
    bool Update();
    // The rest pose at once, without the drop sound: for an item whose fall ended out of sight.
    void RestUnseen();

    DWORD dwVirtualNumber = 0;
    D3DXVECTOR3 v3LandPosition{0.0f, 0.0f, 0.0f};  // render coordinates (x, -y, z)
    D3DXVECTOR3 v3SpinAxis{0.0f, 0.0f, 1.0f};
    D3DXQUATERNION qLandRotation{0.0f, 0.0f, 0.0f, 1.0f};
    D3DXVECTOR3 v3ModelCenter{0.0f, 0.0f, 0.0f};
    CGraphicThingInstance kThingInstance;
    DWORD dwDropStartTime = 0;
    DWORD dwDropEndTime = 0;
    UINT uDropSoundSlot = DROPSOUND_DEFAULT;
    bool bDropFinished = true;
    DWORD dwDropEffectIndex = 0;
    std::string stOwnerName;
    // Whether the item was in sight at the last frame's update (its model shown), and its place in
    // the manager's array of sight spheres.
    bool bInSight = false;
    size_t uSightIndex = 0;

    // The drop-sound file per slot, shared by every item and PlayDropSound.
    static std::string ms_astDropSoundFileName[DROPSOUND_NUM];
  };

  CPythonItem();
  ~CPythonItem() override;

  // Registers the drop effect with the effect manager (none without one).
  void Create();

  // ---- the connection's (IAbstractGroundItems)
  // Nothing is made for an unknown vnum, nor for an id already on the ground (traced).
  void CreateItem(DWORD id, DWORD vnum, float x, float y, float z, bool drop) override;
  void SetOwnership(DWORD id, const char* ownerName) override;
  void DeleteItem(DWORD id) override;
  void DeleteAllItems() override;
  // Every item goes, then the pool's blocks.
  void Destroy() override;
  // A notice may come before its item. While the set is full the ids that no ground item has (kept
  // apart) go first; when every id has its item on the ground a new one is not taken, at once,
  // traced once until one goes.
  void InsertLootFilteredItem(DWORD id) override;
  void ClearLootFilteredItems() override;

  // ---- sounds
  void SetUseSoundFileName(DWORD slot, const std::string& fileName) override;
  void SetDropSoundFileName(DWORD slot, const std::string& fileName) override;
  void PlayUseSound(DWORD vnum) override;
  void PlayDropSound(DWORD vnum) override;
  void PlayUsePotionSound() override;
  static UINT GetUseSoundType(const CItemData& item);
  static UINT GetDropSoundType(const CItemData& item);
  const std::string& GetUseSoundFileName(UINT slot) const { return m_astUseSoundFileName[slot]; }

  // ---- the frame
  // The items in sight of the view's frustum as the frame built it (CScreen::ms_frustum); then their
  // falls, then the item under the cursor: the first of them in id order whose model the picking ray
  // hits, else the name under the cursor. An item that comes into sight is shown; one whose fall
  // ended while it was out of sight comes to rest at once, without its drop sound. An item that goes
  // out of sight is hidden.
  void Update(const POINT& cursor);
  // The items in sight at the last update, in id order.
  void Render();

  // ---- the player's (IAbstractGroundItems)
  bool GetPickedItemID(DWORD* id) override;
  bool GetOwnership(DWORD id, const char** ownerName) override;
  bool GetCloseItem(const D3DXVECTOR3& position, DWORD* id, DWORD distance) override;
  bool GetCloseItemVector(const std::string& ownerName, const D3DXVECTOR3& position,
                          std::vector<DWORD>* ids) override;
  bool GetGroundItemPosition(DWORD id, D3DXVECTOR3* position) override;
  DWORD GetVirtualNumberOfGroundItem(DWORD id) override;

  // Appends "Item: Inst %d, Pool %d".
  void GetInfo(std::string* text) const;

  // For the tests and the module: the items by id, and the filtered ones.
  using TGroundItemMap = std::map<DWORD, SGroundItemInstance*>;
  const TGroundItemMap& GetGroundItems() const { return m_GroundItemMap; }
  bool IsLootFiltered(DWORD id) const { return m_LootFilteredItemSet.count(id) != 0; }
  // The items in sight at the last update (those deleted since included).
  size_t GetInSightCount() const { return m_inSight.size(); }
  size_t GetLootFilteredCount() const { return m_LootFilteredItemSet.size(); }
  DWORD GetDropEffectID() const { return m_dwDropEffectID; }

  // The landing pose of a model whose bounding box is (minimum, maximum), lying on a terrain of the
  // normal: the rotation at rest and the spin axis of the fall (PythonItemDrop.cpp).
  static void MakeLandingPose(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum,
                              const D3DXVECTOR3& normal, D3DXQUATERNION* rotation, D3DXVECTOR3* spinAxis);
  // The shortest-arc rotation that turns the unit vector a onto b.
  static D3DXQUATERNION RotationArc(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
  // v turned by q.
  static D3DXVECTOR3 Rotate(const D3DXVECTOR3& v, const D3DXQUATERNION& q);

 private:
  // The sphere that holds an item's model in every pose of its fall and at rest, about its landing
  // place; the frustum tests it.
  struct SSightSphere {
    D3DXVECTOR3 v3Center;
    float fRadius;
    DWORD dwID;
    SGroundItemInstance* pItem;
  };
  struct SInSight {
    DWORD dwID;
    SGroundItemInstance* pItem;
  };

  // Everything an item holds besides its map entry: tag, owner, model, effect, record.
  void __FreeItem(DWORD id, SGroundItemInstance* item);
  // The item leaves the sight spheres and this frame's items in sight.
  void __ForgetSight(DWORD id, SGroundItemInstance* item);
  // Which items the view holds now: those that come into sight are shown (a fall that ended out of
  // sight settles silently), those that went out of it are hidden.
  void __UpdateSight();

  TGroundItemMap m_GroundItemMap;
  CDynamicPool<SGroundItemInstance> m_GroundItemPool;
  DWORD m_dwDropEffectID = 0;
  DWORD m_dwPickedItemID = kNoPick;
  std::string m_astUseSoundFileName[USESOUND_NUM];
  std::unordered_set<DWORD> m_LootFilteredItemSet;
  // The filtered ids that no ground item has (yet): those that make room in a full set.
  std::unordered_set<DWORD> m_lootFilterAwaiting;
  bool m_lootFilterRefusalTraced = false;
  bool m_groundItemRefusalTraced = false;
  // The game time of the last update, once there was one.
  DWORD m_dwLastUpdateTime = 0;
  bool m_bUpdated = false;
  // One sphere per item, in no order (an item goes by swapping the last into its place).
  std::vector<SSightSphere> m_sightSpheres;
  // The items in sight at the last update, in id order, and those of the update before (storage kept).
  std::vector<SInSight> m_inSight;
  std::vector<SInSight> m_wasInSight;
};
