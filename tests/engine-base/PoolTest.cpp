/*
 * Checks a pool that builds objects in blocks of slots: how blocks grow, which slot comes next,
 * and what Free, FreeAll, Destroy and the pool's destructor destroy. The fixture tests pool a
 * tracked type whose static counters and live set record its lifetimes, so a double destruction
 * fails at once and a forgotten one fails in TearDown. These statics outlive any one pool and are
 * reset before each test. The remaining cases use their own types for argument forwarding,
 * alignment, oversized blocks and a static pool.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Pool.h"

namespace {

// Counts constructions and destructions and fails on a destruction of something not alive.
struct STracked {
  static inline int s_constructed = 0;
  static inline int s_destroyed = 0;
  static inline std::multiset<const STracked*> s_alive;
  static inline int s_throwOnValue = -1;

  // The throw comes before the counter and the live set are touched, and no destructor runs for an
  // object whose constructor threw, so a refused value leaves both records unchanged.
  explicit STracked(int v = 0) : value(v), text("payload that does not fit the small-string buffer") {
    if (v == s_throwOnValue) throw std::runtime_error("refused");
    ++s_constructed;
    s_alive.insert(this);
  }
  ~STracked() {
    ++s_destroyed;
    auto it = s_alive.find(this);
    EXPECT_NE(it, s_alive.end()) << "destroyed twice or never constructed";
    if (it != s_alive.end()) s_alive.erase(it);
  }
  STracked(const STracked&) = delete;
  STracked& operator=(const STracked&) = delete;

  int value;
  std::string text;  // heap memory: ASan sees a double destruction or a leak
};

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    STracked::s_constructed = STracked::s_destroyed = 0;
    STracked::s_alive.clear();
    STracked::s_throwOnValue = -1;
  }
  // Runs after the test body has returned and its local pool is gone, so an address still in the
  // set is an object the pool never destroyed.
  void TearDown() override { EXPECT_TRUE(STracked::s_alive.empty()); }
};

TEST_F(PoolTest, TakesNothingBeforeTheFirstAlloc) {
  CDynamicPool<STracked> pool;
  EXPECT_EQ(pool.GetInitCapacity(), 64u);
  EXPECT_EQ(pool.GetBlockCount(), 0u);
  EXPECT_EQ(pool.GetSlotCount(), 0u);
}

TEST_F(PoolTest, FirstBlockHands64SlotsOutFromTheTopDown) {
  CDynamicPool<STracked> pool;
  std::vector<STracked*> got;
  for (int i = 0; i < 64; ++i) got.push_back(pool.Alloc(i));
  EXPECT_EQ(pool.GetBlockCount(), 1u);
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  // One contiguous block: the first Alloc took the highest slot, each next one the slot below.
  for (int i = 1; i < 64; ++i) EXPECT_EQ(got[i], got[0] - i) << i;
  for (int i = 0; i < 64; ++i) EXPECT_EQ(got[i]->value, i);

  STracked* next = pool.Alloc(64);  // the 65th live object needs a second block of 128
  EXPECT_EQ(pool.GetBlockCount(), 2u);
  EXPECT_EQ(pool.GetSlotCount(), 64u + 128u);
  EXPECT_EQ(pool.GetFreeCount(), 127u);
  EXPECT_TRUE(next > got[0] || next < got[63]);  // outside the first block
  pool.FreeAll();
}

TEST_F(PoolTest, BlocksGrowLinearlyAndRestartAfterDestroy) {
  struct Case {
    const char* name;
    uint64_t step;
    int live;
    size_t blocks;
    size_t slots;
  };
  // Block n holds n times the step. With a step of 64, four blocks hold 64 + 128 + 192 + 256 = 640
  // slots, and 385 live objects are the fewest that need the fourth.
  const Case kCases[] = {
      {"one object", 64, 1, 1, 64},
      {"exactly one block", 64, 64, 1, 64},
      {"three blocks", 64, 64 + 128 + 1, 3, 64 + 128 + 192},
      {"four blocks", 64, 64 + 128 + 192 + 1, 4, 640},
      {"step of 32", 32, 33, 2, 96},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CDynamicPool<STracked> pool;
    pool.Create(c.step);
    // The second round gives the same figures only if Destroy also resets the growth; otherwise
    // the new first block would be larger than one step.
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < c.live; ++i) pool.Alloc(i);
      EXPECT_EQ(pool.GetBlockCount(), c.blocks);
      EXPECT_EQ(pool.GetSlotCount(), c.slots);
      EXPECT_EQ(pool.GetFreeCount(), c.slots - c.live);
      pool.Destroy();  // every live object destroyed, everything returned
      EXPECT_EQ(pool.GetBlockCount(), 0u);
      EXPECT_EQ(pool.GetSlotCount(), 0u);
      EXPECT_EQ(pool.GetFreeCount(), 0u);
      EXPECT_EQ(STracked::s_constructed, STracked::s_destroyed);
    }
  }
}

TEST_F(PoolTest, FreedSlotsAreReusedLastInFirstOut) {
  CDynamicPool<STracked> pool;
  STracked* a = pool.Alloc(1);
  STracked* b = pool.Alloc(2);
  STracked* c = pool.Alloc(3);
  pool.Free(a);
  EXPECT_EQ(STracked::s_destroyed, 1);
  pool.Free(c);
  EXPECT_EQ(pool.Alloc(10), c);
  EXPECT_EQ(pool.Alloc(11), a);
  EXPECT_EQ(a->value, 11);
  EXPECT_EQ(pool.GetBlockCount(), 1u);
  EXPECT_EQ(b->value, 2);
  pool.Free(nullptr);  // ignored
  // One block of 64 minus the three live objects a, b and c leaves 61; a null Free that pushed a
  // slot would make it 62.
  EXPECT_EQ(pool.GetFreeCount(), 61u);
}

TEST_F(PoolTest, FreeAllDestroysOnlyObjectsInUseAndKeepsTheBlocks) {
  CDynamicPool<STracked> pool;
  std::vector<STracked*> got;
  for (int i = 0; i < 100; ++i) got.push_back(pool.Alloc(i));
  for (int i = 0; i < 100; i += 3) pool.Free(got[i]);
  const int freedByHand = STracked::s_destroyed;

  pool.FreeAll();
  // Freeing i = 0, 3, ... 99 destroyed 34 objects by hand, so FreeAll must destroy the other 66;
  // running a destructor on a freed slot would raise that figure.
  EXPECT_EQ(STracked::s_destroyed - freedByHand, 100 - freedByHand);
  EXPECT_EQ(STracked::s_constructed, STracked::s_destroyed);
  EXPECT_EQ(pool.GetBlockCount(), 2u);
  EXPECT_EQ(pool.GetFreeCount(), pool.GetSlotCount());

  // A second FreeAll destroys nothing; the kept slots serve new objects without growth.
  pool.FreeAll();
  EXPECT_EQ(STracked::s_constructed, STracked::s_destroyed);
  for (int i = 0; i < 192; ++i) pool.Alloc(i);
  EXPECT_EQ(pool.GetBlockCount(), 2u);
  pool.FreeAll();
}

TEST_F(PoolTest, PoolDestructorDestroysWhatIsStillInUse) {
  {
    CDynamicPool<STracked> pool;
    // 70 objects spill into the second block, so the pool's destructor has to cover both. The
    // extra object is freed by hand and must not be destroyed again, which gives 71 in total.
    for (int i = 0; i < 70; ++i) pool.Alloc(i);
    pool.Free(pool.Alloc(99));
  }
  EXPECT_EQ(STracked::s_constructed, 71);
  EXPECT_EQ(STracked::s_destroyed, 71);
}

TEST_F(PoolTest, ConstructorFailureLeavesTheSlotFree) {
  CDynamicPool<STracked> pool;
  STracked* a = pool.Alloc(1);
  STracked::s_throwOnValue = 5;
  EXPECT_THROW(pool.Alloc(5), std::runtime_error);
  EXPECT_EQ(pool.GetFreeCount(), 63u);
  STracked::s_throwOnValue = -1;
  STracked* b = pool.Alloc(2);
  EXPECT_EQ(b, a - 1);  // the slot the failed construction tried
  pool.Destroy();
}

TEST(PoolArgsTest, ForwardsConstructorArguments) {
  struct SPair {
    SPair(std::unique_ptr<int> p, std::string s) : ptr(std::move(p)), name(std::move(s)) {}
    std::unique_ptr<int> ptr;
    std::string name;
  };
  CDynamicPool<SPair> pool;
  // A unique_ptr cannot be copied, so this compiles only if Alloc forwards its arguments as
  // rvalues.
  SPair* p = pool.Alloc(std::make_unique<int>(9), "nine");
  EXPECT_EQ(*p->ptr, 9);
  EXPECT_EQ(p->name, "nine");
}

TEST(PoolArgsTest, OverAlignedTypesGetAlignedSlots) {
  struct alignas(64) SWide {
    char bytes[64];
  };
  CDynamicPool<SWide> pool;
  // 200 objects exceed the 192 slots of the first two blocks, so alignment is checked in a third
  // block as well.
  for (int i = 0; i < 200; ++i) {
    SWide* w = pool.Alloc();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);
  }
}

TEST(PoolArgsTest, ImpossibleBlockSizeThrowsAndLeavesThePoolUsable) {
  struct SBig {
    char bytes[1 << 20];
  };
  CDynamicPool<SBig> pool;
  // About 2^63 slots of 1 MiB overflow a 64-bit byte count. A wrapped product could turn into a
  // small allocation that succeeds, so the pool has to refuse it before recording a block.
  pool.Create(UINT64_MAX / 2);
  EXPECT_THROW(pool.Alloc(), std::bad_alloc);
  EXPECT_EQ(pool.GetBlockCount(), 0u);
  EXPECT_EQ(pool.GetSlotCount(), 0u);
  pool.Create(1);
  EXPECT_NE(pool.Alloc(), nullptr);
}

// The convention of pooled classes: a static pool with New, Delete and DestroySystem.
class CPooledLine {
 public:
  static CPooledLine* New() { return ms_kPool.Alloc(); }
  // Clears the object before its slot goes back. It dereferences line, so unlike Free on the pool
  // it must not be given null.
  static void Delete(CPooledLine* line) {
    line->Clear();
    ms_kPool.Free(line);
  }
  static void DestroySystem() { ms_kPool.Destroy(); }
  void Clear() { text.clear(); }
  std::string text;

  static CDynamicPool<CPooledLine> ms_kPool;
};
CDynamicPool<CPooledLine> CPooledLine::ms_kPool;

TEST(PoolArgsTest, StaticPoolOfAPooledClass) {
  CPooledLine* a = CPooledLine::New();
  a->text = "a long enough line to live on the heap rather than inline";
  CPooledLine* b = CPooledLine::New();
  b->text = a->text;
  CPooledLine::Delete(a);
  EXPECT_EQ(CPooledLine::New(), a);
  EXPECT_TRUE(a->text.empty());
  CPooledLine::DestroySystem();  // b is still in use: destroyed here, its heap text released
  EXPECT_EQ(CPooledLine::ms_kPool.GetSlotCount(), 0u);
}

}  // namespace
