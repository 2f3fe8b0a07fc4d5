#pragma once

// The bounding-sphere tree of the scene: every culled object is one sphere, grouped under leaf
// superspheres (at most the leaf size), whose stand-ins ("link nodes") are grouped under root
// superspheres (at most the root size) in a second tree. Queries walk the root tree and cross into
// the leaf tree through the link nodes, so a caller's callback sees object nodes only.
//
// Moving or resizing a sphere only queues work; SpherePackFactory::Process does it once per frame.
// Nodes come from a fixed pool and the queues are fixed rings: nothing is allocated after
// construction. When the pool or a ring runs out, the node in question stays unplaced under its
// tree root (reached by no query) and one line is logged; a registration then gets no node.

#include <cstdint>

#include "Frustum.h"

class SpherePack;
class SpherePackFactory;

class Sphere {
 public:
  Sphere() = default;
  Sphere(const Vector3d& centre, float radius) { Set(centre, radius); }

  void Set(const Vector3d& centre, float radius) {
    mCenter = centre;
    SetRadius(radius);
  }
  void SetRadius(float radius) {
    mRadius = radius;
    mRadius2 = radius * radius;
  }
  const Vector3d& GetPos() const { return mCenter; }
  float GetRadius() const { return mRadius; }
  float GetRadius2() const { return mRadius2; }

  // The first point where the ray from origin along the unit direction enters the sphere, within
  // distance; the origin itself when it lies inside. hit is written only on success.
  bool RayIntersection(const Vector3d& origin, const Vector3d& direction, float distance,
                       Vector3d* hit) const;
  // The same without the distance limit; hit may be null.
  bool RayIntersectionInFront(const Vector3d& origin, const Vector3d& direction, Vector3d* hit) const;

  Vector3d mCenter = {0.0f, 0.0f, 0.0f};
  float mRadius = 0.0f;
  float mRadius2 = 0.0f;  // always mRadius x mRadius
};

// What the queries report. The defaults do nothing.
class SpherePackCallback {
 public:
  virtual ~SpherePackCallback() = default;
  virtual void VisibilityCallback(const Frustum& frustum, SpherePack* sphere, ViewState state);
  // length is the segment's length, not the distance to the hit.
  virtual void RayTraceCallback(const Vector3d& start, const Vector3d& direction, float length,
                                const Vector3d& hit, SpherePack* sphere);
  virtual void RangeTestCallback(const Vector3d& centre, float range, SpherePack* sphere, ViewState state);
  virtual void PointTest2dCallback(const Vector3d& point, SpherePack* sphere, ViewState state);
};

enum SpherePackFlag : uint64_t {
  SPF_SUPERSPHERE = 0x001,  // its children are spheres of its own tree
  SPF_ROOT_TREE = 0x002,
  SPF_LEAF_TREE = 0x004,
  SPF_ROOTNODE = 0x008,  // one of the two tree roots
  SPF_RECOMPUTE = 0x010,
  SPF_INTEGRATE = 0x020,
  SPF_HIDDEN = 0x040,   // last frustum result: outside
  SPF_PARTIAL = 0x080,  // last frustum result: intersecting
  SPF_INSIDE = 0x100,   // last frustum result: inside
};

class SpherePack : public Sphere {
 public:
  virtual ~SpherePack() = default;

  // Moves or resizes the node; a node that leaves its parent's binding distance goes back to its
  // tree root and is placed again at the next Process.
  void NewPosRadius(const Vector3d& centre, float radius);
  // Unlinks a child; a supersphere that loses its last child is removed.
  void LostChild(SpherePack* child);

  void VisibilityTest(const Frustum& frustum, SpherePackCallback* callback, ViewState state);
  void RayTrace(const Vector3d& start, const Vector3d& direction, float length, SpherePackCallback* callback);
  void RangeTest(const Vector3d& centre, float range, SpherePackCallback* callback, ViewState state);
  void PointTest2d(const Vector3d& point, SpherePackCallback* callback, ViewState state);

  // Recomputes a supersphere's centre and radius from its children; it never grows: when the
  // children would need the current radius or more, it keeps its centre and radius (false).
  bool Recompute(float gravy);

