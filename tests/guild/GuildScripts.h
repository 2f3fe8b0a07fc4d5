// The guild room's script side: the guild and net modules registered in the tests' one interpreter
// (which the network session's support starts), once, before a test reads them.
#pragma once

namespace nerim::test::guild {

void InstallGuildScripts();

}  // namespace nerim::test::guild
