// The registry of script handles: ids handed out once per run, lookups by kind and by family, an
// object that goes and one whose kind changes, the names the refusals use, and the release of an
// object that a script destroys while an argument is being read.
#include <gtest/gtest.h>

#include <vector>

#include "PythonUtils.h"
#include "ScriptHandle.h"

namespace nerim::test {
namespace {

constexpr uint32_t kButton = SCRIPT_HANDLE_FIRST_UI_KIND;
constexpr uint32_t kTextLine = SCRIPT_HANDLE_FIRST_UI_KIND << 1;

TEST(ScriptHandleTest, IdsNameLiveObjectsOfTheirKindOnly) {
  CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
  int a = 0, b = 0, c = 0;
  const size_t before = registry.GetCount();

  const int64_t idA = registry.Register(&a, SCRIPT_HANDLE_TEXT_BAR);
  const int64_t idB = registry.Register(&b, SCRIPT_HANDLE_IMAGE_INSTANCE);
  ASSERT_GT(idA, 0);
  EXPECT_GT(idB, idA);
  EXPECT_EQ(registry.Register(&a, SCRIPT_HANDLE_TEXT_BAR), idA) << "registered twice, one id";
  EXPECT_EQ(registry.GetCount(), before + 2);

  EXPECT_EQ(registry.Find(idA, SCRIPT_HANDLE_TEXT_BAR), &a);
  EXPECT_EQ(registry.Find(idA, SCRIPT_HANDLE_TEXT_INSTANCE), nullptr);
  EXPECT_EQ(registry.Find(idB, SCRIPT_HANDLE_ANY_IMAGE_INSTANCE), &b) << "a family finds its members";
  EXPECT_EQ(registry.Find(0, ~0u), nullptr);
  EXPECT_EQ(registry.Find(idB + 1000, ~0u), nullptr);
  EXPECT_EQ(registry.GetId(&b), idB);
  EXPECT_EQ(registry.GetKind(idB), uint32_t(SCRIPT_HANDLE_IMAGE_INSTANCE));
  EXPECT_EQ(registry.Register(nullptr, SCRIPT_HANDLE_TEXT_BAR), 0);
  EXPECT_EQ(registry.Register(&c, 0), 0);

  // Gone: the id is refused, and the same address later gets another id.
  registry.Unregister(&a);
  EXPECT_EQ(registry.Find(idA, ~0u), nullptr);
  EXPECT_EQ(registry.GetKind(idA), 0u);
  EXPECT_EQ(registry.GetId(&a), 0);
  const int64_t again = registry.Register(&a, SCRIPT_HANDLE_TEXT_BAR);
  EXPECT_GT(again, idB);
  EXPECT_EQ(registry.Find(idA, ~0u), nullptr);

  // Registered as another kind: the old id goes.
  const int64_t asText = registry.Register(&a, SCRIPT_HANDLE_TEXT_INSTANCE);
  EXPECT_NE(asText, again);
  EXPECT_EQ(registry.Find(again, ~0u), nullptr);
  EXPECT_EQ(registry.Find(asText, SCRIPT_HANDLE_TEXT_INSTANCE), &a);

  // Windows of the floor above: their own kinds, families by mask, and names for the messages.
  const int64_t button = registry.Register(&c, kButton);
  EXPECT_EQ(registry.Find(button, kButton | kTextLine), &c);
  EXPECT_EQ(registry.Find(button, kTextLine), nullptr);
  EXPECT_STREQ(CScriptHandleRegistry::GetKindName(kButton), "handle");
  CScriptHandleRegistry::SetKindName(kButton, "button");
  EXPECT_STREQ(CScriptHandleRegistry::GetKindName(kButton), "button");
  EXPECT_STREQ(CScriptHandleRegistry::GetKindName(SCRIPT_HANDLE_TEXT_BAR), "text bar");
  EXPECT_STREQ(CScriptHandleRegistry::GetKindName(kButton | kTextLine), "handle");

  // A pool that went takes its kinds' objects along.
  registry.UnregisterKinds(SCRIPT_HANDLE_ANY_IMAGE_INSTANCE | SCRIPT_HANDLE_TEXT_INSTANCE);
  EXPECT_EQ(registry.Find(idB, ~0u), nullptr);
  EXPECT_EQ(registry.Find(asText, ~0u), nullptr);
  EXPECT_EQ(registry.Find(button, kButton), &c);
  registry.Unregister(&c);
  EXPECT_EQ(registry.GetCount(), before);
}

// What the release tests' free function was called with, in order.
std::vector<void*> g_freed;

void RecordFree(void* object) {
  g_freed.push_back(object);
}

TEST(ScriptHandleTest, ReleaseFreesAtOnceOutsideAnArgumentReadAndAtTheSafePointInside) {
  CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
  int a = 0, b = 0, c = 0, d = 0;
  g_freed.clear();
  const size_t before = registry.GetCount();

  // Outside a read: forgotten and freed at once; released again (or never registered): nothing.
  const int64_t idA = registry.Register(&a, SCRIPT_HANDLE_TEXT_INSTANCE);
  registry.Release(&a, RecordFree);
  EXPECT_EQ(registry.Find(idA, ~0u), nullptr);
  EXPECT_EQ(g_freed, std::vector<void*>{&a});
  registry.Release(&a, RecordFree);
  registry.Release(&d, RecordFree);
  EXPECT_EQ(g_freed.size(), 1u);

  // Inside a read (nested reads too): forgotten at once, freed at the first safe point after the
  // read, once; a safe point reached during the read frees nothing.
  const int64_t idB = registry.Register(&b, SCRIPT_HANDLE_TEXT_BAR);
  const int64_t idC = registry.Register(&c, SCRIPT_HANDLE_IMAGE_INSTANCE);
  {
    const CScriptArgumentRead outer;
    {
      const CScriptArgumentRead inner;
      registry.Release(&b, RecordFree);
    }
    EXPECT_TRUE(IsReadingScriptArgument());
    registry.Release(&c, RecordFree);
    registry.Release(&c, RecordFree);
    EXPECT_EQ(registry.Find(idB, ~0u), nullptr);
    EXPECT_EQ(registry.Find(idC, ~0u), nullptr);
    EXPECT_EQ(registry.GetReleasedCount(), 2u);
    registry.FreeReleased();
    EXPECT_EQ(g_freed.size(), 1u);
  }
  EXPECT_FALSE(IsReadingScriptArgument());
  EXPECT_EQ(g_freed.size(), 1u) << "nothing freed when the read ends";
  registry.FreeReleased();
  EXPECT_EQ(g_freed, (std::vector<void*>{&a, &b, &c}));
  EXPECT_EQ(registry.GetReleasedCount(), 0u);
  registry.FreeReleased();
  EXPECT_EQ(g_freed.size(), 3u);

  // A pool that goes frees its waiting objects itself: they leave the list unfreed.
  registry.Register(&b, SCRIPT_HANDLE_TEXT_BAR);
  registry.Register(&c, SCRIPT_HANDLE_IMAGE_INSTANCE);
  {
    const CScriptArgumentRead reading;
    registry.Release(&b, RecordFree);
    registry.Release(&c, RecordFree);
  }
  registry.UnregisterKinds(SCRIPT_HANDLE_ANY_IMAGE_INSTANCE);
  registry.FreeReleased();
  EXPECT_EQ(g_freed, (std::vector<void*>{&a, &b, &c, &b}));
  EXPECT_EQ(registry.GetCount(), before);
}

}  // namespace
}  // namespace nerim::test
