/*
 * Writes an effect mesh file as a magic, two counts and then each mesh with its frames. The two
 * formats differ in where the sizes stand: the new one puts them before each frame's data, the old
 * one once per mesh, ahead of its frames. Indices and array lengths are written unchecked, which
 * lets callers produce damaged files.
 */
#include "writers/EffectMeshWriter.h"

#include <algorithm>
#include <cstring>

namespace nerim::test {
namespace {

template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Longer text is cut at size and then has no terminating zero; shorter text is filled with zeros.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t size) {
  std::vector<uint8_t> field(size, 0);
  std::memcpy(field.data(), text.data(), std::min(size, text.size()));
  out.insert(out.end(), field.begin(), field.end());
}

template <typename T>
void PutAll(std::vector<uint8_t>& out, const std::vector<T>& values) {
  for (T v : values) Put(out, v);
}

}  // namespace

std::vector<uint8_t> WriteEffectMesh(const MdeFile& file) {
  const char* magic = file.newFormat ? "MDEData002" : "EffectData";
  // Both magics have ten characters, so eleven bytes take in the zero of either.
  std::vector<uint8_t> out(magic, magic + 11);  // the terminating zero included
  const int32_t meshCount = file.overrideCounts ? file.meshCount : static_cast<int32_t>(file.meshes.size());
  // The first mesh speaks for the whole file, so meshes with differing frame counts do not match
  // the recorded number.
  const int32_t frameCount = file.overrideCounts   ? file.frameCount
                             : file.meshes.empty() ? 0
                                                   : static_cast<int32_t>(file.meshes[0].frames.size());
  Put(out, meshCount);
  Put(out, frameCount);
  for (const MdeMesh& mesh : file.meshes) {
    PutText(out, mesh.name, 32);
    PutText(out, mesh.textureFile, 128);
    if (!file.newFormat) {
      // Stands in for a mesh without frames, so that its three counts are written as zero.
      const MdeFrame empty;
      const MdeFrame& first = mesh.frames.empty() ? empty : mesh.frames[0];
      Put(out, static_cast<uint32_t>(first.positions.size() / 3));
      Put(out, static_cast<uint32_t>(first.positionIndices.size()));
      Put(out, static_cast<uint32_t>(first.texCoords.size() / 2));
    }
    // In the old format later frames still write their own array lengths, so they must match the
    // first frame for its counts to hold.
    for (const MdeFrame& frame : mesh.frames) {
      if (file.newFormat) {
        Put(out, frame.flag);
        Put(out, frame.visibility);
        Put(out, static_cast<uint32_t>(frame.positions.size() / 3));
        Put(out, static_cast<uint32_t>(frame.positionIndices.size()));
        Put(out, static_cast<uint32_t>(frame.texCoords.size() / 2));
      } else {
        Put(out, frame.visibility);
      }
      PutAll(out, frame.positions);
      PutAll(out, frame.positionIndices);
      PutAll(out, frame.texCoords);
      PutAll(out, frame.texCoordIndices);
    }
  }
  return out;
}

MdeFrame MdeTriangleFrame(float visibility) {
  MdeFrame frame;
  frame.visibility = visibility;
  // Nine floats are recorded as three vertices, and the six texture floats below as three texture
  // vertices.
  frame.positions = {0, 0, 0, 10, 0, 0, 0, 10, 0};
  frame.positionIndices = {0, 1, 2};
  frame.texCoords = {0.25f, 0.75f, 1, 0, 0, 1};
  frame.texCoordIndices = {0, 1, 2};
  return frame;
}

}  // namespace nerim::test
