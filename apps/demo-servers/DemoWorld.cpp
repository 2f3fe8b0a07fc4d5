#include "DemoWorld.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "NetLoadingPackets.h"

namespace nerim::demo_servers {

namespace packet = test::net::packet;
using test::net::ActorRecord;
using test::net::Bytes;
using test::net::ClientRequest;

namespace demo_world {

enum : uint8_t { kTypeEnemy = 0, kTypeNpc = 1, kTypePc = 6 };
enum : uint8_t { kFuncWait = 0, kFuncMove = 1, kFuncAttack = 2 };
enum : uint8_t { kDamageNormal = 1 };
enum : uint8_t {
  kPointLevel = 1,
  kPointHp = 5,
  kPointMaxHp = 6,
  kPointSp = 7,
  kPointMaxSp = 8,
  kPointGold = 11
};
enum : uint8_t { kPointSt = 12, kPointHt = 13, kPointDx = 14, kPointIq = 15 };
constexpr uint8_t kHeaderAttack = 2, kHeaderMove = 7, kHeaderTarget = 61;
// The equipment cells of the inventory window: the body and the weapon.
constexpr uint16_t kBodyCell = 225, kWeaponCell = 229;
constexpr uint8_t kInventoryWindow = 1;
constexpr int32_t kPlayerDamage = 40;

// The direction from (fromX, fromY) to (toX, toY) as the move records carry it: degrees clockwise
// from the map's +y, in steps of 5. The player's position comes from the client: the difference is
// taken in floating point, where no 32-bit value overflows it.
uint8_t RotationStep(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
  const double dx = static_cast<double>(toX) - fromX, dy = static_cast<double>(toY) - fromY;
  if (dx == 0 && dy == 0) return 0;
  double degrees = std::atan2(dx, dy) * 180.0 / 3.14159265358979323846;
  if (degrees < 0) degrees += 360.0;
  return static_cast<uint8_t>(static_cast<int>(degrees / 5.0 + 0.5) % 72);
}

// Where the i-th monster stands or patrols: the first beside the main character, the others on rings
// around it, each patrolling a short line across its ring.
void PlaceMonster(int index, int generation, DemoWorld::Monster* monster) {
  if (index == 0) {
    // Beside the main character, turned to it. A respawn comes back 400 units further off, out of the
    // reach of a player still swinging where the last one fell: a busy machine plays the swing long
    // after the servers' seconds to the return have passed.
    monster->ax = monster->bx = kStartX + kGuardFromStartX + 400 * (generation % 3);
    monster->ay = monster->by = kStartY + kGuardFromStartY;
    return;
  }
  const int ring = 1 + (index - 1) / 12;
  // Turned and set out so that the stray dog's patrol keeps its tag off the main character's in the view
  // from the start.
  const double angle = (index * 0.61 + generation * 1.3) + ring * 0.2 + 0.42;
  const double radius = 500.0 + 350.0 * ring;
  const int32_t cx = kStartX + static_cast<int32_t>(radius * std::sin(angle));
  const int32_t cy = kStartY + static_cast<int32_t>(radius * std::cos(angle));
  // 360 units across the ring: the walk of two seconds.
  const int32_t ox = static_cast<int32_t>(180.0 * std::cos(angle));
  const int32_t oy = static_cast<int32_t>(-180.0 * std::sin(angle));
  monster->ax = cx - ox;
  monster->ay = cy - oy;
  monster->bx = cx + ox;
  monster->by = cy + oy;
}

// The demo's game features, each made once per world; they run in this order.
constexpr DemoFeatureMaker kDemoFeatures[] = {
    MakeDemoMarket,  // the shops stand before their title comes
    MakeDemoShopAddon, MakeDemoChat,  MakeDemoVoice,     MakeDemoGuild,
    MakeDemoMessenger,  // after the guild: its logins name the guild's members
    MakeDemoMiniMap,   MakeDemoMarks, MakeDemoTags,      MakeDemoQuest,
    MakeDemoStores,    MakeDemoItems, MakeDemoWholeGame,
    nullptr,  // the table's end; features are listed above it
};

}  // namespace demo_world

bool DemoInventory::TakeFirstFreeCell(uint16_t* cell) {
  for (uint16_t i = 0; i < kCells; ++i) {
    if (taken_[i]) continue;
    taken_[i] = true;
    *cell = i;
    return true;
  }
  return false;
}

uint32_t NowMs() {
  static const auto start = std::chrono::steady_clock::now();
  // The clock starts at 1000 so that no time the client compares is zero.
  return 1000u + static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count());
}

