#pragma once

// Module "pack": the scripts test for and read their own files (sources, compiled modules and
// texts) through the pack manager.
void initpack();
