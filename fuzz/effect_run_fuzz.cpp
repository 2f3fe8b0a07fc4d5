// Arbitrary bytes as an effect script, run: an effect instance of the loaded data (particle, mesh
// and light elements) stepped up to 100 times on a 50 ms game clock, without a device. Emission,
// particle motion and frame animation, the frame clocks of the mesh elements and the light passes
// all see the fuzzed values.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "EffectData.h"
#include "EffectInstance.h"
#include "EffectResourceKinds.h"
#include "FuzzScratch.h"
#include "GraphicResourceKinds.h"
#include "ParticleSystemInstance.h"
#include "PythonResource.h"
#include "TextFileLoader.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "writers/EffectMeshWriter.h"

namespace {

uint32_t g_clockMs = 1000;

uint32_t Clock() {
  return g_clockMs;
}

bool Write(const char* path, const void* data, size_t size) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return true;
}

bool SetUp() {
  if (chdir(nerim::fuzz::ScratchDirectory("effect-run-fuzz").c_str()) != 0) std::abort();
  mkdir("tolv work", 0700);
  // The mesh file the seeds' mesh groups name.
  nerim::test::MdeFile mesh;
  mesh.meshes.push_back(nerim::test::MdeMesh{
      "ring", "ring.dds", {nerim::test::MdeTriangleFrame(), nerim::test::MdeTriangleFrame(0.5f)}});
  const std::vector<uint8_t> bytes = nerim::test::WriteEffectMesh(mesh);
  if (!Write("tolv work/ring.mde", bytes.data(), bytes.size())) std::abort();
  static CVornPackManager manager;
  std::atexit(CTextFileLoader::DestroySystem);
  RegisterGraphicResourceKinds();
  RegisterEffectResourceKinds();
  static CPythonResource resources;  // textures are created, never read
  ELTimer_SetTimeSource(Clock);
  static CTimer timer;
  return true;
}

// The live particles of every particle element of an effect.
size_t LiveParticles(const CEffectInstance& instance) {
  size_t count = 0;
  for (const CParticleSystemInstance* particles : instance.GetParticleInstances())
    count += static_cast<size_t>(particles->GetParticleCount());
  return count;
}

constexpr size_t kEnoughParticles = 10000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  if (size > (1u << 16)) return 0;
  if (!Write("tolv work/fx.mse", data, size)) return 0;

  CEffectData* effect = CEffectData::New();
  if (effect->LoadScript("d:/tolv work/fx.mse")) {
    // The first particle element keeps its cap, however large: the client's own ceiling on live
    // particles bounds it. The rest are held to 500, so that a script of many elements stays within
    // the fuzzer's memory.
    for (size_t i = 1; i < effect->GetParticleCount(); ++i) {
      uint32_t& cap = effect->GetParticlePointer(i)->GetEmitterPropertyPointer()->m_dwMaxEmissionCount;
      cap = std::min<uint32_t>(cap, 500);
    }
    CEffectInstance* instance = CEffectInstance::New();
    instance->SetEffectDataPointer(effect);
    for (int step = 0; step < 100 && instance->isAlive(); ++step) {
      g_clockMs += 50;
      instance->Update();
      // A step that made this many particles has shown what a huge cap does; more steps of them
      // would only slow the fuzzer down.
      if (LiveParticles(*instance) > kEnoughParticles) break;
    }
    CEffectInstance::Delete(instance);
  }
  CEffectData::Delete(effect);
  return 0;
}
