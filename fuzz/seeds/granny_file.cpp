// Converted model files from the test writer: the sample file and variations on it, the damages
// the reader must catch, and the smallest files.
#include "FuzzSeeds.h"
#include "writers/GrannyFileWriter.h"

namespace gr2 = nerim::test::gr2;

// Adds files derived from one sample model. Each variant changes its own copy, so a seed differs
// from the sample in its own case alone and no change leaks into the next.
NERIM_FUZZ_SEEDS(granny_file_fuzz) {
  const gr2::File hero = gr2::HeroFile();
  seeds.Add("hero", gr2::WriteFile(hero));

  gr2::File looping = hero;
  looping.animations[0].defaultLoopCount = 0;
  looping.animations[0].flags = 1;
  looping.animations[0].groups[0].flags = 3;  // sorted tracks, root motion
  looping.placement.records = 3;
  looping.placement.curves = 0;
  seeds.Add("looping in section 3", gr2::WriteFile(looping));

  gr2::File wide = hero;
  // AddLayout returns the index that the mesh must then be given. The vertex fills two of the six
  // influences, with weights 0.5 + 0.5 = 1.
  const int layout = gr2::AddLayout(wide, {{{10, "Position", 3},
                                            {18, "BoneWeights", 6},
                                            {16, "BoneIndices", 6},
                                            {21, "Normal", 3},
                                            {21, "TextureCoordinates0", 2}}});
  wide.meshes[0].layout = layout;
  wide.meshes[0].vertices = {{{"Position", {1, 2, 3}}, {"BoneWeights", {0.5, 0.5}}, {"BoneIndices", {0, 1}}}};
  seeds.Add("six 16-bit influences", gr2::WriteFile(wide));

  // The seed's name carries the enum's number, so reordering the enum renames these seeds.
  for (gr2::Damage damage :
       {gr2::Damage::UnfixedModelPointer, gr2::Damage::UnfixedMeshPointer, gr2::Damage::UnfixedCurvePointer,
        gr2::Damage::ArrayPastSection, gr2::Damage::NegativeCount, gr2::Damage::UnterminatedName}) {
    gr2::File damaged = hero;
    damaged.damage = damage;
    seeds.Add("damage " + std::to_string(static_cast<int>(damage)), gr2::WriteFile(damaged));
  }

  seeds.Add("empty", gr2::WriteFile(gr2::File{}));
  // The root points at 148 reserved bytes in section 0, the only section, and no field is written
  // into them.
  nerim::test::GrannyFileWriter single(1);
  single.SetRoot(single.Reserve(0, 148));
  seeds.Add("one section", single.Bytes());
}
