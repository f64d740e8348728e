// The plug-in's file channel under the coder: a file is read a whole buffer
// at a time and written through the C library, and every write, flush and
// close that fails is an error value.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "channels.h"
#include "coder_record.h"
#include "decoding_cases.h"
#include "fake_stream.h"
#include "files.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

// A record whose coder works on `file` through the file channel, as the
// plug-in opens one.
std::unique_ptr<CoderRecord> OnFile(std::FILE* file, bool encoding) {
  auto record = std::make_unique<CoderRecord>();
  record->coder.outBufferSize = kDefaultBlockSize;
  ResetCoder(record->coder, encoding);
  record->file = file;
  if (file != nullptr) OpenChannel(record->coder, FileChannel(*record));
  return record;
}

std::vector<size_t> ChunkSizes(const Decoded& d) {
  std::vector<size_t> sizes;
  for (const std::string& chunk : d.chunks) sizes.push_back(chunk.size());
  return sizes;
}

#ifndef _WIN32
// Encoding into a file on a full device: every write that falls short is an
// error, while the earliest error stays.
class FullDeviceTest : public ::testing::Test {
 protected:
  void Open(bool buffered) {
    host_ = OnFile(std::fopen("/dev/full", "wb"), true);
    record_ = &host_->coder;
    ASSERT_NE(host_->file, nullptr);
    if (!buffered) std::setvbuf(host_->file, nullptr, _IONBF, 0);
    BeginEncoding(*record_, reinterpret_cast<const uint8_t*>("n"), 1);
  }
  std::unique_ptr<CoderRecord> host_;
  Coder* record_ = nullptr;
};

TEST_F(FullDeviceTest, BeginLineThatDoesNotReachTheFile) {
  Open(false);
  EXPECT_EQ(record_->errorValue, kErrorFileFailed);
  std::fclose(host_->file);
}

TEST_F(FullDeviceTest, DataFlushThatFallsShort) {
  Open(true);
  ASSERT_EQ(record_->errorValue, 0);
  WriteInPieces(*record_, RandomBytes(50000, 4));
  EXPECT_EQ(record_->errorValue, kErrorFileFailed);
  CoderClose(*record_);
  EXPECT_EQ(record_->errorValue, kErrorFileFailed);
}

TEST_F(FullDeviceTest, EndOfDataThatOnlyFailsAtClose) {
  Open(true);
  WriteInPieces(*record_, "Cat");
  ASSERT_EQ(record_->errorValue, 0);
  CoderClose(*record_);
  EXPECT_EQ(record_->errorValue, kErrorFileFailed);
  EXPECT_EQ(host_->file, nullptr);
}
#endif

#if defined(__GLIBC__)
// A file that takes each write as the C library hands it on (unbuffered, one
// call per write), except the chosen one, which falls short; its close fails
// when told to.
struct OneFailingWrite {
  int call = 0;
  int failing = -1;
  bool closeFails = false;
  std::vector<std::string> writes;  // what reached the file, call by call
};

ssize_t WriteUnlessChosen(void* cookie, const char* bytes, size_t size) {
  auto* file = static_cast<OneFailingWrite*>(cookie);
  if (file->call++ == file->failing) return 0;
  file->writes.emplace_back(bytes, size);
  return static_cast<ssize_t>(size);
}

int CloseUnlessTold(void* cookie) { return static_cast<OneFailingWrite*>(cookie)->closeFails ? -1 : 0; }

int32_t EncodeIntoFile(const std::string& data, OneFailingWrite& file) {
  cookie_io_functions_t io{};
  io.write = WriteUnlessChosen;
  io.close = CloseUnlessTold;
  const auto host = OnFile(fopencookie(&file, "w", io), true);
  if (host->file == nullptr) return 1;
  std::setvbuf(host->file, nullptr, _IONBF, 0);
  Coder& record = host->coder;
  BeginEncoding(record, reinterpret_cast<const uint8_t*>("n"), 1);
  WriteInPieces(record, data);
  CoderClose(record);
  return record.errorValue;
}

// The begin line, a flush of the data, the rest at close, the end of the
// data: each is an error when it alone falls short, even when every write
// after it succeeds, and the writes after it still reach the file. A close
// that fails after it does not hide it.
TEST(Encoder, AnyOneWriteToAFileThatFallsShortIsAnError) {
  const std::string data = RandomBytes(12000, 6);
  for (bool closeFails : {false, true}) {
    OneFailingWrite clean;
    clean.closeFails = closeFails;
    ASSERT_EQ(EncodeIntoFile(data, clean), closeFails ? kErrorCloseFailed : kErrorNone);
    EXPECT_TRUE(SameBytes(Joined(clean.writes), EncodeToText(data, "n")));
    for (int failing = 0; failing < static_cast<int>(clean.writes.size()); ++failing) {
      OneFailingWrite file;
      file.failing = failing;
      file.closeFails = closeFails;
      EXPECT_EQ(EncodeIntoFile(data, file), kErrorFileFailed) << "write " << failing << " fell short";
      std::vector<std::string> others = clean.writes;
      others.erase(others.begin() + failing);
      EXPECT_EQ(file.writes, others) << "write " << failing << " fell short";
    }
  }
}
#endif


