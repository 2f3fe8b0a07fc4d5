// Line tables: every kind of line break, tabs, quotes and blank lines; the first byte picks the
// target's delimiter set.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(line_table_fuzz) {
  seeds.Add("tab table", "0\tvnum\tname\tprice\r\n101\t19\t\"Long Sword\"\t1500\r\n\t\tempty first\t\r\n");
  seeds.Add("blank and tab separated", "\x01 a \t b\n\"quoted words\" tail\n\"open quote\n\n\nlast");
  seeds.Add("mixed breaks", "\x03one\r\ntwo\n\rthree\r\rfour\n\nfive;six;\"se;ven\"");
  seeds.Add("commas and a zero byte", std::string("\004a,b,,\"c,d\"x\ny\0z", 17));
}
