/*
 * Keeps a model's materials as counted references under the indices that triangle groups store.
 * RegisterMaterial appends and the overrides swap an entry in place, so an index stays valid until
 * Clear or Copy. Copy shares the objects between palettes: an override that replaces an entry
 * affects this palette alone, while one that edits the object shows in every palette sharing it.
 */
#include "GrannyMaterialPalette.h"

CGrannyMaterialPalette::~CGrannyMaterialPalette() {
  Clear();
}

// Searches by address from the front; null bindings match each other and so share one entry.
int CGrannyMaterialPalette::RegisterMaterial(granny_material* material) {
  for (size_t i = 0; i < m_mtrlVector.size(); ++i)
    if (m_mtrlVector[i]->IsEqual(material)) return static_cast<int>(i);
  CGrannyMaterial* created = new CGrannyMaterial;
  m_mtrlVector.emplace_back(created);
  created->CreateFromGrannyMaterialPointer(material);
  return static_cast<int>(m_mtrlVector.size()) - 1;
}

void CGrannyMaterialPalette::Copy(const CGrannyMaterialPalette& other) {
  if (&other == this) return;
  m_mtrlVector = other.m_mtrlVector;
}

void CGrannyMaterialPalette::Clear() {
  while (!m_mtrlVector.empty()) m_mtrlVector.pop_back();
}

int CGrannyMaterialPalette::__FindByTextureName(const char* fileName, int* slot) const {
  for (size_t i = 0; i < m_mtrlVector.size(); ++i)
    if (m_mtrlVector[i]->IsIn(fileName, slot)) return static_cast<int>(i);
  return -1;
}

void CGrannyMaterialPalette::SetMaterialImagePointer(const char* fileName, CGraphicImage* image) {
  int slot = 0;
  const int index = __FindByTextureName(fileName, &slot);
  if (index < 0) return;
  CGrannyMaterial* copy = new CGrannyMaterial;
  // The copy keeps the Granny material's address, so RegisterMaterial still finds this index for
  // it.
  copy->CopyForOverride(*m_mtrlVector[index]);
  copy->SetImagePointer(slot, image);
  m_mtrlVector[index] = copy;
}

void CGrannyMaterialPalette::SetMaterialData(const char* fileName, const SMaterialData& data) {
  if (!fileName) {
    for (CGrannyMaterial::TRef& material : m_mtrlVector)
      material->SetSpecularInfo(data.isSpecularEnable != 0, data.fSpecularPower, data.bSphereMapIndex);
    return;
  }
  int slot = 0;
  const int index = __FindByTextureName(fileName, &slot);
  if (index < 0) return;
  CGrannyMaterial* copy = new CGrannyMaterial;
  copy->CopyForOverride(*m_mtrlVector[index]);
  copy->SetImagePointer(slot, data.pImage);
  // Has to follow CopyForOverride, which switches the specular pass off.
  copy->SetSpecularInfo(data.isSpecularEnable != 0, data.fSpecularPower, data.bSphereMapIndex);
  m_mtrlVector[index] = copy;
}

void CGrannyMaterialPalette::SetSpecularInfo(const char* fileName, bool enable, float power) {
  if (!fileName) {
    for (CGrannyMaterial::TRef& material : m_mtrlVector) material->SetSpecularInfo(enable, power, 0);
    return;
  }
  int slot = 0;
  const int index = __FindByTextureName(fileName, &slot);
  if (index >= 0) m_mtrlVector[index]->SetSpecularInfo(enable, power, 0);
}
