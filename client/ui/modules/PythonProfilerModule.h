#pragma once

// Module "profiler": takes the scripts' profiling marks and does nothing with them.
void initProfiler();
