#include <gtest/gtest.h>

#include <type_traits>

#include "quorlin/coder.h"
#include "fake_stream.h"

namespace quorlin::test {
namespace {

static_assert(std::is_standard_layout_v<Coder>, "the host allocates the record as plain memory");
static_assert(std::is_trivially_copyable_v<Coder>, "the host allocates the record zero-filled");

TEST(CoderClose, DoesNothingWithoutAChannel) {
  auto record = NewRecord();
  for (int32_t error : {kErrorFileFailed, kErrorNoChannel}) {
    record->errorValue = error;
    CoderClose(*record);
    EXPECT_EQ(record->errorValue, error);
  }
}

TEST(CoderClose, SecondCloseChangesNothing) {
  auto record = NewRecord();
  FakeStream stream;
  OpenEncoder(*record, stream, "n");
  CoderClose(*record);
  const auto writes = stream.writes;
  CoderClose(*record);
  EXPECT_EQ(stream.writes, writes);
  EXPECT_FALSE(HasChannel(*record));
}

TEST(ResetCoder, ClearsTheRunButKeepsTheBlockSize) {
  auto record = NewRecord();
  record->errorValue = kErrorEndLineMissing;
  record->eof = true;
  record->blockCount = 7;
  record->outBufferSize = 100;
  FakeStream stream;
  OpenChannel(*record, ChannelOf(stream));
  ResetCoder(*record, true);
  EXPECT_EQ(record->errorValue, 0);
  EXPECT_TRUE(record->isEncoding);
  EXPECT_FALSE(record->eof);
  EXPECT_EQ(record->blockCount, 0);
  EXPECT_EQ(record->outBufferSize, 100);
  EXPECT_FALSE(HasChannel(*record));
  EXPECT_EQ(record->kernels, &FastestKernels());
}

}  // namespace
}  // namespace quorlin::test
