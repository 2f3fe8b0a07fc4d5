// Effect scripts and positional sounds against the floors they stand on, timed in pairs in the
// same run (bench/support/FramePairs.h): "ratio" is the median of the pairs' ratios.
//
// BM_LoadEffectScript: an .mse of 10 particle, 2 mesh and 2 light groups through CEffectData
// against the same file parsed by CTextFileLoader, the same keys read with its getters in a flat
// loop and the same texture names looked up. Goal: ratio <= 1.5.
// BM_PlaySound3D: 1,000 PlaySound3D over 16 cached files with 64 slots playing, against a plain
// scan of 128 miniaudio sounds for an idle one and the same calls (seek, position, 3D settings,
// volume, start). Each side stops the sound it started, so the slots stay as they were. Goal:
// ratio <= 2 (the engine scans the slots twice: its own file first, then any idle one).
// BM_SoundMemory: the bytes the never-pruned data cache holds after 200 files (its file bytes and
// what the allocator handed out for them), and per initialised voice (heap and object).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EffectData.h"
#include "EffectResourceKinds.h"
#include "GraphicResourceKinds.h"
#include "PythonResource.h"
#include "ResourceManager.h"
#include "SoundEngine.h"
#include "TempDir.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"
#include "support/FramePairs.h"
#include "writers/EffectScriptWriter.h"
#include "writers/SoundWriters.h"

namespace {

using nerim::test::ScopedCwd;
using nerim::test::TempDir;

// ---- effect scripts -------------------------------------------------------------------------------

// The keys the reader reads, by kind, for the flat loop of the baseline.
struct KeyList {
  std::vector<const char*> numbers, vectors, colours, tables, strings;
};

const KeyList kEmitter = {
    {"maxemissioncount", "cyclelength", "cycleloopenable", "loopcount", "emittershape", "emitteradvancedtype",
     "emitteremitfromedgeflag", "emittingradius"},
    {"emittingsize", "emittingdirection"},
    {},
    {"timeeventemittingsize", "timeeventemittingangularvelocity", "timeeventemittingdirectionx",
     "timeeventemittingdirectiony", "timeeventemittingdirectionz", "timeeventemittingvelocity",
     "timeeventemissioncountpersecond", "timeeventlifetime", "timeeventsizex", "timeeventsizey"},
    {}};
const KeyList kParticle = {
    {"srcblendtype", "destblendtype", "coloroperationtype", "billboardtype", "rotationtype", "rotationspeed",
     "rotationrandomstartingbegin", "rotationrandomstartingend", "attachenable", "stretchenable",
     "texanitype", "texanidelay", "texanirandomstartframeenable"},
    {},
    {},
    {"timeeventgravity", "timeeventairresistance", "timeeventscalex", "timeeventscaley", "timeeventcolorred",
     "timeeventcolorgreen", "timeeventcolorblue", "timeeventalpha", "timeeventrotation"},
    {"texturefiles"}};
const KeyList kMesh = {
    {"meshanimationloopenable", "meshanimationloopcount", "meshanimationframedelay", "meshelementcount"},
    {},
    {},
    {},
    {"meshfilename"}};
const KeyList kMeshElement = {
    {"billboardtype", "blendingenable", "blendingsrctype", "blendingdesttype", "textureanimationloopenable",
     "textureanimationframedelay", "textureanimationstartframe", "coloroperationtype"},
    {},
    {"colorfactor"},
    {"timeeventalpha"},
    {}};
const KeyList kLight = {
    {"duration", "loopflag", "loopcount", "maxrange", "attenuation0", "attenuation1", "attenuation2"},
    {},
    {"ambientcolor", "diffusecolor"},
    {"timeeventposition", "timeeventrange"},
    {}};

struct Sink {
  float f = 0;
  size_t n = 0;
};

void ReadKeys(CTextFileLoader& loader, const KeyList& keys, Sink& sink) {
  for (const char* key : keys.numbers) {
    float v = 0;
    loader.GetTokenFloat(key, &v);
    sink.f += v;
  }
  for (const char* key : keys.vectors) {
    D3DXVECTOR3 v(0, 0, 0);
    loader.GetTokenVector3(key, &v);
    sink.f += v.x;
  }
  for (const char* key : keys.colours) {
    D3DXCOLOR c(0, 0, 0, 0);
    loader.GetTokenColor(key, &c);
    sink.f += c.r;
  }
  for (const char* key : keys.tables) {
    TTimeEventTableFloat table;
    GetTokenTimeEventFloat(loader, key, &table);
    sink.n += table.size();
  }
  for (const char* key : keys.strings) {
    std::string s;
    loader.GetTokenString(key, &s);
    sink.n += s.size();
  }
}

// The baseline: the same file, the same keys and the same texture look-ups, in a flat loop.
void ReadFlat(const char* path, Sink& sink) {
  CTextFileLoader loader;
  loader.Load(path);
  for (DWORD i = 0; i < loader.GetChildNodeCount(); ++i) {
    loader.SelectChildNodeAt(i);
    TTimeEventTableFloat position;
    GetTokenTimeEventFloat(loader, "timeeventposition", &position);
    if (loader.GetChildNodeCount() == 2 && loader.SelectChildNode("emitterproperty")) {
      ReadKeys(loader, kEmitter, sink);
      loader.SelectParentNode();
      loader.SelectChildNode("particleproperty");
      ReadKeys(loader, kParticle, sink);
      const CTokenVector* textures = nullptr;
      if (loader.GetTokenVector("texturefiles", &textures))
        for (const std::string& name : *textures)
          sink.n += CResourceManager::Instance().GetResourcePointer(("fx/" + name).c_str()) != nullptr;
      loader.SelectParentNode();
    } else if (loader.GetChildNodeCount() > 0) {
      ReadKeys(loader, kMesh, sink);
      for (DWORD e = 0; e < loader.GetChildNodeCount(); ++e) {
        loader.SelectChildNodeAt(e);
        ReadKeys(loader, kMeshElement, sink);
        loader.SelectParentNode();
      }
    } else {
      ReadKeys(loader, kLight, sink);
    }
    loader.SelectRootNode();
  }
}

void BM_LoadEffectScript(benchmark::State& state) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  CVornPackManager packs;
  RegisterGraphicResourceKinds();
  RegisterEffectResourceKinds();
  auto resources = std::make_unique<CPythonResource>();

