/*
 * Keeps an engine clock, the system's milliseconds minus a base taken when the CTimer is built,
 * and a game clock that either follows it or moves by fixed steps in Advance. The server's time is
 * estimated by storing one server reading beside the game clock and adding the time passed since.
 */
#include "Timer.h"

#include <windows.h>

namespace {

uint32_t SystemTime() {
  return timeGetTime();
}

TTimerTimeSource gs_pfnTimeSource = SystemTime;

uint32_t gs_dwBaseTime = 0;
uint32_t gs_dwServerTime = 0;
uint32_t gs_dwClientTime = 0;
uint32_t gs_dwFrameTime = 0;

}  // namespace

void ELTimer_SetTimeSource(TTimerTimeSource source) {
  gs_pfnTimeSource = source ? source : SystemTime;
}

uint32_t ELTimer_GetMSec() {
  return gs_pfnTimeSource() - gs_dwBaseTime;
}

void ELTimer_SetFrameMSec() {
  gs_dwFrameTime = ELTimer_GetMSec();
}

uint32_t ELTimer_GetFrameMSec() {
  return gs_dwFrameTime;
}

void ELTimer_SetServerMSec(uint32_t serverTime) {
  if (serverTime == 0) return;
  // The two stamps form a pair: with server time 5000 recorded at game time 1200, a query at 1500
  // gives 1500 + 5000 - 1200 = 5300.
  gs_dwServerTime = serverTime;
  gs_dwClientTime = CTimer::instance().GetCurrentMillisecond();
}

uint32_t ELTimer_GetServerMSec() {
  return CTimer::instance().GetCurrentMillisecond() + gs_dwServerTime - gs_dwClientTime;
}

uint32_t ELTimer_GetServerFrameMSec() {
  return gs_dwFrameTime + gs_dwServerTime - gs_dwClientTime;
}

CTimer::CTimer()
    : m_bUseRealTime(true),
      m_dwCurrentTime(0),
      m_fCurrentTime(0.0f),
      m_dwElapsedTime(0),
      m_index(0),
      m_iChampionLeagueIndex(0),
      m_bChampionLeagueTime(false),
      m_fChampionLeagueTime(0.0f),
      m_dwChampionLeagueTime(0) {
  // From here the engine clock counts from 0.
  gs_dwBaseTime = gs_pfnTimeSource();
}

CTimer::~CTimer() = default;

void CTimer::Advance() {
  if (m_bUseRealTime) {
    const uint32_t now = ELTimer_GetMSec();
    // A current time of 0 marks a clock not yet started, so the first step reports 0 rather than
    // all the time since the base.
    m_dwElapsedTime = m_dwCurrentTime == 0 ? 0 : now - m_dwCurrentTime;
    m_dwCurrentTime = now;
  } else {
    // The fixed-step clock restarts from the engine clock after construction or SetBaseTime.
    const uint32_t base = m_dwCurrentTime == 0 ? ELTimer_GetMSec() : m_dwCurrentTime;
    // The index runs -1, 0, -1, 0, so steps alternate between 17 and 16 ms: from 1000 the clock
    // goes to 1017, 1033, 1050.
    m_index = m_index == 0 ? -1 : m_index + 1;
    m_dwCurrentTime = base + 16 + (m_index & 1);
    m_fCurrentTime = static_cast<float>(m_dwCurrentTime) / 1000.0f;
  }

  if (m_bChampionLeagueTime) {
    m_iChampionLeagueIndex = m_iChampionLeagueIndex == 0 ? -1 : m_iChampionLeagueIndex + 1;
    m_dwChampionLeagueTime += 16 + (m_iChampionLeagueIndex & 1);
    m_fChampionLeagueTime = static_cast<float>(m_dwChampionLeagueTime) / 1000.0f;
  }
}

void CTimer::Adjust(int iTimeGap) {
  // In real-time mode this changes only the next elapsed value, since the current time is read
  // from the engine clock.
  m_dwCurrentTime += static_cast<uint32_t>(iTimeGap);
}

void CTimer::SetBaseTime() {
  m_dwCurrentTime = 0;
}

void CTimer::UseCustomTime() {
  m_bUseRealTime = false;
}

uint32_t CTimer::GetCurrentMillisecond() {
  return m_bUseRealTime ? ELTimer_GetMSec() : m_dwCurrentTime;
}

float CTimer::GetCurrentSecond() {
  if (m_bUseRealTime) return static_cast<float>(ELTimer_GetMSec()) / 1000.0f;
  return m_fCurrentTime;
}

uint32_t CTimer::GetElapsedMilliecond() {
  if (m_bUseRealTime) return m_dwElapsedTime;
  // Repeats the last fixed step; before the first Advance the index is 0, which gives 16.
  return 16 + static_cast<uint32_t>(m_index & 1);
}

float CTimer::GetElapsedSecond() {
  return static_cast<float>(GetElapsedMilliecond()) / 1000.0f;
}

void CTimer::ResetChampionLeagueTime() {
  m_bChampionLeagueTime = false;
  m_iChampionLeagueIndex = 0;
  m_fChampionLeagueTime = 0.0f;
  m_dwChampionLeagueTime = 0;
}
