// Dialogue scripts: letters and commands with arguments, and the syntax faults the parser reports.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(dialogue_script_fuzz) {
  seeds.Add("letters and commands", "Hi[ENTER][DELAY x;1|y;2]Bye[ENTER]\n[LETTER value;A]");
  seeds.Add("argument forms", "[C x;1|y][C x;1|y|][C    x;1|  y;2 ][C msg;a b][C na\nme;va\r\nlue]");
  seeds.Add("brackets", "[A [B]x][]a[RUN_CINEMA value;intro.txt]ok");
  seeds.Add("faults", "ab[ENTER\nx[C ;1|]");
}
