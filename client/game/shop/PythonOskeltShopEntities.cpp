// The shop add-on's entities in the world: inserted and removed by the server, updated and drawn
// each frame, named in the name tags' pass, picked by the player's input.

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <string_view>

#include "EffectManager.h"
#include "HaskShopPython.h"
#include "InstanceBase.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonCharacterManager.h"
#include "PythonNetworkStream.h"
#include "PythonOskeltShop.h"
#include "PythonSystem.h"
#include "PythonTextTail.h"
#include "PythonUtils.h"
#include "Screen.h"

namespace {

constexpr DWORD kEntityNameColor = 0xFF7AE75D;
constexpr int kAlignCentre = 2;
constexpr float kEntityLift = 10.0f;
// The longest displayed name, in bytes; the locale's format is bounded alike.
constexpr size_t kEntityNameMax = 256;

CInstanceBase* MainInstance() {
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  return characters ? characters->GetMainInstancePtr() : nullptr;
}

float ShopRange() {
  CPythonSystem* system = CPythonSystem::ms_singleton;
  return system ? system->GetConfig().fShopRangeView : 0.0f;
}

// Distances are taken in pixel coordinates, where y runs against the world's.
bool InRange(CInstanceBase* main, const haskshop::ShopInstance& entity) {
  if (!main) return false;
  const D3DXVECTOR3& position = entity.GetPosition();
  return main->GetDistance(D3DXVECTOR3(position.x, -position.y, position.z)) <= ShopRange();
}

// Whether every number in the replacement fields of a format (an index, a width, a precision) is at
// most limit: the formatter pads a field to its width, whatever the width. "{{" is a brace of the text.
bool FieldNumbersWithin(std::string_view format, size_t limit) {
  int depth = 0;
  size_t number = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (depth == 0 && c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
      ++i;
    } else if (c == '{') {
      ++depth;
      number = 0;
    } else if (depth == 0) {
      continue;
    } else if (c >= '0' && c <= '9') {
      number = number * 10 + static_cast<size_t>(c - '0');
      if (number > limit) return false;
    } else {
      if (c == '}') --depth;
      number = 0;
    }
  }
  return true;
}

// A module the scripts loaded, or null (its import error cleared).
haskshop::python::PythonReference ScriptModule(const char* name) {
  if (!Py_IsInitialized()) return haskshop::python::PythonReference();
  PyObject* module = PyImport_ImportModule(name);
  if (!module) PyErr_Clear();
  return haskshop::python::PythonReference(module);
}

}  // namespace

std::string GetEntityNameFormat(const char* name, bool auction) {
  const std::string plain = name ? name : "";
  const haskshop::python::PythonReference locale = ScriptModule("localeInfo");
  if (!locale) return plain;
  const char* key = auction ? "HASKSHOP_AUCTION_GUEST_NAME_FORMAT" : "HASKSHOP_SHOP_NAME_FORMAT";
  const haskshop::python::PythonReference text(PyObject_GetAttrString(locale.get(), key));
  if (!text || !PyString_Check(text.get())) {
    PyErr_Clear();
    return plain;
  }
  const std::string_view format(PyString_AS_STRING(text.get()),
                                static_cast<size_t>(PyString_GET_SIZE(text.get())));
  // A format that could make a name beyond the bound is refused before anything is formatted.
  if (format.size() > kEntityNameMax || !FieldNumbersWithin(format, kEntityNameMax)) return plain;
  char displayed[kEntityNameMax];
  try {
    const auto formatted = fmt::format_to_n(displayed, sizeof displayed, fmt::runtime(format), plain);
    if (formatted.size > sizeof displayed) return plain;
    return std::string(displayed, formatted.size);
  } catch (const fmt::format_error&) {
    return plain;
  }
}

void NerimRenderShopNames() {
  if (CPythonOskeltShop* shop = CSingleton<CPythonOskeltShop>::ms_singleton) shop->NerimRenderNames();
}

haskshop::ShopInstance* CPythonOskeltShop::FindEntity(DWORD vid) const {
  const auto found = m_entityIndex.find(vid);
  return found == m_entityIndex.end() ? nullptr : found->second;
}

void CPythonOskeltShop::InsertEntity(DWORD vid, int skin, const char* name, int x, int y) {
  if (m_entities.size() >= kMaxEntities && !FindEntity(vid)) {
    if (!m_entityRefusalTraced)
      TraceError("HASKSHOP: %zu SHOP ENTITIES STAND, NEW ONES ARE REFUSED (FIRST: %u)", m_entities.size(),
                 vid);
    m_entityRefusalTraced = true;
    return;
  }
  // The server's packet calls this: when memory runs out on the way (the name, the model), the entity
  // is not placed and the handler goes on.
  const size_t before = m_entities.size();
  try {
    PlaceEntity(vid, skin, name, x, y);
  } catch (const std::exception& error) {
    TraceError("HASKSHOP: CANNOT PLACE SHOP ENTITY %u: %s", vid, error.what());
    if (m_entities.size() > before) {
      m_entityIndex.erase(vid);
      DestroyEntity(*m_entities.back());
      m_entities.pop_back();
    }
  }
}

