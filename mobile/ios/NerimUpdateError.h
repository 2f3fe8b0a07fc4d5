// The updater's error: the one exception its HTTP client, JSON reader and manifest readers throw.
#pragma once

#include <stdexcept>
#include <string>

extern const char* const kNerimFailed;    // any failure; the reason is shown to the player
extern const char* const kNerimNotFound;  // 404 on a text request; the reason is the URL
// A download that would pass the size it was given; the reason names the file.
extern const char* const kNerimTooLarge;

// An updater exception: a name (kNerimFailed, kNerimNotFound or kNerimTooLarge) and a reason text.
class NerimUpdateError : public std::runtime_error {
 public:
  NerimUpdateError(std::string name, const std::string& reason);
  const std::string& name() const { return name_; }
  std::string reason() const { return what(); }
  bool notFound() const;
  bool tooLarge() const;

 private:
  std::string name_;
};

// Throws kNerimFailed with the reason: how the HTTP client and the updater give up.
[[noreturn]] inline void NerimUpdateFail(const std::string& reason) {
  throw NerimUpdateError(kNerimFailed, reason);
}
