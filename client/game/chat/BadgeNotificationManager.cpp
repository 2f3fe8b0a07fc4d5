#include "BadgeNotificationManager.h"

CBadgeNotificationManager::CBadgeNotificationManager() {
  // At least Windows 6.1 with service pack 0.
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 1;
  version.wServicePackMajor = 0;
  ULONGLONG conditions = 0;
  conditions = VerSetConditionMask(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
  conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
  conditions = VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  m_bEnabled = VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                                  conditions) != FALSE;
}

CBadgeNotificationManager::~CBadgeNotificationManager() = default;

bool CBadgeNotificationManager::Create() {
  return true;
}

// The badge has nothing to show on this platform: while disabled (always) nothing is kept or done.
void CBadgeNotificationManager::Destroy() {}

void CBadgeNotificationManager::ReceiveWhisper(const char*) {}

void CBadgeNotificationManager::SeenWhisper(const char*) {}

void CBadgeNotificationManager::ActivateApp() {}

void CBadgeNotificationManager::Reset() {}

void CBadgeNotificationManager::Update(WORD) {}
