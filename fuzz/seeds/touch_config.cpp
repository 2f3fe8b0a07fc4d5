// "touch.cfg" as the client writes it, edited by hand, and cut short.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(touch_config_fuzz) {
  seeds.Add("as written",
            "MOBILE_HUD 1\nDEAD_ZONE 0.150\nJOYSTICK_SIZE 0.0\nATTACK_SIZE 0.0\nRETURN_PITCH 14.00\n"
            "CAMERA_RETURN 0\nDRAG_SENS 1.000\nPINCH_SENS 1.000\n");
  seeds.Add("by hand", " DRAG_SENS\t2.5\r\nUNKNOWN 7\nPINCH_SENS 1e3\nCAMERA_RETURN 1.9\nRETURN_PITCH -0x1p3\n");
  seeds.Add("stops early", "DEAD_ZONE 0.2\nJOYSTICK_SIZE big\nATTACK_SIZE 100\n");
  seeds.Add("not finite", "DRAG_SENS nan\nPINCH_SENS inf\nMOBILE_HUD 1e40\n");
}
