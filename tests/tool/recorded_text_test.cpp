// The tool's text in every form and option stays what it was when these
// digests were recorded (FNV-1a of each text, from the tool as it stood
// before the engine wrote its forms itself): the same bytes, to the last one,
// for sizes that give every kind of last line and block sizes of full and
// short lines. QUORLIN_PRINT_RECORD=1 prints the table anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "random_bytes.h"
#include "tool_runner.h"

namespace quorlin::test {
namespace {

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

struct Recorded {
  const char* options;  // of quorlin encode, or "uuencode" for the POSIX name
  size_t size;
  uint64_t digest;
};

// clang-format off
const Recorded kRecorded[] = {
#include "recorded_texts.inc"
};
// clang-format on

TEST_F(ToolTest, TextIsTheRecordedOne) {
  const bool print = std::getenv("QUORLIN_PRINT_RECORD") != nullptr;
  const char* options[] = {"--eol lf",        "--eol crlf",       "--eol cr",          "--eol lf -s 100",
                           "--eol cr -s 100", "--eol crlf -s 1",  "--eol lf -s 5958",  "-m --eol lf",
                           "-m --eol crlf",   "-m --eol cr",      "-m --eol lf -s 7"};
  const size_t sizes[] = {0, 1, 2, 44, 46, 5761, 13001};
  size_t i = 0;
  for (const char* option : options) {
    for (const size_t size : sizes) {
      WriteFile(In("data.bin"), RandomBytes(size, static_cast<unsigned>(size) + 90));
      ASSERT_EQ(Shell("quorlin encode " + std::string(option) + " -n data.bin < data.bin > text.uu").status, 0);
      const uint64_t digest = Fnv1a(ReadFile(In("text.uu")));
      if (print) {
        std::printf("    {\"%s\", %zu, 0x%016llxull},\n", option, size, static_cast<unsigned long long>(digest));
        continue;
      }
      ASSERT_LT(i, sizeof kRecorded / sizeof kRecorded[0]);
      EXPECT_EQ(kRecorded[i].options, std::string(option));
      EXPECT_EQ(kRecorded[i].size, size);
      EXPECT_EQ(kRecorded[i].digest, digest) << option << ", " << size << " bytes";
      ++i;
    }
  }
}

}  // namespace
}  // namespace quorlin::test
