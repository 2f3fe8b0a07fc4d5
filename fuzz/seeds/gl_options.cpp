// "nerim-gl.cfg" files: every key, comments, device filters and overlong lines.
#include <string>

#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(gl_options_fuzz) {
  seeds.Add("every key",
            "map=0\nbuf_orphan=1\nprogram_cache=0\nswap_interval=-3\nstream=7\nring_mb=65\nring_mb=8\n");
  seeds.Add("comments and blanks", "  # map=0\nmap 0\n\t stream \t=1\r\n\n");
  seeds.Add("device filters", "apple.stream=2\nadreno.ring_mb=16\nADRENO.map=0\nqualcomm.buf_orphan=1\n");
  seeds.Add("overlong line", "#" + std::string(170, 'x') + "map=0\nstream=1\nring_mb=64");
}
