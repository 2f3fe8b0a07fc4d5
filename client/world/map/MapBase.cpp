/*
 * Holds the state common to the map kinds and reads the property file that gives a map its kind
 * and parent. SetName must come before LoadProperty, because the name is the folder the file is
 * read from. Enter and Leave only switch the ready flag that Render tests, and the drawing itself
 * is left to the derived class through OnRender. The two environment setters keep the caller's
 * pointer without copying the record, then call the derived class's hook.
 */
#include "MapBase.h"

#include "MultiTextData.h"
#include "NerimTrace.h"

CMapBase::CMapBase() {
  CMapBase::Clear();
}

CMapBase::~CMapBase() = default;

void CMapBase::Clear() {
  m_strName.clear();
  m_eType = MAPTYPE_INVALID;
  mc_pEnvironmentData = nullptr;
  m_bReady = false;
}

bool CMapBase::Enter() {
  m_bReady = true;
  return true;
}

bool CMapBase::Leave() {
  m_bReady = false;
  return true;
}

void CMapBase::Render() {
  if (m_bReady) OnRender();
}

void CMapBase::SetEnvironmentDataPtr(const SEnvironmentData* data) {
  // Stored before the hook runs, so the hook can already read the new record through
  // GetEnvironmentDataPtr.
  mc_pEnvironmentData = data;
  OnSetEnvironmentDataPtr();
}

void CMapBase::ResetEnvironmentDataPtr(const SEnvironmentData* data) {
  mc_pEnvironmentData = data;
  OnResetEnvironmentDataPtr();
}

bool CMapBase::LoadProperty() {
  const std::string fileName = m_strName + "\\MapProperty.txt";
  // A map without a parent name is read from its own folder: the previous map's must not carry over.
  m_strParentMapName.clear();

  CTokenVectorMap tokens;
  if (!LoadMultipleTextData(fileName.c_str(), tokens)) {
    TraceError("CMapBase::LoadProperty(FileName=%s) - LoadMultipleTextData ERROR File not found.",
               fileName.c_str());
    return false;
  }

  const auto scriptType = tokens.find("scripttype");
  if (scriptType == tokens.end()) {
    TraceError("CMapBase::LoadProperty(FileName=%s) - FIND 'scripttype' - FAILED", fileName.c_str());
    return false;
  }
  const auto mapType = tokens.find("maptype");
  if (mapType == tokens.end()) {
    TraceError("CMapBase::LoadProperty(FileName=%s) - FIND 'maptype' - FAILED", fileName.c_str());
    return false;
  }

  const auto parent = tokens.find("parentmapname");
  if (parent != tokens.end() && !parent->second.empty()) m_strParentMapName = parent->second.front();

  if (scriptType->second.empty() || scriptType->second.front() != "MapProperty") {
    TraceError("CMapBase::LoadProperty(FileName=%s) - Resourse Type ERROR", fileName.c_str());
    return false;
  }

  // An empty value or an unknown word matches no branch below: m_eType keeps its earlier value and
  // the result is still true.
  const std::string type = mapType->second.empty() ? std::string() : mapType->second.front();
  if (type == "Indoor")
    m_eType = MAPTYPE_INDOOR;
  else if (type == "Outdoor" || type == "Invalid")
    m_eType = MAPTYPE_OUTDOOR;
  return true;
}
