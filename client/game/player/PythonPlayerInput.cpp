// The player's hands on the world: pointer buttons, keys and the mobile direction control become
// walks, attacks, clicks on characters, pick-ups, camera turns and fishing; what cannot be done at
// once (the character is too far) is reserved and finished by the frame step once it is close.
// Positions are pixel positions (the server's y); the ground picking answers world positions,
// whose y is flipped back here.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AbstractApplication.h"
#include "AbstractGroundItems.h"
#include "AbstractShopEntities.h"
#include "ActorInstance.h"
#include "AngleHelpers.h"
#include "Camera.h"
#include "CameraManager.h"
#include "GameUtil.h"
#include "InstanceBase.h"
#include "ItemData.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonCharacterManager.h"
#include "PythonNetworkStream.h"
#include "PythonPlayer.h"
#include "PythonPlayerEventHandler.h"
#include "Timer.h"
#include "WindowManager.h"

namespace python_player_input {

// Keyboard codes (the keyboard state's scan codes).
constexpr int kKeyLeftControl = 29;
constexpr int kKeyRightControl = 157;
constexpr int kKeyLeftShift = 42;
constexpr int kKeyUp = 200;
constexpr int kKeyDown = 208;
constexpr int kKeyLeft = 203;
constexpr int kKeyRight = 205;

constexpr int kCursorNormal = 0;
constexpr int kCursorCameraRotate = 11;
constexpr int kCursorModeHardware = 0;

constexpr float kPi = 3.14159265f;
// In seconds: the frame step subtracts the frame's elapsed time from it.
constexpr float kReservedGroundDelay = 0.1f;
constexpr float kItemReach = 20.0f;
constexpr float kMountedItemReach = 110.0f;
constexpr DWORD kCloseItemDistance = 300;
constexpr DWORD kMountedCloseItemDistance = 500;
// Items that only their owner may take, whatever the party.
constexpr DWORD kOwnerOnlyAntiFlags = 8320;
constexpr DWORD kFishingCancelGapMs = 500;
constexpr float kBackingOffDistance = 500.0f;

// Without an application no time passes: a reserved walk's delay does not run down and the camera
// does not roll.
float FrameElapsedSeconds() {
  IAbstractApplication* application = IAbstractApplication::ms_singleton;
  return application ? application->GetGlobalElapsedTime() : 0.0f;
}

bool IsKeyPressed(int key) {
  IAbstractApplication* application = IAbstractApplication::ms_singleton;
  return application && application->IsPressed(key);
}

CCamera* CurrentCamera() {
  CCameraManager* cameras = CCameraManager::ms_singleton;
  return cameras ? cameras->GetCurrentCamera() : nullptr;
}

bool IsMapReady() {
  CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
  return background && background->IsMapReady();
}

// On false the outputs are left as they were, so callers must initialise them.
bool MousePosition(int64_t* x, int64_t* y) {
  UI::CWindowManager* windows = UI::CWindowManager::ms_singleton;
  if (!windows) return false;
  windows->GetMousePosition(x, y);
  return true;
}

// Any angle into 0..360.
float FoldDegrees(float degrees) {
  // fmod keeps the sign of its input: -450 gives -90, which the next line lifts to 270.
  const float folded = std::fmod(degrees, 360.0f);
  return folded < 0.0f ? folded + 360.0f : folded;
}

}  // namespace python_player_input

// ---- pointer buttons

bool CPythonPlayer::NEW_SetMouseFunc(int button, int func) {
  if (button < 0 || button >= MBT_NUM) return false;
  // The function is stored unchecked; one that NEW_SetMouseState does not know is accepted there
  // and does nothing.
  m_aeMBFButton[button] = func;
  return true;
}

int CPythonPlayer::NEW_GetMouseFunc(int button) const {
  if (button < 0 || button >= MBT_NUM) return 0;
  return m_aeMBFButton[button];
}

