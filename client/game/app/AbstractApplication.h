#pragma once

// What the application object offers the layers below it (the text input, the quest events, the
// characters): the mouse, the clocks, the world's centre and the event cameras.

#include <windows.h>

#include <ctime>

#include "Singleton.h"
#include "d3dx9.h"

class IAbstractApplication : public TAbstractSingleton<IAbstractApplication> {
 public:
  // A camera placement as the quest scripts give it ("x", "y", "z", "up", "view", "cross", "rot",
  // "pitch", "distance").
  struct SCameraSetting {
    float x = 0.0f, y = 0.0f, z = 0.0f;  // the target, in the camera's coordinates
    float up = 0.0f;                     // vertical offset
    float view = 0.0f;                   // forward offset
    float cross = 0.0f;                  // sideways offset
    float rot = 0.0f;                    // roll, degrees
    float pitch = 0.0f;                  // degrees
    float distance = 0.0f;               // target to eye
  };

  IAbstractApplication() = default;
  ~IAbstractApplication() override = default;

  virtual void GetMousePosition(POINT* point) = 0;
  virtual float GetGlobalTime() = 0;
  virtual float GetGlobalElapsedTime() = 0;
  virtual void SkipRenderBuffering(DWORD milliseconds) = 0;
  virtual void SetServerTime(time_t serverTime) = 0;
  virtual void SetCenterPosition(float x, float y, float z) = 0;
  // The world's centre in the server's axes (y positive), where no main character says otherwise.
  virtual void GetCenterPosition(D3DXVECTOR3* position) const = 0;
  // The server's wall-clock time now (seconds), from the last time it sent.
  virtual time_t GetServerTimeStamp() = 0;
  virtual void SetEventCamera(const SCameraSetting& setting) = 0;
  virtual void BlendEventCamera(const SCameraSetting& setting, float seconds) = 0;
  virtual void SetDefaultCamera() = 0;
  virtual void RunIMEUpdate() = 0;
  virtual void RunIMETabEvent() = 0;
  virtual void RunIMEReturnEvent() = 0;
  virtual void RunIMEChangeCodePage() = 0;
  virtual void RunIMEOpenCandidateListEvent() = 0;
  virtual void RunIMECloseCandidateListEvent() = 0;
  virtual void RunIMEOpenReadingWndEvent() = 0;
  virtual void RunIMECloseReadingWndEvent() = 0;

  // ---- keys and the cursor, for the player's input. A host without a keyboard or a cursor of its
  // own (the tools, the tests' worlds) keeps these answers: no key held, the hardware cursor.
  // The key of a keyboard code (the scan codes the keyboard state keeps), as last read.
  virtual bool IsPressed(int /*key*/) { return false; }
  // The cursor's shape by number; false for an unknown one.
  virtual bool SetCursorNum(int /*number*/) { return false; }
  // 0: the system draws the cursor; 1: the game draws it.
  virtual int GetCursorMode() const { return 0; }
  // Hides or shows the cursor; liarCursor keeps the game's own cursor drawn while hidden.
  virtual void SetCursorVisible(int /*visible*/, bool /*liarCursor*/ = false) {}
  // Whether the application's window is in the foreground (voice chat is silent in the background).
  // A host without a window of its own counts as in the foreground.
  virtual bool IsActive() { return true; }
};
