/*
 * Groups bounding spheres in two linked trees and answers frustum, ray, range and 2D point queries
 * by walking down them. A sphere starts directly under its tree's root with an entry in the
 * integrate ring; Integrate later hangs it in a supersphere that holds it, one that can grow to
 * hold it, or a new one. A move within the binding distance only queues the parent for shrinking,
 * while a larger one sends the node back to the integrate ring. A leaf supersphere and its link
 * node point to each other through mUserData, so changes to the supersphere must be carried over
 * with FollowLink and ForgetVisibility.
 */
#include "SpherePack.h"

#include <cmath>

#include "NerimTrace.h"

namespace {

float DistanceSq(const Vector3d& a, const Vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

float Dot(const Vector3d& a, const Vector3d& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// After a frustum test one of these three is set. With none set, no earlier result is remembered
// and VisibilityTest cannot take its early return.
constexpr uint64_t kVisibilityFlags = SPF_HIDDEN | SPF_PARTIAL | SPF_INSIDE;

// Tells when mUserData may be cast to a link node: in an object's node the same field holds the
// caller's own pointer. The leaf tree's root carries both flags too, so SPF_ROOTNODE has to be
// ruled out.
bool IsLeafSupersphere(const SpherePack* node) {
  return (node->GetFlags() & (SPF_SUPERSPHERE | SPF_LEAF_TREE | SPF_ROOTNODE)) ==
         (SPF_SUPERSPHERE | SPF_LEAF_TREE);
}

}  // namespace

// ---- Sphere

bool Sphere::RayIntersection(const Vector3d& origin, const Vector3d& direction, float distance,
                             Vector3d* hit) const {
  const Vector3d w = {mCenter.x - origin.x, mCenter.y - origin.y, mCenter.z - origin.z};
  const float ww = Dot(w, w);
  if (ww <= mRadius2) {
    if (hit) *hit = origin;
    return true;
  }
  const float p = Dot(w, direction);
  // d is the square of half the chord that the ray's line cuts through the sphere; zero or less
  // means a miss or a mere touch. With the centre 10 ahead on the ray and radius 3, ww is 100, p
  // is 10, d is 9 and the entry point lies at t = 7.
  const float d = mRadius2 - (ww - p * p);
  if (d <= 0.0f) return false;
  const float t = p - std::sqrt(d);
  const Vector3d h = {origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t};
  const Vector3d toHit = {h.x - origin.x, h.y - origin.y, h.z - origin.z};
  // The test works on the whole line, so a sphere behind the origin also gets this far, with a
  // negative t.
  if (Dot(toHit, direction) < 0.0f) return false;
  if (Dot(toHit, toHit) > distance * distance) return false;
  if (hit) *hit = h;
  return true;
}

// A zero direction gives p = 0 and a negative d, so then only a sphere that contains the origin is
// hit.
bool Sphere::RayIntersectionInFront(const Vector3d& origin, const Vector3d& direction, Vector3d* hit) const {
  const Vector3d w = {mCenter.x - origin.x, mCenter.y - origin.y, mCenter.z - origin.z};
  const float ww = Dot(w, w);
  if (ww <= mRadius2) {
    if (hit) *hit = origin;
    return true;
  }
  const float p = Dot(w, direction);
  const float d = mRadius2 - (ww - p * p);
  if (d <= 0.0f) return false;
  const float t = p - std::sqrt(d);
  const Vector3d h = {origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t};
  const Vector3d toHit = {h.x - origin.x, h.y - origin.y, h.z - origin.z};
  if (Dot(toHit, direction) < 0.0f) return false;
  if (hit) *hit = h;
  return true;
}

// ---- SpherePackCallback

void SpherePackCallback::VisibilityCallback(const Frustum&, SpherePack*, ViewState) {}
void SpherePackCallback::RayTraceCallback(const Vector3d&, const Vector3d&, float, const Vector3d&,
                                          SpherePack*) {}
void SpherePackCallback::RangeTestCallback(const Vector3d&, float, SpherePack*, ViewState) {}
void SpherePackCallback::PointTest2dCallback(const Vector3d&, SpherePack*, ViewState) {}

// ---- SpherePack

void SpherePack::Unlink() {
  // The ring's array is never reallocated, so the kept address stays good until the entry is
  // popped. A cancelled entry still counts as used space until Pop passes it.
  if (mRecomputeFifo) {
    *mRecomputeFifo = nullptr;
    mRecomputeFifo = nullptr;
  }
  if (mIntegrateFifo) {
    *mIntegrateFifo = nullptr;
    mIntegrateFifo = nullptr;
  }
}

// The child must already be off its former list, because its sibling links are overwritten here
// without being repaired.
void SpherePack::AddChild(SpherePack* child) {
  child->mPrevSibling = nullptr;
  child->mNextSibling = mChildren;
  if (mChildren) mChildren->mPrevSibling = child;
  mChildren = child;
  child->mParent = this;
  ++mChildCount;
}

// The child's mParent is left as it is; callers clear or replace it themselves.
void SpherePack::UnlinkChild(SpherePack* child) {
  if (child->mPrevSibling)
    child->mPrevSibling->mNextSibling = child->mNextSibling;
  else
    mChildren = child->mNextSibling;
  if (child->mNextSibling) child->mNextSibling->mPrevSibling = child->mPrevSibling;
  child->mPrevSibling = nullptr;
  child->mNextSibling = nullptr;
  --mChildCount;
}

void SpherePack::LostChild(SpherePack* child) {
  UnlinkChild(child);
  if (mChildCount == 0 && HasSpherePackFlag(SPF_SUPERSPHERE)) mFactory->Remove(this);
}

// The binding distance is how far the child's centre may lie from the parent's while the child
// still fits inside. Parent radius 50 and child radius 20 give 30, stored as 900. A child as large
// as its parent gets 0, which no distance is below, so its next move sends it back for placement.
void SpherePack::ComputeBindingDistance(const SpherePack* parent) {
  const float slack = parent->mRadius - mRadius;
  mBindingDistance2 = slack > 0.0f ? slack * slack : 0.0f;
}

void SpherePack::NewPosRadius(const Vector3d& centre, float radius) {
  mCenter = centre;
  // A node awaiting placement needs only its new values, since Integrate reads them when its turn
  // comes.
  if (!mParent || HasSpherePackFlag(SPF_INTEGRATE)) {
    SetRadius(radius);
    return;
  }
  if (radius != mRadius) {
    SetRadius(radius);
    ComputeBindingDistance(mParent);
  }
  // Queued even when the node stays, because the parent may now be able to shrink around its
  // children.
  mFactory->AddRecompute(mParent);
  if (DistanceSq(mParent->mCenter, mCenter) < mBindingDistance2) return;
  // The order matters: the queue entries are cancelled and the parent link cleared before
  // LostChild, which may remove the old parent, and AddIntegrate expects a node that is on no
  // child list.
  Unlink();
  SpherePack* parent = mParent;
  mParent = nullptr;
  parent->LostChild(this);
  mFactory->AddIntegrate(this);
}

bool SpherePack::Recompute(float gravy) {
  ClearSpherePackFlag(SPF_RECOMPUTE);
  if (mChildCount == 0) return false;
  const Vector3d kept = mCenter;
  Vector3d sum = {0.0f, 0.0f, 0.0f};
  for (SpherePack* child = mChildren; child; child = child->mNextSibling) {
    sum.x += child->mCenter.x;
    sum.y += child->mCenter.y;
    sum.z += child->mCenter.z;
  }
  // The new centre is the plain mean of the children's centres; their radii do not weigh in.
  const float scale = 1.0f / static_cast<float>(mChildCount);
  mCenter = {sum.x * scale, sum.y * scale, sum.z * scale};

  // A supersphere only shrinks or moves here; it grows only when a child is placed in it.
  float extent = 0.0f;
  for (SpherePack* child = mChildren; child; child = child->mNextSibling) {
    const float e = std::sqrt(DistanceSq(child->mCenter, mCenter)) + child->mRadius;
    if (e > extent) {
      // With radius 100 and gravy 10, children reaching 60 from the new centre shrink the sphere
      // to 70. A reach of 90 or more restores the old centre and leaves the radius and the binding
      // distances untouched, so they still match each other.
      if (gravy + e >= mRadius) {
        mCenter = kept;
        return false;
      }
      extent = e;
    }
  }
  SetRadius(gravy + extent);
  // Centre and radius have both changed, so the allowed distance of each child is stale.
  for (SpherePack* child = mChildren; child; child = child->mNextSibling) child->ComputeBindingDistance(this);
  return true;
}

void SpherePack::VisibilityTest(const Frustum& frustum, SpherePackCallback* callback, ViewState state) {
  // Only a partial parent makes the node test itself; inside and outside hold for everything below
  // and are passed down.
  if (state == VS_PARTIAL) state = frustum.ViewVolumeTest(mCenter, mRadius);

  if (HasSpherePackFlag(SPF_SUPERSPHERE)) {
    // An inside or outside result equal to the remembered one ends the walk here, so nothing below
    // is visited. A partial result is walked again on each test, as children may have changed
    // sides.
    if ((state == VS_INSIDE && HasSpherePackFlag(SPF_INSIDE)) ||
        (state == VS_OUTSIDE && HasSpherePackFlag(SPF_HIDDEN)))
      return;
  } else {
    // An object is therefore reported when it turns inside or outside, and on each test while it
    // is partial.
    if ((state == VS_OUTSIDE && HasSpherePackFlag(SPF_HIDDEN)) ||
        (state == VS_INSIDE && HasSpherePackFlag(SPF_INSIDE)))
      return;
    if (state != VS_INSIDE && state != VS_PARTIAL && state != VS_OUTSIDE) return;
  }
  ClearSpherePackFlag(kVisibilityFlags);
  SetSpherePackFlag(state == VS_INSIDE ? SPF_INSIDE : state == VS_OUTSIDE ? SPF_HIDDEN : SPF_PARTIAL);

  if (HasSpherePackFlag(SPF_SUPERSPHERE)) {
    // The next sibling is read after the child's walk returns, so a callback must not move the
    // child to another list or remove it. The other walks below have the same rule.
    for (SpherePack* child = mChildren; child; child = child->mNextSibling)
      child->VisibilityTest(frustum, callback, state);
  } else {
    callback->VisibilityCallback(frustum, this, state);
  }
}

void SpherePack::RayTrace(const Vector3d& start, const Vector3d& direction, float length,
                          SpherePackCallback* callback) {
  if (HasSpherePackFlag(SPF_SUPERSPHERE)) {
    // No length limit applies to superspheres. It takes effect at the link nodes and object nodes,
    // which are not superspheres and use RayIntersection.
    if (!RayIntersectionInFront(start, direction, nullptr)) return;
    for (SpherePack* child = mChildren; child; child = child->mNextSibling)
      child->RayTrace(start, direction, length, callback);
  } else {
    Vector3d hit;
    if (RayIntersection(start, direction, length, &hit))
      callback->RayTraceCallback(start, direction, length, hit, this);
  }
}

void SpherePack::RangeTest(const Vector3d& centre, float range, SpherePackCallback* callback,
                           ViewState state) {
  if (state == VS_PARTIAL) {
    const float dist = std::sqrt(DistanceSq(centre, mCenter));
    // For radius 10 at distance 30, a range of 15 misses, 35 is partial and 50 is inside. Once
    // inside, the children are reported without a test of their own.
    if (dist - range > mRadius) return;
    state = mRadius + dist < range ? VS_INSIDE : VS_PARTIAL;
  }
  if (HasSpherePackFlag(SPF_SUPERSPHERE)) {
    for (SpherePack* child = mChildren; child; child = child->mNextSibling)
      child->RangeTest(centre, range, callback, state);
  } else {
    callback->RangeTestCallback(centre, range, this, state);
  }
}

void SpherePack::PointTest2d(const Vector3d& point, SpherePackCallback* callback, ViewState state) {
  if (state == VS_PARTIAL) {
    // Only x and y count, so the sphere is treated as an endless upright column.
    const float dx = point.x - mCenter.x, dy = point.y - mCenter.y;
    if (dx * dx + dy * dy > mRadius2) return;
  }
  if (HasSpherePackFlag(SPF_SUPERSPHERE)) {
    for (SpherePack* child = mChildren; child; child = child->mNextSibling)
      child->PointTest2d(point, callback, state);
  } else {
    callback->PointTest2dCallback(point, this, VS_PARTIAL);
  }
}

// ---- SpherePackFifo

SpherePackFifo::SpherePackFifo(int capacity) : mCapacity(capacity), mEntries(new SpherePack*[capacity]) {}

SpherePackFifo::~SpherePackFifo() {
  delete[] mEntries;
}

SpherePack** SpherePackFifo::Push(SpherePack* node) {
  if (mCount >= mCapacity) return nullptr;
  SpherePack** entry = &mEntries[mWrite];
  *entry = node;
  ++mCount;
  if (++mWrite == mCapacity) mWrite = 0;
  return entry;
}

SpherePack* SpherePackFifo::Pop() {
  // Cancelled entries are dropped here, so one call can lower the count by more than one.
  while (mCount > 0) {
    SpherePack* node = mEntries[mRead];
    --mCount;
    if (++mRead == mCapacity) mRead = 0;
    if (node) return node;
  }
  return nullptr;
}

// ---- SpherePackFactory

SpherePackFactory::SpherePackFactory(int maxSpheres, float rootSize, float leafSize, float gravy)
    : mMaxRootSize(rootSize), mMaxLeafSize(leafSize), mGravy(gravy) {
  // For 100 objects this makes 400 nodes, two of which go to the tree roots, so maxSpheres must be
  // at least 1.
  const int nodes = maxSpheres * 4;
  mIntegrate = new SpherePackFifo(nodes);
  mRecompute = new SpherePackFifo(nodes);
  mSpheres.Set(nodes);

  const Vector3d origin = {0.0f, 0.0f, 0.0f};
  mRoot = mSpheres.GetFreeLink();
  // Each query tests this sphere first, so it has to cover the whole scene. Process never
  // recomputes the two roots, which keeps their size fixed.
  mRoot->Set(origin, 6553600.0f);
  mRoot->mFlags = SPF_SUPERSPHERE | SPF_ROOT_TREE | SPF_ROOTNODE;
  mRoot->mFactory = this;
  mLeaf = mSpheres.GetFreeLink();
  mLeaf->Set(origin, 1638400.0f);
  mLeaf->mFlags = SPF_SUPERSPHERE | SPF_LEAF_TREE | SPF_ROOTNODE;
  mLeaf->mFactory = this;
}

SpherePackFactory::~SpherePackFactory() {
  // The nodes belong to mSpheres and die with it, so node pointers held by callers end here too.
  delete mIntegrate;
  delete mRecompute;
}

void SpherePackFactory::ReportPoolExhausted() {
  if (mPoolExhausted) return;
  mPoolExhausted = true;
  TraceError("SpherePackFactory: the node pool is empty; a sphere stays outside the tree");
}

void SpherePackFactory::ReportQueueExhausted(const char* queue) {
  if (mQueueExhausted) return;
  mQueueExhausted = true;
  TraceError("SpherePackFactory: the %s queue is full; a sphere stays outside the tree", queue);
}

SpherePack* SpherePackFactory::AddSphere_(const Vector3d& centre, float radius, void* userData, bool,
                                          int treeFlags) {
  SpherePack* node = mSpheres.GetFreeLink();
  if (!node) {
    ReportPoolExhausted();
    return nullptr;
  }
  SpherePackFifo* queue = mIntegrate;
  SpherePack** entry = queue->Push(node);
  // Without a queue entry the node could not be placed, so it goes straight back to the pool.
  if (!entry) {
    mSpheres.Release(node);
    ReportQueueExhausted("integrate");
    return nullptr;
  }
  const bool rootTree = (treeFlags & SPF_ROOT_TREE) != 0;
  // Pool nodes are reused with their old contents, so each tree field is set anew.
  node->Set(centre, radius);
  node->mParent = nullptr;
  node->mChildren = nullptr;
  node->mNextSibling = nullptr;
  node->mPrevSibling = nullptr;
  node->mRecomputeFifo = nullptr;
  node->mIntegrateFifo = entry;
  node->mFlags = SPF_INTEGRATE | (rootTree ? SPF_ROOT_TREE : SPF_LEAF_TREE);
  node->mChildCount = 0;
  node->mBindingDistance2 = 0.0f;
  node->mUserData = userData;
  node->mFactory = this;
  (rootTree ? mRoot : mLeaf)->AddChild(node);
  return node;
}

void SpherePackFactory::Detach(SpherePack* node) {
  node->Unlink();
  SpherePack* parent = node->mParent;
  if (!parent) return;
  parent->UnlinkChild(node);
  node->mParent = nullptr;
  // Removal can climb: an emptied leaf supersphere takes its link node with it, and that may empty
  // a root supersphere in turn.
  if (parent->mChildCount == 0 && parent->HasSpherePackFlag(SPF_SUPERSPHERE)) Remove(parent);
}

void SpherePackFactory::Remove(SpherePack* node) {
  if (!node || node->HasSpherePackFlag(SPF_ROOTNODE)) return;
  if (IsLeafSupersphere(node) && node->mUserData) {
    SpherePack* link = static_cast<SpherePack*>(node->mUserData);
    // Cleared before the link node goes, so the supersphere never points to a released node.
    node->mUserData = nullptr;
    Remove(link);
  }
  Detach(node);
  node->mParent = nullptr;
  node->mFlags = 0;
  mSpheres.Release(node);
  mPoolExhausted = false;
}

// The node must have no parent and no live integrate entry, as both are overwritten here.
void SpherePackFactory::AddIntegrate(SpherePack* node) {
  SpherePack* root = node->HasSpherePackFlag(SPF_ROOT_TREE) ? mRoot : mLeaf;
  root->AddChild(node);
  // Under its tree root the node is bound to nothing: any later move queues it again.
  node->mBindingDistance2 = 0.0f;
  node->mIntegrateFifo = mIntegrate->Push(node);
  if (!node->mIntegrateFifo) {
    ReportQueueExhausted("integrate");
    // While the flag is set, NewPosRadius only stores values. Clearing it lets a later move queue
    // the node again.
    node->ClearSpherePackFlag(SPF_INTEGRATE);
    return;
  }
  node->SetSpherePackFlag(SPF_INTEGRATE);
}

void SpherePackFactory::AddRecompute(SpherePack* node) {
  // A placement recomputes a supersphere at once and clears its flag, but an entry it already had
  // stays in the ring: a second one would take the node's only handle on the first, which could
  // then no longer be cancelled when the node is removed.
  if (node->HasSpherePackFlag(SPF_RECOMPUTE) || node->IsQueuedForRecompute()) return;
  if (node->mChildCount == 0) {
    Remove(node);
    return;
  }
  // A supersphere left unshrunk is still correct, only looser.
  node->mRecomputeFifo = mRecompute->Push(node);
  if (!node->mRecomputeFifo) {
    ReportQueueExhausted("recompute");
    return;
  }
  node->SetSpherePackFlag(SPF_RECOMPUTE);
}

void SpherePackFactory::Process() {
  mQueueExhausted = false;

  const int recomputes = mRecompute->GetCount();
  for (int handled = 0; handled < recomputes; ++handled) {
    SpherePack* node = mRecompute->Pop();
    if (!node) break;
    // The popped slot may be reused by another node. A kept address would let Unlink cancel that
    // node's entry.
    node->mRecomputeFifo = nullptr;
    if (!node->mChildren) {
      Remove(node);
    } else if (!node->HasSpherePackFlag(SPF_ROOTNODE) && node->Recompute(mGravy)) {
      // The link node must keep covering its leaf supersphere, which may have moved off-centre:
      // otherwise the walks would miss children near the moved side.
      FollowLink(node);
    }
  }

  // Counted after the recomputes, so link nodes that they sent back are placed in this same call.
  // Link nodes queued by the placements themselves join the end of the ring.
  const int integrates = mIntegrate->GetCount();
  for (int handled = 0; handled < integrates; ++handled) {
    SpherePack* node = mIntegrate->Pop();
    if (!node) break;
    node->mIntegrateFifo = nullptr;
    if (node->HasSpherePackFlag(SPF_ROOT_TREE))
      Integrate(node, mRoot, mMaxRootSize);
    else
      Integrate(node, mLeaf, mMaxLeafSize);
  }
}

// Climbs from a leaf supersphere to its link node, then through the root tree to its top. A
// remembered inside or outside result at any of these levels could stop the walk short of the new
// child.
void SpherePackFactory::ForgetVisibility(SpherePack* node) {
  while (node) {
    node->ClearSpherePackFlag(kVisibilityFlags);
    node = IsLeafSupersphere(node) ? static_cast<SpherePack*>(node->mUserData) : node->mParent;
  }
}

void SpherePackFactory::FollowLink(SpherePack* supersphere) {
  if (IsLeafSupersphere(supersphere) && supersphere->mUserData)
    static_cast<SpherePack*>(supersphere->mUserData)
        ->NewPosRadius(supersphere->mCenter, supersphere->mRadius);
}

void SpherePackFactory::Integrate(SpherePack* node, SpherePack* root, float maxSize) {
  SpherePack* enclosing = nullptr;
  float enclosingDistance2 = 0.0f;
  SpherePack* nearest = nullptr;
  float bestGap = 1e38f;
  for (SpherePack* candidate = root->mChildren; candidate; candidate = candidate->mNextSibling) {
    // Nodes waiting for placement hang in this same list and cannot hold others.
    if ((candidate->mFlags & (SPF_SUPERSPHERE | SPF_ROOTNODE)) != SPF_SUPERSPHERE ||
        candidate->mChildCount == 0)
      continue;
    const float d2 = DistanceSq(candidate->mCenter, node->mCenter);
    if (!enclosing) {
      // The gap is how much the candidate must grow to hold the node. At distance 30 with node
      // radius 10, a candidate of radius 50 gives -10 and fits, while one of radius 25 gives 15.
      // The first that fits ends the search for one to grow; after that only a fitting candidate
      // with a nearer centre replaces it.
      const float gap = std::sqrt(d2) + node->mRadius - candidate->mRadius;
      if (gap < bestGap) {
        if (gap < 0.0f) {
          enclosing = candidate;
          enclosingDistance2 = d2;
        } else {
          nearest = candidate;
          bestGap = gap;
        }
      }
    } else if (d2 < enclosingDistance2 && candidate->mRadius >= std::sqrt(d2) + node->mRadius) {
      enclosing = candidate;
      enclosingDistance2 = d2;
    }
  }

  if (enclosing) {
    Detach(node);
    enclosing->AddChild(node);
    // Set before Recompute, which leaves the binding distances alone when it cannot shrink the
    // sphere.
    node->ComputeBindingDistance(enclosing);
    if (!enclosing->HasSpherePackFlag(SPF_ROOTNODE)) enclosing->Recompute(mGravy);
    FollowLink(enclosing);
    ForgetVisibility(enclosing);
    node->ClearSpherePackFlag(SPF_INTEGRATE);
    return;
  }

  if (nearest) {
    // Equals the centre distance plus the node's radius plus gravy: 30, 10 and 5 give 45. The size
    // limit governs growth only, so an object beyond it still gets a supersphere of its own below.
    const float grown = bestGap + nearest->mRadius + mGravy;
    if (grown <= maxSize) {
      Detach(node);
      nearest->SetRadius(grown);
      nearest->AddChild(node);
      if (!nearest->HasSpherePackFlag(SPF_ROOTNODE)) nearest->Recompute(mGravy);
      node->ComputeBindingDistance(nearest);
      FollowLink(nearest);
      ForgetVisibility(nearest);
      node->ClearSpherePackFlag(SPF_INTEGRATE);
      return;
    }
  }

  // A new supersphere, and for the leaf tree its link node: both must be had, or the node waits.
  const bool leafTree = root == mLeaf;
  const int nodesNeeded = leafTree ? 2 : 1;
  // Checked before anything changes, so a shortage leaves the node under its root. The leaf tree
  // also needs a free integrate entry for the link node.
  if (mSpheres.GetFreeCount() < nodesNeeded ||
      (leafTree && mIntegrate->GetCount() >= mIntegrate->GetCapacity())) {
    if (mSpheres.GetFreeCount() < nodesNeeded)
      ReportPoolExhausted();
    else
      ReportQueueExhausted("integrate");
    node->ClearSpherePackFlag(SPF_INTEGRATE);
    node->mBindingDistance2 = 0.0f;
    return;
  }
  SpherePack* super = mSpheres.GetFreeLink();
  super->Set(node->mCenter, node->mRadius + mGravy);
  super->mParent = nullptr;
  super->mChildren = nullptr;
  super->mNextSibling = nullptr;
  super->mPrevSibling = nullptr;
  super->mRecomputeFifo = nullptr;
  super->mIntegrateFifo = nullptr;
  super->mFlags = SPF_SUPERSPHERE | (leafTree ? SPF_LEAF_TREE : SPF_ROOT_TREE);
  super->mChildCount = 0;
  super->mBindingDistance2 = 0.0f;
  super->mUserData = nullptr;
  super->mFactory = this;

  Detach(node);
  super->AddChild(node);
  root->AddChild(super);
  super->Recompute(mGravy);
  // The new supersphere has the node's centre and exceeds its radius by gravy, so that is the
  // slack. Recompute finds nothing to shrink with this single child and sets no binding distance.
  node->mBindingDistance2 = mGravy * mGravy;
  // This closes the pair: the link node gets the supersphere as its user data, and the supersphere
  // gets the link node.
  if (leafTree) super->mUserData = AddSphere_(super->mCenter, super->mRadius, super, false, SPF_ROOT_TREE);
  node->ClearSpherePackFlag(SPF_INTEGRATE);
}

void SpherePackFactory::FrustumTest(const Frustum& frustum, SpherePackCallback* callback) {
  // The caller's callback is kept for the crossing into the leaf tree, while the root tree reports
  // to the factory itself. All queries share this field, so a callback must not start another
  // query on the same factory with a different callback.
  mCallback = callback;
  mRoot->VisibilityTest(frustum, this, VS_PARTIAL);
}

void SpherePackFactory::RayTrace(const Vector3d& start, const Vector3d& segment,
                                 SpherePackCallback* callback) {
  mCallback = callback;
  const float length = std::sqrt(Dot(segment, segment));
  // A zero-length segment keeps the zero direction and so finds only spheres that contain the
  // start.
  Vector3d direction = {0.0f, 0.0f, 0.0f};
  if (length > 0.0f) direction = {segment.x / length, segment.y / length, segment.z / length};
  mRoot->RayTrace(start, direction, length, this);
}

void SpherePackFactory::RangeTest(const Vector3d& centre, float range, SpherePackCallback* callback) {
  mCallback = callback;
  mRoot->RangeTest(centre, range, this, VS_PARTIAL);
}

void SpherePackFactory::PointTest2d(const Vector3d& point, SpherePackCallback* callback) {
  mCallback = callback;
  mRoot->PointTest2d(point, this, VS_PARTIAL);
}

void SpherePackFactory::VisibilityCallback(const Frustum& frustum, SpherePack* link, ViewState state) {
  // The link node's state is passed on, so a link node fully inside or outside spares the leaf
  // supersphere its own test.
  if (SpherePack* leaf = static_cast<SpherePack*>(link->GetUserData()))
    leaf->VisibilityTest(frustum, mCallback, state);
}

void SpherePackFactory::RayTraceCallback(const Vector3d& start, const Vector3d& direction, float length,
                                         const Vector3d&, SpherePack* link) {
  // The hit on the link node is dropped; each object works out its own entry point.
  if (SpherePack* leaf = static_cast<SpherePack*>(link->GetUserData()))
    leaf->RayTrace(start, direction, length, mCallback);
}

void SpherePackFactory::RangeTestCallback(const Vector3d& centre, float range, SpherePack* link,
                                          ViewState state) {
  if (SpherePack* leaf = static_cast<SpherePack*>(link->GetUserData()))
    leaf->RangeTest(centre, range, mCallback, state);
}

void SpherePackFactory::PointTest2dCallback(const Vector3d& point, SpherePack* link, ViewState state) {
  if (SpherePack* leaf = static_cast<SpherePack*>(link->GetUserData()))
    leaf->PointTest2d(point, mCallback, state);
}