// The result says whether the button exists, not whether anything was done: a walk refused by
// __CanMove still answers true.
bool CPythonPlayer::NEW_SetMouseState(int button, int state) {
  // Negative buttons are as foreign as those above the third.
  if (button < 0 || button >= MBT_NUM) return false;
  switch (m_aeMBFButton[button]) {
    case MBF_SMART:
      if (python_player_input::IsKeyPressed(python_player_input::kKeyLeftControl) ||
          python_player_input::IsKeyPressed(python_player_input::kKeyRightControl))
        NEW_Attack();
      else
        NEW_SetMouseSmartState(state, false);
      break;
    case MBF_MOVE:
      if (__CanMove()) NEW_SetMouseMoveState(state);
      break;
    case MBF_CAMERA:
      NEW_SetMouseCameraState(state);
      break;
    case MBF_ATTACK:
      NEW_Attack();
      break;
    case MBF_SKILL:
      // Left Control lends this button to the camera, for the press as well as the release.
      // Otherwise only the press counts, so one click does not use the skill twice.
      if (python_player_input::IsKeyPressed(python_player_input::kKeyLeftControl)) {
        NEW_SetMouseCameraState(state);
      } else if (state == MBS_PRESS) {
        // The target has to change first, so that the skill goes to the character under the
        // pointer and not to the previous one.
        __ChangeTargetToPickedInstance();
        __UseCurrentSkill();
      }
      break;
    case MBF_AUTO:
      NEW_SetMouseSmartState(state, true);
      break;
    default:
      break;
  }
  return true;
}

// A press is handled at once and also sets m_isSmtMov, which makes
// NEW_RefreshMouseWalkingDirection repeat the press each frame, so the walk follows the pointer. A
// click clears the flag and acts once.
void CPythonPlayer::NEW_SetMouseSmartState(int state, bool isAuto) {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return;
  if (m_isOpenPrivateShop) {
    // An open private shop also ends a held walk; otherwise the frame step would keep pressing.
    m_isSmtMov = false;
    return;
  }
  if (m_isProcessingEmotion || main->IsSleep()) return;
  if (state == MBS_CLICK) {
    m_isSmtMov = false;
    __OnClickSmart(*main, isAuto);
  } else if (state == MBS_PRESS) {
    m_isSmtMov = true;
    __OnPressSmart(*main, isAuto);
  }
}

// While m_isDirMov is set the frame step aims the walk at the pointer anew, so the character turns
// as the pointer moves.
void CPythonPlayer::NEW_SetMouseMoveState(int state) {
  if (state == MBS_CLICK) {
    NEW_Stop();
    m_isDirMov = false;
  } else if (state == MBS_PRESS) {
    NEW_MoveToMouseScreenDirection();
    m_isDirMov = true;
  }
}

// A press starts a camera drag and a click ends it. When EndDrag reports that the camera did not
// turn, the same click is treated as one on the character under the pointer.
void CPythonPlayer::NEW_SetMouseCameraState(int state) {
  CCamera* camera = python_player_input::CurrentCamera();
  if (!camera) return;
  IAbstractApplication* application = IAbstractApplication::ms_singleton;
  const bool mapReady = python_player_input::IsMapReady();

  if (state == MBS_PRESS) {
    int64_t x = 0, y = 0;
    python_player_input::MousePosition(&x, &y);
    camera->BeginDrag(static_cast<int>(x), static_cast<int>(y));
    // The drag itself starts without a loaded map; only the cursor change depends on it.
    if (mapReady && application) {
      application->SetCursorNum(python_player_input::kCursorCameraRotate);
      if (application->GetCursorMode() == python_player_input::kCursorModeHardware)
        application->SetCursorVisible(FALSE, true);
    }
    return;
  }
  if (state != MBS_CLICK) return;

  const bool turned = camera->EndDrag();
  // The cursor is restored before the early returns below, so it comes back whether the camera was
  // turned, a menu opens or nothing was picked.
  if (mapReady && application) {
    application->SetCursorNum(python_player_input::kCursorNormal);
    if (application->GetCursorMode() == python_player_input::kCursorModeHardware)
      application->SetCursorVisible(TRUE);
  }
  if (turned) return;

  // A plain click: the character under the pointer.
  DWORD picked = 0;
  // With Shift, a stone becomes the target and joins the auto-farm queue, while another character
  // only gets its menu and the target stays. Without Shift the target changes and the menu opens.
  if (python_player_input::IsKeyPressed(python_player_input::kKeyLeftShift)) {
    if (!__GetPickedActorID(&picked)) return;
    CInstanceBase* character = NEW_FindActorPtr(picked);
    if (character && (character->IsStone() || character->IsStoneV2())) {
      __ChangeTargetToPickedInstance();
      AutoFarmQuqueSet(true, picked);
      return;
    }
    OpenCharacterMenu(picked);
    return;
  }
  __ChangeTargetToPickedInstance();
  if (__GetPickedActorID(&picked)) OpenCharacterMenu(picked);
}

