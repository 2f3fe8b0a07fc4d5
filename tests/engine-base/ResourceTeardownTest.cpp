/*
 * Drives CPythonResource with fake factories and fake pool teardowns to check three things: which
 * file extension produces which resource kind, when a factory is refused, and in what order
 * Destroy empties the pools and the resource table. Factories must be set before a CPythonResource
 * is constructed, since its construction fixes the table. The teardown callbacks write into
 * file-level vectors and pools that the tests read afterwards. The fixture clears those vectors
 * before a test and takes the registrations back after it, so one test's setup does not reach the
 * next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pool.h"
#include "PythonResource.h"
#include "Ref.h"
#include "Resource.h"
#include "ResourceManager.h"

namespace {

// Test doubles for the resource classes of the graphics, model and effect subsystems: each reports
// which factory made it.
class KindResource : public CResource {
 public:
  KindResource(const char* path, CPythonResource::EFactory kind) : CResource(path), m_kind(kind) {}
  CPythonResource::EFactory Kind() const { return m_kind; }

 protected:
  bool OnLoad(int, const void*) override { return true; }
  void OnClear() override {}
  // Claims to have content although OnLoad stores nothing, so these doubles never count as empty.
  bool OnIsEmpty() const override { return false; }
  bool OnIsType(int type) override { return CResource::OnIsType(type); }

 private:
  CPythonResource::EFactory m_kind;
};

// A factory receives only the path, so the kind is a template argument: each instantiation is a
// separate function with its own kind built in.
template <CPythonResource::EFactory K>
CResource* NewKind(const char* path) {
  return new KindResource(path, K);
}

// Pool-teardown doubles: each step records its name, whether resources were already in immediate
// mode, how many resources the manager still held, and empties a pool of its own.
struct Instance {
  CRef<CResource> image;  // instances hold their resources, as the real ones do
};

// Filled in step with g_immediate: entry i of both vectors comes from the same teardown call.
std::vector<std::string> g_steps;
std::vector<bool> g_immediate;
// One pool per step, indexed by ETeardown. A test puts an instance into the pool whose step should
// release the resource.
CDynamicPool<Instance> g_pools[CPythonResource::TEARDOWN_NUM];

template <CPythonResource::ETeardown S>
void Teardown() {
  // Indexed by the enum value, so the order here must follow ETeardown. The two blank positions
  // belong to the resource steps, for which SetTeardown refuses a callback, so they never reach
  // g_steps.
  static const char* const kNames[CPythonResource::TEARDOWN_NUM] = {
      "CFlyingInstance::ms_kPool",
      "CActorInstance",
      "CArea",
      "CGraphicExpandedImageInstance",
      "CGraphicImageInstance",
      "CGraphicMarkInstance",
      "CGraphicThingInstance",
      "CGrannyModelInstance",
      "CGraphicTextInstance",
      "CEffectInstance",
      "CWeaponTrace",
      "CFlyTrace",
      "",
      "CFlyingData::ms_kPool",
      "CItemData",
      "CEffectData",
      "CEffectMesh::SEffectMeshData",
      "CRaceData",
      "NRaceData",
      "CRaceMotionData",
      "",
  };
  g_steps.push_back(kNames[S]);
  // Read before the pool is emptied, because this flag decides whether the references dropped by
  // the next line clear their resources at once or queue them for later.
  g_immediate.push_back(CResource::IsDeleteImmediately());
  // Destroys the instances still allocated, and with them their CRef, which releases the image.
  g_pools[S].Destroy();
}

// The fold over the comma operator calls SetTeardown once per value from 0 to TEARDOWN_NUM - 1.
// The results are dropped, so the refusals for the two resource steps pass silently here; the
// ordering test checks them explicitly.
template <int... I>
void RegisterAll(std::integer_sequence<int, I...>) {
  (CPythonResource::SetTeardown(static_cast<CPythonResource::ETeardown>(I),
                                &Teardown<static_cast<CPythonResource::ETeardown>(I)>),
   ...);
}

class ResourceTeardownTest : public testing::Test {
 protected:
  // The delete mode and the recording vectors outlive a single test, so they start from a known
  // state here.
  void SetUp() override {
    CResource::SetDeleteImmediately(false);
    g_steps.clear();
    g_immediate.clear();
  }
  void TearDown() override {
    // SetFactory refuses changes while a resource owner exists. The tests keep their
    // CPythonResource local to the body, so it is gone by now and the null entries are accepted.
    for (int k = 0; k < CPythonResource::FACTORY_NUM; ++k)
      CPythonResource::SetFactory(static_cast<CPythonResource::EFactory>(k), nullptr);
    for (int s = 0; s < CPythonResource::TEARDOWN_NUM; ++s)
      CPythonResource::SetTeardown(static_cast<CPythonResource::ETeardown>(s), nullptr);
    // Empties pools that a test filled but did not tear down, for example after an early ASSERT
    // return.
    for (auto& pool : g_pools) pool.Destroy();
    CResource::SetDeleteImmediately(false);
  }

  static void ProvideAllFactories() {
    CPythonResource::SetFactory(CPythonResource::FACTORY_SUB_IMAGE,
                                NewKind<CPythonResource::FACTORY_SUB_IMAGE>);
    CPythonResource::SetFactory(CPythonResource::FACTORY_IMAGE, NewKind<CPythonResource::FACTORY_IMAGE>);
    CPythonResource::SetFactory(CPythonResource::FACTORY_TEXT, NewKind<CPythonResource::FACTORY_TEXT>);
    CPythonResource::SetFactory(CPythonResource::FACTORY_THING, NewKind<CPythonResource::FACTORY_THING>);
    CPythonResource::SetFactory(CPythonResource::FACTORY_EFFECT_MESH,
                                NewKind<CPythonResource::FACTORY_EFFECT_MESH>);
    CPythonResource::SetFactory(CPythonResource::FACTORY_ATTRIBUTE_DATA,
                                NewKind<CPythonResource::FACTORY_ATTRIBUTE_DATA>);
  }
};

// A supported extension must yield its kind without a trace, and an unsupported one must yield
// null with a trace. The upper-case TGA row also shows that the extension is matched without
// regard to case.
TEST_F(ResourceTeardownTest, ExtensionsCreateTheirResourceKinds) {
  ProvideAllFactories();
  CPythonResource resource;
  CResourceManager& manager = CResourceManager::Instance();
  EXPECT_EQ(&manager, &resource.GetResourceManager());

  struct Case {
    const char* path;
    int kind;  // -1: not supported
  };
  const Case kCases[] = {
      {"ui/a.sub", CPythonResource::FACTORY_SUB_IMAGE},
      {"ui/a.mse", CPythonResource::FACTORY_IMAGE},
      {"ui/a.dds", CPythonResource::FACTORY_IMAGE},
      {"ui/a.jpg", CPythonResource::FACTORY_IMAGE},
      {"ui/a.png", CPythonResource::FACTORY_IMAGE},
      {"ui/a.TGA", CPythonResource::FACTORY_IMAGE},
      {"ui/a.bmp", CPythonResource::FACTORY_IMAGE},
      {"font/a.fnt", CPythonResource::FACTORY_TEXT},
      {"pc/a.gr2", CPythonResource::FACTORY_THING},
      {"fx/a.mde", CPythonResource::FACTORY_EFFECT_MESH},
      {"map/a.mdatr", CPythonResource::FACTORY_ATTRIBUTE_DATA},
      {"sound/a.wav", -1},
      {"ui/a.txt", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    CResource* r = manager.GetResourcePointer(c.path);
    const std::string trace = testing::internal::GetCapturedStderr();
    if (c.kind < 0) {
      EXPECT_EQ(r, nullptr);
      EXPECT_NE(trace.find("NOT SUPPORT FILE"), std::string::npos);
    } else {
      ASSERT_NE(r, nullptr);
      // The downcast is valid because ProvideAllFactories registered NewKind for the supported
      // kinds, so what comes back is a KindResource.
      EXPECT_EQ(static_cast<KindResource*>(r)->Kind(), c.kind);
      EXPECT_EQ(trace, "");
    }
  }
  // The path is folded before lookup, so all three spellings must give the same object and not
  // three separate resources.
  CResource* tga = manager.GetResourcePointer("a.TGA");
  EXPECT_EQ(manager.GetResourcePointer("a.tga"), tga);
  EXPECT_EQ(manager.GetResourcePointer("A.tga"), tga);
}

// With just the image factory set, the other known extensions must be refused with the same trace
// as an extension nobody knows.
TEST_F(ResourceTeardownTest, KindsNobodyProvidedAreNotSupported) {
  CPythonResource::SetFactory(CPythonResource::FACTORY_IMAGE, NewKind<CPythonResource::FACTORY_IMAGE>);
  CPythonResource resource;
  EXPECT_NE(CResourceManager::Instance().GetResourcePointer("a.dds"), nullptr);
  for (const char* path : {"a.gr2", "a.fnt", "a.sub", "a.mde", "a.mdatr"}) {
    SCOPED_TRACE(path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CResourceManager::Instance().GetResourcePointer(path), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NOT SUPPORT FILE"), std::string::npos);
  }
}

TEST_F(ResourceTeardownTest, AFactoryGivenAfterTheTableIsBuiltIsRefusedWithATrace) {
  CPythonResource::SetFactory(CPythonResource::FACTORY_IMAGE, NewKind<CPythonResource::FACTORY_IMAGE>);
  {
    CPythonResource resource;
    testing::internal::CaptureStderr();
    // Both calls come too late: one would add a factory, the other would remove one. The traces
    // carry the enum values, 4 for the effect mesh and 1 for the image, and the lookups below show
    // that neither entry changed.
    CPythonResource::SetFactory(CPythonResource::FACTORY_EFFECT_MESH,
                                NewKind<CPythonResource::FACTORY_EFFECT_MESH>);
    CPythonResource::SetFactory(CPythonResource::FACTORY_IMAGE, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CPythonResource::SetFactory(4): the factory table is already built\n"
              "CPythonResource::SetFactory(1): the factory table is already built\n");
    EXPECT_EQ(CPythonResource::GetFactory(CPythonResource::FACTORY_EFFECT_MESH), nullptr);
    EXPECT_NE(CPythonResource::GetFactory(CPythonResource::FACTORY_IMAGE), nullptr);
    EXPECT_NE(resource.GetResourceManager().GetResourcePointer("a.dds"), nullptr);
    resource.Destroy();
  }
  // Without a resource owner the table takes factories again.
  CPythonResource::SetFactory(CPythonResource::FACTORY_EFFECT_MESH,
                              NewKind<CPythonResource::FACTORY_EFFECT_MESH>);
  EXPECT_NE(CPythonResource::GetFactory(CPythonResource::FACTORY_EFFECT_MESH), nullptr);
}

TEST_F(ResourceTeardownTest, DestroyTearsPoolsDownInOrderAroundTheResourceSteps) {
  ProvideAllFactories();
  RegisterAll(std::make_integer_sequence<int, CPythonResource::TEARDOWN_NUM>());
  // These two positions are reserved for the resource steps, so a pool callback must be turned
  // away even though the function itself is valid.
  EXPECT_FALSE(CPythonResource::SetTeardown(CPythonResource::TEARDOWN_DELETING_LIST,
                                            &Teardown<CPythonResource::TEARDOWN_AREA>));
  EXPECT_FALSE(CPythonResource::SetTeardown(CPythonResource::TEARDOWN_RESOURCES,
                                            &Teardown<CPythonResource::TEARDOWN_AREA>));

  // Held by pointer so that the test can end the owner's life itself and look at the singleton
  // pointers afterwards.
  auto resource = std::make_unique<CPythonResource>();
  CResourceManager& manager = resource->GetResourceManager();

  // An image held by an instance of an instance pool (released in the pool's step, before the
  // manager switches to immediate clearing: it waits for the deleting list), one held by a data
  // pool (released after: cleared at once), one in the static cache.
  CResource* byInstance = manager.GetResourcePointer("ui/instance.dds");
  CResource* byData = manager.GetResourcePointer("ui/data.dds");
  // The CRef in the pooled instance becomes the holder of the resource, so the resource is
  // released when Destroy reaches this pool's step.
  g_pools[CPythonResource::TEARDOWN_GRAPHIC_IMAGE_INSTANCE].Alloc()->image = byInstance;
  g_pools[CPythonResource::TEARDOWN_ITEM_DATA].Alloc()->image = byData;
  manager.LoadStaticCache("ui/static.dds");

  testing::internal::CaptureStderr();
  resource->Destroy();
  const std::string trace = testing::internal::GetCapturedStderr();

  const std::vector<std::string> kOrder = {
      "CFlyingInstance::ms_kPool",
      "CActorInstance",
      "CArea",
      "CGraphicExpandedImageInstance",
      "CGraphicImageInstance",
      "CGraphicMarkInstance",
      "CGraphicThingInstance",
      "CGrannyModelInstance",
      "CGraphicTextInstance",
      "CEffectInstance",
      "CWeaponTrace",
      "CFlyTrace",
      "CFlyingData::ms_kPool",
      "CItemData",
      "CEffectData",
      "CEffectMesh::SEffectMeshData",
      "CRaceData",
      "NRaceData",
      "CRaceMotionData",
  };
  EXPECT_EQ(g_steps, kOrder);
  // The deleting list goes between CFlyTrace and the flying data pool.
  std::vector<bool> immediate(kOrder.size(), false);
  // The first 12 entries of kOrder, CFlyingInstance::ms_kPool to CFlyTrace, run in delayed mode.
  // From index 12, CFlyingData::ms_kPool, the deleting list has been emptied and releases take
  // effect at once.
  for (size_t i = 12; i < immediate.size(); ++i) immediate[i] = true;
  EXPECT_EQ(g_immediate, immediate);
  // One resource waited for the delay (the instance's), then all three went with the table.
  EXPECT_EQ(trace,
            "CResourceManager::__DestroyDeletingResourceMap 1\n"
            "CResourceManager::__DestroyResourceMap 3\n");
  // The manager is still read after Destroy, so these checks must come before the owner is reset
  // below.
  EXPECT_EQ(manager.GetResourceCount(), 0u);
  EXPECT_EQ(manager.GetDeletingCount(), 0u);
  EXPECT_EQ(manager.GetStaticCacheCount(), 0u);
  for (const auto& pool : g_pools) EXPECT_EQ(pool.GetSlotCount(), 0u);

  resource.reset();
  EXPECT_EQ(CResourceManager::ms_singleton, nullptr);
  EXPECT_EQ(CPythonResource::ms_singleton, nullptr);
}

// No teardown is registered here, so Destroy has to pass over the unset pool steps and still carry
// out both resource steps.
TEST_F(ResourceTeardownTest, DestroyWithoutPoolTeardownsStillReleasesResources) {
  ProvideAllFactories();
  CPythonResource resource;
  CResource* image = resource.GetResourceManager().GetResourcePointer("a.dds");
  // Raising the count to one and dropping it again makes the resource unused. In delayed mode that
  // puts it on the deleting list while it stays in the table, hence a count of 1 in both traces.
  image->AddReference();
  image->Release();
  testing::internal::CaptureStderr();
  resource.Destroy();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CResourceManager::__DestroyDeletingResourceMap 1\nCResourceManager::__DestroyResourceMap 1\n");
  EXPECT_TRUE(g_steps.empty());
}

}  // namespace