  std::string script = "BoundingSphereRadius 150\n";
  for (int i = 0; i < 10; ++i)
    script +=
        nerim::test::ParticleGroup({}, {{"TextureFiles", "spark" + std::to_string(i) + ".dds glow.dds"}},
                                   "\tTimeEventPosition 0 MOVING_TYPE_DIRECT 0 0 0 1 "
                                   "MOVING_TYPE_BEZIER_CURVE 0 0 50 10 0 0 2 MOVING_TYPE_DIRECT 0 0 100\n");
  for (int i = 0; i < 2; ++i) script += nerim::test::MeshGroup({{"MeshElementCount", "2"}}, {}, 2);
  for (int i = 0; i < 2; ++i) script += nerim::test::LightGroup();
  dir.write("fx/bench.mse", script);

  Sink sink;
  const nerim::bench::FramePairTimes t = nerim::bench::TimeFramePairs(
      state,
      [&] {
        CEffectData* data = CEffectData::New();
        data->LoadScript("fx/bench.mse");
        sink.n += data->GetParticleCount();
        CEffectData::Delete(data);
      },
      [&] { ReadFlat("fx/bench.mse", sink); });
  benchmark::DoNotOptimize(sink.f);
  benchmark::DoNotOptimize(sink.n);
  state.counters["ratio"] = t.median;
  state.counters["ratio_total"] = t.Total();
  state.counters["load_us"] = 1e6 * t.first / static_cast<double>(state.iterations());
  state.counters["flat_us"] = 1e6 * t.second / static_cast<double>(state.iterations());
  resources->Destroy();
  resources.reset();
  CEffectData::DestroySystem();
  CTextFileLoader::DestroySystem();
}
BENCHMARK(BM_LoadEffectScript)->Unit(benchmark::kMicrosecond);

// ---- positional sounds -------------------------------------------------------------------------------

constexpr int kFiles = 16;
constexpr int kPlaying = 64;
constexpr int kCalls = 1000;

std::string FileName(int i) {
  return "sound/s" + std::to_string(i) + ".wav";
}

// A world of tones on the null backend: the engine with kPlaying slots playing, and the baseline's
// 128 plain sounds over the same cached bytes, kPlaying of them playing.
struct SoundBench {
  TempDir dir;
  std::unique_ptr<ScopedCwd> cwd;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<SoundEngine> engine;

  SoundBench() {
    const std::vector<uint8_t> tone = nerim::test::WriteWavTone(nerim::test::WavTone{30.0, 440.0, 8000, 0.5});
    for (int i = 0; i < kFiles; ++i) dir.write(FileName(i), std::string(tone.begin(), tone.end()));
    dir.write("sound/long.wav", std::string(tone.begin(), tone.end()));
    cwd = std::make_unique<ScopedCwd>(dir.path());
    packs = std::make_unique<CVornPackManager>();
    engine = std::make_unique<SoundEngine>();
  }
  ~SoundBench() {
    engine.reset();
    packs.reset();
    cwd.reset();
  }
};

struct PlainVoice {
  ma_decoder decoder;
  ma_sound sound;
};

