// Declarations filled in with their area.
#pragma once
