// Effect mesh files from the mesh writer behind a texture list (two length bytes, the .ifl text,
// then the .mde bytes): both formats, several meshes and frames, and damaged counts and indices.
#include "FuzzSeeds.h"
#include "writers/EffectMeshWriter.h"

namespace {

std::vector<uint8_t> WithList(const std::string& list, const std::vector<uint8_t>& mesh) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(list.size()), static_cast<uint8_t>(list.size() >> 8)};
  out.insert(out.end(), list.begin(), list.end());
  out.insert(out.end(), mesh.begin(), mesh.end());
  return out;
}

}  // namespace

NERIM_FUZZ_SEEDS(effect_mesh_fuzz) {
  using namespace nerim::test;
  const std::string list = "a.dds\r\n\r\nsub/b.tga\nc.png\n";
  for (bool newFormat : {true, false}) {
    MdeFile file;
    file.newFormat = newFormat;
    file.meshes.push_back(MdeMesh{"ring", "list.ifl", {MdeTriangleFrame(), MdeTriangleFrame(0.5f)}});
    file.meshes.push_back(MdeMesh{"flash", "flash.dds", {MdeTriangleFrame(), MdeTriangleFrame(0.25f)}});
    seeds.Add(newFormat ? "new format" : "old format", WithList(list, WriteEffectMesh(file)));
    file.meshes[0].frames[1].positionIndices[0] = 9;
    seeds.Add(newFormat ? "new format, bad index" : "old format, bad index",
              WithList(list, WriteEffectMesh(file)));
    file.overrideCounts = true;
    file.meshCount = 3;
    file.frameCount = 2;
    seeds.Add(newFormat ? "new format, counts too large" : "old format, counts too large",
              WithList(list, WriteEffectMesh(file)));
  }
}
