#pragma once

// The folder walk of file mode: every file below the folder it walks is registered into its
// manager, and every sub-folder is walked by a new loader bound to the same manager. The reserve
// file "property/reserve" is read as such.

#include <cstdint>

#include "Dir.h"

class CPropertyManager;

class CPropertyLoader : public CDir {
 public:
  CPropertyLoader() = default;
  ~CPropertyLoader() override = default;

  void SetPropertyManager(CPropertyManager* manager) { m_pPropertyManager = manager; }

  // path + name, lower-cased with '/' separators: the reserve file gives 1 when read, every other
  // file its property's identifier, 0 when it was not registered.
  uint32_t RegisterFile(const char* path, const char* name);

 protected:
  bool OnFolder(const char* filter, const char* path, const char* name) override;
  bool OnFile(const char* path, const char* name) override;

 private:
  CPropertyManager* m_pPropertyManager = nullptr;
};
