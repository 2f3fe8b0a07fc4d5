#pragma once

// The script module exchange: both sides of the running trade as the trade state holds them (slot
// arguments are read as int and only their low byte is used, so 256 reads slot 0), the trade
// window's gold-entry mode, and "InitTrading", which only marks the trade closed. A missing or
// wrongly typed argument answers None.
void initTrade();
