#pragma once

// Module "textTail": the scripts run the name tags' frame passes and register tags, bubbles and
// titles of their own (CPythonTextTail). A missing or wrongly typed argument answers None and
// changes nothing; without the name tags every call answers as if nothing were registered. Game
// thread only.
void initTextTail();
