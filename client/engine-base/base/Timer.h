#pragma once

// The engine's millisecond clock and the game clock. All values are unsigned 32-bit milliseconds
// and wrap after about 49.7 days; every difference is taken modulo 2^32. Game thread only.

#include <cstdint>

#include "Singleton.h"

// Where the clock reads the system's milliseconds: timeGetTime by default. Tests install their
// own source to drive the clock; nullptr restores timeGetTime.
typedef uint32_t (*TTimerTimeSource)();
void ELTimer_SetTimeSource(TTimerTimeSource source);

// Milliseconds since the CTimer was made (the raw system time before that).
uint32_t ELTimer_GetMSec();
// Records the engine clock at the start of the frame.
void ELTimer_SetFrameMSec();
uint32_t ELTimer_GetFrameMSec();
// Records the server's time against the game clock; 0 is ignored. Needs the CTimer: without it the
// program stops with the singleton check.
void ELTimer_SetServerMSec(uint32_t serverTime);
// The server's time now, estimated from the recorded pair. Needs the CTimer, as above.
uint32_t ELTimer_GetServerMSec();
// The server's time at the start of the frame.
uint32_t ELTimer_GetServerFrameMSec();

class CTimer : public CSingleton<CTimer> {
 public:
  CTimer();
  virtual ~CTimer();

  void Advance();
  void Adjust(int iTimeGap);
  void SetBaseTime();
  void UseCustomTime();

  uint32_t GetCurrentMillisecond();
  float GetCurrentSecond();
  uint32_t GetElapsedMilliecond();
  float GetElapsedSecond();

  void ResetChampionLeagueTime();

 protected:
  bool m_bUseRealTime;
  uint32_t m_dwCurrentTime;
  float m_fCurrentTime;
  uint32_t m_dwElapsedTime;
  int m_index;
  int m_iChampionLeagueIndex;

 public:
  // The match clock: the application sets the flag each frame while its queue is active and
  // reads the seconds.
  bool m_bChampionLeagueTime;
  float m_fChampionLeagueTime;

 protected:
  uint32_t m_dwChampionLeagueTime;
};
