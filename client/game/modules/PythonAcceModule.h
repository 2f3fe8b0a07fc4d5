#pragma once

// Module "acce": the accessory combination window's state (CPythonAcce) and its requests. Bad
// arguments answer None (no error stays raised). Game thread only.
void initAcce();
