// A module function called with the cycle collector armed to come inside it: any container the call
// makes may run the collector, whose finalizers run script code, and such code may destroy the
// records the function reads. The trap is garbage of the script's own kind (an object in a cycle
// with a weak reference whose callback runs the destroyer); the interpreter's free lists of dicts,
// lists and small tuples are held empty first, so that every container the call makes counts for the
// collector, and the collector's threshold is set so that it comes at a chosen one of them.
//
// The names in the expressions are those of __main__.
#pragma once

#include <functional>
#include <string>

namespace nerim::test {

struct CollectedCall {
  std::string answer;   // repr() of the call's value, or the type name of what it raised
  bool inside = false;  // the destroyer ran during the call
};

// function(*arguments) (both expressions), with the destroyer (a statement of one line) run by the
// collector at the call's container number after + 1. The trap never outlives the call: one that has
// not sprung by its end is collected then.
CollectedCall CallCollecting(const std::string& function, const std::string& arguments,
                             const std::string& destroyer, int after);

// A module function that reads records a script can destroy, the arguments it reads them by and
// that destroyer.
struct DestroyedRecords {
  const char* function;
  const char* arguments;
  const char* destroyer;
};

// The answer outlives the destroy: the call is made once as it stands, once after the destroyer, and
// then with the collector coming at each of its first containers in turn, remake() putting the
// records back before each call. Every armed call answers as the first call did, or as the call
// after the destroy does (the collector came before the records were looked up); at least once the
// destroyer runs inside the call and the answer is still the first one.
void ExpectAnswerOutlivesDestroy(const DestroyedRecords& row, const std::function<void()>& remake);

}  // namespace nerim::test
