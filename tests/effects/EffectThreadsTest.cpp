// Effect scripts and their sound scripts loaded on two threads at once, as the loading thread and
// the game thread do: the element pools, the mesh resources, the text reader's shared cache and the
// per-thread outcome text of the sound-script reader.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "EffectData.h"
#include "EffectMesh.h"
#include "EffectWorld.h"
#include "SoundScript.h"
#include "UiDriver.h"
#include "writers/EffectMeshWriter.h"
#include "writers/EffectScriptWriter.h"

namespace {

using namespace nerim::test;

constexpr int kRounds = 40;

TEST(EffectThreadsTest, EffectAndSoundScriptsLoadOnTwoThreadsAtOnce) {
  EffectWorld world;
  world.dir().write("tolv work/effect/hit.mse", "BoundingSphereRadius 50\n" + ParticleGroup() + MeshGroup() +
                                                    LightGroup() + ParticleGroup());
  world.dir().write("sound/effect/hit.mss",
                    "SoundDataCount 3\nSoundData00 0 a.wav\nSoundData01 0.5 b.wav\nSoundData02 1 c.wav\n");
  world.dir().write("sound/broken.mss", "SoundDataCount 2\nSoundData00 0 a.wav\n");
  MdeFile mesh;
  mesh.meshes.push_back(MdeMesh{"ring", "ring.dds", {MdeTriangleFrame()}});
  const std::vector<uint8_t> meshBytes = WriteEffectMesh(mesh);
  world.dir().write("tolv work/effect/ring.mde", std::string(meshBytes.begin(), meshBytes.end()));

  Gate start;
  auto work = [&](bool brokenSounds, std::vector<std::string>* failures) {
    if (!start.Wait()) failures->push_back("the start gate never opened");
    for (int round = 0; round < kRounds; ++round) {
      CEffectData* data = CEffectData::New();
      if (!data->LoadScript("d:/tolv work/effect/hit.mse")) failures->push_back("the effect did not load");
      if (data->GetParticleCount() != 2 || data->GetSoundInstanceVector().size() != 3)
        failures->push_back("the effect lost elements or sounds");
      // Each thread reads its own outcome text.
      std::vector<NSound::SSoundData> sounds;
      const char* script = brokenSounds ? "sound/broken.mss" : "sound/effect/hit.mss";
      const bool loaded = NSound::LoadSoundInformationPiece(script, sounds);
      const std::string expected =
          brokenSounds ? std::string(script) + " File format error: sounddata01 Unable to find"
                       : std::string(script) + " Loaded";
      if (loaded == brokenSounds || NSound::strResult != expected)
        failures->push_back("outcome " + NSound::strResult);
      CEffectData::Delete(data);
    }
  };
  std::vector<std::string> failuresA, failuresB;
  std::thread a(work, false, &failuresA);
  std::thread b(work, true, &failuresB);
  start.Open();
  a.join();
  b.join();
  EXPECT_EQ(failuresA, std::vector<std::string>{});
  EXPECT_EQ(failuresB, std::vector<std::string>{});
}

TEST(EffectThreadsTest, EffectMeshesLoadOnTwoThreadsAtOnce) {
  EffectWorld world;
  MdeFile file;
  file.meshes.push_back(MdeMesh{"ring", "ring.dds", {MdeTriangleFrame(), MdeTriangleFrame()}});
  const std::vector<uint8_t> bytes = WriteEffectMesh(file);
  for (int i = 0; i < kRounds; ++i)
    world.dir().write("fx/m" + std::to_string(i) + ".mde", std::string(bytes.begin(), bytes.end()));

  Gate start;
  std::vector<CResource*> meshes(2 * kRounds, nullptr);
  auto work = [&](int thread) {
    start.Wait();
    for (int i = 0; i < kRounds; ++i) {
      // Both threads ask for every file, in opposite orders: one object per path.
      const std::string path = "fx/m" + std::to_string(thread == 0 ? i : kRounds - 1 - i) + ".mde";
      CResource* resource = CResourceManager::Instance().GetResourcePointer(path.c_str());
      meshes[static_cast<size_t>(thread * kRounds + i)] = resource;
    }
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  start.Open();
  a.join();
  b.join();
  for (int i = 0; i < kRounds; ++i)
    EXPECT_EQ(meshes[static_cast<size_t>(i)], meshes[static_cast<size_t>(2 * kRounds - 1 - i)]);

  // The first references load the files, each thread its own half (a reference count has one
  // owner at a time): both take mesh records from the shared pool at once.
  std::thread c([&] {
    for (int i = 0; i < kRounds / 2; ++i) meshes[static_cast<size_t>(i)]->AddReference();
  });
  std::thread d([&] {
    for (int i = kRounds / 2; i < kRounds; ++i) meshes[static_cast<size_t>(i)]->AddReference();
  });
  c.join();
  d.join();
  for (int i = 0; i < kRounds; ++i) {
    CEffectMesh* mesh = static_cast<CEffectMesh*>(meshes[static_cast<size_t>(i)]);
    EXPECT_FALSE(mesh->IsEmpty()) << i;
    EXPECT_EQ(mesh->GetMeshCount(), 1u);
    mesh->Release();
  }
}

}  // namespace
