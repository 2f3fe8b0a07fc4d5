// The input language of grp_fuzz, shared by the target and its seed maker: a sequence of script
// calls, each one byte naming the function (an index into kGrpCalls, modulo its size), one byte
// with the argument count (modulo 13), then the arguments, each a tag byte and its payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace nerim::fuzz::grp {

// The row of a module target's table that arms the cycle collector for the next call
// (ScriptCollector.h): its arguments are the destroyer's index among the target's destroyers (one
// past the last empties the call's lists and dicts) and the count of containers the call makes first.
inline constexpr const char kCollectorArm[] = "collector.Arm";

// clang-format off
inline constexpr const char* kGrpCalls[] = {
    "grp.InitScreenEffect", "grp.Culling", "grp.ClearDepthBuffer", "grp.Identity", "grp.GenerateColor",
    "grp.PopState", "grp.PushState", "grp.PushMatrix", "grp.PopMatrix", "grp.Translate", "grp.Rotate",
    "grp.SetColorRenderState", "grp.SetAroundCamera", "grp.SetPositionCamera", "grp.SetEyeCamera",
    "grp.SetPerspective", "grp.SetOrtho2d", "grp.SetOrtho3d", "grp.SetColor", "grp.SetAlpha",
    "grp.SetDiffuseColor", "grp.SetClearColor", "grp.GetCursorPosition3d", "grp.SetCursorPosition",
    "grp.RenderLine", "grp.RenderBox", "grp.RenderRoundBox", "grp.RenderBox3d", "grp.RenderBar",
    "grp.RenderBar3d", "grp.RenderGradationBar", "grp.RenderCube", "grp.RenderDownButton", "grp.RenderUpButton",
    "grp.GetAvailableMemory", "grp.SaveScreenShot", "grp.SaveScreenShotToPath", "grp.SetGamma",
    "grp.SetInterfaceRenderState", "grp.SetGameRenderState", "grp.SetViewport", "grp.RestoreViewport",
    "grp.SetOmniLight", "grp.GetCameraPosition", "grp.GetTargetPosition", "grp.CreateTextBar",
    "grp.CreateBigTextBar", "grp.DestroyTextBar", "grp.RenderTextBar", "grp.TextBarTextOut",
    "grp.TextBarSetTextColor", "grp.TextBarGetTextExtent", "grp.ClearTextBar", "grp.SetTextBarClipRect",
    "grpImage.Render", "grpImage.SetPosition", "grpImage.Generate", "grpImage.GenerateExpanded",
    "grpImage.GenerateFromHandle", "grpImage.Delete", "grpImage.DeleteExpanded", "grpImage.SetFileName",
    "grpImage.SetOrigin", "grpImage.SetRotation", "grpImage.SetScale", "grpImage.SetRenderingRect",
    "grpImage.SetDiffuseColor", "grpImage.GetWidth", "grpImage.GetHeight", "grpText.Update", "grpText.Render",
    "grpText.Generate", "grpText.Destroy", "grpText.SetFontName", "grpText.SetFontColor",
    "grpText.SetOutLineColor", "grpText.SetSecret", "grpText.SetOutline", "grpText.SetText", "grpText.GetText",
    "grpText.GetSize", "grpText.SetPosition", "grpText.ShowCursor", "grpText.HideCursor",
    "grpText.SetHorizontalAlign", "grpText.SetVerticalAlign", "grpText.SetMax",
    "grpText.GetSplitingTextLineCount", "grpText.GetSplitingTextLine", "grpText.PixelPositionToCharacterPosition",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kGrpCallCount = sizeof kGrpCalls / sizeof kGrpCalls[0];

// What the killers and the armed collector of grp_fuzz destroy handles with: text instances, image
// instances, expanded image instances and text bars; then the item and skill modules' icon
// deleters, which take image instances too.
inline constexpr const char* kGrpDestroyers[] = {"grpText.Destroy",         "grpImage.Delete",
                                                 "grpImage.DeleteExpanded", "grp.DestroyTextBar",
                                                 "item.DeleteIconInstance", "skill.DeleteIconInstance"};

// Argument tags (the tag byte modulo kTagCount).
enum ETag : uint8_t {
  kInt8,     // 1 byte, signed
  kInt32,    // 4 bytes, little-endian
  kInt64,    // 8 bytes, a long
  kFloat,    // 4 bytes of a float (NaN and infinities included)
  kBytes,    // a length byte and that many bytes: a byte string
  kUnicode,  // the same as a unicode string
  kNone,
  kHandle,      // 1 byte: a handle an earlier call of the input answered (0 when none)
  kNearHandle,  // 1 byte index and 1 signed byte added: a stale or forged neighbour
  kHuge,        // 2 ** 70
  kBool,        // 1 byte
  kTuple,       // (1, 2)
  kMeddled,     // a list or dictionary whose numbers change it when read (ScriptCallInput.h)
  kKiller,      // 3 bytes: a number whose conversion destroys what the call names (ScriptCallInput.h)
  kHandler,     // 1 byte: a script object of the target's handler kind (ScriptHandlers.h), else the tuple tag's
  kTagCount,
};

// Writes inputs for a module's fuzz target: each call is its index in the module's table of calls
// and its argument count, then the tagged arguments. The destroyers are those of the target's
// killers and collector, named by ArmCollector.
class TableCallWriter {
 public:
  explicit TableCallWriter(std::span<const char* const> calls, std::span<const char* const> destroyers = {})
      : calls_(calls), destroyers_(destroyers) {}
  TableCallWriter& Call(const char* name, uint8_t argc) {
    for (size_t i = 0; i < calls_.size(); ++i)
      if (std::strcmp(calls_[i], name) == 0) bytes_.push_back(uint8_t(i));
    bytes_.push_back(argc);
    return *this;
  }
  TableCallWriter& Int(int32_t value) {
    bytes_.push_back(kInt32);
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    return *this;
  }
  TableCallWriter& Float(float value) {
    bytes_.push_back(kFloat);
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    bytes_.insert(bytes_.end(), raw, raw + 4);
    return *this;
  }
  TableCallWriter& Bytes(const std::string& text, ETag tag = kBytes) {
    bytes_.push_back(tag);
    bytes_.push_back(uint8_t(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + (text.size() & 0xFF));
    return *this;
  }
  TableCallWriter& Handle(uint8_t index) {
    bytes_.push_back(kHandle);
    bytes_.push_back(index);
    return *this;
  }
  TableCallWriter& Tag(ETag tag) {
    bytes_.push_back(tag);
    return *this;
  }
  // A kHandler argument: a handler whose kind byte says what its methods do (ScriptHandlers.h).
  TableCallWriter& Handler(uint8_t kind) {
    bytes_.insert(bytes_.end(), {uint8_t(kHandler), kind});
    return *this;
  }
  // A kMeddled argument and its payload bytes.
  TableCallWriter& Meddled(std::initializer_list<uint8_t> payload) {
    bytes_.push_back(kMeddled);
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
  }
  // A kKiller argument: the index of the target's destroyer, the index of the handle destroyed when
  // no earlier argument of the call is an integer, and what the conversion then answers.
  TableCallWriter& Killer(uint8_t destroyer, uint8_t handle = 0, int8_t value = 1) {
    bytes_.insert(bytes_.end(), {uint8_t(kKiller), destroyer, handle, uint8_t(value)});
    return *this;
  }
  // A call of argc arguments: the handle tag of index handle first (a plain 1 when handle is
  // negative), then 1s, with a killer (destroyer 0) at position at.
  TableCallWriter& KillerCall(const char* name, int handle, int at, uint8_t argc, uint8_t destroyer = 0) {
    Call(name, argc);
    for (int i = 0; i < argc; ++i) {
      if (i == at)
        Killer(destroyer, uint8_t(handle < 0 ? 0 : handle));
      else if (i == 0 && handle >= 0)
        Handle(uint8_t(handle));
      else
        Int(1);
    }
    return *this;
  }
  // The collector armed for the next call: after `after` containers it runs the destroyer named
  // (called with the call's numbers and byte strings, then alone), or empties the call's lists and
  // dicts when destroyer is null. A name the target's destroyers lack stops the seed maker.
  TableCallWriter& ArmCollector(const char* destroyer, int32_t after) {
    size_t action = destroyers_.size();
    for (size_t i = 0; destroyer && i < destroyers_.size(); ++i)
      if (std::strcmp(destroyers_[i], destroyer) == 0) action = i;
    if (destroyer && action == destroyers_.size()) std::abort();
    return Call(kCollectorArm, 2).Int(int32_t(action)).Int(after);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::span<const char* const> calls_;
  std::span<const char* const> destroyers_;
  std::vector<uint8_t> bytes_;
};

// One input per count below `counts`: the calls setup writes, then the one call writes, with the
// collector armed to run destroyer (null: to empty the call's lists and dicts) once that call has
// made that count of containers.
template <typename Writer, typename Setup, typename Call>
std::vector<std::vector<uint8_t>> Collected(int counts, const char* destroyer, Setup setup, Call call) {
  std::vector<std::vector<uint8_t>> inputs;
  for (int after = 0; after < counts; ++after) {
    Writer writer;
    setup(writer);
    call(writer.ArmCollector(destroyer, after));
    inputs.push_back(writer.bytes());
  }
  return inputs;
}

// Writes inputs for the grp modules' seed maker.
class CallWriter : public TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kGrpCalls, kGrpDestroyers) {}
};

}  // namespace nerim::fuzz::grp
