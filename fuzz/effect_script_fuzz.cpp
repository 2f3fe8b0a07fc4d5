// Arbitrary bytes as an effect script read from the data directory: the top-level keys, the
// particle, mesh and light groups with their position paths and key lists, and the sound script
// of the effect's path; then every element's values read back over its life.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "EffectData.h"
#include "EffectResourceKinds.h"
#include "FuzzScratch.h"
#include "GraphicResourceKinds.h"
#include "PythonResource.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"

namespace {

bool SetUp() {
  if (chdir(nerim::fuzz::ScratchDirectory("effect-script-fuzz").c_str()) != 0) std::abort();
  mkdir("sound", 0700);
  mkdir("tolv work", 0700);
  static CVornPackManager manager;
  // The text reader's cache re-reads its one file on every call and owns the reader until the
  // application's shutdown frees it, as this does at exit.
  std::atexit(CTextFileLoader::DestroySystem);
  RegisterGraphicResourceKinds();
  RegisterEffectResourceKinds();
  static CPythonResource resources;  // textures are created, never read
  return true;
}

bool Write(const char* path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  if (size > (1u << 16)) return 0;
  // The effect's path names its sound script: the same bytes serve as both.
  if (!Write("tolv work/fx.mse", data, size) || !Write("sound/fx.mss", data, size)) return 0;

  // What a failed load kept stays readable until the data is deleted.
  CEffectData* effect = CEffectData::New();
  effect->LoadScript("d:/tolv work/fx.mse");
  {
    for (float t : {-1.0f, 0.0f, 0.37f, 1.0f, 100.0f}) {
      D3DXVECTOR3 at;
      for (size_t i = 0; i < effect->GetParticleCount(); ++i) {
        CParticleSystemData* particle = effect->GetParticlePointer(i);
        particle->GetPosition(t, at);
        float value;
        particle->GetEmitterPropertyPointer()->GetEmissionCountPerSecond(t, &value);
        (void)GetTimeEventBlendValue(t, particle->GetParticlePropertyPointer()->m_TimeEventColor);
      }
      for (size_t i = 0; i < effect->GetMeshCount(); ++i) {
        CEffectMeshScript* mesh = effect->GetMeshPointer(i);
        TTimeEventTableFloat* alpha = nullptr;
        for (uint32_t e = 0; e < mesh->GetMeshElementCount(); ++e)
          if (mesh->GetTimeTableAlphaPointer(e, &alpha)) (void)GetTimeEventBlendValue(t, *alpha);
      }
      for (size_t i = 0; i < effect->GetLightCount(); ++i) {
        float range;
        effect->GetLightPointer(i)->GetRange(t, range);
        D3DLIGHT9 light{};
        effect->GetLightPointer(i)->InitializeLight(light);
      }
    }
  }
  CEffectData::Delete(effect);
  return 0;
}
