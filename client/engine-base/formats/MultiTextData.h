#pragma once

// Line-based key files: "key value..." on one line, or a block "start key" ... "end" whose lines all
// become the key's values. Keys are lower-cased; the first definition of a key wins.

#include <map>
#include <string>
#include <vector>

typedef std::map<std::string, std::vector<std::string>> CTokenVectorMap;

// Reads path through the pack manager and adds its entries to tokens; false when the file is not found.
bool LoadMultipleTextData(const char* path, CTokenVectorMap& tokens);
