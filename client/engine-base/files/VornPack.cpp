/*
 * Keeps the IV state of a classic pack and owns its hybrid-crypt policy, which is created with the
 * pack and survives Destroy.
 */
#include "VornPack.h"

#include "VornPackPolicy_CSHybridCrypt.h"

CVornPack::CVornPack() : m_pCSHybridCryptPolicy(new VornPackPolicy_CSHybridCrypt) {}

CVornPack::~CVornPack() {
  Destroy();
  delete m_pCSHybridCryptPolicy;
}

void CVornPack::Destroy() {
  m_IV.clear();
  m_bDecryptedIV = false;
}

bool CVornPack::DecryptIV(DWORD key) {
  if (m_IV.size() != kIVSize) return false;
  if (m_bDecryptedIV) return true;
  DWORD running = key;
  for (size_t i = 0; i < kIVSize; i += 4) {
    DWORD word = static_cast<DWORD>(m_IV[i]) | (static_cast<DWORD>(m_IV[i + 1]) << 8) |
                 (static_cast<DWORD>(m_IV[i + 2]) << 16) | (static_cast<DWORD>(m_IV[i + 3]) << 24);
    word ^= running;
    for (size_t b = 0; b < 4; ++b) m_IV[i + b] = static_cast<BYTE>(word >> (8 * b));
    // Advances after use, so word 0 is XORed with key itself and word 2 with key + 2 * kIVAddend,
    // modulo 2^32.
    running += kIVAddend;
  }
  m_bDecryptedIV = true;
  return true;
}
