/*
 * Keeps a single created flag; Create always returns true, even when repeated.
 */
#include "NetDevice.h"

CNetworkDevice::CNetworkDevice() : m_isCreated(false) {}

CNetworkDevice::~CNetworkDevice() {
  m_isCreated = false;
}

bool CNetworkDevice::Create() {
  m_isCreated = true;
  return true;
}
