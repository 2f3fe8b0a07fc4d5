// Converted tree files from the test writer: the sample tree and variations on its methods, levels,
// fades and billboards, the smallest file, and damages the loader must catch.
#include "FuzzSeeds.h"
#include "writers/TreeFileWriter.h"

namespace spt = nerim::test::spt;

// Writes converted trees to bytes, with the variants starting from a copy of the sample so that
// each one shows only what it changes. Most pass through WriteFile as whole trees; the cut one is
// split into chunks, shortened and put together by WriteChunks.
NERIM_FUZZ_SEEDS(tree_file_fuzz) {
  const spt::Tree sample = spt::SampleTree();
  seeds.Add("sample", spt::WriteFile(sample));

  spt::Tree fading = sample;
  fading.header.leafLevelMode = 1;
  fading.header.fadeWidth = 0.1f;
  fading.header.fadeSharpness = 0.3f;
  fading.header.fadeExponent = 2;
  fading.header.flags = 1 | 2 | 4;
  seeds.Add("fading leaf levels, fixed billboard", spt::WriteFile(fading));

  spt::Tree full = sample;
  full.header.lightingMethods = {0, 0, 0, 0};
  full.header.windMethods = {1, 1, 0};
  // The branch array lengths agree with six vertices: 6 x 3 = 18 floats for each direction array,
  // 6 weights and 6 matrix indices.
  full.branches->normals.assign(18, 0.5f);
  full.branches->binormals.assign(18, 0.5f);
  full.branches->tangents.assign(18, 0.5f);
  full.branches->windWeights.assign(6, 1);
  full.branches->windMatrixIndices.assign(6, 2);
  full.branches->unusedFloats.assign(12, 0);
  full.branches->unusedBytes.assign(6, 0);
  full.branches->tangentsWhenLit = true;
  full.branches->blocks = {{1, 2, 3}, {}};
  full.leaves->levels[0].colors.assign(4, 0xFFFFFFFFu);
  full.leaves->levels[0].normals.assign(12, 0);
  full.leaves->levels[0].windWeights.assign(4, 0.5f);
  full.leaves->levels[0].windMatrixIndices.assign(4, 1);
  seeds.Add("every array", spt::WriteFile(full));

  spt::Tree thin = sample;
  thin.branches->colors.clear();
  thin.branches->texCoords1.clear();
  thin.fronds->coords.clear();
  thin.header.leafLevelMode = 3;
  seeds.Add("parts without colours, a texture set, coordinates", spt::WriteFile(thin));

  seeds.Add("only HEAD", spt::WriteFile(spt::Tree{}));

  // The cut hits the right chunk only as long as TEXS is the last one that Chunks returns.
  std::vector<spt::Chunk> damaged = spt::Chunks(sample);
  spt::Cut(damaged.back(), 14);  // TEXS ending inside the leaf list
  seeds.Add("TEXS ending early", spt::WriteChunks(damaged));

  spt::Tree overBound = sample;
  // Index 0 stays in range, so only the second leaf is wrong.
  overBound.leaves->levels[1].clusterIndices = {0, 2};
  seeds.Add("a leaf naming a cluster past the end", spt::WriteFile(overBound));
}
