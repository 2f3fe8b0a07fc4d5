#pragma once

// Holder of one reference on a CReferenceObject (or a class derived from it).

#include <utility>

template <typename T>
class CRef {
 public:
  CRef() = default;
  CRef(T* p) { SetPointer(p); }  // NOLINT: taking a pointer is the point of the holder
  CRef(const CRef& other) { SetPointer(other.m_pObject); }
  CRef(CRef&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}
  ~CRef() { Clear(); }

  CRef& operator=(T* p) {
    SetPointer(p);
    return *this;
  }
  CRef& operator=(const CRef& other) {
    SetPointer(other.m_pObject);
    return *this;
  }
  CRef& operator=(CRef&& other) noexcept {
    if (this != &other) {
      Clear();
      m_pObject = std::exchange(other.m_pObject, nullptr);
    }
    return *this;
  }

  // The new object is referenced before the old one is released, so assigning the held object again
  // keeps it alive.
  void SetPointer(T* p) {
    T* old = m_pObject;
    if (p) p->AddReference();
    m_pObject = p;
    if (old) old->Release();
  }

  void Clear() {
    T* old = m_pObject;
    m_pObject = nullptr;
    if (old) old->Release();
  }

  bool IsNull() const { return m_pObject == nullptr; }
  T* GetPointer() const { return m_pObject; }
  T* operator->() const { return m_pObject; }
  T& operator*() const { return *m_pObject; }
  explicit operator bool() const { return m_pObject != nullptr; }

 private:
  T* m_pObject = nullptr;
};
