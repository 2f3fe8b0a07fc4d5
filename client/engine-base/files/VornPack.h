#pragma once

// A classic pack. This client never opens one (its data is in the Plov archives); what remains is
// the IV that the network code may unscramble and the hybrid-crypt policy that receives the server's
// keys. The property manager embeds one.

#include <windows.h>

#include <vector>

class VornPackPolicy_CSHybridCrypt;

class CVornPack {
 public:
  // Added to the running XOR value after each IV word; the same wherever IVs are scrambled.
  static constexpr DWORD kIVAddend = 0x5D3A91C7u;
  static constexpr size_t kIVSize = 32;

  CVornPack();
  virtual ~CVornPack();
  CVornPack(const CVornPack&) = delete;
  CVornPack& operator=(const CVornPack&) = delete;

  // Back to the empty, unopened state.
  void Destroy();

  // Unscrambles the 32-byte IV once: each little-endian word is XORed with a running value that
  // starts at key and grows by kIVAddend. False when the IV is not 32 bytes long; a second call
  // changes nothing and returns true.
  bool DecryptIV(DWORD key);

  VornPackPolicy_CSHybridCrypt* GetPackPolicy_HybridCrypt() const { return m_pCSHybridCryptPolicy; }

 protected:
  std::vector<BYTE> m_IV;  // empty unless filled
  bool m_bDecryptedIV = false;

 private:
  VornPackPolicy_CSHybridCrypt* m_pCSHybridCryptPolicy;  // owned, never null
};