  bool HasSpherePackFlag(uint64_t flag) const { return (mFlags & flag) != 0; }
  void SetSpherePackFlag(uint64_t flag) { mFlags |= flag; }
  void ClearSpherePackFlag(uint64_t flag) { mFlags &= ~flag; }
  uint64_t GetFlags() const { return mFlags; }

  SpherePack* GetParent() const { return mParent; }
  SpherePack* GetChildren() const { return mChildren; }
  SpherePack* GetNextSibling() const { return mNextSibling; }
  uint64_t GetChildCount() const { return mChildCount; }
  float GetBindingDistance2() const { return mBindingDistance2; }
  void* GetUserData() const { return mUserData; }
  SpherePackFactory* GetFactory() const { return mFactory; }
  bool IsQueuedForRecompute() const { return mRecomputeFifo != nullptr; }
  bool IsQueuedForIntegrate() const { return mIntegrateFifo != nullptr; }

  void SetCenter(const Vector3d& centre) { mCenter = centre; }
  void SetParent(SpherePack* parent) { mParent = parent; }
  // Cancels the node's entries in both queues (the entries are skipped when popped).
  void Unlink();
  // Puts a child at the front of the child list.
  void AddChild(SpherePack* child);
  // Unlinks a child without the supersphere bookkeeping of LostChild.
  void UnlinkChild(SpherePack* child);
  void ComputeBindingDistance(const SpherePack* parent);

 private:
  friend class SpherePackFactory;
  template <typename T>
  friend class Pool;
  friend class SpherePackFifo;

  SpherePack* mNext = nullptr;  // the pool's used or free list
  SpherePack* mPrevious = nullptr;
  SpherePack* mParent = nullptr;
  SpherePack* mChildren = nullptr;
  SpherePack* mNextSibling = nullptr;
  SpherePack* mPrevSibling = nullptr;
  SpherePack** mRecomputeFifo = nullptr;  // this node's entry in the recompute queue
  SpherePack** mIntegrateFifo = nullptr;  // this node's entry in the integrate queue
  uint64_t mFlags = 0;
  uint64_t mChildCount = 0;
  float mBindingDistance2 = 0.0f;
  void* mUserData = nullptr;
  SpherePackFactory* mFactory = nullptr;
};

// A fixed ring of node pointers. Push hands out the entry's address, which the node keeps so that
// it can cancel the entry; a full ring refuses the push (null).
class SpherePackFifo {
 public:
  explicit SpherePackFifo(int capacity);
  ~SpherePackFifo();
  SpherePackFifo(const SpherePackFifo&) = delete;
  SpherePackFifo& operator=(const SpherePackFifo&) = delete;

  SpherePack** Push(SpherePack* node);
  // The next live entry, skipping cancelled ones; null when the ring is empty.
  SpherePack* Pop();
  int GetCount() const { return mCount; }
  int GetCapacity() const { return mCapacity; }

 private:
  int mCount = 0;
  int mWrite = 0;
  int mRead = 0;
  int mCapacity = 0;
  SpherePack** mEntries = nullptr;
};

// A fixed array of nodes with intrusive used and free lists; it never grows.
template <typename T>
class Pool {
 public:
  Pool() = default;
  ~Pool() { delete[] mData; }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void Set(int count) {
    delete[] mData;
    mData = new T[count];
    mMaxItems = count;
    mUsedCount = 0;
    mFreeCount = count;
    mUsed = nullptr;
    mCurrent = nullptr;
    mFree = nullptr;
    for (int i = count - 1; i >= 0; --i) {
      mData[i].mNext = mFree;
      mData[i].mPrevious = nullptr;
      if (mFree) mFree->mPrevious = &mData[i];
      mFree = &mData[i];
    }
  }

  // A node from the free list, moved to the front of the used list; null when none is left.
  T* GetFreeLink() {
    T* node = mFree;
    if (!node) return nullptr;
    mFree = node->mNext;
    if (mFree) mFree->mPrevious = nullptr;
    node->mNext = mUsed;
    node->mPrevious = nullptr;
    if (mUsed) mUsed->mPrevious = node;
    mUsed = node;
    --mFreeCount;
    ++mUsedCount;
    return node;
  }

  void Release(T* node) {
    if (mCurrent == node) mCurrent = node->mNext;
    if (node->mPrevious)
      node->mPrevious->mNext = node->mNext;
    else
      mUsed = node->mNext;
    if (node->mNext) node->mNext->mPrevious = node->mPrevious;
    node->mPrevious = nullptr;
    node->mNext = mFree;
    if (mFree) mFree->mPrevious = node;
    mFree = node;
    ++mFreeCount;
    --mUsedCount;
  }

