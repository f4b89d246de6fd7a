#pragma once
// The system's own words in file errors, taken from the platform layer so a
// tool's error can be compared with what the platform says for the same
// failure. They are strerror's texts on POSIX systems ("no such file or
// directory"; file_error_texts_posix_test.cpp holds them to that) and the
// system's message texts on Windows, whose wording differs between Windows
// versions and Wine.
#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "platform/file_system.h"

namespace havrel::testing {

// What follows "<op> <path>: " in a platform error about path; the whole
// message (and a failed check) when it does not name the path that way.
inline std::string systemTextOf(const Error& error, const std::string& path) {
  const std::string marker = " " + path + ": ";
  size_t at = error.message.find(marker);
  EXPECT_NE(at, std::string::npos) << "\"" << error.message << "\" does not name " << path;
  return at == std::string::npos ? error.message : error.message.substr(at + marker.size());
}

// The system's text of a platform call that failed on path: the words a
// tool passes on when the same call fails for it.
template <class T>
std::string failureTextOf(const Result<T>& result, const std::string& path) {
  EXPECT_FALSE(result.has_value()) << "the call on " << path << " succeeded";
  return result ? std::string("<succeeded>") : systemTextOf(result.error(), path);
}

// The text of a read of a path that does not exist: a missing file in an
// existing folder, or a path whose folder is missing too (Windows words the
// two differently).
inline std::string notFoundText(const std::string& missingPath) {
  return failureTextOf(platform::readWholeFile(missingPath), missingPath);
}

}  // namespace havrel::testing
