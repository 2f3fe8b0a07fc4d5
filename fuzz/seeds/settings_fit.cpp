// The resolution fit's inputs: screen width and height (two bytes each), the length of the wished
// height file (255: none), that file, then "ravok2.cfg".
#include <string>

#include "FuzzSeeds.h"

namespace {

std::vector<uint8_t> Input(int width, int height, const std::string* wish, const std::string& settings) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                              static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
                              static_cast<uint8_t>(wish ? wish->size() : 255)};
  if (wish) out.insert(out.end(), wish->begin(), wish->end());
  out.insert(out.end(), settings.begin(), settings.end());
  return out;
}

}  // namespace

NERIM_FUZZ_SEEDS(settings_fit_fuzz) {
  const std::string wish = "600";
  seeds.Add("phone screen", Input(2532, 1170, nullptr, "WIDTH\t1280\r\nHEIGHT\t720\r\nVOLUME\t3\r\n"));
  seeds.Add("wished height", Input(2532, 1170, &wish, "HEIGHT 600\r\nWIDTH 1298\r\n"));
  seeds.Add("tablet, other lines", Input(2048, 1536, nullptr, "A\t1\nWIDTH 1280\nB\nHEIGHT 720\nC"));
  seeds.Add("no height", Input(1920, 1080, &wish, "WIDTH\t1280\r\nFULLSCREEN\t0\n"));
}