// Turning the mode on does nothing here. Turning it off runs the button's release, including its
// plain-click handling when the camera was not turned.
void CPythonPlayer::SetQuickCameraMode(bool on) {
  if (!on) NEW_SetMouseCameraState(MBS_CLICK);
}

// Ends a drag without the click handling of a normal release, so no target changes and no menu
// opens. The cursor is restored even when the map is not ready.
void CPythonPlayer::NEW_ResetCameraRotation() {
  if (CCamera* camera = python_player_input::CurrentCamera()) camera->EndDrag();
  IAbstractApplication* application = IAbstractApplication::ms_singleton;
  if (!application) return;
  application->SetCursorNum(python_player_input::kCursorNormal);
  if (application->GetCursorMode() == python_player_input::kCursorModeHardware)
    application->SetCursorVisible(TRUE);
}

// ---- what the pointer shows

bool CPythonPlayer::__GetPickedActorPtr(CInstanceBase** instance) {
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  CInstanceBase* picked = characters ? characters->OLD_GetPickedInstancePtr() : nullptr;
  if (!picked) return false;
  *instance = picked;
  return true;
}

bool CPythonPlayer::__GetPickedActorID(DWORD* vid) {
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  return characters && characters->OLD_GetPickedInstanceVID(vid);
}

bool CPythonPlayer::__GetPickedItemID(DWORD* id) {
  IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton;
  return items && items->GetPickedItemID(id);
}

bool CPythonPlayer::__GetPickedGroundPos(D3DXVECTOR3* position) {
  CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
  if (!background || !background->GetPickingPoint(position)) return false;
  // World (3200, -1200) becomes pixel position (3200, 1200), the form the distance and walk calls
  // on the main character take.
  position->y = -position->y;
  return true;
}

// ---- keys and directions

void CPythonPlayer::SetAttackKeyState(bool pressed) {
  CInstanceBase* main = NEW_GetMainActorPtr();
  // In fishing mode a press casts or ends fishing and does not set the held flag, or the frame
  // step would start attacking. Releases always reach the flag.
  if (pressed && main && main->IsFishingMode()) {
    NEW_Fishing();
    return;
  }
  m_isAtkKey = pressed;
}

void CPythonPlayer::NEW_SetSingleDIKKeyState(int keyCode, bool pressed) {
  // A key event that cancels fishing is used up: its direction flag is not recorded. If the cancel
  // is refused, for instance inside the gap, the key is handled as usual.
  if (NEW_CancelFishing()) return;
  switch (keyCode) {
    case python_player_input::kKeyUp:
      NEW_SetSingleDirKeyState(DIR_UP, pressed);
      break;
    case python_player_input::kKeyDown:
      NEW_SetSingleDirKeyState(DIR_DOWN, pressed);
      break;
    case python_player_input::kKeyLeft:
      NEW_SetSingleDirKeyState(DIR_LEFT, pressed);
      break;
    case python_player_input::kKeyRight:
      NEW_SetSingleDirKeyState(DIR_RIGHT, pressed);
      break;
    default:
      break;
  }
}

void CPythonPlayer::NEW_SetSingleDirKeyState(int direction, bool pressed) {
  switch (direction) {
    case DIR_UP:
      m_isUp = pressed;
      break;
    case DIR_DOWN:
      m_isDown = pressed;
      break;
    case DIR_LEFT:
      m_isLeft = pressed;
      break;
    case DIR_RIGHT:
      m_isRight = pressed;
      break;
    default:
      break;
  }
  // The flags are kept even when __CanMove refuses the walk below. The frame step repeats the call
  // while m_isDirKey is set, so a key held during an attack starts the walk once the character is
  // free.
  m_isDirKey = m_isUp || m_isDown || m_isLeft || m_isRight;
  NEW_SetMultiDirKeyState(m_isLeft, m_isRight, m_isUp, m_isDown);
}

void CPythonPlayer::NEW_SetMultiDirKeyState(bool left, bool right, bool up, bool down) {
  if (!__CanMove()) return;
  if (!left && !right && !up && !down) {
    NEW_Stop();
    return;
  }
  float rotation = 0.0f;
  if (!NEW_GetMultiKeyDirRotation(left, right, up, down, &rotation)) return;
  if (!NEW_MoveToDirection(rotation)) Tracen("CPythonPlayer::NEW_SetMultiKeyState - NEW_Move -> ERROR");
}

