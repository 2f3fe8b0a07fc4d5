// The "-cs" token of the client's command line as the launcher writes it: the text scrambled the
// way the engine's Base64 decoder undoes it, then standard Base64 with '=' fill.
#pragma once

#include <string>

namespace nerim::test {

std::string Base64(const std::string& bytes);
std::string EncodeCommandLineToken(const std::string& text);

}  // namespace nerim::test
