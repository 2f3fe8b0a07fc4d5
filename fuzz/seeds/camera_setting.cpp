// Camera files as app.SaveCameraSetting writes them, and the shapes the reader refuses.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(camera_setting_fuzz) {
  seeds.Add("saved",
            "CenterPos 10.000000 -20.000000 130.000000\nCameraSetting 1500.000000 20.000000 45.000000\n"
            "CmrPos 0.000000 0.000000 0.000000\n"
            "Line \"x;10|y;-20|z;130|distance;1500|pitch;20|rot;45|up;0|view;0|cross;0\"\n");
  seeds.Add("short", "centerpos 1 2\ncamerasetting 1 2 3\ncmrpos 1 2\n");
  seeds.Add("group", "Group Camera\n{\n\tCenterPos 1 2 3\n}\nCmrPos nan inf -0\n");
}
