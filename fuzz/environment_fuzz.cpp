// Arbitrary bytes as an environment set: the defaults, then the file overlaid (lights, material,
// fog, filter, sky box with its cloud colour and gradient lists, lens flare); then a colour
// transition between two of the colours it read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ColorTransitionHelper.h"
#include "EnvironmentData.h"
#include "FuzzScratch.h"
#include "VornPackManager.h"

namespace {

bool SetUp() {
  if (chdir(nerim::fuzz::ScratchDirectory("environment-fuzz").c_str()) != 0) std::abort();
  static CVornPackManager manager;
  manager.SetSearchMode(false);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  if (size > (1u << 16)) return 0;
  FILE* file = std::fopen("fuzz.msenv", "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  SEnvironmentData environment;
  Environment_Init(environment);
  if (!Environment_Load(environment, "fuzz.msenv")) return 0;

  CColorTransitionHelper helper;
  const D3DXCOLOR& from = environment.CloudGradientColor.m_FirstColor;
  const D3DXCOLOR& to = environment.FogColor;
  helper.SetSrcColor(from.r, from.g, from.b, from.a);
  helper.SetTransition(to.r, to.g, to.b, to.a, environment.bySkyBoxGradientLevelUpper);
  helper.StartTransition();
  helper.Update();
  (void)helper.GetCurColor();
  for (const SGradientColor& band : environment.SkyBoxGradientColorVector) {
    helper.SetSrcColor(band.m_FirstColor.r, band.m_FirstColor.g, band.m_FirstColor.b, band.m_FirstColor.a);
    helper.SetTransition(band.m_SecondColor.r, band.m_SecondColor.g, band.m_SecondColor.b,
                         band.m_SecondColor.a, 0);
    helper.StartTransition();
    helper.Update();
  }
  return 0;
}
