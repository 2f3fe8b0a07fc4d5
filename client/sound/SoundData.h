#pragma once

// Timed sounds of motions and effects: the records a sound script holds (seconds after the start)
// and the same records converted to frame indices, which the sound engine plays frame by frame.
// The reader of sound scripts lives with the effect data.

#include <cstdint>
#include <string>

namespace NSound {

struct SSoundData {
  float fTime = 0.0f;
  std::string strFileName;
};

struct SSoundInstance {
  uint32_t dwFrame = 0;
  std::string strFileName;
};

}  // namespace NSound
