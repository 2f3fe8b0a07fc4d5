// Counting what a bounded model traced when it refused something: how often a text stands in a log,
// and the refusals a call leaves on stderr.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace nerim::test {

// How many times part stands in text.
inline size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The refusals ("new ones are refused") call traces to stderr, with all it wrote there.
inline std::pair<size_t, std::string> TracedRefusals(const std::function<void()>& call) {
  testing::internal::CaptureStderr();
  call();
  const std::string log = testing::internal::GetCapturedStderr();
  return {CountOf(log, "new ones are refused"), log};
}

}  // namespace nerim::test
