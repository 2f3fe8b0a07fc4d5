// Atlas mark files for atlas_marks_fuzz: the test's default file, keys with gaps, short lines,
// numbers of every form, blocks the reader knows from other files.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(atlas_marks_fuzz) {
  seeds.Add("marks", std::string_view("0\t1000\t2000\t20\n1\t3000\t4000\t9001\n2\t5000\t6000\t9257\n"
                                      "3\t7000\t8000\t20703\n4\t9000\t10000\t20707\n5\t1\t1\t777777\n"));
  seeds.Add("gaps and short lines", std::string_view("0 1 2 20\n1 3\n3 5 6 20\n\n2 7 8\n"));
  seeds.Add("numbers", std::string_view("0 nan inf 20\n1 -1e39 1e39 4294967296\n2 0x10 -0 -20\n"));
  seeds.Add("a block", std::string_view("start 0\n1 2 20\nend\n1 2 3 9001\r\n"));
}
