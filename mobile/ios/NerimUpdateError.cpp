/*
 * Builds the updater's exception from a kind name and a reason, and tells kinds apart by comparing
 * the name's text with the constants.
 */
#include "NerimUpdateError.h"

const char* const kNerimFailed = "NerimFailed";
const char* const kNerimNotFound = "NerimNotFound";
const char* const kNerimTooLarge = "NerimTooLarge";

NerimUpdateError::NerimUpdateError(std::string name, const std::string& reason)
    : std::runtime_error(reason), name_(std::move(name)) {}

bool NerimUpdateError::notFound() const {
  return name_ == kNerimNotFound;
}

bool NerimUpdateError::tooLarge() const {
  return name_ == kNerimTooLarge;
}
