// Converted model files for the model layer: the runtime's sample file, the scene of the model tests
// and variations on it (both texture coordinate sets, no normals, two-sided and "Blend" materials,
// a "Blend" material over a deep map chain, a shared material, no meshes), and the loads the layer
// must refuse (groups and indices past their mesh, a boneless skeleton, a model without meshes'
// skeleton).
#include "../../tests/models/ModelScene.h"
#include "FuzzSeeds.h"

namespace gr2 = nerim::test::gr2;
namespace models = nerim::test::models;

NERIM_FUZZ_SEEDS(models_thing_fuzz) {
  seeds.Add("hero", gr2::WriteFile(gr2::HeroFile()));
  const gr2::File scene = models::SceneFile();
  seeds.Add("scene", gr2::WriteFile(scene));

  gr2::File twoSets = scene;
  const int pnt2 = gr2::AddLayout(twoSets, gr2::PNT3322Layout());
  twoSets.meshes[0].layout = twoSets.meshes[1].layout = pnt2;
  seeds.Add("two texture coordinate sets", gr2::WriteFile(twoSets));

  gr2::File bare = scene;
  bare.meshes[0].layout = gr2::AddLayout(bare, {{{10, "Position", 3}, {10, "TextureCoordinates0", 2}}});
  seeds.Add("no normals", gr2::WriteFile(bare));

  gr2::File twoSided = scene;
  twoSided.materials[1].extendedLayout = gr2::AddLayout(twoSided, {{{19, "Two-sided"}}});
  twoSided.materials[1].extended = {{"Two-sided", {1}}};
  twoSided.meshes[1].materials = twoSided.meshes[0].materials;
  twoSided.meshes[1].groups = {{0, 0, 9}, {5, 9, 9}};
  seeds.Add("two-sided, shared, group past its materials", gr2::WriteFile(twoSided));

  gr2::File slider = scene;
  slider.animations.push_back(models::SlideAnimation("scene"));
  slider.animations[0].defaultLoopCount = 0;
  slider.animations[0].flags = 1;
  slider.animations[1].groups[0].flags = 1;  // root motion
  seeds.Add("three motions", gr2::WriteFile(slider));

  gr2::File group = scene;
  group.meshes[0].groups = {{0, 2, 7}};
  seeds.Add("group past its indices", gr2::WriteFile(group));
  gr2::File index = scene;
  index.meshes[1].indices[3] = 20;
  seeds.Add("index past its vertices", gr2::WriteFile(index));
  gr2::File boneless = scene;
  boneless.skeletons[0].bones.clear();
  seeds.Add("boneless", gr2::WriteFile(boneless));

  // The "Blend" material's first map leads down a chain of 17 materials, the last with a texture:
  // as deep as the texture search from that map reads, one level below the deepest search from the
  // material itself.
  gr2::File deep = scene;
  const int first = static_cast<int>(deep.materials.size());
  for (int link = 0; link < 17; ++link) {
    gr2::Material material{"link " + std::to_string(link)};
    if (link < 16) material.maps = {{"Diffuse Color", first + link + 1}};
    if (link == 16) material.texture = "deep.png";
    deep.materials.push_back(material);
  }
  for (gr2::Material& material : deep.materials)
    if (material.name && material.name->rfind("Blend", 0) == 0) material.maps[0].material = first;
  seeds.Add("a blend material over a deep map chain", gr2::WriteFile(deep));

  gr2::File empty;
  empty.models.push_back({"nothing", -1, {}});
  empty.animations.push_back(models::SlideAnimation("nothing"));
  seeds.Add("a model without meshes", gr2::WriteFile(empty));
}