void CPythonOskeltShop::PlaceEntity(DWORD vid, int skin, const char* name, int x, int y) {
  const std::string displayed = GetEntityNameFormat(name, skin == haskshop::kAuctionSkin);
  if (FindEntity(vid)) return;

  auto owned = std::make_unique<haskshop::ShopInstance>(skin);
  haskshop::ShopInstance::LoadShopSkinSettings();
  haskshop::ShopInstance& entity = *owned;
  m_entities.push_back(std::move(owned));
  entity.SetVID(vid);
  m_entityIndex.emplace(vid, &entity);

  CGraphicTextInstance& text = entity.GetNameText();
  text.SetValueString(displayed);
  text.SetTextPointer(NerimNamesFont());
  text.SetOutline(true);
  text.SetHorizonalAlign(kAlignCentre);
  text.SetColor(kEntityNameColor);
  text.Update();

  LONG localX = x, localY = y;
  float height = 0.0f;
  if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton) {
    background->GlobalPositionToLocalPosition(localX, localY);
    height = background->GetHeight(static_cast<float>(localX), static_cast<float>(localY));
  }
  const float z = static_cast<float>(static_cast<int>(height + kEntityLift));
  entity.Show(static_cast<float>(localX), static_cast<float>(localY), z);
}

void CPythonOskeltShop::DestroyEntity(haskshop::ShopInstance& entity) {
  entity.Clear();
  entity.SetVID(0);
  entity.SetSkin(0);
  entity.DestroyEffects();
}

void CPythonOskeltShop::RemoveEntity(DWORD vid) {
  // The scripts' title board goes whether or not the entity stands here.
  if (const haskshop::python::PythonReference titles = ScriptModule("uihaskshop"))
    PyCallClassMemberFunc(titles.get(), "DeleteHaskShopTitleBoard", ZibarPy_BuildValue("(I)", vid));

  const auto indexed = m_entityIndex.find(vid);
  if (indexed == m_entityIndex.end()) return;
  const haskshop::ShopInstance* entity = indexed->second;
  m_entityIndex.erase(indexed);
  m_entityRefusalTraced = false;
  // The others keep their order (drawing, picking): the vector closes up behind it.
  const auto found = std::find_if(m_entities.begin(), m_entities.end(),
                                  [entity](const auto& owned) { return owned.get() == entity; });
  DestroyEntity(**found);
  m_entities.erase(found);
}

void CPythonOskeltShop::DeleteEntities() {
  for (const auto& entity : m_entities) DestroyEntity(*entity);
  m_entities.clear();
  m_entityIndex.clear();
  m_entityRefusalTraced = false;
  ClearVisitedShops();
}

bool CPythonOskeltShop::CrossRange(haskshop::ShopInstance& entity, bool inRange) {
  if (entity.IsShown() == inRange) return false;
  entity.SetShown(inRange);
  entity.HideEffects(!inRange);
  return inRange;
}

void CPythonOskeltShop::UpdateEntities() {
  // Those out of range are neither drawn nor named: their model and effects wait until they are.
  CInstanceBase* main = MainInstance();
  for (const auto& entity : m_entities) {
    const bool inRange = InRange(main, *entity);
    CrossRange(*entity, inRange);
    if (inRange) entity->Update();
  }
}

void CPythonOskeltShop::RenderEntities() {
  CInstanceBase* main = MainInstance();
  CScreen::SetDiffuseOperation();
  for (const auto& entity : m_entities) {
    const bool inRange = InRange(main, *entity);
    // Come into range after this frame's update (the main character moved): its pose, effects and
    // name are brought up to date before it is drawn.
    if (CrossRange(*entity, inRange)) entity->Update();
    if (!inRange) continue;
    entity->Render();
    entity->BlendRender();
  }
}

void CPythonOskeltShop::NerimRenderNames() {
  CPythonSystem* system = CPythonSystem::ms_singleton;
  if (!system || !system->IsShowSalesText()) return;
  CInstanceBase* main = MainInstance();
  for (const auto& entity : m_entities) {
    if (!InRange(main, *entity) || !entity->isShow()) continue;
    entity->GetNameText().Render();
  }
}

bool CPythonOskeltShop::CheckPickedShopEntity(DWORD* vid) {
  // The first in insertion order, not the nearest.
  for (const auto& entity : m_entities) {
    float u = 0.0f, v = 0.0f, t = 0.0f;
    if (!entity->isShow() || !entity->Intersect(&u, &v, &t)) continue;
    if (vid) *vid = entity->GetVID();
    return true;
  }
  return false;
}

void CPythonOskeltShop::SendOnClickShopEntity(DWORD vid) {
  if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton)
    network->SendOskeltShopOnClickShopEntity(vid);
}
