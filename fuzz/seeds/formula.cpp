// Formulas as skill data holds them: operators, functions, variables; a second line is a second
// formula on the same object.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(formula_fuzz) {
  seeds.Add("operators", "(2+3)*4-2^3^2/10%4\n-2*3+1");
  seeds.Add("skill", "k*(atk+min(lv,90)*1.5)\n(lv*2+str)*number(1,5)");
  seeds.Add("functions", "max(1,abs(-a))+sqrt(b)+floor(7.5%2)+irandom(1,3)\nfrandom(0.5,2)");
  seeds.Add("faults", "2*(3\n)+");
}
