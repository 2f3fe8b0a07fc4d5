// Checks of the script library "lib" as scripts/make-pylib.sh makes it, shared by the rooms that
// serve it loose and from an archive.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nerim::test {

// The files the library list names (comments and blanks left out).
std::vector<std::string> ListedPyLibFiles(const std::string& list);
// A script that imports every listed module and uses the ones whose work the client relies on; it
// leaves the modules' origins ("py", "pyc") in ORIGINS.
std::string ImportAllScript(const std::string& list);
// Runs body in a child whose working directory is a fresh data directory (the interpreter
// inherited from the test process, with nothing of "lib" imported yet).
void InChildDataDir(const std::function<void(const std::string& dir)>& body);

}  // namespace nerim::test
