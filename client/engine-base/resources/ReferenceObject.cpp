/*
 * Counts references and turns the first and last one into virtual calls, OnConstruct and
 * OnSelfDestruct, which derived classes override.
 */
#include "ReferenceObject.h"

#include <cassert>

#include "NerimTrace.h"

CReferenceObject::CReferenceObject() = default;

CReferenceObject::~CReferenceObject() = default;

void CReferenceObject::AddReference() {
  if (m_refCount == 0) OnConstruct();
  ++m_refCount;
}

// Skips OnConstruct even at count 0.
void CReferenceObject::AddReferenceOnly() {
  ++m_refCount;
}

void CReferenceObject::Release() {
  if (m_refCount <= 0) {
    // Running OnSelfDestruct again would free the object a second time.
    TraceError("CReferenceObject::Release: no reference left (%p)", static_cast<void*>(this));
    assert(!"CReferenceObject::Release without a reference");
    return;
  }
  if (m_refCount < 2) {
    // The count is zeroed before the hook, which may delete this object, so no member may be
    // touched afterwards.
    m_refCount = 0;
    OnSelfDestruct();
  } else {
    --m_refCount;
  }
}

void CReferenceObject::OnConstruct() {
  m_destructed = false;
}

void CReferenceObject::OnSelfDestruct() {
  m_destructed = true;
  delete this;
}
