// Shared by the tree runtime's tests: the process-wide runtime state reset around each test, tree
// objects loaded from writer-made files, and small helpers for hand-worked expectations.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SpeedTreeRT.h"
#include "ZibarSptGlobals.h"
#include "ZibarSptModel.h"
#include "writers/TreeFileWriter.h"

namespace nerim::test::speedtree {

namespace spt = nerim::test::spt;

using Tree = std::unique_ptr<CSpeedTreeRT>;
using SGeometry = CSpeedTreeRT::SGeometry;

constexpr float kPi = 3.14159265358979323846f;

// Camera at the origin looking down +x, clock 0, no texture flip, no billboard level, no error.
inline void ResetRuntimeState() {
  const float origin[3] = {0, 0, 0}, east[3] = {1, 0, 0};
  CSpeedTreeRT::SetCamera(origin, east);
  CSpeedTreeRT::SetTime(0);
  CSpeedTreeRT::SetTextureFlip(false);
  CSpeedTreeRT::SetDropToBillboard(false);
  CSpeedTreeRT::SetNumWindMatrices(4);
  ZibarSptSetError(nullptr);
}

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRuntimeState(); }
  void TearDown() override { ResetRuntimeState(); }
};

inline bool LoadBytes(CSpeedTreeRT& tree, const std::vector<uint8_t>& bytes) {
  return tree.LoadTree(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

inline Tree Loaded(const spt::Tree& description) {
  Tree tree(new CSpeedTreeRT);
  EXPECT_TRUE(LoadBytes(*tree, spt::WriteFile(description))) << CSpeedTreeRT::GetCurrentError();
  return tree;
}

inline Tree Computed(const spt::Tree& description, const float* matrix = nullptr) {
  Tree tree = Loaded(description);
  EXPECT_TRUE(tree->Compute(matrix)) << CSpeedTreeRT::GetCurrentError();
  return tree;
}

// The model a tree object just loaded (new models go to the head of the list of all models).
inline SZibarSptModel& NewestModel() {
  return *SZibarSptModel::ms_pFirst;
}

inline std::vector<float> Floats(const float* values, size_t count) {
  return values ? std::vector<float>(values, values + count) : std::vector<float>();
}

inline std::string Error() {
  return CSpeedTreeRT::GetCurrentError();
}

}  // namespace nerim::test::speedtree
