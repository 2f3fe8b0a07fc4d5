// Converted tree files for the tree wrapper: the sample tree, parts whose levels disagree with the
// header (more claimed than held, more held than claimed, a level without strips between two), a
// long strip list, parts without colours or a texture set, and leaves only.
#include "FuzzSeeds.h"
#include "writers/TreeFileWriter.h"

namespace spt = nerim::test::spt;

NERIM_FUZZ_SEEDS(tree_wrapper_fuzz) {
  const spt::Tree sample = spt::SampleTree();
  seeds.Add("sample", spt::WriteFile(sample));

  spt::Tree claims = sample;
  claims.header.branchLevels = 600;
  claims.header.frondLevels = 9;
  claims.branches->levels[0].assign(200, {0, 1, 2, 3});
  seeds.Add("levels claimed beyond the parts", spt::WriteFile(claims));

  spt::Tree holds = sample;
  holds.header.branchLevels = 1;
  holds.header.frondLevels = 0;
  holds.fronds->levels.push_back({{0, 1, 2}});
  seeds.Add("levels held beyond the header", spt::WriteFile(holds));

  spt::Tree gap = sample;
  gap.branches->levels = {{{0, 1, 2, 3}}, {}, {{2, 3, 4, 5}, {0, 1, 2}, {1, 2, 3}}};
  seeds.Add("a level without strips, then more strips than level 0", spt::WriteFile(gap));

  spt::Tree thin = sample;
  thin.branches->colors.clear();
  thin.branches->texCoords1.clear();
  thin.fronds->coords.clear();
  thin.texts.reset();
  seeds.Add("no colours, a texture set, frond coordinates or texture names", spt::WriteFile(thin));

  spt::Tree leaves = sample;
  leaves.branches.reset();
  leaves.fronds.reset();
  leaves.header.flags = 1 | 2 | 4;
  seeds.Add("leaves and billboards only", spt::WriteFile(leaves));
}
