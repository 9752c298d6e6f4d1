// Checks that many tests make: that a call throws dovar7::Error, and that a
// run shows no message box.
#ifndef DOVAR7_TESTS_TESTING_EXPECTATIONS_H_
#define DOVAR7_TESTS_TESTING_EXPECTATIONS_H_

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

#include "util/error.h"

namespace dovar7::testing {

// Calls `fn` and returns the Error it throws. When it throws none, records a
// failure naming `expected` at the caller's line (`file` and `line` default
// to it; std::source_location is missing from some clang and library pairs),
// and returns nothing; any other exception passes through. Use as
//   if (const auto e = ExpectError([&] { Read(...); })) EXPECT_EQ(e->number(), kFileNotFound);
template <class Fn>
std::optional<Error> ExpectError(Fn&& fn, std::string_view expected = "an error",
                                 const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  try {
    std::forward<Fn>(fn)();
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE_AT(file, line) << "no error thrown; expected " << expected;
  return std::nullopt;
}

// A SilentObserver message handler for a run that must show no message box.
inline void FailOnMessage(std::string_view title, std::string_view text) {
  ADD_FAILURE() << "message box shown: " << title << ": " << text;
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_EXPECTATIONS_H_
