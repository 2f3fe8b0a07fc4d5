// The text input as the game has it: the application object created on the recording Direct3D 9
// and GDI fakes, in a data directory of its own, with its window, window manager and text input
// (CPythonIME), and a script edit line focused over the interface: a text line that shows the
// buffer's text with the input cursor, records the text-input methods the window manager calls on
// it ("OnIMEUpdate <text>", "OnIMETab", "OnIMEReturn", ...), moves the cursor left on the Left key,
// pastes the clipboard on V, and stops capturing on Return. Input is captured and pasting allowed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "FakeGdi.h"
#include "PythonApplication.h"
#include "TempDir.h"
#include "TextLine.h"
#include "UiDriver.h"

namespace nerim::test::chat {

class TextInputTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  void SetUp() override;
  void TearDown() override;

  // The driver plays the steps on its thread while this one runs the application's frames (the
  // platform's events, the window messages, the keyboard state, the interface's update); a key of
  // the tests' own after the steps ends the frames.
  void Play(std::vector<UiDriver::Step> steps);
  // A window message straight to the application's window procedure.
  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam = 0);
  // The text-input calls the edit line heard since the last take.
  std::vector<std::string> TakeCalls();
  // The interface drawn once: the left edge of the input cursor's bar (two pixels wide, without a
  // texture); -1 when none was drawn.
  float CursorBarLeft();

  // The text line's text instance, as laid out.
  const CGraphicTextInstance& LineText() const { return line_->GetTextInstance(); }

  static void Run(const std::string& code);
  static std::string Eval(const std::string& expression);

  // Lines added to the settings file before the application reads it.
  std::string config_;

  d3d9fake::Fake fake_;
  gdifake::Fake gdi_;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CPythonApplication> app_;
  UI::CTextLine* line_ = nullptr;
  UINT codePage_ = 0;
};

}  // namespace nerim::test::chat
