#pragma once

// Module "wiki": the encyclopedia's data (CPythonWiki) for its window: list sizes and entries by
// index, refine recipes, the drops of chests and monsters, the reverse search from an item to what
// drops it, and the fixed chest, boss and costume lists. Every function answers from memory;
// ReadData alone loads. Functions 0 to 11, 20 and 21 raise the bad-argument error on bad arguments,
// 12 to 19 answer None. Game thread only.
void initWiki();