void BM_PlaySound3D(benchmark::State& state) {
  SoundBench world;
  SoundEngine& engine = *world.engine;
  if (!engine.Initialize()) {
    state.SkipWithError("the sound engine did not start");
    return;
  }
  for (int i = 0; i < kPlaying; ++i) engine.PlaySound3D("sound/long.wav", 600.0f, 0, 0);
  for (int i = 0; i < kFiles; ++i) engine.PlaySound3D(FileName(i), 0, 0, 0);  // cached, then idle
  for (int i = kPlaying; i < SoundEngine::kMax3DSounds; ++i) engine.GetInstance3D(i).Stop();

  // The baseline's sounds: the same bytes, the first kPlaying playing.
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(world.dir.file(FileName(0)), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ma_engine* maEngine = engine.GetEngine();
  std::vector<std::unique_ptr<PlainVoice>> plain;
  for (int i = 0; i < SoundEngine::kMax3DSounds; ++i) {
    auto voice = std::make_unique<PlainVoice>();
    const ma_decoder_config config = ma_decoder_config_init_default();
    ma_decoder_init_memory(bytes.data(), bytes.size(), &config, &voice->decoder);
    ma_sound_init_from_data_source(maEngine, &voice->decoder, 0, nullptr, &voice->sound);
    if (i < kPlaying) ma_sound_start(&voice->sound);
    plain.push_back(std::move(voice));
  }

  int missed = 0;
  const nerim::bench::FramePairTimes t = nerim::bench::TimeFramePairs(
      state,
      [&] {
        for (int c = 0; c < kCalls; ++c) {
          MaSoundInstance* voice = engine.PlaySound3D(FileName(c % kFiles), 700.0f, 100.0f, 0.0f);
          if (voice)
            voice->Stop();
          else
            ++missed;
        }
      },
      [&] {
        for (int c = 0; c < kCalls; ++c) {
          ma_sound* idle = nullptr;
          for (auto& voice : plain)
            if (!ma_sound_is_playing(&voice->sound)) {
              idle = &voice->sound;
              break;
            }
          if (!idle) {
            ++missed;
            continue;
          }
          ma_sound_seek_to_pcm_frame(idle, 0);
          ma_sound_set_position(idle, 700.0f, 100.0f, 0.0f);
          ma_sound_set_spatialization_enabled(idle, MA_TRUE);
          ma_sound_set_rolloff(idle, 1.0f);
          ma_sound_set_min_distance(idle, 100.0f);
          ma_sound_set_max_distance(idle, 5000.0f);
          ma_sound_set_attenuation_model(idle, ma_attenuation_model_linear);
          ma_sound_set_volume(idle, 1.0f);
          ma_sound_start(idle);
          ma_sound_stop(idle);
        }
      });
  if (missed) state.SkipWithError("a sound found no slot");
  state.counters["ratio"] = t.median;
  state.counters["ratio_total"] = t.Total();
  state.counters["engine_us"] = 1e6 * t.first / static_cast<double>(state.iterations());
  state.counters["plain_us"] = 1e6 * t.second / static_cast<double>(state.iterations());
  for (auto& voice : plain) {
    ma_sound_uninit(&voice->sound);
    ma_decoder_uninit(&voice->decoder);
  }
}
BENCHMARK(BM_PlaySound3D)->Unit(benchmark::kMicrosecond);

// ---- memory ----------------------------------------------------------------------------------------

// Bytes the allocator has handed out and not taken back. The cache's bytes are copied in (written),
// so they are resident; the figure leaves out what freed blocks keep resident.
size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_SoundMemory(benchmark::State& state) {
  SoundBench world;
  const std::vector<uint8_t> tone = nerim::test::WriteWavTone(nerim::test::WavTone{1.0, 440.0, 22050, 0.5});
  for (int i = 0; i < 200; ++i)
    world.dir.write("cache/c" + std::to_string(i) + ".wav", std::string(tone.begin(), tone.end()));
  SoundEngine& engine = *world.engine;
  if (!engine.Initialize()) {
    state.SkipWithError("the sound engine did not start");
    return;
  }
  double cacheResident = 0, perVoice = 0;
  size_t longBytes = 0;
  for (auto _ : state) {
    // 128 voices of one file (its cached bytes taken out), then 200 files that find every slot
    // playing: they are read into the cache and dropped, so the second step is the cache alone.
    const size_t before = HeapBytes();
    for (int i = 0; i < SoundEngine::kMax3DSounds; ++i) engine.PlaySound3D("sound/long.wav", 0, 0, 0);
    const size_t afterVoices = HeapBytes();
    longBytes = engine.GetCachedBytes();
    for (int i = 0; i < 200; ++i) engine.PlaySound3D("cache/c" + std::to_string(i) + ".wav", 0, 0, 0);
    const size_t afterCache = HeapBytes();
    perVoice =
        (static_cast<double>(afterVoices) - static_cast<double>(before) - static_cast<double>(longBytes)) /
        SoundEngine::kMax3DSounds;
    cacheResident = static_cast<double>(afterCache) - static_cast<double>(afterVoices);
  }
  state.counters["cache_bytes"] = static_cast<double>(engine.GetCachedBytes() - longBytes);
  state.counters["cache_heap_bytes"] = cacheResident;
  state.counters["voice_heap_bytes"] = perVoice;
  state.counters["voice_object_bytes"] = sizeof(MaSoundInstance);
}
BENCHMARK(BM_SoundMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
