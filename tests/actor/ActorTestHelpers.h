// Small helpers of the actor room: a text file parsed as the readers get it, what a writer writes, and
// the traces of a call.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "ActorWorld.h"
#include "TextFileLoader.h"

namespace nerim::test {

// The text written to a file of the world and parsed by a reader of its own, on the root group.
inline std::unique_ptr<CTextFileLoader> Parse(const ActorWorld& world, const std::string& text,
                                              const std::string& name = "record.txt") {
  world.Write(name, text);
  auto loader = std::make_unique<CTextFileLoader>();
  EXPECT_TRUE(loader->Load(name.c_str())) << text;
  return loader;
}

// What write puts in a FILE.
inline std::string Written(const std::function<void(FILE*)>& write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&buffer, &size);
  write(file);
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// The traces (standard error) of a call.
inline std::string Traced(const std::function<void()>& call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace nerim::test
