#pragma once

// The script module chr: the scripts create and drive characters through the character manager
// (the selection and creation screens, previews, test commands). Most methods act on the manager's
// selected character and do nothing without one; the others on the character of a VID (an unknown
// VID answers the row's default) or on the main character. A missing or wrongly typed argument makes
// the call answer None, except where the method raises the interpreter's TypeError. Creations join
// the start-up loading thread first, whose tables they read.
void initchr();
