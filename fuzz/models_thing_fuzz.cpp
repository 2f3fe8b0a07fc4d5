// A converted .gr2 file through the model layer: the resource manager's model-file path parses it
// with the runtime's reader and builds a model resource from it (models, meshes, buffers, materials,
// motions) on the recording Direct3D fake; then each model gets an instance (and a second one that
// follows its pose) that plays the file's motions with cross-fades and switches, is posed, skinned
// and drawn in every pass, and gives its box and a pick. The textures the materials name are looked
// up through the resource manager and not found. The engine clock stands still, so no file is kept
// by the cache.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "FakeD3D9.h"
#include "GrannyModelInstance.h"
#include "GraphicDevice.h"
#include "GraphicResourceKinds.h"
#include "GraphicThing.h"
#include "ModelResourceKinds.h"
#include "PythonResource.h"
#include "StateManager.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "windows.h"

namespace {

uint32_t StillClock() {
  return 1000;
}

struct World {
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonResource> resources;

  World() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nerim-models-fuzz";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    ELTimer_SetTimeSource(StillClock);
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
    packs = std::make_unique<CVornPackManager>();
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    resources = std::make_unique<CPythonResource>();
    // Texture images the inputs name are cleared as soon as they are let go.
    CResource::SetDeleteImmediately(true);
  }
};

World& Get() {
  static World* world = new World;
  return *world;
}

void Play(CGraphicThing& thing, CGrannyModelInstance& instance, CGrannyModelInstance& follower, int model) {
  CStateManager& state = CStateManager::Instance();
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 1, 2, 3);
  const int motions = thing.GetMotionCount();
  for (int step = 0; step < 6; ++step) {
    CGrannyMotion* motion = motions > 0 ? thing.GetMotionPointer((step + model) % motions) : nullptr;
    if (step % 3 == 0) instance.SetMotionPointer(motion, 0.1f, step % 2, 1.0f);
    if (step == 4) instance.ChangeMotionPointer(motion, 0, 2.0f);
    if (step == 5) instance.SetMotionAtEnd();
    instance.Update(step == 2 ? 240 : 30);
    instance.UpdateLocalTime(0.05f);
    instance.UpdateTransform(&world, 0.05f);
    instance.Deform(&world);
    follower.Deform(&world);
    state.BeginScene();
    instance.RenderWithOneTexture();
    instance.BlendRenderWithOneTexture();
    instance.RenderWithoutTexture();
    instance.RenderMeshNodeListWithTwoTexture(CGrannyMesh::TYPE_RIGID, CGrannyMaterial::TYPE_DIFFUSE_PNT);
    follower.RenderWithOneTexture();
    state.EndScene();
  }
  D3DXVECTOR3 minimum, maximum;
  instance.GetBoundBox(&minimum, &maximum);
  float x = 0, y = 0, distance = 0;
  instance.Intersect(&world, &x, &y, &distance);
  for (int bone = -1; bone < 3; ++bone) {
    instance.GetBoneMatrixPointer(bone);
    follower.GetCompositeBoneMatrixPointer(bone);
  }
  follower.CopyMotion(&instance, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = Get();
  CGraphicThing thing("fuzz\\model\\input.gr2");
  if (!world.resources->GetResourceManager().LoadGraphicThing(&thing, static_cast<int>(size), data,
                                                              thing.GetFileNameString()))
    return 0;
  for (int model = 0; model < thing.GetModelCount() && model < 4; ++model) {
    CGrannyModelInstance* instance = CGrannyModelInstance::New();
    CGrannyModelInstance* follower = CGrannyModelInstance::New();
    instance->SetMainModelPointer(thing.GetModelPointer(model), nullptr);
    follower->SetLinkedModelPointer(thing.GetModelPointer(model), nullptr, &instance);
    follower->SetParentModelInstance(instance, 0);
    Play(thing, *instance, *follower, model);
    CGrannyModelInstance::Delete(follower);
    CGrannyModelInstance::Delete(instance);
  }
  thing.DestroyDeviceObjects();
  thing.CreateDeviceObjects();
  world.fake.ClearCalls();  // the fake's log of calls and draws would grow over the run
  return 0;
}
