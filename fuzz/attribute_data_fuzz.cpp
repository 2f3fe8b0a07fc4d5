// Arbitrary bytes as an attribute file. What loads is placed under a turned and moved matrix, asked
// for heights over and beside its triangles and picked from above; every shape becomes a collision
// instance that a still and a moving sphere are tested against. The file is copied into a block of
// exactly its size so that any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AttributeInstance.h"
#include "CollisionInstance.h"

namespace {

class FuzzAttributeData : public CAttributeData {
 public:
  FuzzAttributeData() : CAttributeData("fuzz.mdatr") {}
  bool Load(const std::vector<uint8_t>& bytes) {
    return OnLoad(static_cast<int>(bytes.size()), bytes.data());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::vector<uint8_t> block(data, data + size);
  FuzzAttributeData attributes;
  if (!attributes.Load(block)) return 0;

  D3DXMATRIX turn, move, world;
  D3DXMatrixRotationZ(&turn, 0.7f);
  D3DXMatrixTranslation(&move, 1000.0f, 2000.0f, 30.0f);
  D3DXMatrixMultiply(&world, &turn, &move);

  float sink = 0.0f;
  CAttributeInstance* instance = CAttributeInstance::New();
  instance->SetObjectPointer(&attributes);
  instance->RefreshObject(world);
  const float points[][2] = {{1000.0f, -2000.0f}, {1010.0f, -1990.0f}, {0.0f, 0.0f}, {1e30f, -1e30f}};
  for (const auto& p : points) {
    float height = -1000.0f;
    if (instance->GetHeight(p[0], p[1], &height)) sink += height;
  }
  float x = 0.0f, y = 0.0f;
  if (instance->Picking(D3DXVECTOR3(1000.0f, 2000.0f, 5000.0f), D3DXVECTOR3(0.0f, 0.0f, -1.0f), x, y))
    sink += x + y;
  CAttributeInstance::Delete(instance);

  CDynamicSphereInstance sphere;
  sphere.v3LastPosition = D3DXVECTOR3(900.0f, 1900.0f, 30.0f);
  sphere.v3Position = D3DXVECTOR3(1100.0f, 2100.0f, 40.0f);
  sphere.fRadius = 20.0f;
  for (const CStaticCollisionData& shape : attributes.GetCollisionDataVector()) {
    CBaseCollisionInstance* collision = CBaseCollisionInstance::BuildCollisionInstance(&shape, &world);
    if (!collision) continue;
    sink += collision->OnCollisionDynamicSphere(sphere) ? 1.0f : 0.0f;
    sink += collision->OnMovementCollisionDynamicSphere(sphere) ? 1.0f : 0.0f;
    const D3DXVECTOR3 adjust = collision->OnGetCollisionMovementAdjust(sphere);
    sink += adjust.x + adjust.y + adjust.z;
    collision->Destroy();
  }
  volatile float result = sink;
  (void)result;
  return 0;
}
