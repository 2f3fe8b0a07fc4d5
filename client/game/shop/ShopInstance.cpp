/*
 * Shows a shop as a model with attached effects and keeps its name text above it on screen. A skin
 * table from the pack is read once into static maps shared by all instances, and each of its lines
 * leads to a script naming the base model and the effects. Show looks its skin up there and does
 * not load the table itself, so LoadShopSkinSettings has to run first or a table skin falls back
 * to the default model. Update then moves the effects with the model and projects the name's
 * position again.
 */
#include "ShopInstance.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "EffectManager.h"
#include "GraphicThing.h"
#include "JsonHelper.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "PythonGraphic.h"
#include "ResourceManager.h"
#include "Screen.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"

namespace haskshop {

std::map<int32_t, ShopInstance::SkinInfo> ShopInstance::s_SkinMap;
// Effect script path to registered id; a path that failed is kept with id 0.
std::map<std::string, uint32_t> ShopInstance::s_RegisterEffectMap;
bool ShopInstance::s_skinsLoaded = false;

namespace {

constexpr int32_t kEffectAttachingType = 2;
constexpr float kNameLift = 10.0f;
// Skin 0's model carries its sign low: its name sits 40 under the model's top.
constexpr float kSkinZeroNameDrop = 50.0f;

// The line's fields between tabs; a run of tabs separates once (no empty fields).
std::vector<std::string> SplitAtTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  // A line ending in a tab makes one more round with start at its size, which adds nothing and
  // breaks. "3", two tabs, "a", a tab and "b" give the three fields 3, a and b.
  while (start <= line.size()) {
    const size_t tab = line.find('\t', start);
    const size_t end = tab == std::string::npos ? line.size() : tab;
    if (end > start) fields.emplace_back(line, start, end - start);
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// Decimal digits only, within a signed 32-bit value.
bool ParseSkinIndex(const std::string& text, int32_t* index) {
  // Ten digits reach at most 9999999999, which fits the 64-bit sum, so it cannot overflow before
  // the range check: 2147483647 passes and 2147483648 is refused. On failure *index is left alone.
  if (text.empty() || text.size() > 10) return false;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > std::numeric_limits<int32_t>::max()) return false;
  *index = static_cast<int32_t>(value);
  return true;
}

// Null when there is no manager, no resource or one of another type; the type test is what makes
// the downcast valid.
CGraphicThing* ThingOf(const std::string& path) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  CResource* resource = resources ? resources->GetResourcePointer(path.c_str()) : nullptr;
  if (!resource || !resource->IsType(CGraphicThing::Type())) return nullptr;
  return static_cast<CGraphicThing*>(resource);
}

D3DXVECTOR3 VectorOr0(const CTextFileLoader& loader, const char* key) {
  D3DXVECTOR3 value(0.0f, 0.0f, 0.0f);
  // Set again on failure, so that nothing a failed read may have left in the vector is used.
  if (!loader.GetTokenVector3(key, &value)) value = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  return value;
}

}  // namespace

ShopInstance::ShopInstance(int32_t skin) : m_skin(skin) {}

// Lowers the flag too, so the next LoadShopSkinSettings reads the table again, and effect paths
// that failed get another try.
void ShopInstance::ResetSkinSettings() {
  s_SkinMap.clear();
  s_RegisterEffectMap.clear();
  s_skinsLoaded = false;
}

void ShopInstance::LoadShopSkinSettings() {
  if (s_skinsLoaded) return;
  // Set before the reading: a table that cannot be opened is traced once and not tried again until
  // ResetSkinSettings.
  s_skinsLoaded = true;

  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CMappedFile file;
  const void* data = nullptr;
  if (!packs || !packs->Get(file, kSkinTableFile, &data)) {
    TraceError("CANNOT OPEN %s", kSkinTableFile);
    return;
  }
  const std::string text(static_cast<const char*>(data), file.Size());

  int lineIndex = 0;
  for (size_t start = 0; start < text.size(); ++lineIndex) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string::npos ? text.size() : newline;
    std::string line = text.substr(start, end - start);
    start = end + 1;

    // The set includes the carriage return, so Windows line ends do not stick to the last field.
    msl::trim_in_place(line, " \f\n\r\t\v");
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = SplitAtTabs(line);
    int32_t index = 0;
    if (fields.size() < 3 || !ParseSkinIndex(fields[0], &index)) {
      TraceError("%s: ERROR ON LINE %d", kSkinTableFile, lineIndex);
      continue;
    }
    // The result is not needed: a skin that fails has traced its reason, and the remaining lines
    // are still read.
    _LoadShopSkin(index, fields[1], fields[2]);
  }
}

