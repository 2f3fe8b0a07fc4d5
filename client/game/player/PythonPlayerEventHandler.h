#pragma once

// The main character's actor reports what it does through this handler (installed by the player when
// the main character is set): waits, moves, stops and warps become the game server's state requests,
// throttled on the engine clock (wrap-around compared); attacks and skills are reported; hits are
// sent and the pushed victims' new positions gathered for one position-sync request a frame; affect
// changes go to the player. Its bow handler tells the server where the main character's arrows fly
// and when they are shot.
//
// One object for the program (GetSingleton, made on first use). Game thread only.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ActorInstance.h"
#include "FlyEventHandler.h"
#include "d3dx9.h"

class CInstanceBase;
class CPythonNetworkStream;

class CPythonPlayerEventHandler : public CActorInstance::IEventHandler {
 public:
  // The throttles of the state reports (engine milliseconds).
  static constexpr DWORD kWaitingReportGapMs = 100;
  static constexpr DWORD kMovingReportGapMs = 150;
  static constexpr DWORD kMoveMovingReportGapMs = 200;
  // The position-sync request: header, 16-bit length, then 12-byte elements.
  static constexpr BYTE kSyncPositionHeader = 8;
  static constexpr size_t kSyncPositionHeadSize = 3;
  static constexpr size_t kSyncPositionElementSize = 12;
  // The most elements one request's 16-bit length can count.
  static constexpr size_t kSyncPositionMaxElements = (0xFFFF - kSyncPositionHeadSize) / kSyncPositionElementSize;

  struct SVictim {
    DWORD m_dwVID = 0;
    int64_t m_lPixelX = 0;
    int64_t m_lPixelY = 0;
  };

  // The normal bow's projectile handler: the shooter is the main character, the target the character
  // the player aims at (kept by VID: an instance may go back to the pool while arrows fly).
  class CNormalBowAttack_FlyEventHandler_AutoClear : public IFlyEventHandler {
   public:
    void Set(CPythonPlayerEventHandler* owner, CInstanceBase* shooter, CInstanceBase* target);
    void OnSetFlyTarget() override;
    void OnShoot(uint32_t skill) override;
    void OnNoTarget() override {}
    void OnExplodingOutOfRange() override {}
    void OnExplodingAtBackground() override {}
    void OnExplodingAtAnotherTarget(uint32_t, uint32_t) override {}
    void OnExplodingAtTarget(uint32_t) override {}

    CPythonPlayerEventHandler* GetOwner() const { return m_pkOwner; }
    DWORD GetShooterVID() const { return m_dwShooterVID; }
    DWORD GetTargetVID() const { return m_dwTargetVID; }

   private:
    CPythonPlayerEventHandler* m_pkOwner = nullptr;
    DWORD m_dwShooterVID = 0;
    DWORD m_dwTargetVID = 0;
  };

  static CPythonPlayerEventHandler& GetSingleton();

  CPythonPlayerEventHandler() = default;
  ~CPythonPlayerEventHandler() override = default;

  void OnSyncing(const SState& state) override;
  void OnWaiting(const SState& state) override;
  void OnMoving(const SState& state) override;
  void OnMove(const SState& state) override;
  void OnStop(const SState& state) override;
  void OnWarp(const SState& state) override;
  void OnSetAffect(UINT affect) override;
  void OnResetAffect(UINT affect) override;
  void OnClearAffects() override;
  void OnAttack(const SState& state, WORD motionIndex) override;
  void OnUseSkill(const SState& state, UINT motionIndex, UINT loopCount) override;
  void OnHit(UINT skillIndex, CActorInstance& victim, BOOL sendFlag) override;
  void OnChangeShape() override;

  // The victims gathered this frame, in position-sync requests of at most kSyncPositionMaxElements;
  // what the send buffer has no room for waits for the next frame.
  void FlushVictimList();
  size_t GetVictimCount() const { return m_kVctkVictim.size(); }

  // The bow handler aimed from shooter at target, for the main actor's fly events.
  CNormalBowAttack_FlyEventHandler_AutoClear& GetNormalBowAttackFlyEventHandler(CInstanceBase* shooter,
                                                                                 CInstanceBase* target);

 private:
  // Whether now has reached a throttle's time (never set: yes), compared with wrap-around.
  static bool __HasReached(DWORD now, DWORD time, bool isSet);
  static CPythonNetworkStream* __Network();

  std::vector<SVictim> m_kVctkVictim;
  DWORD m_dwNextWaitingNotifyTime = 0;
  DWORD m_dwNextMovingNotifyTime = 0;
  bool m_isWaitingNotifyTimeSet = false;
  bool m_isMovingNotifyTimeSet = false;
  D3DXVECTOR3 m_v3LastPosition{0.0f, 0.0f, 0.0f};
  CNormalBowAttack_FlyEventHandler_AutoClear m_kNormalBowAttack_FlyEventHandler;
};