// Takes degrees from 0 to 360 relative to the screen. False means only that there is no main
// character; an open private shop or a locked character answers true without walking, so callers
// do not log an error.
bool CPythonPlayer::NEW_MoveToDirection(float screenDegrees) {
  if (m_isOpenPrivateShop) return true;
  // Walking by hand replaces what was reserved, even if the lock below then keeps the character in
  // place.
  __ClearReservedAction();
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return false;
  if (main->isLock() && !main->IsUsingMovingSkill()) return true;

  float direction = screenDegrees;
  if (CCamera* camera = python_player_input::CurrentCamera()) {
    // Read before the roll below, so this frame's walk uses the heading the player saw; the turned
    // camera counts from the next call.
    const float cameraRotation = CameraRotationToCharacterRotation(camera->GetRoll());
    if (m_isCameraFollowsWalk == 1) {
      // The camera swings toward the walk: by the side of the screen the walk leans to, fastest
      // for a walk straight sideways, and not at all straight ahead or back.
      const float signedDirection = direction > 180.0f ? direction - 360.0f : direction;
      // The lean runs from -90 to 90: 90 stays 90, 135 becomes 45, 180 becomes 0, and 225 (signed
      // -135) becomes -45.
      float lean = signedDirection;
      if (signedDirection > 90.0f)
        lean = 180.0f - signedDirection;
      else if (signedDirection < -90.0f)
        lean = -180.0f - signedDirection;
      // A lean of 90 rolls by minus elapsed time times speed, a lean of 45 by half of that. With
      // 0.02 seconds and speed 60 the full step is -1.2.
      camera->Roll(lean * (python_player_input::FrameElapsedSeconds() * m_fAutoCameraRotationSpeed) / -90.0f);
    }
    // The added 360 keeps the sum positive for a slightly negative camera rotation, as fmod would
    // keep the sign. Camera 300 and direction 90 give 750, which folds to 30.
    direction = std::fmod(cameraRotation + 360.0f + direction, 360.0f);
  }
  main->NEW_MoveToDirection(direction);
  return true;
}

bool CPythonPlayer::MoveToDirectionFromMobile(float degrees) {
  if (NEW_CancelFishing()) return false;
  if (!__CanMove()) return false;
  // Folded first because NEW_MoveToDirection takes off at most one turn when it works out the
  // lean: a control angle of -90 goes in as 270.
  return NEW_MoveToDirection(python_player_input::FoldDegrees(degrees));
}

void CPythonPlayer::NEW_MoveToMouseScreenDirection() {
  UI::CWindowManager* windows = UI::CWindowManager::ms_singleton;
  if (!windows) return;
  const int64_t width = windows->GetScreenWidth();
  const int64_t height = windows->GetScreenHeight();
  // No screen yet: no direction to take.
  if (width <= 0 || height <= 0) return;
  int64_t x = 0, y = 0;
  windows->GetMousePosition(&x, &y);
  float rotation = 0.0f;
  // The pointer is passed as a fraction of the screen, so the direction does not depend on the
  // resolution: x 400 on a width of 1600 gives 0.25.
  if (NEW_GetMouseDirRotation(static_cast<float>(x) / static_cast<float>(width),
                              static_cast<float>(y) / static_cast<float>(height), &rotation))
    NEW_MoveToDirection(rotation);
}

bool CPythonPlayer::__CanMove() {
  if (m_isProcessingEmotion) return false;
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return false;
  // A moving skill counts as able to move although CanMove refuses, so the player can steer while
  // it runs.
  return main->CanMove() || main->IsUsingMovingSkill();
}

// ---- presses and clicks

void CPythonPlayer::__OnPressSmart(CInstanceBase& main, bool isAuto) {
  // The first thing found under the pointer wins: item, other character, shop entity, ground, and
  // last the bare screen direction. This runs every frame while the button is held, so each branch
  // must bear being repeated.
  DWORD itemID = 0;
  if (__GetPickedItemID(&itemID)) {
    __OnPressItem(main, itemID);
    return;
  }
  DWORD vid = 0;
  // The player's own character is passed over, so a press on it falls through to the ground
  // behind.
  if (__GetPickedActorID(&vid) && vid != GetMainCharacterIndex()) {
    __OnPressActor(main, vid, isAuto);
    return;
  }
  DWORD shopVID = 0;
  IAbstractShopEntities* shops = IAbstractShopEntities::ms_singleton;
  // A press on a shop entity ends here without walking; the click in __OnClickSmart is what opens
  // the exchange with it.
  if (shops && shops->CheckPickedShopEntity(&shopVID)) return;
  D3DXVECTOR3 ground;
  if (__GetPickedGroundPos(&ground)) {
    __OnPressGround(main, ground);
    return;
  }
  __OnPressScreen(main);
}