DemoWorld::DemoWorld(const DemoCharacter& main, int monsters) : main_(main) {
  using namespace demo_world;
  mainActor_.vid = kMainVID;
  mainActor_.name = main.name;
  mainActor_.x = kStartX;
  mainActor_.y = kStartY;
  mainActor_.type = kTypePc;
  mainActor_.race = main.job;
  mainActor_.movingSpeed = 100;
  mainActor_.attackSpeed = 100;
  mainActor_.parts[0] = kArmourVnum;
  mainActor_.parts[1] = kSwordVnum;
  mainActor_.empire = 1;
  mainActor_.level = main.level;
  mainActor_.guildId = kDemoGuildID;
  maxHp_ = hp_ = 500 + 20 * main.level;

  for (int i = 0; i < monsters; ++i) {
    Monster monster;
    PlaceMonster(i, 0, &monster);
    ActorRecord& actor = monster.actor;
    actor.vid = kFirstMonsterVID + static_cast<uint32_t>(i);
    actor.type = kTypeEnemy;
    actor.race = kMonsterRaces[i % std::size(kMonsterRaces)];
    actor.x = monster.ax;
    actor.y = monster.ay;
    actor.rotation = i == 0 ? 5.0f * RotationStep(actor.x, actor.y, kStartX, kStartY) : 0.0f;
    actor.movingSpeed = 100;
    actor.attackSpeed = 100;
    monsters_.push_back(monster);
  }

  npc_.vid = kNpcVID;
  npc_.name = kNpcName;
  npc_.type = kTypeNpc;
  npc_.race = kNpcRace;
  npc_.x = kNpcX;
  npc_.y = kNpcY;
  npc_.rotation = 5.0f * RotationStep(npc_.x, npc_.y, kStartX, kStartY);
  npc_.movingSpeed = 100;
  npc_.attackSpeed = 100;
  npc_.empire = 1;
  npc_.level = 1;

  for (DemoFeatureMaker make : kDemoFeatures) {
    if (!make) continue;
    features_.push_back(make());
    features_.back()->SetInventory(&inventory_);
    features_.back()->SetStory(&story_);
    features_.back()->SetMainName(main_.name);
  }
}

std::vector<Bytes> DemoWorld::LoadingPackets() const {
  using namespace demo_world;
  std::vector<Bytes> out;
  out.push_back(packet::Phase(4));
  test::net::MainCharacterRecord record;
  record.vid = kMainVID;
  record.race = main_.job;
  record.name = main_.name;
  record.x = kStartX;
  record.y = kStartY;
  record.empire = 1;
  record.skillGroup = 1;
  out.push_back(packet::MainCharacter(113, record));
  out.push_back(packet::PlayerPoints({{kPointLevel, main_.level},
                                      {kPointHp, hp_},
                                      {kPointMaxHp, maxHp_},
                                      {kPointSp, 200},
                                      {kPointMaxSp, 200},
                                      {kPointGold, kDemoStartGold},
                                      {kPointSt, 30},
                                      {kPointHt, 20},
                                      {kPointDx, 15},
                                      {kPointIq, 10}}));
  for (const auto& [cell, vnum] : {std::pair{kBodyCell, kArmourVnum}, std::pair{kWeaponCell, kSwordVnum}}) {
    test::net::ItemRecord item;
    item.window = kInventoryWindow;
    item.cell = cell;
    item.vnum = vnum;
    item.count = 1;
    out.push_back(packet::ItemSet(item));
  }
  // Two skills of the first group: grade 0 at level 5, grade 1 (level 20 and up) at 21.
  out.push_back(packet::SkillLevels({{1, {0, 5}}, {2, {1, 21}}}));
  return out;
}

Bytes DemoWorld::Announce(const Monster& monster) const {
  return packet::CharacterAdd(monster.actor);
}

std::vector<Bytes> DemoWorld::EnterGamePackets() {
  std::vector<Bytes> out;
  out.push_back(packet::Phase(5));
  for (const auto& feature : features_) feature->BeforeCharacters(&out);
  out.push_back(packet::CharacterAdd(mainActor_));
  out.push_back(packet::CharacterAdditionalInfo(mainActor_));
  for (const Monster& monster : monsters_) out.push_back(Announce(monster));
  out.push_back(packet::CharacterAdd(npc_));
  out.push_back(packet::CharacterAdditionalInfo(npc_));
  lastTurn_ = lastAttack_ = lastRegen_ = enteredAt_ = NowMs();
  started_ = true;
  return out;
}

std::vector<Bytes> DemoWorld::FeaturePackets() {
  std::vector<Bytes> out;
  for (const auto& feature : features_) feature->OnEnterGame(&out);
  return out;
}

DemoWorld::Monster* DemoWorld::Find(uint32_t vid) {
  for (Monster& monster : monsters_)
    if (monster.actor.vid == vid) return &monster;
  return nullptr;
}

