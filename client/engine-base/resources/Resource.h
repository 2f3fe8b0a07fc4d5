#pragma once

// A reference-counted object that names one data file. The first reference loads the file; after the
// last one goes, the resource manager clears the data some time later (or at once during shutdown).

#include <string>

#include "ReferenceObject.h"

class CResource : public CReferenceObject {
 public:
  enum EState { STATE_EMPTY = 0, STATE_ERROR = 1, STATE_EXIST = 2 };

  explicit CResource(const char* name);
  ~CResource() override;

  static int StringToType(const char* name);
  static void SetDeleteImmediately(bool enable);
  static bool IsDeleteImmediately() { return ms_bDeleteImmediately; }

  virtual bool CreateDeviceObjects();
  virtual void DestroyDeviceObjects();

  void Load();
  void Reload();
  void Clear();

  bool IsType(int type) { return OnIsType(type); }
  bool IsEmpty() { return OnIsEmpty(); }
  bool IsData() const { return m_state != STATE_EMPTY; }

  const char* GetFileName() const { return m_stFileName.c_str(); }
  const std::string& GetFileNameString() const { return m_stFileName; }
  int GetLoadTime() const { return m_loadTime; }
  int GetState() const { return m_state; }

 protected:
  void OnConstruct() override;
  void OnSelfDestruct() override;

  virtual bool OnLoad(int size, const void* data) = 0;
  virtual void OnClear() = 0;
  virtual bool OnIsEmpty() const = 0;
  // Subclasses test their own key and call this last.
  virtual bool OnIsType(int type) = 0;

 private:
  std::string m_stFileName;
  int m_loadTime = 0;
  int m_state = STATE_EMPTY;

  static bool ms_bDeleteImmediately;
};
