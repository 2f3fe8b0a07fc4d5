// The input language of text_tail_fuzz, shared by the target and its seed maker. Each step is one
// byte: below 0xE0 a call of the textTail module (its index in kTextTailCalls) in the language of
// grp_fuzz (seeds/grp_calls.h: an argument count byte, tagged arguments; the handle tags name the
// input's VIDs); from 0xE0 an operation of the name tags' own callers (kTextTailOps), its arguments
// as plain bytes: VIDs and item ids as one byte, texts as a length byte and the bytes, colours as
// four bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "grp_calls.h"

namespace nerim::fuzz::text_tail {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kTextTailCalls[] = {
    "textTail.Clear", "textTail.UpdateAllTextTail", "textTail.UpdateShowingTextTail", "textTail.Render",
    "textTail.ShowCharacterTextTail", "textTail.ShowItemTextTail", "textTail.GetPosition", "textTail.IsChat",
    "textTail.ArrangeTextTail", "textTail.HideAllTextTail", "textTail.ShowAllTextTail", "textTail.Pick",
    "textTail.SelectItemName", "textTail.EnablePKTitle", "textTail.RegisterCharacterTextTail",
    "textTail.RegisterChatTail", "textTail.RegisterInfoTail", "textTail.AttachTitle", "textTail.Initialize",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kTextTailCallCount = sizeof kTextTailCalls / sizeof kTextTailCalls[0];

inline constexpr uint8_t kFirstOp = 0xE0;
enum EOp : uint8_t {
  kRegisterCharacter,  // guild, vid, colour, height byte
  kDeleteCharacter,    // vid
  kRegisterItem,       // id, text, owned (the main character's actor) or not
  kItemOwner,          // id, text
  kDeleteItem,         // id
  kChat,               // vid, text
  kInfo,               // vid, text
  kAttachTitle,        // vid, text, colour
  kDetachTitle,        // vid
  kAttachLevel,        // vid, text, colour
  kDetachLevel,        // vid
  kAttachFlag,         // vid, text
  kDetachFlag,         // vid
  kAttachPhone,        // vid, show
  kEnablePKTitle,      // value
  kCharacterColour,    // vid, colour
  kTime,               // two bytes of milliseconds, little-endian
  kDeleteInstance,     // vid: the character goes, its tag with it
  kInputBlock,         // on or off
  kOpCount,
};

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kTextTailDestroyers[] = {"textTail.Clear", "text_tail_fuzz.DeleteInstance"};

// Writes inputs for the seed maker: calls of the module through a grp-style writer, and operations.
class TailWriter {
 public:
  TailWriter& Calls(const grp::TableCallWriter& calls) {
    bytes_.insert(bytes_.end(), calls.bytes().begin(), calls.bytes().end());
    return *this;
  }
  TailWriter& Op(EOp op) {
    bytes_.push_back(uint8_t(kFirstOp + op));
    return *this;
  }
  TailWriter& Byte(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  TailWriter& Text(const std::string& text) {
    bytes_.push_back(uint8_t(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + (text.size() & 0xFF));
    return *this;
  }
  TailWriter& Colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Byte(r).Byte(g).Byte(b).Byte(a); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kTextTailCalls, kTextTailDestroyers) {}
};

}  // namespace nerim::fuzz::text_tail
