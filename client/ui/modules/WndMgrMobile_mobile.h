// The phone's additions to the wndMgr module (touch flags, window and slot icon scales, a few
// switches the desktop does not have) and the hooks through which slot windows apply the icon
// scales set from scripts when they draw. Game thread only.
#pragma once

#include <cstdint>

class CGraphicImageInstance;
namespace UI {
class CSlotWindow;
}

// Adds the methods to the module "wndMgr" (creating it when it does not exist yet).
void ZibarWndMgr_InitMobile();

// Before the window's base image is drawn at a slot: the base scale set for the window.
void ZibarSlot_BeforeBase(UI::CSlotWindow* window, CGraphicImageInstance* base);
// Before a slot's icon is drawn: the slot's own scale when it was set for the icon's image, else
// the window's unit scale. A slot scale set for another image is dropped.
void ZibarSlot_BeforeIcon(UI::CSlotWindow* window, uint32_t slotNumber, CGraphicImageInstance* icon);
// Half the side of the slot's cool-time box (16 for an unscaled 32-pixel cell).
float ZibarSlot_CoolHalf(UI::CSlotWindow* window, uint32_t slotNumber);
// The window goes: its scales go with it.
void ZibarSlot_Forget(UI::CSlotWindow* window);