  // Iteration over the used nodes.
  T* Begin() {
    mCurrent = mUsed;
    return Next();
  }
  T* Next() {
    T* node = mCurrent;
    if (node) mCurrent = node->mNext;
    return node;
  }

  int GetUsedCount() const { return mUsedCount; }
  int GetFreeCount() const { return mFreeCount; }
  int GetMaxItems() const { return mMaxItems; }

 private:
  T* mData = nullptr;
  int mMaxItems = 0;
  int mUsedCount = 0;
  int mFreeCount = 0;
  T* mUsed = nullptr;
  T* mCurrent = nullptr;
  T* mFree = nullptr;
};

class SpherePackFactory : public SpherePackCallback {
 public:
  // Room for maxSpheres objects: four nodes and four queue entries each (an object, its share of a
  // leaf supersphere, that supersphere's link node and its share of a root supersphere).
  SpherePackFactory(int maxSpheres, float rootSize, float leafSize, float gravy);
  ~SpherePackFactory() override;
  SpherePackFactory(const SpherePackFactory&) = delete;
  SpherePackFactory& operator=(const SpherePackFactory&) = delete;

  // A new node, queued for placement under the root of the tree treeFlags names (SPF_ROOT_TREE,
  // else the leaf tree); none when the pool or the integrate queue is full.
  SpherePack* AddSphere_(const Vector3d& centre, float radius, void* userData, bool unused, int treeFlags);
  void Remove(SpherePack* node);
  // Returns the node to the root of its tree and queues it for placement.
  void AddIntegrate(SpherePack* node);
  void AddRecompute(SpherePack* node);

  // The queued recomputes, then the queued placements, each pass as long as it was at the start.
  void Process();

  void FrustumTest(const Frustum& frustum, SpherePackCallback* callback);
  void RayTrace(const Vector3d& start, const Vector3d& segment, SpherePackCallback* callback);
  void RangeTest(const Vector3d& centre, float range, SpherePackCallback* callback);
  void PointTest2d(const Vector3d& point, SpherePackCallback* callback);

  // The crossing from a link node of the root tree into its leaf supersphere.
  void VisibilityCallback(const Frustum& frustum, SpherePack* sphere, ViewState state) override;
  void RayTraceCallback(const Vector3d& start, const Vector3d& direction, float length, const Vector3d& hit,
                        SpherePack* sphere) override;
  void RangeTestCallback(const Vector3d& centre, float range, SpherePack* sphere, ViewState state) override;
  void PointTest2dCallback(const Vector3d& point, SpherePack* sphere, ViewState state) override;

  SpherePack* GetRootTreeRoot() const { return mRoot; }
  SpherePack* GetLeafTreeRoot() const { return mLeaf; }
  float GetGravy() const { return mGravy; }
  int GetFreeNodeCount() const { return mSpheres.GetFreeCount(); }

 private:
  void Integrate(SpherePack* node, SpherePack* root, float maxSize);
  // Takes the node off its parent; a supersphere left without children is removed.
  void Detach(SpherePack* node);
  // A supersphere that gained a child forgets the frustum results remembered on it and above it,
  // so that the next walk reaches the new child.
  void ForgetVisibility(SpherePack* supersphere);
  // After a leaf supersphere changed, its link node follows.
  void FollowLink(SpherePack* supersphere);
  // One line per shortage: the pool's until a node comes back, a ring's until the next Process.
  void ReportPoolExhausted();
  void ReportQueueExhausted(const char* queue);

  SpherePack* mRoot = nullptr;  // root of the root tree
  SpherePack* mLeaf = nullptr;  // root of the leaf tree
  SpherePackCallback* mCallback = nullptr;
  Pool<SpherePack> mSpheres;
  SpherePackFifo* mIntegrate = nullptr;
  SpherePackFifo* mRecompute = nullptr;
  float mMaxRootSize = 0.0f;
  float mMaxLeafSize = 0.0f;
  float mGravy = 0.0f;
  bool mPoolExhausted = false;   // logged; cleared when a node is released
  bool mQueueExhausted = false;  // logged; cleared by Process
};
