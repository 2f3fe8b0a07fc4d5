// Effect mesh files (.mde) of both formats, field by field, with the damage the reader's checks
// look for: wrong magics, counts larger than the data, cut-short blocks and out-of-range indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nerim::test {

struct MdeFrame {
  uint8_t flag = 0;  // new format only
  float visibility = 1.0f;
  std::vector<float> positions;  // x y z per vertex
  std::vector<int32_t> positionIndices;
  std::vector<float> texCoords;  // u v per texture vertex
  std::vector<int32_t> texCoordIndices;
};

struct MdeMesh {
  std::string name;         // up to 32 bytes written (no terminator when it fills them)
  std::string textureFile;  // up to 128 bytes written
  std::vector<MdeFrame> frames;
};

struct MdeFile {
  bool newFormat = true;
  std::vector<MdeMesh> meshes;
  // Recorded instead of the true counts when set (a negative count, more meshes than follow).
  bool overrideCounts = false;
  int32_t meshCount = 0;
  int32_t frameCount = 0;
};

// The file's bytes. The old format records each mesh's counts from its first frame.
std::vector<uint8_t> WriteEffectMesh(const MdeFile& file);

// One triangle: three vertices, indices 0 1 2 for positions and texture coordinates.
MdeFrame MdeTriangleFrame(float visibility = 1.0f);

}  // namespace nerim::test
