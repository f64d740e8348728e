// Compares byte strings of any size and, when they differ, says where,
// instead of printing both.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quorlin::test {

inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const size_t common = std::min(actual.size(), expected.size());
  size_t at = 0;
  while (at < common && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; first difference at offset " << at;
}

}  // namespace quorlin::test
