// 32-bit Windows promises callers only a 4-byte aligned stack, and the host
// may call the plug-in from such code: every vector kernel must still work
// when it is entered with the stack at any multiple of 4 bytes.
#include <gtest/gtest.h>

#if defined(__i386__) && defined(__GNUC__)

#include <cstring>
#include <string>
#include <tuple>

#include "kernel_kinds.h"
#include "kernels/plain/plain.h"
#include "quorlin/kernels.h"
#include "random_bytes.h"

// Calls `work(context)` with the stack pointer `skew` bytes below where a
// 16-byte aligned caller would have it.
extern "C" void CallWithSkewedStack(void (*work)(void*), void* context, int32_t skew)
    __asm__("quorlin_call_with_skewed_stack");
__asm__(
    ".text\n"
    ".globl quorlin_call_with_skewed_stack\n"  // base64_kernel_stack_test.cpp calls it too
    "quorlin_call_with_skewed_stack:\n"
    "  push %ebp\n"
    "  mov %esp, %ebp\n"
    "  and $-16, %esp\n"
    "  sub 16(%ebp), %esp\n"  // skew
    "  sub $12, %esp\n"       // with the argument below, 16 bytes
    "  push 12(%ebp)\n"       // context
    "  call *8(%ebp)\n"       // work
    "  leave\n"
    "  ret\n");

namespace quorlin::test {
namespace {

constexpr int32_t kLines = 8;

struct Outputs {
  uint8_t text[62 * kLines + 2] = {};
  uint8_t bytes[45 * kLines + 16] = {};
  uint8_t line[64] = {};
  int32_t lines = -1;
  int32_t consumed = -1;
  int32_t lineEnd = -1;
};

struct KernelRun {
  const KernelSet* kernels;
  const uint8_t* data;
  Outputs out;
};

// Everything a kernel set does, on its own text, so that each call spills
// what it must with the stack as the caller left it.
void RunKernels(void* context) {
  KernelRun& run = *static_cast<KernelRun*>(context);
  const KernelSet& k = *run.kernels;
  k.encodeFullLines(run.data, kLines, run.out.text);
  run.out.lines = k.decodeFullLines(run.out.text, sizeof run.out.text - 2, kLines, run.out.bytes, &run.out.consumed);
  k.decodeLine(run.out.text + 62 + 1, run.out.line);
  run.out.lineEnd = k.findLineEnd(run.out.text + 62, sizeof run.out.text - 62 - 2);
}

class KernelStackTest : public ::testing::TestWithParam<std::tuple<KernelKind, int32_t>> {};

TEST_P(KernelStackTest, RunsOnAStackAlignedToFourBytes) {
  const auto [kind, skew] = GetParam();
  QUORLIN_SKIP_UNLESS_RUNS(kind);
  const std::string data = RandomBytes(45 * kLines, 7);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());

  KernelRun expected{KernelsFor(KernelKind::kPlain), bytes, {}};
  RunKernels(&expected);
  KernelRun actual{KernelsFor(kind), bytes, {}};
  CallWithSkewedStack(RunKernels, &actual, skew);

  EXPECT_EQ(expected.out.lines, kLines);
  EXPECT_EQ(0, std::memcmp(expected.out.text, actual.out.text, sizeof actual.out.text));
  EXPECT_EQ(0, std::memcmp(expected.out.bytes, actual.out.bytes, 45 * kLines));
  EXPECT_EQ(0, std::memcmp(expected.out.line, actual.out.line, 45));
  EXPECT_EQ(actual.out.lines, expected.out.lines);
  EXPECT_EQ(actual.out.consumed, expected.out.consumed);
  EXPECT_EQ(actual.out.lineEnd, expected.out.lineEnd);
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelStackTest,
                         ::testing::Combine(::testing::ValuesIn(VectorKernelKinds()),
                                            ::testing::Values(0, 4, 8, 12)),
                         [](const auto& info) {
                           return std::string(KernelName(std::get<0>(info.param))) + "_skew" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace quorlin::test

#endif
