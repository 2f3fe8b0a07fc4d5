// Seeds of shop_skin_fuzz: a skin table naming its ".msm" files (folder "s"), one with attaching data
// whose count runs past its children, a file without its base model, one without a group's end; the
// parts separated by NUL bytes.
#include <string>

#include "FuzzSeeds.h"

namespace {

std::string SkinFuzzParts(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (&part != parts.begin()) out += '\0';
    out += part;
  }
  return out;
}

}  // namespace

NERIM_FUZZ_SEEDS(shop_skin_fuzz) {
  const std::string msm =
      "BaseModelFileName \"shop.gr2\"\nGroup AttachingData\n{\n\tAttachingDataCount 4000000000\n"
      "\tGroup AttachingData00\n\t{\n\t\tAttachingDataType 2\n\t\tEffectScriptName \"a.mse\"\n"
      "\t\tAttachingBoneName \"Bip01\"\n\t\tEffectPosition 1 2 3\n\t\tEffectRotation 0 0 1\n\t}\n}\n";
  seeds.Add("two skins",
            SkinFuzzParts({"# skins\n0\ts\t0\n1\ts\t1\n12\t\ts\t2\n1x\ts\t3\n4294967296\ts\t0\n", msm,
                           "BaseModelFileName \"b.gr2\"\n", "Group AttachingData\n{\n", ""}));
  seeds.Add("a table alone", std::string("7\ts\t0\r\n7\ts\t1\n\t\n"));
}
