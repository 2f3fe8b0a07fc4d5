// Running effects from the script writer: particle elements of every emitter shape, billboard and
// animation kind, a mesh element with its frame clocks and a light with passes, and the values that
// once went wrong: no textures, empty tables, a frame delay of 0, an emission rate of 1e30 and caps
// beyond what one step may allocate.
#include "FuzzSeeds.h"
#include "writers/EffectScriptWriter.h"

NERIM_FUZZ_SEEDS(effect_run_fuzz) {
  using namespace nerim::test;
  const std::string mesh = MeshGroup({{"MeshFileName", "ring.mde"}});
  seeds.Add("every group", "BoundingSphereRadius 100\n" + ParticleGroup() + mesh + LightGroup());
  for (const char* shape : {"0", "1", "2", "3"})
    seeds.Add(std::string("shape ") + shape,
              ParticleGroup({{"EmitterShape", shape}, {"EmitterAdvancedType", "2"}}));
  for (const char* type : {"2", "3", "4"})
    seeds.Add(std::string("animation ") + type,
              ParticleGroup({}, {{"TexAniType", type}, {"TexAniRandomStartFrameEnable", "1"}}));
  seeds.Add("no textures", ParticleGroup({}, {{"TextureFiles", ""}}));
  seeds.Add("frame delay 0", ParticleGroup({}, {{"TexAniDelay", "0"}}) +
                                 MeshGroup({{"MeshFileName", "ring.mde"}, {"MeshAnimationFrameDelay", "0"}}));
  seeds.Add("a flood", ParticleGroup({{"TimeEventEmissionCountPerSecond", "0 1e30"},
                                      {"MaxEmissionCount", "4000000000"}}));
  seeds.Add("a cap of -1", ParticleGroup({{"MaxEmissionCount", "-1"}}));
  seeds.Add("light passes", LightGroup({{"LoopCount", "0"}}) + LightGroup({{"StartTime", "0.5"}}));
  seeds.Add("spin", ParticleGroup({{"TimeEventEmittingAngularVelocity", "0 90"}}, {{"AttachEnable", "0"}}));
}