// Same order as the press, but the player's own character is not passed over, and a click on
// nothing stops the walk.
void CPythonPlayer::__OnClickSmart(CInstanceBase& main, bool isAuto) {
  DWORD itemID = 0;
  if (__GetPickedItemID(&itemID)) {
    __OnClickItem(main, itemID);
    return;
  }
  DWORD vid = 0;
  if (__GetPickedActorID(&vid)) {
    __OnClickActor(main, vid, isAuto);
    return;
  }
  DWORD shopVID = 0;
  IAbstractShopEntities* shops = IAbstractShopEntities::ms_singleton;
  if (shops && shops->CheckPickedShopEntity(&shopVID)) {
    shops->SendOnClickShopEntity(shopVID);
    return;
  }
  D3DXVECTOR3 ground;
  if (__GetPickedGroundPos(&ground)) {
    __OnClickGround(main, ground);
    return;
  }
  main.NEW_Stop();
}

void CPythonPlayer::__OnPressItem(CInstanceBase& main, DWORD itemID) {
  if (itemID == 0) {
    Lognf(1, "CPythonPlayer::__OnPressItem - ALREADY PICKED ITEM");
    return;
  }
  // Both are cleared before the item is looked up, so pressing an item that has just vanished
  // still ends the earlier attack or errand.
  __ClearAutoAttackTargetActorID();
  __ClearReservedAction();
  IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton;
  D3DXVECTOR3 position;
  if (!items || !items->GetGroundItemPosition(itemID, &position)) return;
  if (main.NEW_IsClickableDistanceDestPixelPosition(position)) {
    main.NEW_Stop();
    SendClickItemPacket(itemID);
    return;
  }
  // No walk starts here: the frame step walks to the item and picks it up within reach.
  m_kReservedAction.eType = RESERVED_TYPE_ITEM;
  m_kReservedAction.dwItemID = itemID;
}

void CPythonPlayer::__OnPressActor(CInstanceBase& main, DWORD vid, bool isAuto) {
  // A reserved skill survives a press on the present target, and during a dash it is redirected to
  // the new one. In other cases the code goes on and the reservation is dropped.
  if (m_kReservedAction.eType == RESERVED_TYPE_SKILL) {
    if (__IsSameTargetVID(vid)) return;
    // Dashing toward a skill's target: the skill follows the new one.
    if (main.IsAffect(AFFECT_DASH)) {
      m_kReservedAction.dwTargetVID = vid;
      return;
    }
  }
  DWORD picked = 0;
  if (__GetPickedActorID(&picked)) SetTarget(picked, 1, false);

  __ClearReservedAction();
  if (!__CanAttack()) return;
  CInstanceBase* character = NEW_FindActorPtr(vid);
  if (!character) return;
  const bool attackable = main.IsAttackableInstance(*character);
  // Tested before the distance, so an archer who cannot shoot does not walk toward the target
  // first.
  if (main.IsBowMode() && attackable && !__CanShot(main, *character)) return;
  // Set before the distance test, so a target that must first be walked to is also kept for auto
  // attack.
  if (isAuto && attackable) m_dwAutoAttackTargetVID = vid;

  if (!main.NEW_IsClickableDistanceDestInstance(*character)) {
    __ReserveClickActor(vid);
    return;
  }
  // A character within reach that cannot be attacked gets nothing from a press; talking to it is
  // left to the click.
  if (!attackable) return;
  CPythonPlayerEventHandler::CNormalBowAttack_FlyEventHandler_AutoClear& bow =
      CPythonPlayerEventHandler::GetSingleton().GetNormalBowAttackFlyEventHandler(&main, character);
  main.NEW_AttackToDestInstanceDirection(*character, &bow);
}

