#pragma once

// Every property file of the game, by identifier: registered from the pack list "property/list" at
// start-up (pack mode) or by a walk of the folder "Property" (file mode, CPropertyLoader). The area
// loader asks it for the property an object names. A later file with a taken identifier replaces
// the earlier one. Game thread only.

#include <cstdint>
#include <map>
#include <set>

#include "Property.h"
#include "Singleton.h"

class CPropertyManager : public CSingleton<CPropertyManager> {
 public:
  CPropertyManager();
  ~CPropertyManager() override;

  CPropertyManager(const CPropertyManager&) = delete;
  CPropertyManager& operator=(const CPropertyManager&) = delete;

  // A null name: file mode, nothing is read here (the caller walks the folder). Any other name:
  // the reserve file (when it exists) and every file of "property/list". Always true.
  bool Initialize(const char* packName = nullptr);
  // Unsigned numbers, one a line, into the reserved set; false when the file cannot be read or at
  // the first line that is not a number (the numbers before it stay).
  bool LoadReservedCRC(const char* fileName);
  // Reads and registers one property file; the property is handed out when out is given.
  bool Register(const char* fileName, CProperty** out = nullptr);
  bool Get(uint32_t crc, CProperty** out) const;

  size_t GetPropertyCount() const { return m_PropertyByCRCMap.size(); }
  const std::set<uint32_t>& GetReservedCRCSet() const { return m_ReservedCRCSet; }

  // Destroys every property and empties the reserved set.
  void Clear();

 private:
  std::map<uint32_t, CProperty*> m_PropertyByCRCMap;
  std::set<uint32_t> m_ReservedCRCSet;
};
