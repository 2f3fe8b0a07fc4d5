// Group/key scripts as effect and race files write them: nested groups, lists, quoted values, numbers
// of every kind the getters read, and the brace faults that fail a load.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(group_key_fuzz) {
  seeds.Add("effect script",
            "Group Effect\n{\n  Duration 2.5\n  Loop 1\n  Position 1.0 -2.5 3e2\n  Color 0.1 0.2 0.3 1\n"
            "  Group Mesh00\n  {\n    MeshFileName \"d:/ymir work/effect/a b.mse\"\n    Scale 1 1\n  }\n"
            "  Group Mesh01\n  {\n    Alpha 255\n  }\n}\n");
  seeds.Add("lists and keys",
            "List Items\n{\n sword shield\n\n  potion\n}\nCount 70000\nMinus -1\nBig 4294967295\n"
            "Mixed 12abc\nEmpty \"\"\nbool 0\n");
  seeds.Add("attaching data",
            "group attachingdata00\n{\nslot 0\n}\ngroup attachingdata01\n{\nslot 1\ngroup inner\n{\ndeep "
            "1\n}\n}\n");
  seeds.Add("brace faults", "GROUP a {\n k 1\n}\nafter 1\n}\nb 2\n");
  seeds.Add("windows lines", "group g\r\n{\r\n\tkey\t\"quoted value\"trailing\r\n}\r\nlist\r\ngroup\r\n");
}