void CPythonPlayer::__OnClickActor(CInstanceBase& main, DWORD vid, bool /*isAuto*/) {
  if (m_kReservedAction.eType == RESERVED_TYPE_SKILL) {
    if (__IsSameTargetVID(vid)) return;
    if (main.IsAffect(AFFECT_DASH)) {
      m_kReservedAction.dwTargetVID = vid;
      return;
    }
  }
  __ClearReservedAction();
  CInstanceBase* character = NEW_FindActorPtr(vid);
  if (!character) return;
  // Only attackable characters need __CanAttack, so others can be clicked while attacking is
  // impossible.
  if (main.IsAttackableInstance(*character) && !__CanAttack()) return;
  if (!main.NEW_IsClickableDistanceDestInstance(*character)) {
    __ReserveClickActor(vid);
    return;
  }
  // Within reach a click does not attack, as the press has already done so. Only an NPC is told of
  // the click, and the character then stops.
  if (character->IsNPC()) __SendClickActorPacket(*character);
  main.NEW_Stop();
}

void CPythonPlayer::__OnPressGround(CInstanceBase& main, const D3DXVECTOR3& position) {
  __ClearAutoAttackTargetActorID();
  __ClearReservedAction();

  // Auto attack, reservation and farm queue end before the fishing test, so a press that merely
  // cancels fishing ends them too.
  __EmptyAutoFarmQueue();

  if (NEW_CancelFishing()) return;
  // A spot this close is ignored, so the character does not jitter around the point under its
  // feet.
  if (main.NEW_GetDistanceFromDestPixelPosition(position) < m_fMovableGroundDistance) return;
  if (main.NEW_MoveToDestPixelPositionDirection(position)) return;
  // The character cannot walk yet (an attack is ending): walk once it can.
  m_kReservedAction.eType = RESERVED_TYPE_GROUND;
  m_kReservedAction.kPPosDst = position;
  m_kReservedAction.fDelay = python_player_input::kReservedGroundDelay;
}

void CPythonPlayer::__OnClickGround(CInstanceBase& main, const D3DXVECTOR3& position) {
  if (main.NEW_GetDistanceFromDestPixelPosition(position) < m_fMovableGroundDistance) return;
  // Unlike a press, a click reserves nothing when the walk is refused, and the marker appears only
  // if the walk really began.
  if (main.NEW_MoveToDestPixelPositionDirection(position)) __ShowPickedEffect(position);
}

void CPythonPlayer::__OnPressScreen(CInstanceBase& /*main*/) {
  __ClearReservedAction();
  NEW_MoveToMouseScreenDirection();
}

// ---- the reserved action's frame step

bool CPythonPlayer::NEW_IsEmptyReservedDelayTime(float elapsed) {
  // The delay stops at 0, so once it has run out later calls keep answering true.
  m_kReservedAction.fDelay -= elapsed;
  if (m_kReservedAction.fDelay > 0.0f) return false;
  m_kReservedAction.fDelay = 0.0f;
  return true;
}

