#pragma once

// The script module player: the local player's status, items and their windows, quick slots,
// skills, party, target, input, camera, emotions and event calendar, and the item checks that the
// inventory, refine, socket and combination windows ask. Positions of items are one integer (a cell
// of the inventory) or two (window, cell). Most rows answer None to a missing or wrongly typed
// argument; the rows that scripts must call right raise the interpreter's TypeError; a failure of
// the operation itself logs a RuntimeError with its text and answers None. Game thread only.
//
// The phone's additions (MoveToDirection, NerimAttackDirection, IsCameraMode) are registered first
// by the mobile modules, which create the module; initPlayer adds its rows to it.
void initPlayer();
