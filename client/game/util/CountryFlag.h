#pragma once

// The country flags of chat lines, whispers and name tags: a country code comes from the server's
// packets and the scripts and names a picture of the packs, so only a code of letters and digits, at
// most 8 of them, names one; any other code has no flag.

#include <string>

bool IsCountryFlagCode(const std::string& code);
// "D:/tolv work/ui/intro/login/server_flag_<code>.sub"; empty for a code that names no flag.
std::string GetCountryFlagFileName(const std::string& code);
