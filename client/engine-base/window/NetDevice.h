#pragma once

// Network start-up: nothing needs starting on the device, so the device only remembers that it was
// created.
class CNetworkDevice {
 public:
  CNetworkDevice();
  virtual ~CNetworkDevice();

  bool Create();

 protected:
  bool m_isCreated;
};
