// The characters' world for tests, fuzz targets and benchmarks: a data directory of its own holding
// the fixture's races, tables, effects and digits (CharacterFiles.h) as loose files, the managers a
// character uses (packs, resources, effects, projectiles, races, items, monsters, settings, culling,
// a camera, the background), the doubles of the player, the character manager, the name tags and the
// application, and the three clocks behind test seams: the game clock (17 and 16 ms frames), the
// server's clock (the game clock plus an offset the test sets) and the timed effects' steady clock.
//
// Without a map the real background answers its guarded defaults; with one (Options::map) it warps
// into the small map a MapBuilder made. The device is the recording Direct3D 9 fake unless the test
// brings its own (the headless GL fixture). Game thread only; one world at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InstanceBase.h"
#include "NetDoubles.h"
#include "characters/CharacterDoubles.h"
#include "characters/CharacterFiles.h"
#include "writers/MapBuilder.h"

class CCameraManager;
class CCullingManager;
class CEffectManager;
class CFlyingManager;
class CGraphicDevice;
class CItemManager;
class CLZO;
class CPythonBackground;
class CPythonNonPlayer;
class CPythonResource;
class CPythonSystem;
class CRaceManager;
class CTimer;
class CVornPackManager;

namespace nerim::test {
class TempDir;
class ScopedCwd;
namespace d3d9fake {
class Fake;
}
}  // namespace nerim::test

namespace nerim::test::characters {

class CharacterWorld {
 public:
  struct Options {
    // The recording Direct3D 9 fake and a device on it; false when the test made its device.
    bool fakeDevice = true;
    // A map to warp into, at this global position.
    std::optional<world::MapBuilder> map;
    uint32_t warpX = 0, warpY = 0;
    // Every effect type registered with its fixture script.
    bool effects = true;
    // The recording player; false when the test brings the real one (player() is then unusable).
    bool playerDouble = true;
  };

  CharacterWorld();
  explicit CharacterWorld(Options options);
  ~CharacterWorld();
  CharacterWorld(const CharacterWorld&) = delete;
  CharacterWorld& operator=(const CharacterWorld&) = delete;

  // ---- characters
  // New, registered with the manager double under its VID, created; null (and nothing kept) when the
  // creation fails.
  CInstanceBase* Create(const CInstanceBase::SCreateData& data);
  void Delete(CInstanceBase* instance);
  const std::vector<CInstanceBase*>& instances() const { return instances_; }
  // A race of the files, registered (false when its race file does not load).
  bool RegisterRace(DWORD race, const CharacterRaceFiles& files);

  // Creation records.
  static CInstanceBase::SCreateData Player(DWORD vid, LONG x, LONG y, DWORD race = 0);
  static CInstanceBase::SCreateData Monster(DWORD vid, DWORD race, LONG x, LONG y);
  static CInstanceBase::SCreateData Stone(DWORD vid, LONG x, LONG y);

  // ---- clocks
  uint32_t GameMs() const;
  // The next frame's step: 17 ms, then 16, and so on.
  uint32_t NextStep() const { return frames_ % 2 == 0 ? 17u : 16u; }
  // The game clock moved on (the frame's time taken, as the application takes it).
  void Advance(uint32_t ms);
  // The server's clock is the game clock plus this offset.
  void SetServerOffset(int32_t offset);
  uint32_t ServerMs() const;
  // The timed effects' clock, milliseconds from an origin of its own.
  static void SetSteadyMs(int64_t ms);
  static int64_t SteadyMs();

  // ---- frames, as the character manager runs them: every live character's Update in VID order,
  // then every Transform, then every Deform (and Render with a device); then the effects' update.
  void Frame(bool render = false);
  void Frames(int count, bool render = false);
  int frames() const { return frames_; }

  // ---- what the world holds
  const TempDir& dir() const;
  void Write(const std::string& gameName, const std::vector<uint8_t>& bytes) const;
  net::RecordingPlayer& player() { return *player_; }
  net::RecordingCharacterManager& manager() { return *manager_; }
  TextTailDouble& tails() { return *tails_; }
  ApplicationDouble& application() { return *application_; }
  CEffectManager& effects() { return *effects_; }
  CPythonBackground& background() { return *background_; }
  CPythonSystem& system() { return *system_; }
  CCameraManager& cameras();
  d3d9fake::Fake* fake() { return fake_.get(); }

  // Whether the effect instance was started from that script.
  bool IsEffectOf(DWORD index, const std::string& file);
  // The effect type of an effect instance the fixture's scripts started; -1 for another.
  int EffectTypeOf(DWORD index);
  // The types of the effects attached to a character's actor, in attach order.
  std::vector<int> AttachedEffectTypes(CInstanceBase& instance);
  // Whether an effect instance of that index lives.
  bool IsEffectAlive(DWORD index);

 private:
  void RegisterRaces();
  void LoadTables();
  void RegisterEffects();

  Options options_;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CVornPackManager> packs_;  // none when the process already has one
  bool packFirst_ = false;
  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<d3d9fake::Fake> fake_;
  std::unique_ptr<CGraphicDevice> device_;
  std::unique_ptr<CCameraManager> cameras_;
  std::unique_ptr<CCullingManager> culling_;
  std::unique_ptr<CPythonSystem> system_;
  std::unique_ptr<CEffectManager> effects_;
  std::unique_ptr<CFlyingManager> flying_;
  std::unique_ptr<CRaceManager> races_;
  std::unique_ptr<CItemManager> items_;
  std::unique_ptr<CPythonNonPlayer> mobs_;
  std::unique_ptr<CPythonBackground> background_;
  std::unique_ptr<net::RecordingPlayer> player_;
  std::unique_ptr<net::RecordingCharacterManager> manager_;
  std::unique_ptr<TextTailDouble> tails_;
  std::unique_ptr<ApplicationDouble> application_;
  std::vector<CInstanceBase*> instances_;
  std::map<uint32_t, int> effectTypes_;  // effect id -> type
  int frames_ = 0;
  int savedHairColor_ = 0;
  int savedArmorSpecular_ = 0;
};

}  // namespace nerim::test::characters
