#pragma once

// The unread-whisper badge: where the client would flash its window and mark the application for
// every sender whose whisper is unread. It asks once, at construction, whether the system is new
// enough (Windows 6.1, service pack 0); the platform answers that question as unsupported, so the
// badge stays disabled and every call returns at once. Game thread only.

#include <windows.h>

#include <string>

#include "AbstractBadgeNotification.h"
#include "Singleton.h"

class CBadgeNotificationManager : public CSingleton<CBadgeNotificationManager>,
                                  public IAbstractBadgeNotification {
 public:
  CBadgeNotificationManager();
  ~CBadgeNotificationManager() override;

  // The application's create step; true.
  bool Create();
  void Destroy();

  void ReceiveWhisper(const char* sender) override;
  void SeenWhisper(const char* sender);
  // The application's window became the active one.
  void ActivateApp();
  void Reset() override;
  void Update(WORD unreadCount);

  bool IsEnabled() const { return m_bEnabled; }

 private:
  bool m_bEnabled = false;
};
