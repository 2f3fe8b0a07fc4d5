#pragma once

// The materials of a model, one entry per distinct Granny material (matched by address); an
// entry's index is what the model's triangle groups draw with. A model instance starts from a copy
// of its model's palette, sharing the material objects, and its overrides replace an entry with a
// copy of its own, or change shared materials in place. Game thread only.

#include <vector>

#include "GrannyMaterial.h"

class CGrannyMaterialPalette {
 public:
  CGrannyMaterialPalette() = default;
  virtual ~CGrannyMaterialPalette();

  CGrannyMaterialPalette(const CGrannyMaterialPalette&) = delete;
  CGrannyMaterialPalette& operator=(const CGrannyMaterialPalette&) = delete;

  // The index of the entry made from that material, made at the end on first use.
  int RegisterMaterial(granny_material* material);
  // No range test: indices come from RegisterMaterial.
  CGrannyMaterial& GetMaterialRef(int index) const { return *m_mtrlVector[index]; }
  int GetMaterialCount() const { return static_cast<int>(m_mtrlVector.size()); }

  // The same material objects as the other palette (nothing for itself).
  void Copy(const CGrannyMaterialPalette& other);
  // Releases the entries, last first.
  void Clear();

  // The first material that uses a texture of that name is replaced by a copy of its own with the
  // image in the matching slot.
  void SetMaterialImagePointer(const char* fileName, CGraphicImage* image);
  // With a name: as above, and the copy takes the data's specular settings. Without one: every
  // material changes its specular settings in place.
  void SetMaterialData(const char* fileName, const SMaterialData& data);
  // In place, on the first matching material or on every one without a name; sphere map 0.
  void SetSpecularInfo(const char* fileName, bool enable, float power);

 private:
  // The index of the first entry using that texture name, and its slot; -1 when none does.
  int __FindByTextureName(const char* fileName, int* slot) const;

  std::vector<CGrannyMaterial::TRef> m_mtrlVector;
};
