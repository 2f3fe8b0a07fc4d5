// The projectile scripts of the loader's table written into a data directory, each naming a bomb
// effect (particles with an image of their own and a mesh element with an effect mesh of its own)
// and an attached effect (particles with an image of their own), so that tests can tell which file
// the registrations touched.
#pragma once

#include <string>
#include <vector>

#include "LoadingTables.h"
#include "TempDir.h"
#include "writers/EffectMeshWriter.h"
#include "writers/EffectScriptWriter.h"
#include "writers/FlyingScriptWriter.h"
#include "writers/ImageWriters.h"

namespace nerim::test {

struct ProjectileFiles {
  std::vector<std::string> bombs;   // the bomb effects, as the game names them
  std::vector<std::string> images;  // every image the effects name
  std::vector<std::string> meshes;  // every effect mesh the effects name
};

// The game's drive-qualified name as a file of the data directory.
inline std::string LooseName(const std::string& name) {
  return name.compare(0, 3, "d:/") == 0 ? name.substr(3) : name;
}

inline std::string Directory(const std::string& path) {
  return path.substr(0, path.rfind('/') + 1);
}

// Every projectile of the table but the one of index missing (0: none).
inline ProjectileFiles WriteProjectiles(const TempDir& dir, DWORD missing = 0) {
  ProjectileFiles files;
  const std::vector<uint8_t> png = WritePng(SolidImage(4, 4, 0xFFFFFFFFu));
  MdeFile mde;
  mde.meshes.push_back(MdeMesh{"ring", "ring.png", {MdeTriangleFrame()}});
  const std::vector<uint8_t> mesh = WriteEffectMesh(mde);
  for (const SFlyEffectData& fly : g_vFlyEffectData) {
    if (fly.index == missing) continue;
    const std::string n = std::to_string(fly.index);
    const std::string folder = Directory(fly.file);
    dir.write(LooseName(fly.file), FlyingScript({{"BombEffect", "bomb" + n + ".mse"}},
                                                AttachDataGroup({{"AttachFile", "tail" + n + ".mse"}})));
    dir.write(LooseName(folder + "bomb" + n + ".mse"),
              "BoundingSphereRadius 0\n" + ParticleGroup({}, {{"TextureFiles", "b" + n + ".png"}}) +
                  MeshGroup({{"MeshFileName", "m" + n + ".mde"}}));
    dir.write(LooseName(folder + "tail" + n + ".mse"),
              "BoundingSphereRadius 0\n" + ParticleGroup({}, {{"TextureFiles", "t" + n + ".png"}}));
    for (const std::string& image : {"b" + n + ".png", "t" + n + ".png"}) {
      dir.write(LooseName(folder + image), std::string(png.begin(), png.end()));
      files.images.push_back(folder + image);
    }
    dir.write(LooseName(folder + "m" + n + ".mde"), std::string(mesh.begin(), mesh.end()));
    files.meshes.push_back(folder + "m" + n + ".mde");
    files.bombs.push_back(folder + "bomb" + n + ".mse");
  }
  // The effect meshes' own image, beside each folder's meshes.
  for (const SFlyEffectData& fly : g_vFlyEffectData)
    dir.write(LooseName(Directory(fly.file) + "ring.png"), std::string(png.begin(), png.end()));
  return files;
}

}  // namespace nerim::test
