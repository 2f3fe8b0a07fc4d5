/*
 * Registers CArea::DestroySystem as the teardown for the TEARDOWN_AREA slot.
 */
#include "WorldResourceKinds.h"

#include "Area.h"
#include "PythonResource.h"

void RegisterWorldResourceKinds() {
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_AREA, CArea::DestroySystem);
}
