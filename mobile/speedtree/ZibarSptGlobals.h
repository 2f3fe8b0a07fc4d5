// The tree runtime's process-wide state: camera, clock, the two switches, the light and wind-matrix
// slots and the last error text. Game thread only.
#pragma once

#include <string>

struct SZibarSptGlobals {
  SZibarSptGlobals();

  float m_cameraPosition[3] = {0.0f, 0.0f, 0.0f};
  float m_cameraDirection[3] = {1.0f, 0.0f, 0.0f};
  float m_cameraAzimuth = 0.0f;
  float m_cameraPitch = 0.0f;
  float m_time = 0.0f;
  bool m_textureFlip = false;
  bool m_dropToBillboard = false;
  // Accepted and kept; nothing the runtime produces depends on them.
  bool m_lightEnabled[8] = {};
  float m_lights[8][16] = {};
  unsigned int m_windMatrixCount = 4;
  float m_windMatrices[32][16];
  std::string m_lastError;

  void ResetWindMatrices();
};

// Constructed on first use.
SZibarSptGlobals& ZibarSptGlobals();

// Stores the last error text; a null message stores an empty text.
void ZibarSptSetError(const char* message);