class FileDecoderTest : public ::testing::Test {
 protected:
  std::FILE* OpenText(const std::string& text) {
    const std::string path = TempPath("in.uu");
    WriteFile(path, text);
    return std::fopen(path.c_str(), "rb");
  }
};

TEST_F(FileDecoderTest, ClosedFileDecoderFinishesWhatIsBufferedThenFindsTheEnd) {
  // More text than one refill of fileBuffer takes.
  const std::string data = RandomBytes(100000, 8);
  const auto host = OnFile(OpenText(EncodeToText(data, "n")), false);
  ASSERT_NE(host->file, nullptr);
  Coder* record = &host->coder;
  BeginDecoding(*record);
  Decoded d;
  uint8_t chunk[kDecodedBufferSize];
  const int32_t first = CoderRead(*record, chunk);
  ASSERT_EQ(first, 1023);
  CoderClose(*record);
  EXPECT_EQ(record->errorValue, 0);
  ReadToEnd(*record, d);
  EXPECT_EQ(d.error, kErrorInputEnded);
  // Everything that was in fileBuffer came out, the line cut by the end of the
  // buffer decoded as far as it goes, and nothing after it.
  const std::string got = std::string(reinterpret_cast<char*>(chunk), 1023) + d.bytes;
  ASSERT_GT(got.size(), 1023u + 45u);
  const size_t whole = got.size() - 45;
  EXPECT_TRUE(SameBytes(got.substr(0, whole), data.substr(0, whole)));
  EXPECT_LT(got.size(), data.size());
}

// A line that completes a chunk is decoded with the run of full lines before
// it when it lies whole in the input, and through the line reader when it
// arrives in pieces; a file is read a whole fileBuffer at a time, a stream as
// its reader serves it. The chunks are cut at the same places every way.
TEST_F(FileDecoderTest, ChunksDoNotDependOnHowTheInputArrives) {
  const std::string data = RandomBytes(100000, 12);
  for (int32_t blockSize : {kDefaultBlockSize, 100}) {
    const std::string crText = EncodeToText(data, "n", blockSize);
    std::string crLfText;
    for (char c : crText) crLfText += c == '\r' ? std::string("\r\n") : std::string(1, c);
    for (const std::string* text : std::vector<const std::string*>{&crText, &crLfText}) {
      const std::string label = "blocks of " + std::to_string(blockSize) + (text == &crLfText ? ", CR LF" : ", CR");
      const Decoded whole = DecodeText(*text);
      ASSERT_TRUE(SameBytes(whole.bytes, data)) << label;
      ASSERT_GT(whole.chunks.size(), 90u) << label;
      for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{1}, {61}, {62}, {7, 300}, {4096}}) {
        const Decoded pieced = DecodeText(*text, pieces);
        EXPECT_TRUE(SameBytes(pieced.bytes, data)) << label << ", pieces of " << pieces[0];
        EXPECT_EQ(ChunkSizes(pieced), ChunkSizes(whole)) << label << ", pieces of " << pieces[0];
      }
      const auto host = OnFile(OpenText(*text), false);
      ASSERT_NE(host->file, nullptr);
      Coder* record = &host->coder;
      BeginDecoding(*record);
      Decoded fromFile;
      ReadToEnd(*record, fromFile);
      CoderClose(*record);
      EXPECT_EQ(fromFile.error, 0) << label;
      EXPECT_TRUE(SameBytes(fromFile.bytes, data)) << label << ", from a file";
      EXPECT_EQ(ChunkSizes(fromFile), ChunkSizes(whole)) << label << ", from a file";
    }
  }
}

TEST_F(FileDecoderTest, CloseKeepsADecodingError) {
  for (const auto& [text, error] : std::vector<std::pair<std::string, int32_t>>{
           {"begin 644 a\r" + kCat + "`\rxyz\r", kErrorEndLineMissing}, {"begin 644 a\r" + kCat, kErrorInputEnded}}) {
    const auto host = OnFile(OpenText(text), false);
    ASSERT_NE(host->file, nullptr);
    Coder& record = host->coder;
    BeginDecoding(record);
    Decoded d;
    ReadToEnd(record, d);
    CoderClose(record);
    EXPECT_EQ(record.errorValue, error);
    EXPECT_EQ(host->file, nullptr);
  }
}

}  // namespace
}  // namespace quorlin::test
