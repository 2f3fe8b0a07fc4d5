#pragma once

// The look-ups the actor's files share: a resource of one kind by its file name, whether a file
// exists, and an item by its number. Each answers null (or false) when the manager it asks is missing.

#include <string>

#include "ItemManager.h"
#include "ResourceManager.h"

namespace actor_lookups {

// The resource of the file as the kind T (its Type() names the kind); null for an empty name or a
// resource of another kind. The resource is not loaded by the look-up.
template <typename T>
T* FindResourceOf(const char* fileName) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  if (!resources || !fileName || !*fileName) return nullptr;
  CResource* resource = resources->GetResourcePointer(fileName);
  return resource && resource->IsType(T::Type()) ? static_cast<T*>(resource) : nullptr;
}

template <typename T>
T* FindResourceOf(const std::string& fileName) {
  return FindResourceOf<T>(fileName.c_str());
}

inline bool FileExists(const char* fileName) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  return resources && fileName && resources->IsFileExist(fileName);
}

inline CItemData* FindItem(DWORD vnum) {
  CItemData* item = nullptr;
  CItemManager* items = CItemManager::ms_singleton;
  return items && items->GetItemDataPointer(vnum, &item) ? item : nullptr;
}

}  // namespace actor_lookups
