/*
 * Serialises a list of entries into one pack string in a single pass. Entry data and index records
 * grow in two separate buffers, because the header in front needs the final data size to say where
 * the index starts; header, data and index are then joined. Overrides of offsets, sizes and count
 * change the recorded values only, not where the bytes really go.
 */
#include "writers/OverridePackWriter.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace nerim::test {

namespace {

void OverridePackWriterPut(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string ZlibCompress(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                bytes.size(), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

std::string WriteOverridePack(const std::vector<OverridePackEntry>& entries,
                              const OverridePackOptions& options) {
  std::string data;
  std::string index;
  for (const OverridePackEntry& e : entries) {
    const std::string stored = e.compressed ? e.rawStream.value_or(ZlibCompress(e.bytes)) : e.bytes;
    // Offsets count from the start of the pack: after the 20-byte header, 10 stored bytes in the
    // first entry put the second at 30.
    const uint64_t offset = OverridePackLayout::kHeaderSize + data.size();
    data += stored;
    OverridePackWriterPut(index, e.name.size(), 2);
    index += e.name;
    OverridePackWriterPut(index, e.dataOffset.value_or(offset), 8);
    OverridePackWriterPut(index, e.storedSize.value_or(static_cast<uint32_t>(stored.size())), 4);
    OverridePackWriterPut(index, e.uncompressedSize.value_or(static_cast<uint32_t>(e.bytes.size())), 4);
    OverridePackWriterPut(index, e.compressed ? 1 : 0, 1);
  }

  std::string out = options.magic.substr(0, 4);
  // Pads a short magic with zero bytes so that the later fields keep their offsets.
  out.resize(4, '\0');
  OverridePackWriterPut(out, options.version, 4);
  OverridePackWriterPut(out, options.entryCount.value_or(static_cast<uint32_t>(entries.size())), 4);
  OverridePackWriterPut(out, options.indexOffset.value_or(OverridePackLayout::kHeaderSize + data.size()), 8);
  out += data;
  out += index;
  // The clamp keeps the cut inside the index; the header still records the entry count and offset
  // of the full one.
  out.resize(out.size() - std::min(options.cutIndexBytes, index.size()));
  return out;
}

}  // namespace nerim::test
