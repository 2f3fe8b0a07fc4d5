/*
 * Writes the skill levels record and cuts a client's byte stream into single requests.
 * TakeClientRequest looks up the first byte in kLayouts, works out the total size from the row's
 * shape, moves that many bytes into the result and has Fields describe them. U16At and the direct
 * indexing in Fields check no bounds, so they depend on the size having been settled first. A
 * stream that is still too short is left alone until more bytes arrive.
 */
#include "NetDemoPackets.h"

#include <cstring>
#include <iterator>

#include "NetOfflineshopPackets.h"

namespace nerim::test::net {

namespace packet {

Bytes SkillLevels(const std::map<uint8_t, std::pair<uint8_t, uint8_t>>& gradeAndLevel) {
  Writer w;
  w.U8(76);
  // The header and 255 entries of 6 bytes make 1 + 255 * 6 = 1531 bytes. A map key of 255 is past
  // the last entry and is not written.
  for (int skill = 0; skill < 255; ++skill) {
    const auto found = gradeAndLevel.find(static_cast<uint8_t>(skill));
    if (found == gradeAndLevel.end()) {
      // The record carries no skill numbers, so an absent skill must still fill its 6 bytes (1 + 1
      // + 4) or the entries after it would shift.
      w.Fill(6, 0);
    } else {
      w.U8(found->second.first).U8(found->second.second).Fill(4, 0);
    }
  }
  return w.bytes;
}

}  // namespace packet

namespace demo_requests {

// Low byte first: 0x34 0x12 reads as 0x1234. The caller must make sure that offset + 1 lies inside
// b.
uint16_t U16At(const Bytes& b, size_t offset) {
  return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

// Reads the same four bytes as signed, so 0xFFFFFFFF comes out as -1.
int32_t I32At(const Bytes& b, size_t offset) {
  return static_cast<int32_t>(ReadU32(b, offset));
}

// A NUL-terminated text in a field of size bytes (the whole field when it has no NUL), with bytes
// outside printable ASCII shown as '?': the line stays one line whatever the client wrote.
std::string TextAt(const Bytes& b, size_t offset, size_t size) {
  std::string text;
  for (size_t i = offset; i < offset + size && i < b.size() && b[i] != 0; ++i)
    text += (b[i] >= 0x20 && b[i] < 0x7F) ? static_cast<char>(b[i]) : '?';
  return text;
}

// Stops where TextAt would stop: at a NUL, at the end of the field or at the end of b. It lets
// Fields report how long a password is without copying it.
size_t TextLength(const Bytes& b, size_t offset, size_t size) {
  size_t n = 0;
  while (n < size && offset + n < b.size() && b[offset + n] != 0) ++n;
  return n;
}

// kBySubheader: a fixed size per sub-header (the second byte; ShopRequestSize).
enum class Shape { kFixed, kDynamic16, kBySubheader };

// The shop's requests (50) by sub-header: leave, buy, sell, sell a count; 0 for another.
size_t ShopRequestSize(uint8_t subheader) {
  // Indexed by sub-header; each size counts the header and sub-header bytes, so leave is just
  // those 2.
  static constexpr size_t kSizes[] = {2, 4, 3, 5};
  return subheader < std::size(kSizes) ? kSizes[subheader] : 0;
}

// The trade request: sub-header, a 64-bit argument, the display slot, an item position.
std::string TradeFields(const Bytes& b) {
  // The low half is at offset 2 and the high half at 6: halves of 0 and 1 give 4294967296. The
  // high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  const int64_t amount = static_cast<int64_t>(ReadU32(b, 2) | static_cast<uint64_t>(ReadU32(b, 6)) << 32);
  switch (b[1]) {
    case 0:
      return "start vid=" + std::to_string(amount);
    case 1:
      return "item window=" + std::to_string(b[11]) + " cell=" + std::to_string(U16At(b, 12)) +
             " slot=" + std::to_string(b[10]);
    case 3:
      return "gold=" + std::to_string(amount);
    case 4:
      return "accept";
    case 5:
      return "leave";
    case 6:
      return "cheque=" + std::to_string(amount);
    default:
      return "sub=" + std::to_string(b[1]);
  }
}

// One row of the framing table. The size includes the header byte, so a request that is nothing
// but its header has size 1.
struct Layout {
  uint8_t header;
  const char* name;
  Shape shape;
  size_t size;  // the fixed size, or the smallest total of a dynamic one
};

// A row's size must cover the last byte that its case in Fields reads: give-item reads its count
// at offset 8 and so needs 9. Headers must stay unique, since FindLayout returns the first match.
constexpr Layout kLayouts[] = {
    {1, "login", Shape::kFixed, 49},
    {2, "attack", Shape::kFixed, 8},
    {3, "chat", Shape::kDynamic16, 4},
    {6, "select", Shape::kFixed, 5},
    {7, "move", Shape::kFixed, 16},
    {8, "sync-position", Shape::kDynamic16, 3},
    {10, "enter-game", Shape::kFixed, 1},
    {11, "item-use", Shape::kFixed, 4},
    {12, "item-drop", Shape::kFixed, 8},
    {13, "item-move", Shape::kFixed, 8},
    {15, "item-pickup", Shape::kFixed, 5},
    {16, "quickslot-add", Shape::kFixed, 4},
    {17, "quickslot-del", Shape::kFixed, 2},
    {18, "quickslot-swap", Shape::kFixed, 3},
    {19, "whisper", Shape::kDynamic16, 28},
    {20, "item-drop2", Shape::kFixed, 9},
    {21, "item-destroy", Shape::kFixed, 4},
    {26, "on-click", Shape::kFixed, 5},
    {27, "trade", Shape::kFixed, 14},
    {28, "character-position", Shape::kFixed, 2},
    {29, "script-answer", Shape::kFixed, 2},
    {50, "shop", Shape::kBySubheader, 2},
    {51, "fly-targeting", Shape::kFixed, 13},
    {52, "use-skill", Shape::kFixed, 9},
    {53, "add-fly-targeting", Shape::kFixed, 13},
    {54, "shoot", Shape::kFixed, 2},
    {60, "item-use-to-item", Shape::kFixed, 7},
    {61, "target", Shape::kFixed, 5},
    {66, "script-button", Shape::kFixed, 5},
    {82, "fishing", Shape::kFixed, 2},
    {83, "give-item", Shape::kFixed, 9},
    {84, "offlineshop", Shape::kDynamic16, 4},
    {89, "target-info", Shape::kFixed, 5},
    {109, "login2", Shape::kFixed, 52},
    {111, "login3", Shape::kFixed, 117},
    {158, "machine-id", Shape::kFixed, 66},
    {207, "voice", Shape::kDynamic16, 38},
    {230, "loot-settings", Shape::kFixed, 93},
    {241, "client-version", Shape::kFixed, 67},
    {252, "handshake-ok", Shape::kFixed, 13},
    {254, "pong", Shape::kFixed, 1},
    {255, "handshake", Shape::kFixed, 13},
};

// The pointer refers to the static table and stays valid. A null result makes TakeClientRequest
// hand over the whole stream as unknown.
const Layout* FindLayout(uint8_t header) {
  for (const Layout& layout : kLayouts)
    if (layout.header == header) return &layout;
  return nullptr;
}

// b must be one whole request already cut to the layout's size. Headers with nothing to show, such
// as enter-game and pong, give an empty string, and the caller then adds no trailing space.
std::string Fields(const Layout& layout, const Bytes& b) {
  auto u32 = [&](size_t offset) { return std::to_string(ReadU32(b, offset)); };
  auto i32 = [&](size_t offset) { return std::to_string(I32At(b, offset)); };
  auto u8 = [&](size_t offset) { return std::to_string(b[offset]); };
  // An item position takes 3 bytes, one for the window and two for the cell, which is why a pair
  // of them sits at offsets 1 and 4.
  auto pos = [&](size_t offset) {
    return "window=" + u8(offset) + " cell=" + std::to_string(U16At(b, offset + 1));
  };
  switch (layout.header) {
    case 1:
      return "id=" + TextAt(b, 1, 31) + " password=(" + std::to_string(TextLength(b, 32, 17)) +
             " characters)";
    case 2:
      return "type=" + u8(1) + " victim=" + u32(2);
    case 3:
      return "type=" + u8(3) + " text=" + TextAt(b, 4, b.size() - 4);
    case 6:
      return "slot=" + u8(1) + " locale=" + TextAt(b, 2, 3);
    case 7:
      return "func=" + u8(1) + " arg=" + u8(2) + " rot=" + u8(3) + " x=" + i32(4) + " y=" + i32(8) +
             " time=" + u32(12);
    case 8: {
      // Each entry is 12 bytes after a 3-byte head, so 27 bytes hold (27 - 3) / 12 = 2 entries.
      // The loop skips a tail shorter than 12 bytes.
      std::string text = "count=" + std::to_string((b.size() - 3) / 12);
      for (size_t offset = 3; offset + 12 <= b.size(); offset += 12)
        text += " {vid=" + u32(offset) + " x=" + i32(offset + 4) + " y=" + i32(offset + 8) + "}";
      return text;
    }
    case 11:
    case 21:
      return pos(1);
    case 12:
      return pos(1) + " gold=" + u32(4);
    case 15:
      return "vid=" + u32(1);
    case 20:
      return pos(1) + " gold=" + u32(4) + " count=" + u8(8);
    case 60:
      return "from " + pos(1) + " to " + pos(4);
    case 82:
      return "direction=" + u8(1);
    case 83:
      return "to=" + u32(1) + " " + pos(5) + " count=" + u8(8);
    case 84:
      return DescribeOfflineshopRequest(b);
    case 13:
      return "from " + pos(1) + " to " + pos(4) + " count=" + u8(7);
    case 16:
      return "slot=" + u8(1) + " type=" + u8(2) + " position=" + u8(3);
    case 17:
      return "slot=" + u8(1);
    case 18:
      return "slot=" + u8(1) + " to=" + u8(2);
    case 19:
      // The table's minimum of 28 keeps this unsigned subtraction from wrapping; a whisper of
      // exactly 28 bytes has an empty text.
      return "to=" + TextAt(b, 3, 25) + " text=" + TextAt(b, 28, b.size() - 28);
    case 26:
    case 61:
    case 89:
      return "vid=" + u32(1);
    case 28:
      return "position=" + u8(1);
    case 29:
      return "answer=" + u8(1);
    case 27:
      return TradeFields(b);
    case 50:
      // ShopRequestSize has already turned away sub-headers above 3, so the default here is
      // sub-header 3.
      switch (b[1]) {
        case 0:
          return "leave";
        case 1:
          return "buy slot=" + u8(3);
        case 2:
          return "sell cell=" + u8(2);
        default:
          return "sell cell=" + std::to_string(U16At(b, 2)) + " count=" + u8(4);
      }
    case 66:
      return "quest=" + u32(1);
    case 51:
    case 53:
      return "target=" + u32(1) + " x=" + i32(5) + " y=" + i32(9);
    case 52:
      return "skill=" + u32(1) + " target=" + u32(5);
    case 54:
      return "type=" + u8(1);
    case 109:
      return "id=" + TextAt(b, 1, 31) + " key=(given)";
    case 111:
      // The password field covers offsets 32 to 48 and the version 65 to 97; the bytes between and
      // after them are not put in the text.
      return "id=" + TextAt(b, 1, 31) + " password=(" + std::to_string(TextLength(b, 32, 17)) +
             " characters) version=" + TextAt(b, 65, 33);
    case 158:
      return "(" + std::to_string(TextLength(b, 1, 65)) + " characters)";
    case 241:
      return "file=" + TextAt(b, 1, 33) + " stamp=" + TextAt(b, 34, 33);
    case 207:
      return "type=" + u8(7) + " encoded=" + u8(8) + " data=" + std::to_string(U16At(b, 3));
    case 252:
    case 255:
      return "handshake=" + u32(1) + " time=" + u32(5) + " delta=" + i32(9);
    default:
      return "";
  }
}

}  // namespace demo_requests

// Meant to be called in a loop until it returns false, since each call takes at most one request.
bool TakeClientRequest(Bytes* stream, ClientRequest* out) {
  using demo_requests::Shape;
  if (stream->empty()) return false;
  const uint8_t header = (*stream)[0];
  const demo_requests::Layout* layout = demo_requests::FindLayout(header);
  size_t size = 0;
  if (layout && layout->shape == Shape::kFixed) {
    size = layout->size;
  } else if (layout && layout->shape == Shape::kBySubheader) {
    // The sub-header decides the size, so a lone header byte has to wait for the next one.
    if (stream->size() < 2) return false;
    size = demo_requests::ShopRequestSize((*stream)[1]);
    if (size == 0) layout = nullptr;  // an unknown sub-header frames nothing
  } else if (layout) {
    // The 16-bit total follows the header, so three bytes are needed before it can be read.
    if (stream->size() < 3) return false;
    size = demo_requests::U16At(*stream, 1);
    if (size < layout->size) layout = nullptr;  // a total shorter than its head frames nothing
  }
  *out = ClientRequest();
  out->header = header;
  if (!layout) {
    // out->bytes was just reset to empty, so the swap hands over the whole rest and leaves the
    // stream empty, which ends a caller's loop.
    out->bytes.swap(*stream);
    out->text = std::to_string(header) + " unknown (" + std::to_string(out->bytes.size()) +
                " bytes that cannot be framed)";
    return true;
  }
  // Nothing has been removed yet, so the same call works once more bytes are appended. out has
  // already been reset here, while the earlier returns leave it as it was.
  if (stream->size() < size) return false;
  out->known = true;
  // The bytes are copied before the erase, and Fields then reads the copy, whose length is exactly
  // the request's size.
  out->bytes.assign(stream->begin(), stream->begin() + static_cast<std::ptrdiff_t>(size));
  stream->erase(stream->begin(), stream->begin() + static_cast<std::ptrdiff_t>(size));
  out->text = std::to_string(header) + " " + layout->name;
  const std::string fields = demo_requests::Fields(*layout, out->bytes);
  if (!fields.empty()) out->text += " " + fields;
  return true;
}

}  // namespace nerim::test::net
