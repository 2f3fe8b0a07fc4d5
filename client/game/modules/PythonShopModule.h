#pragma once

// The script module shop: the open shop's tabs and items by position (tab x 40 + slot), its open
// flags as the scripts set them, and the player's private-shop stock with the request that builds
// the shop. A missing or bad argument answers None (Open counts a missing one as 0); a position
// outside the three tabs is logged and answers 0 (1 for the price type, (0, 0) for an attribute).
void initshop();
