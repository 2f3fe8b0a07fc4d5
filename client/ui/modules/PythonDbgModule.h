#pragma once

// Module "dbg": the scripts' lines in the engine's log, and their error text for the exception
// sender.
void initdbg();
