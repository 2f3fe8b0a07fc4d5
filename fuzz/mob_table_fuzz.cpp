// Arbitrary bytes as a monster table: the whole file (header, sizes, the block), or records wrapped
// into a valid table under the fuzz key with a count of the input's choosing, so that the record
// size rule and every form's conversion are reached; then the records looked up.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ActorFuzzWorld.h"
#include "PythonNonPlayer.h"
#include "TableKeys.h"
#include "lzo.h"
#include "seeds/GameTableFuzz.h"
#include "writers/CompressedBlockWriter.h"

namespace {

std::vector<uint8_t> MobTableAround(const uint8_t* records, size_t size, uint32_t count) {
  const std::vector<uint8_t> block = nerim::test::WrapCompressedBlock(
      nerim::test::CompressLzo1x1(records, size), static_cast<uint32_t>(size), nerim::fuzz::kFuzzMobProtoKey);
  std::vector<uint8_t> file = {'Q', 'M', 'P', 'T'};
  for (uint32_t v : {count, static_cast<uint32_t>(block.size())})
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  file.insert(file.end(), block.begin(), block.end());
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nerim::fuzz::ActorFuzzWorld* world = new nerim::fuzz::ActorFuzzWorld("mob-table-fuzz");
  static CLZO* lzo = new CLZO;
  static CPythonNonPlayer* mobs = new CPythonNonPlayer;
  (void)world;
  (void)lzo;
  TableKeys_SetMobProtoKey(nerim::fuzz::kFuzzMobProtoKey);
  if (size < 2 || size > (1u << 18)) return 0;

  bool written;
  std::vector<DWORD> vnums = {0};
  if ((data[0] & 1) == nerim::fuzz::kTableFileInput) {
    written = nerim::fuzz::WriteFuzzFile("tables/mob_proto", data + 1, size - 1);
  } else {
    const uint32_t count = data[1];
    const std::vector<uint8_t> file = MobTableAround(data + 2, size - 2, count);
    written = nerim::fuzz::WriteFuzzFile("tables/mob_proto", file.data(), file.size());
    // The vnums at the start of the records of each size.
    for (uint32_t recordSize : {235u, 255u, 256u, 262u, 263u}) {
      for (size_t at = 2; at + 4 <= size; at += recordSize) {
        DWORD vnum;
        std::memcpy(&vnum, data + at, 4);
        vnums.push_back(vnum);
      }
    }
  }
  if (!written) return 0;
  mobs->LoadNonPlayerData("tables/mob_proto");

  size_t sum = mobs->GetMonsterCount();
  for (DWORD vnum : vnums) {
    if (const CPythonNonPlayer::SMobTable_r255* table = mobs->GetTable(vnum)) {
      // The texts end inside their fields.
      sum += strnlen(table->szName, sizeof table->szName) + std::strlen(table->szLocaleName) +
             std::strlen(table->szFolder);
      if (table->szName[sizeof table->szName - 1] != 0) __builtin_trap();
    }
    sum += std::strlen(mobs->GetMonsterName(vnum)) + mobs->GetMonsterLevel(vnum) +
           mobs->GetMobResist(vnum, 10) + mobs->GetMobResist(vnum, 11) + mobs->GetEventType(vnum) +
           (mobs->IsAggressive(vnum) ? 1 : 0);
  }
  if (sum == 0xFFFFFFFFu) std::puts("");
  mobs->Destroy();
  return 0;
}
