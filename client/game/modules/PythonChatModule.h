#pragma once

// The script module chat: the chat model's boards, history, colours and ignored names, the whisper
// windows, the flag under the mouse, two calls of the unread-whisper badge, and the coloured link
// text of an item hyperlink. A missing or wrongly typed required argument answers None and changes
// nothing; a board or whisper window that does not exist answers None (0 for the counts).

#include <string>

void initChat();

// "item:<number>:<seven values>[:<type>:<value>]..." as the coloured link a chat line carries, with
// the item's name; empty for any other text or an unknown item.
std::string GetLinkFromHyperlink(const std::string& hyperlink);
