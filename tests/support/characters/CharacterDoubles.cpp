/*
 * Stands in for the name tags: each call updates a plain map that tests can inspect and, while
 * record is on, adds a line of text to calls. The maps hold the latest state and the log holds the
 * order, so turning record off silences only the log.
 */
#include "characters/CharacterDoubles.h"

#include <cstdio>

namespace nerim::test::characters {

namespace character_doubles {

std::string Colour(const D3DXCOLOR& c) {
  char text[64];
  // Three fixed decimals make colours comparable as text: 1, 0.5, 0, 1 gives "(1.000 0.500 0.000
  // 1.000)".
  std::snprintf(text, sizeof text, "(%.3f %.3f %.3f %.3f)", c.r, c.g, c.b, c.a);
  return text;
}

}  // namespace character_doubles

void TextTailDouble::RegisterCharacterTextTail(DWORD guildID, DWORD vid, const D3DXCOLOR& colour,
                                               float height) {
  Tag& tag = tags[vid];
  // Registering a VID again starts afresh, dropping the title, level, flag and phone mark of its
  // earlier tag.
  tag = Tag();
  tag.guild = guildID;
  tag.colour = colour;
  tag.height = height;
  // The height is logged as a whole number, cut and not rounded: 187.9 reads 187.
  if (record)
    calls.push_back("Register(" + std::to_string(vid) + ", " + std::to_string(guildID) + ", " +
                    std::to_string(static_cast<int>(height)) + ")");
}

void TextTailDouble::DeleteCharacterTextTail(DWORD vid) {
  // The chat bubble lives in its own map and stays.
  tags.erase(vid);
  if (record) calls.push_back("Delete(" + std::to_string(vid) + ")");
}

void TextTailDouble::SetCharacterTextTailColor(DWORD vid, const D3DXCOLOR& colour) {
  // Indexing creates a missing tag, so Has is true afterwards even without a registration; the
  // attach and detach calls below do the same.
  tags[vid].colour = colour;
  if (record)
    calls.push_back("Color(" + std::to_string(vid) + ", " + character_doubles::Colour(colour) + ")");
}

void TextTailDouble::AttachTitle(DWORD vid, const char* title, const D3DXCOLOR& colour) {
  // A null title is stored as empty text, because std::string cannot be built from null.
  tags[vid].title = title ? title : "";
  tags[vid].titleColour = colour;
  if (record) calls.push_back("Title(" + std::to_string(vid) + ", " + tags[vid].title + ")");
}

void TextTailDouble::DetachTitle(DWORD vid) {
  tags[vid].title.clear();
  if (record) calls.push_back("DetachTitle(" + std::to_string(vid) + ")");
}

void TextTailDouble::AttachLevel(DWORD vid, const char* level, const D3DXCOLOR& colour) {
  tags[vid].level = level ? level : "";
  tags[vid].levelColour = colour;
  if (record) calls.push_back("Level(" + std::to_string(vid) + ", " + tags[vid].level + ")");
}

void TextTailDouble::DetachLevel(DWORD vid) {
  tags[vid].level.clear();
  if (record) calls.push_back("DetachLevel(" + std::to_string(vid) + ")");
}

void TextTailDouble::AttachFlag(DWORD vid, const char* country) {
  tags[vid].flag = country ? country : "";
  if (record) calls.push_back("Flag(" + std::to_string(vid) + ", " + tags[vid].flag + ")");
}

void TextTailDouble::DetachFlag(DWORD vid) {
  tags[vid].flag.clear();
  if (record) calls.push_back("DetachFlag(" + std::to_string(vid) + ")");
}

void TextTailDouble::AttachPhone(DWORD vid, bool on) {
  tags[vid].phone = on;
  if (record) calls.push_back("Phone(" + std::to_string(vid) + ", " + (on ? "1" : "0") + ")");
}

void TextTailDouble::RegisterChatTail(DWORD vid, const char* text) {
  // A newer line replaces the VID's earlier bubble; no tag is needed or made.
  bubbles[vid] = text ? text : "";
  if (record) calls.push_back("Chat(" + std::to_string(vid) + ", " + bubbles[vid] + ")");
}

std::vector<std::string> TextTailDouble::TakeCalls() {
  std::vector<std::string> out;
  // The swap leaves calls empty, so each take returns only what came since the last one.
  out.swap(calls);
  return out;
}

}  // namespace nerim::test::characters
