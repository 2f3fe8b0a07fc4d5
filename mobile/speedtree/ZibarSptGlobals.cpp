/*
 * Keeps the process-wide state in one object, built on first use with identity wind matrices, and
 * stores the last error text, empty for null.
 */
#include "ZibarSptGlobals.h"

#include <cstring>

SZibarSptGlobals::SZibarSptGlobals() {
  ResetWindMatrices();
}

void SZibarSptGlobals::ResetWindMatrices() {
  for (float(&matrix)[16] : m_windMatrices) {
    std::memset(matrix, 0, sizeof matrix);
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
  }
}

SZibarSptGlobals& ZibarSptGlobals() {
  static SZibarSptGlobals globals;
  return globals;
}

void ZibarSptSetError(const char* message) {
  ZibarSptGlobals().m_lastError = message ? message : "";
}