// Must run every frame. The reserved action goes first and the held inputs after it, so a held
// button, key or direction can replace the reservation in the same frame.
void CPythonPlayer::NEW_RefreshMouseWalkingDirection() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return;

  switch (m_kReservedAction.eType) {
    case RESERVED_TYPE_GROUND:
      // The lock is tested first, so the delay runs down only in frames where the character is
      // free. With 0.1 reserved and frames of 0.04 seconds it goes 0.06, 0.02, below 0, and the
      // third free frame walks.
      if (!main->isLock() && NEW_IsEmptyReservedDelayTime(python_player_input::FrameElapsedSeconds())) {
        main->NEW_MoveToDestPixelPositionDirection(m_kReservedAction.kPPosDst);
        __ClearReservedAction();
      }
      break;
    case RESERVED_TYPE_ITEM: {
      IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton;
      D3DXVECTOR3 itemPosition;
      // An item that is gone by now, perhaps taken by someone else, drops to the clearing below
      // and nothing is sent.
      if (items && items->GetGroundItemPosition(m_kReservedAction.dwItemID, &itemPosition)) {
        const float reach = main->IsMountingHorse() || main->IsNewMount()
                                ? python_player_input::kMountedItemReach
                                : python_player_input::kItemReach;
        // Out of reach the walk is aimed anew each frame and the reservation stays: at distance 60
        // a character on foot goes on walking, while a mounted one already picks up.
        if (main->NEW_GetDistanceFromDestPixelPosition(itemPosition) >= reach) {
          main->NEW_MoveToDestPixelPositionDirection(itemPosition);
          break;
        }
        // The server checks the distance from where it last saw the character: tell it first.
        D3DXVECTOR3 position;
        main->NEW_GetPixelPosition(&position);
        if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton)
          network->SendCharacterStatePacket(position, main->GetRotation(), 0, 0);
        SendClickItemPacket(m_kReservedAction.dwItemID);
        main->NEW_Stop();
      }
      __ClearReservedAction();
      break;
    }
    case RESERVED_TYPE_ACTOR:
      __ReserveProcess_ClickActor();
      break;
    case RESERVED_TYPE_SKILL: {
      CInstanceBase* character = NEW_FindActorPtr(m_kReservedAction.dwTargetVID);
      if (!character) {
        __ClearReservedAction();
        break;
      }
      float distance = main->NEW_GetDistanceFromDestInstance(*character);
      // A huge character counts as closer, so the skill starts from farther off. The distance may
      // fall below 0, which is still in range.
      if (IS_HUGE_RACE(character->GetRace())) distance -= kHugeRaceShortening;
      if (distance >= static_cast<float>(m_kReservedAction.dwRange)) {
        main->NEW_MoveToDestInstanceDirection(*character);
        break;
      }
      SetTarget(m_kReservedAction.dwTargetVID, 1, false);
      // The reservation is cleared only when the skill was used; otherwise the next frame tries
      // again.
      if (__UseSkill(m_kReservedAction.dwSkillSlotIndex)) __ClearReservedAction();
      break;
    }
    default:
      break;
  }

  // The steps above may have cost the main character (a skill, a click): ask again.
  if (m_isSmtMov) {
    // Repeats pass false for isAuto, so holding the button never sets an auto-attack target; only
    // the press itself can.
    if (CInstanceBase* current = NEW_GetMainActorPtr()) __OnPressSmart(*current, false);
  }
  if (m_isDirMov) NEW_MoveToMouseScreenDirection();
  if (m_isDirKey) NEW_SetMultiDirKeyState(m_isLeft, m_isRight, m_isUp, m_isDown);
  if (m_isAtkKey) NEW_Attack();
  // Copied after the attack above, so it holds the combo step this frame ended with.
  if (CInstanceBase* current = NEW_GetMainActorPtr()) m_dwComboIndex = current->GetComboIndex();
}

// Called each frame while a character is reserved. It keeps the reservation while still walking or
// dashing; every other way out clears it.
void CPythonPlayer::__ReserveProcess_ClickActor() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  CInstanceBase* character = NEW_FindActorPtr(m_kReservedAction.dwTargetVID);
  if (!main || !character) {
    __ClearReservedAction();
    return;
  }
  if (!main->NEW_IsClickableDistanceDestInstance(*character)) {
    main->NEW_MoveToDestInstanceDirection(*character);
    return;
  }
  // On arrival a character that cannot be attacked is clicked instead, whether or not it is an
  // NPC.
  if (!main->IsAttackableInstance(*character)) {
    main->NEW_Stop();
    __SendClickActorPacket(*character);
    __ClearReservedAction();
    return;
  }
  if (character->IsDead()) {
    __ClearReservedAction();
    return;
  }
  // The player's own safe zone is tested first, so if both stand in one the window hears IN_SAFE.
  if (main->IsInSafe()) {
    __CallGameWindow("OnCannotAttack", "(is)", GetMainCharacterIndex(), "IN_SAFE");
    main->NEW_Stop();
    __ClearReservedAction();
    return;
  }
  if (character->IsInSafe()) {
    __CallGameWindow("OnCannotAttack", "(is)", GetMainCharacterIndex(), "DEST_IN_SAFE");
    main->NEW_Stop();
    __ClearReservedAction();
    return;
  }
  // The reservation stays during a dash, so the attack follows in the first frame after it ends.
  if (main->IsAffect(AFFECT_DASH)) return;
  if (main->IsBowMode() && !__HasEnoughArrow()) {
    __CallGameWindow("OnCannotShot", "(is)", GetMainCharacterIndex(), "EMPTY_ARROW");
    main->NEW_Stop();
    __ClearReservedAction();
    return;
  }
  const DWORD vid = m_kReservedAction.dwTargetVID;
  if (!__IsSameTargetVID(vid)) SetTarget(vid, 1, false);
  main->NEW_AttackToDestInstanceDirection(*character);
  __ClearReservedAction();
}

// ---- ground items