bool ShopInstance::_LoadShopSkin(int32_t index, const std::string& folder, const std::string& name) {
  // The first line with an index wins; later ones are traced and skipped.
  if (s_SkinMap.count(index)) {
    TraceError("SHOP SKIN INDEX %d ALREADY EXISTS!", index);
    return false;
  }
  const std::string path = fmt::format("{}/{}.msm", folder, name);
  CTextFileLoader loader;
  if (!loader.Load(path.c_str())) {
    TraceError("SHOP SKIN INDEX %d FAILED TO LOAD MSM [%s]!", index, path.c_str());
    return false;
  }
  std::string baseModel;
  if (!loader.GetTokenString("basemodelfilename", &baseModel)) {
    TraceError("SHOP SKIN INDEX %d FAILED TO LOAD MSM [%s] CANNOT FIND basemodelfilename!", index,
               path.c_str());
    return false;
  }

  // The entry is made only after the model's name was found, so a failed script leaves no
  // half-filled skin and does not use up its index.
  SkinInfo& skin = s_SkinMap[index];
  skin.folder = folder;
  skin.baseModel = baseModel;

  // A script without this group is a valid skin that has no effects.
  if (!loader.SelectChildNode("attachingdata")) return true;
  DWORD count = 0;
  if (loader.GetTokenDoubleWord("attachingdatacount", &count)) {
    // The count may claim more children than the group has: the list ends at the first missing
    // one, and the cursor never leaves the group it started from.
    for (DWORD i = 0; i < count; ++i) {
      if (!loader.SetChildNode("attachingdata", i)) break;
      DWORD type = 0;
      std::string script;
      if (loader.GetTokenDoubleWord("attachingdatatype", &type) && type == kEffectAttachingType &&
          loader.GetTokenString("effectscriptname", &script)) {
        SkinEffectInfo effect;
        effect.script = script;
        if (!loader.GetTokenString("attachingbonename", &effect.bone)) effect.bone.clear();
        effect.position = VectorOr0(loader, "effectposition");
        effect.rotation = VectorOr0(loader, "effectrotation");
        skin.effects.push_back(std::move(effect));
      }
      // Undoes SetChildNode, so the next round looks for its child from the group again.
      loader.SelectParentNode();
    }
  }
  loader.SelectParentNode();
  return true;
}

uint32_t ShopInstance::_FindEffectCRC(const std::string& path) {
  const auto found = s_RegisterEffectMap.find(path);
  if (found != s_RegisterEffectMap.end()) return found->second;
  unsigned id = 0;
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!effects || !effects->RegisterEffect2(path.c_str(), &id, false)) {
    id = 0;
    TraceError("CANNOT REGISTER EFFECT FILE : %s", path.c_str());
  }
  // Failures are stored as well, so a bad path is registered and traced once, not for each shop
  // that uses it.
  s_RegisterEffectMap.emplace(path, id);
  return id;
}

