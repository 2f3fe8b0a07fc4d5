// Effect scripts from the script writer: every kind of group, position paths of both moving types,
// key lists, and the malformed keys the readers reject; and a sound script in the same bytes.
#include "FuzzSeeds.h"
#include "writers/EffectScriptWriter.h"

NERIM_FUZZ_SEEDS(effect_script_fuzz) {
  using namespace nerim::test;
  seeds.Add("every group", "BoundingSphereRadius 100\nBoundingSpherePosition 0 0 50\n" + ParticleGroup() +
                               MeshGroup() + LightGroup());
  seeds.Add("position paths", LightGroup({{"TimeEventPosition",
                                           "0 MOVING_TYPE_BEZIER_CURVE 0 0 0 0 10 0 1 MOVING_TYPE_DIRECT 10 "
                                           "0 0 2 MOVING_TYPE_DIRECT 5 5 5"}}));
  seeds.Add("bad moving type", LightGroup({{"TimeEventPosition", "0 MOVING_TYPE_CURVE 0 0 0"}}));
  seeds.Add("particle keys left out", ParticleGroup({{"EmitterShape", ""}}, {{"TextureFiles", ""}}));
  seeds.Add("odd key lists", ParticleGroup({{"TimeEventSizeX", "0 1 2"}}, {{"TimeEventAlpha", "0"}}));
  seeds.Add("mesh elements",
            MeshGroup({{"MeshElementCount", "2"}}, {}, 2) + MeshGroup({{"MeshElementCount", "3"}}));
  seeds.Add("with sounds", "SoundDataCount 2\nSoundData00 0.5 a.wav\nSoundData01 1 b.wav\n" + LightGroup());
}
