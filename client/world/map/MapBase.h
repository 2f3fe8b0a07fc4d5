#pragma once

// The base of every map kind: its name (the data folder), kind, parent map (whose folder holds the
// cell files when set), ready flag and current environment record, and the property file
// "MapProperty.txt" that gives the kind. The outdoor map implements the rest.

#include <string>

#include "Screen.h"
#include "d3d9.h"

struct SEnvironmentData;

class CMapBase : public CScreen {
 public:
  enum EMAPTYPE {
    MAPTYPE_INVALID,
    MAPTYPE_INDOOR,
    MAPTYPE_OUTDOOR,
  };

  CMapBase();
  ~CMapBase() override;

  // Name, kind and environment record back to none, not ready; the parent map name stays.
  virtual void Clear();

  virtual bool Initialize() = 0;
  virtual bool Destroy() = 0;
  virtual bool Load(float x, float y, float z) = 0;
  virtual bool Update(float x, float y, float z) = 0;
  virtual void UpdateAroundAmbience(float x, float y, float z) = 0;
  virtual float GetHeight(float x, float y) = 0;
  virtual void OnBeginEnvironment() = 0;
  virtual void ApplyLight(DWORD version, const D3DLIGHT9& light) = 0;

 protected:
  virtual void OnRender() = 0;
  virtual void OnSetEnvironmentDataPtr() = 0;
  virtual void OnResetEnvironmentDataPtr() = 0;

 public:
  bool Enter();
  bool Leave();
  bool IsReady() const { return m_bReady; }

  // Reads "<name>\MapProperty.txt": the kind, and the parent map name (empty when the file names
  // none). False, with the kind unchanged, when the file cannot be read or is not a map property.
  bool LoadProperty();

  // Draws only while ready.
  void Render();

  void SetEnvironmentDataPtr(const SEnvironmentData* data);
  void ResetEnvironmentDataPtr(const SEnvironmentData* data);
  const SEnvironmentData* GetEnvironmentDataPtr() const { return mc_pEnvironmentData; }

  void SetName(const std::string& name) { m_strName = name; }
  const std::string& GetName() const { return m_strName; }
  const std::string& GetParentMapName() const { return m_strParentMapName; }
  void SetType(int type) { m_eType = type; }
  int GetType() const { return m_eType; }

 protected:
  int m_eType = MAPTYPE_INVALID;
  std::string m_strName;
  std::string m_strParentMapName;
  bool m_bReady = false;
  const SEnvironmentData* mc_pEnvironmentData = nullptr;
};
