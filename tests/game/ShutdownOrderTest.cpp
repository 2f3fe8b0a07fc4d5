// The application ends with a thing instance still alive, as the world and the characters leave
// theirs: the instance goes with the resource owner's pools, and only then go the pools of the
// collision instances and deform buffers it gives back (AddressSanitizer sees any use of the freed
// collision pools; the deform buffer pool must be left empty). The feature windows' models live
// with the application and go with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "CollisionData.h"
#include "GrannyLODController.h"
#include "GraphicThing.h"
#include "GraphicThingInstance.h"
#include "PythonAcce.h"
#include "PythonCubeRenewal.h"
#include "PythonSwitchbot.h"
#include "PythonWiki.h"
#include "ResourceManager.h"
#include "writers/GrannyFileWriter.h"

namespace nerim::test::app {
namespace {

CStaticCollisionData Shape(uint32_t type, float d0, float d1) {
  CStaticCollisionData shape;
  shape.dwType = type;
  shape.v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  shape.fDimensions[0] = d0;
  shape.fDimensions[1] = d1;
  shape.fDimensions[2] = 0.0f;
  return shape;
}

TEST_F(ApplicationTest, AThingAliveAtTheEndGoesBeforeTheCollisionAndDeformPools) {
  const std::vector<uint8_t> hero = gr2::WriteFile(gr2::HeroFile());
  dir_.write("hero.gr2", std::string(hero.begin(), hero.end()));
  CResource* resource = CResourceManager::Instance().GetResourcePointer("hero.gr2");
  ASSERT_TRUE(resource && resource->IsType(CGraphicThing::Type()));

  CGraphicThingInstance* thing = CGraphicThingInstance::New();
  thing->ReserveModelInstance(1);
  thing->ReserveModelThing(1);
  thing->RegisterModelThing(0, static_cast<CGraphicThing*>(resource));
  ASSERT_TRUE(thing->SetModelInstance(0, 0, 0));
  ASSERT_NE(thing->GetLODControllerPointer(0)->GetDeformVertexBuffer(), nullptr) << "a skinned model";
  const std::vector<CStaticCollisionData> shapes = {
      Shape(CStaticCollisionData::COLLISION_TYPE_SPHERE, 50.0f, 0.0f),
      Shape(CStaticCollisionData::COLLISION_TYPE_CYLINDER, 20.0f, 100.0f)};
  thing->UpdateCollisionData(&shapes);
  ASSERT_EQ(thing->GetCollisionInstanceCount(), 2u);

  app_->Clear();
  app_->Destroy();
  app_.reset();
  for (int sizeClass = 0; sizeClass < 9; ++sizeClass)
    EXPECT_EQ(GrannySharedDeformBufferCount(sizeClass), 0u)
        << "a part's deform buffer came back after the pool was emptied";
}

TEST_F(ApplicationTest, TheFeatureWindowsModelsAreTheApplicationsAndGoWithIt) {
  // Each model is the one the game connection (or the monster table's loader) reaches.
  EXPECT_EQ(IAbstractAcce::ms_singleton, CSingleton<CPythonAcce>::ms_singleton);
  EXPECT_EQ(IAbstractCubeRenewal::ms_singleton, CSingleton<CPythonCubeRenewal>::ms_singleton);
  EXPECT_EQ(IAbstractSwitchbot::ms_singleton, CSingleton<CPythonSwitchbot>::ms_singleton);
  EXPECT_EQ(IAbstractWiki::ms_singleton, CSingleton<CPythonWiki>::ms_singleton);
  for (const void* model : {static_cast<const void*>(CSingleton<CPythonAcce>::ms_singleton),
                            static_cast<const void*>(CSingleton<CPythonCubeRenewal>::ms_singleton),
                            static_cast<const void*>(CSingleton<CPythonSwitchbot>::ms_singleton),
                            static_cast<const void*>(CSingleton<CPythonWiki>::ms_singleton)})
    EXPECT_NE(model, nullptr);

  app_->Clear();
  app_->Destroy();
  app_.reset();
  for (bool registered : {IAbstractAcce::ms_singleton != nullptr, IAbstractCubeRenewal::ms_singleton != nullptr,
                          IAbstractSwitchbot::ms_singleton != nullptr, IAbstractWiki::ms_singleton != nullptr,
                          CSingleton<CPythonAcce>::ms_singleton != nullptr,
                          CSingleton<CPythonCubeRenewal>::ms_singleton != nullptr,
                          CSingleton<CPythonSwitchbot>::ms_singleton != nullptr,
                          CSingleton<CPythonWiki>::ms_singleton != nullptr})
    EXPECT_FALSE(registered);
}

}  // namespace
}  // namespace nerim::test::app
