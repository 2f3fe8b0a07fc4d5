// The demo servers' world: the main character on the meadow "demo_meadow" at global (25600, 25600),
// monsters of the demo's races and an NPC beside it, and a small scripted loop. The first monster
// stands beside the main character (the pictures find it there) and attacks the player every few
// seconds while it is within its reach (an attack move, then the damage); the main character's HP
// regenerates. The others patrol between two points, turning every two seconds. The player's attacks
// are answered with damage; after a few hits the monster dies (its drop: DemoItems.cpp), is removed
// three seconds later (the client fades it out) and announced again elsewhere a second after that.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DemoFeatures.h"
#include "NetDemoPackets.h"
#include "NetGamePackets.h"

namespace nerim::demo_servers {

// Milliseconds since the servers started (the game server's clock; the handshake hands it over).
uint32_t NowMs();

struct DemoCharacter {
  const char* name;
  uint8_t job, level;
};
inline constexpr DemoCharacter kDemoCharacters[] = {
    {"Aylin", 0, 42}, {"Baran", 1, 17}, {"Ceren", 2, 63}, {"Deniz", 3, 8}};

// Where the world lies and who is in it.
inline constexpr int32_t kStartX = 25600, kStartY = 25600;
inline constexpr uint32_t kMainVID = 1000;
inline constexpr uint32_t kFirstMonsterVID = 2001;
inline constexpr uint32_t kNpcVID = 3001;
inline constexpr uint32_t kMonsterRaces[] = {101, 102};  // the wolf and the stray dog
inline constexpr uint32_t kNpcRace = 20001;              // the meadow's keeper
inline constexpr const char* kNpcName = "Bekci";
// South of the start (the camera's side), beyond the reach of a click on it: the player who comes to
// talk stands behind it, its tag over the keeper's bubble (beside it, the bubble would cross the tag),
// wherever the demo's scripts start the walk to it.
inline constexpr int32_t kNpcX = kStartX, kNpcY = kStartY - 1300;
static_assert(kStartY - kNpcY > kDemoKeeperAway, "the player starts away from the keeper: it greets a comer");
inline constexpr uint32_t kSwordVnum = 11, kArmourVnum = 11201;
// The main character's guild (its records: DemoGuild.cpp).
inline constexpr uint32_t kDemoGuildID = 10;
inline constexpr int kHitsToDie = 3;
inline constexpr uint32_t kPatrolTurnMs = 2000, kAttackEveryMs = 4000, kRemoveAfterMs = 3000;
// The removed stay away this long, so that their going is seen before they come back.
inline constexpr uint32_t kAnnounceAgainAfterMs = 1000;
inline constexpr uint32_t kBlowLandsAfterMs = 400;
// The guard strikes only a player within its reach (from where it stands, to the player's last
// reported position): one that walks off is left alone.
inline constexpr int32_t kGuardReach = 400;
// Where the guard (the first monster) stands, from the start: beside the main character, far enough
// aside that their name tags stand clear of each other in the view from the start (at 640x360 too,
// and once the main character's greeting has gone and its tag has come down).
inline constexpr int32_t kGuardFromStartX = 270, kGuardFromStartY = -100;
inline constexpr int64_t kMonsterDamage = 12;
// The main character's HP comes back this much every so often while below its maximum: faster than
// the guard's blows take it, so the demo's player never falls.
inline constexpr int64_t kRegenHp = 12;
inline constexpr uint32_t kRegenEveryMs = 2000;
static_assert(kRegenHp * (kAttackEveryMs / kRegenEveryMs) >= kMonsterDamage,
              "the regeneration makes up for each blow before the next");

class DemoWorld {
 public:
  DemoWorld(const DemoCharacter& main, int monsters);

  // The Loading phase's records: its phase, the main character, its points, equipment and skills.
  std::vector<test::net::Bytes> LoadingPackets() const;
  // The Game phase and the announcements of everyone in the world.
  std::vector<test::net::Bytes> EnterGamePackets();
  // What the game features send once the world is announced (DemoFeatures.h).
  std::vector<test::net::Bytes> FeaturePackets();
  // A request of the client; the answers go to out.
  void OnRequest(const test::net::ClientRequest& request, std::vector<test::net::Bytes>* out);
  // The scripted loop at now; what it sends goes to out.
  void Tick(uint32_t now, std::vector<test::net::Bytes>* out);
  // The story's clock: it ends this long into the game at the latest (0: only its last step ends it).
  void SetStoryClock(uint32_t endsByMs) { story_.SetClock(endsByMs); }

  struct Monster {
    test::net::ActorRecord actor;
    int32_t ax = 0, ay = 0, bx = 0, by = 0;  // the patrol's two points (the same for the guard)
    bool towardB = false;
    int hits = 0;
    bool dead = false;
    uint32_t diedAt = 0;
    bool removed = false;  // dead and gone from the world, until announced again
    uint32_t removedAt = 0;
    int respawns = 0;
  };
  const std::vector<Monster>& monsters() const { return monsters_; }

 private:
  Monster* Find(uint32_t vid);
  test::net::Bytes Announce(const Monster& monster) const;
  void Respawn(Monster* monster);

  DemoCharacter main_;
  test::net::ActorRecord mainActor_;
  std::vector<Monster> monsters_;
  test::net::ActorRecord npc_;
  int32_t playerX_ = kStartX, playerY_ = kStartY;
  int64_t hp_ = 0, maxHp_ = 0;
  uint32_t lastTurn_ = 0, lastAttack_ = 0, blowLandsAt_ = 0, lastRegen_ = 0;
  bool blowPending_ = false;
  bool started_ = false;
  uint32_t enteredAt_ = 0;
  // The main character's inventory, which the features fill (declared before them: it outlives them).
  DemoInventory inventory_;
  // The whole game's story, whose end the later features wait for (likewise declared before them).
  DemoStory story_;
  // The game features of the demo (DemoFeatures.h), in the order of the table.
  std::vector<std::unique_ptr<DemoFeature>> features_;
};

}  // namespace nerim::demo_servers
