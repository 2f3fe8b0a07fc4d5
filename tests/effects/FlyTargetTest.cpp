// A projectile's target: an object target stays in its object's set exactly while it points at the
// object (copies, assignment, self-assignment, Clear, destruction), and an object that goes away
// leaves its targets holding its last position, whether it tells them or its base has to.
#include <gtest/gtest.h>

#include <memory>

#include "FlyTarget.h"

namespace {

class Targetable : public IFlyTargetableObject {
 public:
  explicit Targetable(const D3DXVECTOR3& p, bool tellsTargets = true) : position(p), tells(tellsTargets) {}
  ~Targetable() override {
    if (tells) ClearFlyTargeter();
  }
  D3DXVECTOR3 OnGetFlyTargetPosition() override { return position; }
  void OnShootDamage() override {}
  size_t Count() const { return m_FlyTargeterSet.size(); }
  bool Has(CFlyTarget* t) const { return m_FlyTargeterSet.count(t) != 0; }

  D3DXVECTOR3 position;
  bool tells;
};

TEST(FlyTargetTest, AnObjectTargetIsInItsObjectsSetWhileItPointsAtIt) {
  Targetable a(D3DXVECTOR3(1, 2, 3)), b(D3DXVECTOR3(4, 5, 6));
  {
    CFlyTarget t(&a);
    EXPECT_TRUE(t.IsObject());
    EXPECT_TRUE(t.IsValidTarget());
    EXPECT_TRUE(a.Has(&t));
    CFlyTarget copy(t);
    EXPECT_TRUE(a.Has(&copy));
    EXPECT_EQ(a.Count(), 2u);
    CFlyTarget& same = copy;
    copy = same;  // self-assignment changes nothing
    EXPECT_EQ(a.Count(), 2u);
    copy = CFlyTarget(&b);  // leaves a's set, enters b's
    EXPECT_FALSE(a.Has(&copy));
    EXPECT_TRUE(b.Has(&copy));
    EXPECT_EQ(b.Count(), 1u);
    copy = CFlyTarget(D3DXVECTOR3(7, 8, 9));
    EXPECT_EQ(b.Count(), 0u);
    EXPECT_TRUE(copy.IsPosition());
    EXPECT_EQ(copy.GetFlyTargetPosition(), D3DXVECTOR3(7, 8, 9));
    // The position follows the object.
    a.position = D3DXVECTOR3(10, 0, 0);
    EXPECT_EQ(t.GetFlyTargetPosition(), D3DXVECTOR3(10, 0, 0));
    t.Clear();
    EXPECT_FALSE(t.IsValidTarget());
    EXPECT_EQ(t.GetFlyTarget(), nullptr);
    EXPECT_EQ(a.Count(), 0u);
    t = CFlyTarget(&a);
  }
  EXPECT_EQ(a.Count(), 0u);  // the destructor left the set
  CFlyTarget none(static_cast<IFlyTargetableObject*>(nullptr));
  EXPECT_FALSE(none.IsValidTarget());
}

TEST(FlyTargetTest, AnObjectThatGoesAwayLeavesItsLastPosition) {
  for (bool tells : {true, false}) {
    SCOPED_TRACE(tells ? "the object tells its targets" : "the base detaches them");
    auto object = std::make_unique<Targetable>(D3DXVECTOR3(1, 2, 3), tells);
    CFlyTarget t(object.get());
    EXPECT_EQ(t.GetFlyTargetPosition(), D3DXVECTOR3(1, 2, 3));
    object->position = D3DXVECTOR3(5, 5, 5);
    object.reset();
    EXPECT_TRUE(t.IsPosition());
    EXPECT_EQ(t.GetFlyTarget(), nullptr);
    // Told, the target reads the object's final position; detached by the base, it keeps the last
    // position it read.
    EXPECT_EQ(t.GetFlyTargetPosition(), tells ? D3DXVECTOR3(5, 5, 5) : D3DXVECTOR3(1, 2, 3));
    CFlyTarget later = t;  // a copy of a position target touches no object
    EXPECT_TRUE(later.IsPosition());
  }
}

}  // namespace