void CPythonPlayer::SendClickItemPacket(DWORD itemID) {
  if (m_isObserverMode) return;
  IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton;
  const char* owner = nullptr;
  if (!items || !items->GetOwnership(itemID, &owner)) return;
  // A missing or empty owner means that anyone may take the item, and the player's own name passes
  // as well; both skip the item data, so an unknown item does not stop them.
  if (owner && owner[0] != '\0' && std::strcmp(owner, m_stName.c_str()) != 0) {
    CItemData* data = FindItemData(items->GetVirtualNumberOfGroundItem(itemID));
    if (!data) {
      TraceError("CPythonPlayer::SendClickItemPacket(dwIID=%d) : Non-exist item.", static_cast<int>(itemID));
      return;
    }
    // Someone else's item needs both: its owner in the party and none of the owner-only flags
    // reported. A refusal is shown to the player here and no request is sent.
    if (!IsPartyMemberByName(owner) || data->IsAntiFlag(python_player_input::kOwnerOnlyAntiFlags)) {
      __CallGameWindow("OnCannotPickItem", "()");
      return;
    }
  }
  if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton)
    network->SendItemPickUpPacket(itemID);
}

void CPythonPlayer::PickCloseItem() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton;
  if (!main || !items) return;
  D3DXVECTOR3 position;
  main->NEW_GetPixelPosition(&position);
  const DWORD distance = main->IsMountingHorse() ? python_player_input::kMountedCloseItemDistance
                                                 : python_player_input::kCloseItemDistance;
  DWORD itemID = 0;
  if (items->GetCloseItem(position, &itemID, distance)) SendClickItemPacket(itemID);
}

void CPythonPlayer::PickCloseItemVector() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton;
  if (!main || !items) return;
  D3DXVECTOR3 position;
  main->NEW_GetPixelPosition(&position);
  std::vector<DWORD> itemIDs;
  if (!items->GetCloseItemVector(m_stName, position, &itemIDs)) return;
  // Every item passes the ownership checks on its own, so one refusal does not stop the rest.
  for (DWORD itemID : itemIDs) SendClickItemPacket(itemID);
}

// ---- fishing

void CPythonPlayer::NEW_Fishing() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return;
  CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton;
  // The same call starts and ends fishing: while the character fishes it sends 0, as
  // NEW_CancelFishing does, but without that method's gap.
  if (main->GetGraphicThingInstanceRef().IsFishing()) {
    if (network) network->SendFishingPacket(0);
    return;
  }
  if (!main->CanFishing()) return;
  int rotation = 0;
  if (main->GetFishingRot(&rotation)) {
    if (network) network->SendFishingPacket(rotation);
  } else {
    __CallGameWindow("OnFishingWrongPlace", "()");
  }
}

// True means that the cancel was sent, and callers then treat the input as used up. False covers
// not fishing, too soon after the last cancel and a failed send.
bool CPythonPlayer::NEW_CancelFishing() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main || !main->GetGraphicThingInstanceRef().IsFishing()) return false;
  // The unsigned difference survives the wrap: a cancel at 0xFFFFFF00 and now at 0x100 are 512 ms
  // apart, so a new one is allowed.
  const DWORD now = __ClockMs();
  // One gap for every path that cancels; the clock may wrap.
  if (m_isFishingCancelled && now - m_dwLastFishingCancelTime < python_player_input::kFishingCancelGapMs)
    return false;
  CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton;
  if (!network || !network->SendFishingPacket(0)) return false;
  // Noted only after a successful send, so a failed one does not start the gap and the next input
  // may try again.
  m_dwLastFishingCancelTime = now;
  m_isFishingCancelled = true;
  return true;
}

// ---- backing away

void CPythonPlayer::MoveBackwards() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return;
  D3DXVECTOR3 position;
  main->NEW_GetPixelPosition(&position);
  NEW_Stop();
  // The rotation is in degrees; the step needs radians once. A character facing r steps along
  // (sin r, cos r) in pixel axes, so the opposite facing walks back the way it came.
  const float backwards = python_player_input::FoldDegrees(main->GetRotation() + 180.0f);
  // The character turns round and walks forward; it does not step back while facing the same way.
  // Facing 270 becomes 90, where the sine is 1 and the cosine 0, so the destination lies 500
  // further along x.
  main->SetRotation(backwards);
  const float radians = backwards * python_player_input::kPi / 180.0f;
  const D3DXVECTOR3 destination(position.x + python_player_input::kBackingOffDistance * std::sin(radians),
                                position.y + python_player_input::kBackingOffDistance * std::cos(radians),
                                position.z);
  main->NEW_MoveToDestPixelPositionDirection(destination);
}
