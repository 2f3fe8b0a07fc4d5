// Arbitrary bytes as an effect mesh file and its texture list: the first two bytes give the length
// of the list file (.ifl) that follows them, the rest is the mesh file, which the seeds point at
// the list. The mesh is read as the resource manager reads it, then walked.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "EffectMesh.h"
#include "EffectResourceKinds.h"
#include "FuzzScratch.h"
#include "GraphicResourceKinds.h"
#include "PythonResource.h"
#include "VornPackManager.h"

namespace {

class FuzzMesh : public CEffectMesh {
 public:
  FuzzMesh() : CEffectMesh("fuzz.mde") {}
  bool Load(const uint8_t* data, size_t size) { return OnLoad(static_cast<int>(size), data); }
};

bool SetUp() {
  if (chdir(nerim::fuzz::ScratchDirectory("effect-mesh-fuzz").c_str()) != 0) std::abort();
  static CVornPackManager manager;
  RegisterGraphicResourceKinds();
  RegisterEffectResourceKinds();
  static CPythonResource resources;  // textures are created, never read
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  if (size < 2 || size > (1u << 18)) return 0;
  size_t listSize = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8;
  if (listSize > size - 2) listSize = size - 2;
  FILE* file = std::fopen("list.ifl", "wb");
  if (!file) return 0;
  if (listSize) std::fwrite(data + 2, 1, listSize, file);
  std::fclose(file);

  FuzzMesh mesh;
  const uint8_t* meshData = data + 2 + listSize;
  const size_t meshSize = size - 2 - listSize;
  const bool loaded = mesh.Load(meshSize ? meshData : nullptr, meshSize);
  if (!loaded && mesh.GetMeshCount() != 0) __builtin_trap();
  for (uint32_t m = 0; m < mesh.GetMeshCount(); ++m) {
    CEffectMesh::SEffectMeshData* meshData = mesh.GetMeshDataPointer(m);
    for (const CEffectMesh::SEffectFrameData& frame : meshData->EffectFrameDataVector)
      if (frame.pVertices.size() != frame.dwIndexCount) __builtin_trap();
    if (!mesh.GetTextureVectorPointer(m)) __builtin_trap();
  }
  return 0;
}
