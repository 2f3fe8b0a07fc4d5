#pragma once

// A shop or an auction standing in the world: a thing instance of its skin's model (with the
// skin's "wait.gr2" motion), the skin's effects attached to it, and its name over it.
//
// The skins come from "haskshop/ultimate/shop_skins.txt" (one line a skin: index, folder, model
// description name, tab-separated) and their ".msm" files, read once per run on the first entity.
// Effect scripts are registered once per path; both tables live until the program ends.
//
// Game thread only, no locks.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GraphicTextInstance.h"
#include "GraphicThingInstance.h"
#include "HaskShopRecords.h"

namespace haskshop {

class ShopInstance : public CGraphicThingInstance {
 public:
  struct AttachedEffectInfo {
    uint32_t effectIndex;  // the effect manager's instance index
    int32_t boneIndex;     // -1: none
    D3DXVECTOR3 position;
    D3DXVECTOR3 rotation;
  };

  struct SkinEffectInfo {
    std::string script;
    std::string bone;  // empty: none
    D3DXVECTOR3 position;
    D3DXVECTOR3 rotation;
  };

  struct SkinInfo {
    std::vector<SkinEffectInfo> effects;
    std::string folder;
    std::string baseModel;
  };

  static constexpr const char* kSkinTableFile = "haskshop/ultimate/shop_skins.txt";
  static constexpr const char* kDefaultModel = "haskshop/lite/shop.gr2";
  static constexpr const char* kAuctionModel = "haskshop/ultimate/auction_deco/auction.gr2";
  static constexpr const char* kAuctionEffect = "d:/tolv work/effect/npc2/p_shop_05.mse";

  explicit ShopInstance(int32_t skin);
  ~ShopInstance() override = default;

  // Reads the skin table on the first call of the run (also when that read fails).
  static void LoadShopSkinSettings();
  static bool _LoadShopSkin(int32_t index, const std::string& folder, const std::string& name);
  // The effect id of a script, registered on its first use (0 when it cannot be).
  static uint32_t _FindEffectCRC(const std::string& path);

  static const std::map<int32_t, SkinInfo>& GetSkinMap() { return s_SkinMap; }
  // Forgets the skins, the effect ids and the loaded flag (tests that write tables of their own).
  static void ResetSkinSettings();

  // The model, motion and effects of the skin at (x, y, z) of the instance's coordinates, the effects
  // placed on it at once (they stay there while the instance is not updated).
  void Show(float x, float y, float z);
  // Model, effect matrices and the name's screen position.
  void Update();
  // Each effect's matrix: its bone's, the instance's place, its offset and turn.
  void PlaceEffects();
  // Destroys the attached effect instances.
  void DestroyEffects();
  // Hides (or shows again) the attached effects.
  void HideEffects(bool hide);

  CGraphicTextInstance& GetNameText() { return m_nameText; }
  float GetNameHeight() const { return m_nameHeight; }
  uint32_t GetVID() const { return m_vid; }
  void SetVID(uint32_t vid) { m_vid = vid; }
  int32_t GetSkin() const { return m_skin; }
  void SetSkin(int32_t skin) { m_skin = skin; }
  bool IsShown() const { return m_shown; }
  void SetShown(bool shown) { m_shown = shown; }
  const std::vector<AttachedEffectInfo>& GetEffects() const { return m_effects; }

 private:
  void AttachEffect(const std::string& script, const std::string& bone, const D3DXVECTOR3& position,
                    const D3DXVECTOR3& rotation);

  CGraphicTextInstance m_nameText;
  float m_nameHeight = 0.0f;
  uint32_t m_vid = 0;
  int32_t m_skin = 0;
  bool m_shown = true;
  std::vector<AttachedEffectInfo> m_effects;

  static std::map<int32_t, SkinInfo> s_SkinMap;
  static std::map<std::string, uint32_t> s_RegisterEffectMap;
  static bool s_skinsLoaded;
};

}  // namespace haskshop
