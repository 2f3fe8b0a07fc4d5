#pragma once

// Angles in degrees as the actors, the characters and the scripts turn them. A direction's angle is
// measured from the world's -y axis (the server's +y), growing towards +x. The functions keep their
// game's exact rules: results are not wrapped into 0..360, and the difference and the turning side
// are not symmetric in their two angles, because movement, the player's turning and the scripts agree
// on them as they are.

enum EDegreeDirection {
  DEGREE_DIRECTION_SAME = 0,
  DEGREE_DIRECTION_RIGHT = 1,
  DEGREE_DIRECTION_LEFT = 2,
};

float GetLinearInterpolation(float begin, float end, float t);
// From one angle to another the short way round; the result may leave 0..360 (350 to 10 passes 360).
float GetInterpolatedRotation(float begin, float end, float t);
// The angle of the way from (x1, y1) to (x2, y2), world axes; the offsets are floored first.
float GetDegreeFromPosition2(float x1, float y1, float x2, float y2);
float GetDegreeDifference(float a, float b);
// DEGREE_DIRECTION_RIGHT or DEGREE_DIRECTION_LEFT: which way a turns to reach b.
int GetRotatingDirection(float a, float b);
float CameraRotationToCharacterRotation(float cameraRotation);
