#pragma once

// Intrusive reference count. The count is not atomic: one object is used by one thread at a time.

class CReferenceObject {
 public:
  CReferenceObject();
  virtual ~CReferenceObject();

  CReferenceObject(const CReferenceObject&) = delete;
  CReferenceObject& operator=(const CReferenceObject&) = delete;

  // The first reference (count 0) runs OnConstruct before counting.
  void AddReference();
  void AddReferenceOnly();
  // The last reference runs OnSelfDestruct. A release with no reference left is a caller's fault:
  // it is traced and ignored (and stops debug builds) so that the object is not destroyed twice.
  void Release();

  int GetReferenceCount() const { return m_refCount; }
  bool canDestroy() const { return m_refCount <= 0; }
  bool IsDestructed() const { return m_destructed; }

 protected:
  virtual void OnConstruct();
  // Default: marks the object and deletes it.
  virtual void OnSelfDestruct();

 private:
  int m_refCount = 0;
  bool m_destructed = false;
};
