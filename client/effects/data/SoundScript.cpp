/*
 * Reads a sound script into timed records and converts their times to frame indices. Loading
 * checks the count, then each numbered entry, and stops at the first bad one with a message for
 * the calling thread. Conversion is a separate step, so frames follow the rate in force when it
 * runs.
 */
#include "SoundScript.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "TextFileLoader.h"

float g_fGameFPS = 60.0f;

uint32_t GameTimeToFrame(float seconds) {
  const float frame = seconds * g_fGameFPS;
  if (!(frame > 0.0f)) return 0;  // before the start, or not a number
  // The limit is 2 to the 32nd; converting a float that large to 32 bits is undefined. Infinity
  // ends here too.
  if (frame >= 4294967296.0f) return 0xFFFFFFFFu;
  // Truncates: 0.99 s at 60 fps is 59.4, so frame 59.
  return static_cast<uint32_t>(frame);
}

namespace NSound {

thread_local std::string strResult;

namespace {

constexpr int kMaxSoundDataCount = 100000;

}  // namespace

bool LoadSoundInformationPiece(const char* fileName, std::vector<SSoundData>& sounds, const char* prefix) {
  const std::string name = fileName ? fileName : "";
  // The cached reader is shared with other threads: only its top-level keys are read, and its
  // cursor is never moved.
  const CTextFileLoader* loader = CTextFileLoader::Cache(fileName);
  if (!loader) return false;
  if (loader->IsEmpty()) {
    strResult = name + " Can not open file for reading";
    return false;
  }

  int count = 0;
  if (!loader->GetTokenInteger("sounddatacount", &count)) {
    strResult = name + " File format error, SoundDataCount Unable to find.";
    return false;
  }
  if (count < 0 || count > kMaxSoundDataCount) return false;

  // Sized before any entry is read, so after a failure the size does not tell how many were
  // filled.
  sounds.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    char key[32];
    // Two digits are a minimum: entry 7 is "sounddata07" and entry 100 is "sounddata100".
    std::snprintf(key, sizeof key, "sounddata%02d", i);
    const CTokenVector* tokens = nullptr;
    if (!loader->GetTokenVector(key, &tokens)) {
      strResult = name + " File format error: " + key + " Unable to find";
      return false;
    }
    if (tokens->size() != 2) {
      strResult = name + " File format error: The size of the vector is not 2";
      return false;
    }
    // Text that is not a number reads as 0 and plays at frame 0.
    sounds[static_cast<size_t>(i)].fTime = static_cast<float>(std::atof((*tokens)[0].c_str()));
    sounds[static_cast<size_t>(i)].strFileName = prefix ? std::string(prefix) + (*tokens)[1] : (*tokens)[1];
  }
  strResult = name + " Loaded";
  return true;
}

void DataToInstance(const std::vector<SSoundData>& sounds, std::vector<SSoundInstance>* instances) {
  if (sounds.empty()) return;
  instances->resize(sounds.size());
  for (size_t i = 0; i < sounds.size(); ++i) {
    (*instances)[i].dwFrame = GameTimeToFrame(sounds[i].fTime);
    (*instances)[i].strFileName = sounds[i].strFileName;
  }
}

}  // namespace NSound
