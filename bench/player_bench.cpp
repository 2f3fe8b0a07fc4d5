// The local player, against plain code measured in the same run:
// - A frame of the main character's event-handler traffic: a move, a wait, moving, an attack and a
//   skill reported, 16 hits on pushed victims and the frame's flush, vs the same pushes of the same
//   actors and the same requests written with the stream's send calls in a loop (the state
//   requests, the position-sync head and its 16 elements). Goal: <= 1.3x.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "FramePairs.h"
#include "InstanceBase.h"
#include "NetDoubles.h"
#include "PythonPlayer.h"
#include "PythonPlayerEventHandler.h"
#include "characters/CharacterWorld.h"

namespace {

using nerim::test::characters::CharacterWorld;

constexpr DWORD kPlayerBenchMainVID = 100;
constexpr int kPlayerBenchVictims = 16;

void BM_EventHandlerFrame(benchmark::State& state) {
  CharacterWorld::Options options;
  options.playerDouble = false;
  CharacterWorld world(options);
  nerim::test::net::FedGameStream stream;
  CPythonPlayer player;
  world.Create(CharacterWorld::Player(kPlayerBenchMainVID, 1000, 1000));
  world.manager().mainVID = kPlayerBenchMainVID;
  player.SetMainCharacterIndex(kPlayerBenchMainVID);
  std::vector<CActorInstance*> victims;
  for (int i = 0; i < kPlayerBenchVictims; ++i) {
    const DWORD vid = 200 + static_cast<DWORD>(i);
    CInstanceBase* monster = world.Create(CharacterWorld::Monster(vid, 101, 1100 + 10 * i, 1000));
    if (!monster) {
      state.SkipWithError("no victim");
      return;
    }
    victims.push_back(&monster->GetGraphicThingInstanceRef());
  }
  world.Advance(5000);
  CPythonPlayerEventHandler& handler = CPythonPlayerEventHandler::GetSingleton();
  CActorInstance::IEventHandler::SState at;
  at.kPPosSelf = D3DXVECTOR3(1000.0f, 1000.0f, 0.0f);
  size_t sent = 0, plainSent = 0;
  std::vector<std::pair<LONG, LONG>> pushedAt(victims.size());

  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        world.Advance(250);  // past every throttle
        at.kPPosSelf.x += 5.0f;
        handler.OnMove(at);
        handler.OnWaiting(at);
        handler.OnMoving(at);
        handler.OnAttack(at, 4);
        handler.OnUseSkill(at, 5, 1);
        for (CActorInstance* victim : victims) {
          victim->SetBlendingPosition(D3DXVECTOR3(30.0f, 0.0f, 0.0f), 1.0f);
          handler.OnHit(0, *victim, FALSE);
        }
        handler.FlushVictimList();
        sent += stream.TakeSent().size();
      },
      [&] {
        // The same work without the handler: the same hits push the same actors (the push physics
        // the hit step runs), then the same requests go out through the stream's send calls.
        // The move's report holds back the wait and the moving reports right after it.
        at.kPPosSelf.x += 5.0f;
        stream.SendCharacterStatePacket(at.kPPosSelf, at.fAdvRotSelf, 1, 0);
        stream.SendCharacterStatePacket(at.kPPosSelf, at.fAdvRotSelf, 3, 4);
        stream.SendCharacterStatePacket(at.kPPosSelf, at.fAdvRotSelf, 0x85, 1);
        for (size_t i = 0; i < victims.size(); ++i) {
          CActorInstance& victim = *victims[i];
          victim.SetBlendingPosition(D3DXVECTOR3(30.0f, 0.0f, 0.0f), 1.0f);
          const D3DXVECTOR3& last = victim.NEW_GetLastPixelPositionRef();
          pushedAt[i] = {static_cast<LONG>(last.x), static_cast<LONG>(last.y)};
          victim.TEMP_Push(static_cast<int>(pushedAt[i].first), static_cast<int>(pushedAt[i].second));
        }
        const WORD length = static_cast<WORD>(3 + 12 * kPlayerBenchVictims);
        const BYTE head[3] = {8, static_cast<BYTE>(length & 0xFF), static_cast<BYTE>(length >> 8)};
        stream.Send(3, head);
        for (size_t i = 0; i < victims.size(); ++i)
          stream.SendSyncPositionElementPacket(victims[i]->GetVirtualID(), pushedAt[i].first,
                                               pushedAt[i].second);
        stream.SendSequence();
        plainSent += stream.TakeSent().size();
      });
  benchmark::DoNotOptimize(sent);
  benchmark::DoNotOptimize(plainSent);
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters["goal"] = 1.3;
  state.counters["bytes"] = static_cast<double>(sent);
  state.counters["plain_bytes"] = static_cast<double>(plainSent);
}
BENCHMARK(BM_EventHandlerFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