void ShopInstance::Show(float x, float y, float z) {
  std::string model = kDefaultModel;
  std::string motion;
  const auto skin = s_SkinMap.find(m_skin);
  // An entry in the table goes before the built-in auction model, even under the same index. The
  // model's path is used as written in the script, while the motion is looked for in the skin's
  // folder: "shop/a" gives "shop/a/wait.gr2".
  if (skin != s_SkinMap.end()) {
    model = skin->second.baseModel;
    motion = fmt::format("{}/wait.gr2", skin->second.folder);
  } else if (m_skin == kAuctionSkin) {
    model = kAuctionModel;
  }

  Clear();
  ReserveModelThing(1);
  ReserveModelInstance(1);
  RegisterModelThing(0, ThingOf(model));
  SetModelInstance(0, 0, 0, -1);
  if (!motion.empty()) {
    RegisterMotionThing(0, ThingOf(motion));
    SetMotion(0, 0.0f, 0, 1.0f);
  }

  // The y axis is mirrored between the caller's coordinates and the model's: y 300 is placed at
  // -300.
  SetPosition(x, -y, z);
  CGraphicObjectInstance::Show();
  // The model is posed once here, because the height and the bone matrices used below depend on
  // it.
  CGraphicObjectInstance::Update();
  Transform();
  CGraphicObjectInstance::Deform();

  m_nameHeight = GetHeight() + kNameLift;
  // The lift is already in: 10 - 50 leaves the name 40 under the top.
  if (m_skin == 0) m_nameHeight -= kSkinZeroNameDrop;

  if (skin != s_SkinMap.end()) {
    for (const SkinEffectInfo& effect : skin->second.effects)
      AttachEffect(effect.script, effect.bone, effect.position, effect.rotation);
  } else if (m_skin == kAuctionSkin) {
    AttachEffect(kAuctionEffect, "", D3DXVECTOR3(0.0f, 0.0f, -120.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
  }
  PlaceEffects();
}

void ShopInstance::AttachEffect(const std::string& script, const std::string& bone,
                                const D3DXVECTOR3& position, const D3DXVECTOR3& rotation) {
  const uint32_t id = _FindEffectCRC(script);
  int boneIndex = -1;
  // With no bone named, or one the model lacks, the index stays -1 and the effect follows the
  // model as a whole.
  if (!bone.empty() && !FindBoneIndex(0, bone.c_str(), &boneIndex)) boneIndex = -1;
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!effects) return;
  const unsigned index = effects->GetEmptyIndex();
  effects->CreateEffectInstance(index, id);
  // The index is the only hold on the created instance; placing, hiding and destroying it all go
  // through this list.
  m_effects.push_back({index, boneIndex, position, rotation});
}

void ShopInstance::PlaceEffects() {
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!effects) return;
  for (const AttachedEffectInfo& effect : m_effects) {
    effects->SelectEffectInstance(effect.effectIndex);
    D3DXMATRIX matrix;
    D3DXMatrixIdentity(&matrix);
    D3DXMATRIX* bone = nullptr;
    // The bone's matrix comes first and the model's transform after it, taking the effect from the
    // bone to the model and then into the world. If the bone's matrix cannot be had, the model's
    // transform alone is used.
    if (effect.boneIndex != -1 && GetBoneMatrix(0, effect.boneIndex, &bone) && bone) matrix *= *bone;
    matrix *= *GetTransform();
    // Added after both transforms, so neither turns nor scales the offset: the auction effect's
    // -120 in z lowers it by 120 however the model is turned.
    matrix._41 += effect.position.x;
    matrix._42 += effect.position.y;
    matrix._43 += effect.position.z;
    if (effect.rotation.x != 0.0f || effect.rotation.y != 0.0f || effect.rotation.z != 0.0f) {
      D3DXMATRIX turn;
      D3DXMatrixRotationYawPitchRoll(&turn, effect.rotation.x, effect.rotation.y, effect.rotation.z);
      matrix *= turn;
    }
    effects->SetEffectInstanceGlobalMatrix(matrix);
  }
}

void ShopInstance::Update() {
  CGraphicObjectInstance::Deform();
  CGraphicObjectInstance::Update();
  // Comes after the pose was renewed, so the effects do not trail the bones by a frame. It also
  // comes before the graphic check, which may leave early.
  PlaceEffects();

  CPythonGraphic* graphic = CPythonGraphic::ms_singleton;
  if (!graphic) return;
  CScreen::Identity();
  const D3DXVECTOR3& position = GetPosition();
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  CScreen::ProjectPosition(position.x, position.y, position.z + m_nameHeight, &sx, &sy, &sz);
  // Rounded down to whole pixels, so the text does not blur or shimmer between them: 412.7 becomes
  // 412.
  m_nameText.SetPosition(std::floor(sx), std::floor(sy), 15.0f - graphic->GetOrthoDepth() * sz);
}

void ShopInstance::DestroyEffects() {
  if (CEffectManager* effects = CEffectManager::ms_singleton)
    for (const AttachedEffectInfo& effect : m_effects) effects->DestroyEffectInstance(effect.effectIndex);
  // Emptied so that a second call, or a later Update, does not touch indexes the manager may have
  // given to other effects.
  m_effects.clear();
}

// Reaches the effects attached at the time of the call; ones attached later are not hidden by it.
// The list stays as it is, so a call with false can show them again.
void ShopInstance::HideEffects(bool hide) {
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!effects) return;
  for (const AttachedEffectInfo& effect : m_effects) {
    effects->SelectEffectInstance(effect.effectIndex);
    if (hide)
      effects->ApplyAlwaysHidden();
    else
      effects->ReleaseAlwaysHidden();
  }
}

}  // namespace haskshop
