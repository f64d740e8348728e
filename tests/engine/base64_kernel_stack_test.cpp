// The base64 kernels, like the UU ones, must work when 32-bit Windows code
// enters them with the stack at any multiple of 4 bytes from 16-byte
// alignment (see kernel_stack_test.cpp, whose caller they share).
#include <gtest/gtest.h>

#if defined(__i386__) && defined(__GNUC__)

#include <cstring>
#include <string>
#include <tuple>

#include "base64_reference.h"
#include "kernels/avx2/avx2.h"
#include "kernels/avx512/avx512.h"
#include "kernels/plain/plain.h"
#include "kernels/ssse3/ssse3.h"
#include "kernel_kinds.h"
#include "quorlin/kernels.h"
#include "random_bytes.h"

// Calls `work(context)` with the stack pointer `skew` bytes below where a
// 16-byte aligned caller would have it; defined in kernel_stack_test.cpp.
extern "C" void CallWithSkewedStack(void (*work)(void*), void* context,
                                    int32_t skew) __asm__("quorlin_call_with_skewed_stack");

namespace quorlin::test {
namespace {

constexpr int32_t kLines = 8;

struct Outputs {
  uint8_t text[61 * kLines] = {};
  uint8_t bytes[45 * kLines] = {};
  uint8_t groups[45 * kLines] = {};
  int32_t lines = -1;
  int32_t consumed = -1;
  int32_t groupCount = -1;
};

struct KernelRun {
  const KernelSet* kernels;
  const uint8_t* data;
  const uint8_t* chars;  // the text's characters without line ends
  Outputs out;
};

void RunKernels(void* context) {
  KernelRun& run = *static_cast<KernelRun*>(context);
  const KernelSet& k = *run.kernels;
  k.encodeBase64Lines(run.data, kLines, run.out.text);
  run.out.lines = k.decodeBase64Lines(run.out.text, sizeof run.out.text, kLines, run.out.bytes, &run.out.consumed);
  run.out.groupCount = k.decodeBase64Groups(run.chars, 15 * kLines, run.out.groups);
}

class Base64KernelStackTest : public ::testing::TestWithParam<std::tuple<KernelKind, int32_t>> {};

TEST_P(Base64KernelStackTest, RunsOnAStackAlignedToFourBytes) {
  const auto [kind, skew] = GetParam();
  QUORLIN_SKIP_UNLESS_RUNS(kind);
  const std::string data = RandomBytes(45 * kLines, 33);
  const std::string chars = ReferenceBase64Lines(data, "");
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  const auto* text = reinterpret_cast<const uint8_t*>(chars.data());

  KernelRun expected{KernelsFor(KernelKind::kPlain), bytes, text, {}};
  RunKernels(&expected);
  KernelRun actual{KernelsFor(kind), bytes, text, {}};
  CallWithSkewedStack(RunKernels, &actual, skew);

  EXPECT_EQ(expected.out.lines, kLines);
  EXPECT_EQ(expected.out.groupCount, 15 * kLines);
  EXPECT_EQ(0, std::memcmp(expected.out.text, actual.out.text, sizeof actual.out.text));
  EXPECT_EQ(0, std::memcmp(data.data(), actual.out.bytes, sizeof actual.out.bytes));
  EXPECT_EQ(0, std::memcmp(data.data(), actual.out.groups, sizeof actual.out.groups));
  EXPECT_EQ(actual.out.lines, expected.out.lines);
  EXPECT_EQ(actual.out.consumed, expected.out.consumed);
  EXPECT_EQ(actual.out.groupCount, expected.out.groupCount);
}

INSTANTIATE_TEST_SUITE_P(Kernels, Base64KernelStackTest,
                         ::testing::Combine(::testing::ValuesIn(VectorKernelKinds()),
                                            ::testing::Values(0, 4, 8, 12)),
                         [](const auto& info) {
                           return std::string(KernelName(std::get<0>(info.param))) + "_skew" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace quorlin::test

#endif
