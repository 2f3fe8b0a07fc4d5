#pragma once

// Sound scripts (.mss): which sound file a motion or an effect plays how many seconds after it
// starts. Read into timed records, then converted into frame indices at the game's frame rate.

#include <cstdint>
#include <string>
#include <vector>

#include "SoundData.h"

// The game's frames per second for timed data.
extern float g_fGameFPS;

// The frame a time in seconds falls in at g_fGameFPS: trunc(seconds x fps) in single precision, the one
// conversion of motion events, sound instances and actors. Multiplied rather than divided by the rounded
// frame length 1 / fps, which puts 0.5 s at frame 29. A time before the start (or not a number) is frame
// 0, and a time beyond what a 32-bit index holds is its last frame.
uint32_t GameTimeToFrame(float seconds);

namespace NSound {

// The outcome text of this thread's last script load (loads run on the game thread and the
// loading thread at once); empty at the start.
extern thread_local std::string strResult;

// Reads "sounddatacount" and the "sounddata%02d" keys of the script's top level through the text
// reader's shared cache. prefix, when given, goes before each sound file name. A failed load leaves
// the entries before the failing one filled.
bool LoadSoundInformationPiece(const char* fileName, std::vector<SSoundData>& sounds,
                               const char* prefix = nullptr);
// Each record's time as a frame index (truncated); an empty input leaves the output as it was.
void DataToInstance(const std::vector<SSoundData>& sounds, std::vector<SSoundInstance>* instances);

}  // namespace NSound
