// What the chat room's data holds besides the artwork (ChatScripts.cpp), and its recording game
// window.
#pragma once

#include <Python.h>

#include <string>
#include <vector>

namespace nerim::test::chat {

// The words of the session's insult list (the archive's "locale/tr/insult.txt"): "bad" and an
// EUC-KR word.
std::vector<std::string> SessionInsultWords();

// The insult lists of the override folder ("mobile/<path>"), written before the first lookup.
struct OverrideInsultList {
  const char* path;
  std::string bytes;
};
const std::vector<OverrideInsultList>& OverrideInsultLists();

// A new game window of the script class that logs every method called on it as
// "game.Method(args)"; a new reference.
PyObject* NewGameWindow();
// The calls logged since the last take, in order.
std::vector<std::string> TakeWindowCalls();

}  // namespace nerim::test::chat
