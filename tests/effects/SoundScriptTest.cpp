// Sound scripts (.mss) read through the text reader's shared cache, their outcome texts, and the
// conversion of their times into frames at 60 frames a second.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EffectWorld.h"
#include "SoundScript.h"

namespace {

using nerim::test::EffectWorld;

// Each case starts from a fresh list and compares three results of one load: the return value, the
// file names left in the list and the global outcome text.
TEST(SoundScriptTest, LoadsAndOutcomes) {
  EffectWorld world;
  struct Case {
    const char* name;
    const char* text;  // null: no file
    const char* prefix;
    bool loads;
    // A failed load can still leave entries behind. With entry 1 of 3 missing, the list has its
    // full three places, but only the first is filled. A refused count leaves it empty.
    std::vector<std::string> files;  // the list after the load
    std::string outcome;             // after the file name; "=" keeps the previous outcome
  } const kCases[] = {
      {"count 0", "SoundDataCount 0\n", nullptr, true, {}, " Loaded"},
      {"two entries with a prefix",
       "SoundDataCount 2\nSoundData00 0.1 a.wav\nSoundData01 0.2 b.wav\n",
       "sound/",
       true,
       {"sound/a.wav", "sound/b.wav"},
       " Loaded"},
      {"entry 1 of 3 missing",
       "SoundDataCount 3\nSoundData00 0.1 a.wav\nSoundData02 0.3 c.wav\n",
       nullptr,
       false,
       {"a.wav", "", ""},
       " File format error: sounddata01 Unable to find"},
      {"three tokens",
       "SoundDataCount 1\nSoundData00 0.1 a.wav extra\n",
       nullptr,
       false,
       {""},
       " File format error: The size of the vector is not 2"},
      {"no count",
       "SoundData00 0.1 a.wav\n",
       nullptr,
       false,
       {},
       " File format error, SoundDataCount Unable to find."},
      {"a count above 100,000", "SoundDataCount 100001\n", nullptr, false, {}, "="},
      {"a negative count", "SoundDataCount -1\n", nullptr, false, {}, "="},
      {"no file", nullptr, nullptr, false, {}, "="},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own path because the reader's cache is shared. Under a reused name, a
    // case could be answered with an earlier case's text.
    const std::string path = "sound/s" + std::to_string(n++) + ".mss";
    if (c.text) world.dir().write(path, c.text);
    // A known marker goes in first, so a load that fails without writing an outcome can be told
    // from one that reports an error.
    NSound::strResult = "previous";
    std::vector<NSound::SSoundData> sounds;
    EXPECT_EQ(NSound::LoadSoundInformationPiece(path.c_str(), sounds, c.prefix), c.loads);
    std::vector<std::string> files;
    for (const auto& s : sounds) files.push_back(s.strFileName);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(NSound::strResult, c.outcome == "=" ? "previous" : path + c.outcome);
  }
  // Entries beyond two digits keep counting.
  std::string text = "SoundDataCount 101\n";
  for (int i = 0; i < 101; ++i) {
    char line[64];
    // %02d pads to at least two digits and does not cut longer numbers: 5 gives SoundData05, 100
    // gives SoundData100 with time 100.5.
    std::snprintf(line, sizeof line, "SoundData%02d %d.5 f%d.wav\n", i, i, i);
    text += line;
  }
  world.dir().write("sound/many.mss", text);
  std::vector<NSound::SSoundData> sounds;
  ASSERT_TRUE(NSound::LoadSoundInformationPiece("sound/many.mss", sounds));
  EXPECT_EQ(sounds[100].strFileName, "f100.wav");
  EXPECT_FLOAT_EQ(sounds[100].fTime, 100.5f);
}

TEST(SoundScriptTest, TimesBecomeFrames) {
  const std::vector<NSound::SSoundData> sounds = {{0.999f, "a"}, {1.0f, "b"},  {0.5f, "c"}, {0.0f, "d"},
                                                  {-2.0f, "e"},  {1e12f, "f"}, {NAN, "g"}};
  // The old entry must be replaced, not kept in front of the new ones.
  std::vector<NSound::SSoundInstance> instances = {{7, "old"}};
  NSound::DataToInstance(sounds, &instances);
  // Seconds times 60, with the fraction dropped: 0.999 gives 59.94, so 59. Negative times and NaN
  // become 0, and 1e12 is held at the largest 32-bit value.
  const uint32_t kFrames[] = {59, 60, 30, 0, 0, 0xFFFFFFFFu, 0};
  ASSERT_EQ(instances.size(), sounds.size());
  for (size_t i = 0; i < sounds.size(); ++i) {
    EXPECT_EQ(instances[i].dwFrame, kFrames[i]) << sounds[i].strFileName;
    EXPECT_EQ(instances[i].strFileName, sounds[i].strFileName);
  }
  // An empty script leaves the list as it was.
  NSound::DataToInstance({}, &instances);
  EXPECT_EQ(instances.size(), sounds.size());
}

}  // namespace
