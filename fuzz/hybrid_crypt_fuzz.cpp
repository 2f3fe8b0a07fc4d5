// Arbitrary bytes as the server's hybrid-crypt streams: the first byte picks the key-info or the
// supplementary-data stream (or one policy block), the rest is the stream, copied into a buffer of
// exactly its length so that any read past it is caught. Two classic packs are registered so that
// records can reach a policy.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VornPack.h"
#include "VornPackManager.h"
#include "VornPackPolicy_CSHybridCrypt.h"

namespace {

class FuzzPackManager : public CVornPackManager {
 public:
  FuzzPackManager() {
    m_PackMap["pack/alpha.vpk"] = new CVornPack;
    m_PackMap["d:\\client\\beta.vpk"] = new CVornPack;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPackManager* manager = new FuzzPackManager;
  if (size < 1) return 0;
  const std::vector<BYTE> stream(data + 1, data + size);
  switch (data[0] % 4) {
    case 0:
      manager->RetrieveHybridCryptPackKeys(stream.data(), stream.size());
      break;
    case 1:
      manager->RetrieveHybridCryptPackSDB(stream.data(), stream.size());
      break;
    case 2: {
      VornPackPolicy_CSHybridCrypt policy;
      policy.ReadCryptKeyInfoFromStream(stream.data(), stream.size());
      break;
    }
    default: {
      VornPackPolicy_CSHybridCrypt policy;
      policy.ReadSupplementatyDataBlockFromStream(stream.data(), stream.size());
      break;
    }
  }
  return 0;
}
