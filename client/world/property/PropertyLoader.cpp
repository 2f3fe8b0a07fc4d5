/*
 * Passes what a CDir walk finds on to a CPropertyManager. OnFolder starts a fresh loader on each
 * sub-folder, and OnFile hands each file to RegisterFile. Both return true whatever the outcome,
 * so the walker is not told of a file that failed to register.
 */
#include "PropertyLoader.h"

#include <string>

#include "PropertyManager.h"
#include "Stl.h"
#include "Utils.h"

bool CPropertyLoader::OnFolder(const char* filter, const char* path, const char* name) {
  const std::string folder = std::string(path ? path : "") + (name ? name : "");
  CPropertyLoader loader;
  loader.SetPropertyManager(m_pPropertyManager);
  // The walker's extension filter compares literally: the "*.*" pattern walks with it off.
  loader.Create(filter, folder.c_str(), FALSE);
  return true;
}

bool CPropertyLoader::OnFile(const char* path, const char* name) {
  RegisterFile(path, name);
  return true;
}

uint32_t CPropertyLoader::RegisterFile(const char* path, const char* name) {
  if (!m_pPropertyManager) return 0;
  std::string fileName = std::string(path ? path : "") + (name ? name : "");
  stl_lowers(fileName);
  StringPath(fileName);

  // Compared after normalising, so "Property/Reserve" matches too.
  if (fileName == "property/reserve") {
    m_pPropertyManager->LoadReservedCRC(fileName.c_str());
    return 1;
  }

  CProperty* property = nullptr;
  if (!m_pPropertyManager->Register(fileName.c_str(), &property)) return 0;
  // The property belongs to the manager; only its number is passed on.
  return property->GetCRC();
}