void DemoWorld::OnRequest(const ClientRequest& request, std::vector<Bytes>* out) {
  using namespace demo_world;
  if (!request.known) return;
  for (const auto& feature : features_) feature->OnRequest(request, out);
  const Bytes& b = request.bytes;
  switch (request.header) {
    case kHeaderMove:
      // Where the player goes: the attacker turns to it.
      playerX_ = static_cast<int32_t>(test::net::ReadU32(b, 4));
      playerY_ = static_cast<int32_t>(test::net::ReadU32(b, 8));
      break;
    case kHeaderTarget: {
      Monster* monster = Find(test::net::ReadU32(b, 1));
      if (monster && !monster->dead) {
        const uint8_t percent = static_cast<uint8_t>(100 - 100 * monster->hits / kHitsToDie);
        out->push_back(packet::Target(monster->actor.vid, 0, 0, 0, percent, 0, 0));
      }
      break;
    }
    case kHeaderAttack: {
      Monster* monster = Find(test::net::ReadU32(b, 2));
      if (!monster || monster->dead) break;
      ++monster->hits;
      out->push_back(packet::DamageInfo(monster->actor.vid, kDamageNormal, kPlayerDamage));
      const uint8_t percent = static_cast<uint8_t>(100 - 100 * monster->hits / kHitsToDie);
      out->push_back(packet::Target(monster->actor.vid, 0, 0, 0, percent, 0, 0));
      if (monster->hits >= kHitsToDie) {
        monster->dead = true;
        monster->diedAt = NowMs();
        out->push_back(packet::Dead(monster->actor.vid));
        for (const auto& feature : features_) feature->OnDeath(monster->actor, mainActor_, out);
      }
      break;
    }
    default:
      break;
  }
}

void DemoWorld::Respawn(Monster* monster) {
  const int index = static_cast<int>(monster - monsters_.data());
  ++monster->respawns;
  demo_world::PlaceMonster(index, monster->respawns, monster);
  monster->hits = 0;
  monster->dead = false;
  monster->removed = false;
  monster->towardB = false;
  monster->actor.x = monster->ax;
  monster->actor.y = monster->ay;
}

void DemoWorld::Tick(uint32_t now, std::vector<Bytes>* out) {
  using namespace demo_world;
  if (!started_) return;
  // A tick stamped before the entry (a caller's clock read just before it) is at the entry: the
  // features count forward from 0 and must never see the difference wrap round.
  const uint32_t sinceEnter = static_cast<int32_t>(now - enteredAt_) < 0 ? 0 : now - enteredAt_;
  for (const auto& feature : features_) feature->Tick(sinceEnter, out);
  // The dead go three seconds after their death and come back elsewhere a second later.
  for (Monster& monster : monsters_) {
    if (!monster.dead) continue;
    if (!monster.removed && now - monster.diedAt >= kRemoveAfterMs) {
      out->push_back(packet::CharacterDelete(monster.actor.vid));
      monster.removed = true;
      monster.removedAt = now;
    } else if (monster.removed && now - monster.removedAt >= kAnnounceAgainAfterMs) {
      Respawn(&monster);
      out->push_back(Announce(monster));
    }
  }
  // The patrols turn every two seconds.
  if (now - lastTurn_ >= kPatrolTurnMs) {
    lastTurn_ = now;
    for (size_t i = 1; i < monsters_.size(); ++i) {
      Monster& monster = monsters_[i];
      if (monster.dead) continue;
      monster.towardB = !monster.towardB;
      const int32_t x = monster.towardB ? monster.bx : monster.ax;
      const int32_t y = monster.towardB ? monster.by : monster.ay;
      const uint8_t rot = RotationStep(monster.actor.x, monster.actor.y, x, y);
      out->push_back(packet::CharacterMove(kFuncMove, 0, rot, monster.actor.vid, x, y, now, kPatrolTurnMs));
      monster.actor.x = x;
      monster.actor.y = y;
    }
  }
  // The guard beside the player attacks it every few seconds while it stands within the guard's reach:
  // the swing, then its damage as it lands.
  if (!monsters_.empty() && now - lastAttack_ >= kAttackEveryMs) {
    Monster& guard = monsters_[0];
    const double dx = static_cast<double>(playerX_) - guard.actor.x,
                 dy = static_cast<double>(playerY_) - guard.actor.y;
    if (!guard.dead && dx * dx + dy * dy <= static_cast<double>(kGuardReach) * kGuardReach) {
      lastAttack_ = now;
      const uint8_t rot = RotationStep(guard.actor.x, guard.actor.y, playerX_, playerY_);
      out->push_back(
          packet::CharacterMove(kFuncAttack, 0, rot, guard.actor.vid, guard.actor.x, guard.actor.y, now, 0));
      blowLandsAt_ = now + kBlowLandsAfterMs;
      blowPending_ = true;
    }
  }
  if (blowPending_ && static_cast<int32_t>(now - blowLandsAt_) >= 0) {
    blowPending_ = false;
    out->push_back(packet::DamageInfo(kMainVID, kDamageNormal, static_cast<int32_t>(kMonsterDamage)));
    hp_ -= kMonsterDamage;
    out->push_back(packet::PointChange(kMainVID, kPointHp, -kMonsterDamage, hp_));
  }
  // The main character's HP regenerates, a step at a time, up to its maximum.
  if (now - lastRegen_ >= kRegenEveryMs) {
    lastRegen_ = now;
    const int64_t regained = std::min(kRegenHp, maxHp_ - hp_);
    if (regained > 0) {
      hp_ += regained;
      out->push_back(packet::PointChange(kMainVID, kPointHp, regained, hp_));
    }
  }
}

}  // namespace nerim::demo_servers
