// The plug-in's runs over its file channel: a file is read a whole buffer at
// a time and written through the C library, and every write, flush and close
// that fails is an error value.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coder_record.h"
#include "coder_runs.h"
#include "decoded.h"
#include "decoding_cases.h"
#include "error_values.h"
#include "random_bytes.h"
#include "files.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

// A record as the host allocates one, zero-filled, with room for its coder.
struct HostRecord {
  std::unique_ptr<unsigned char[]> data{new unsigned char[InstanceDataSize()]()};
  CoderRecord* operator->() { return reinterpret_cast<CoderRecord*>(data.get()); }
  CoderRecord& operator*() { return *reinterpret_cast<CoderRecord*>(data.get()); }
};

// A record open on `file` through the file channel, as the plug-in opens one.
std::unique_ptr<HostRecord> OnFile(std::FILE* file, bool encoding, int32_t blockSize = kDefaultBlockSize) {
  auto record = std::make_unique<HostRecord>();
  (*record)->isEncoding = encoding;
  (*record)->blockSize = blockSize;
  (*record)->file = file;
  if (file != nullptr) {
    (*record)->channel = &kFileChannel;
    (*record)->channelOpen = true;
  }
  return record;
}

const ByteView kName{reinterpret_cast<const uint8_t*>("n"), 1};

void EncodeInPieces(CoderRecord& record, const std::string& data) {
  for (size_t at = 0; at < data.size(); at += 1000) {
    const std::string piece = data.substr(at, 1000);
    EncodeBytes(record, ByteView{reinterpret_cast<const uint8_t*>(piece.data()), static_cast<int32_t>(piece.size())});
  }
}

void ReadChunks(CoderRecord& record, Decoded& result) {
  for (int guard = 0; !record.eof && guard < 1000000; ++guard) {
    const ByteView chunk = NextChunk(record);
    if (chunk.length == kNoChunk) continue;
    result.chunks.emplace_back(reinterpret_cast<const char*>(chunk.data), static_cast<size_t>(chunk.length));
    result.bytes += result.chunks.back();
  }
  result.eof = record.eof;
  result.error = record.errorValue;
}

// A channel over memory: the text written, or a text read in pieces of the
// given sizes, in turn.
struct MemoryText {
  std::string text;
  std::vector<size_t> pieces{1 << 20};
  size_t pos = 0;
  size_t turn = 0;
  std::string answer;
};
MemoryText* memory = nullptr;

bool WriteToMemory(CoderRecord&, const uint8_t* bytes, int32_t count) {
  memory->text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  return true;
}
ByteView ReadFromMemory(CoderRecord&, int32_t) {
  const size_t take = std::min(memory->pieces[memory->turn++ % memory->pieces.size()], memory->text.size() - memory->pos);
  memory->answer = memory->text.substr(memory->pos, take);
  memory->pos += take;
  return {reinterpret_cast<const uint8_t*>(memory->answer.data()), static_cast<int32_t>(take)};
}
int32_t CloseMemory(CoderRecord&) { return kErrorNone; }
const ChannelMethods kMemoryChannel{WriteToMemory, ReadFromMemory, CloseMemory};

std::unique_ptr<HostRecord> OnMemory(MemoryText& text, bool encoding, int32_t blockSize = kDefaultBlockSize) {
  memory = &text;
  auto record = OnFile(nullptr, encoding, blockSize);
  (*record)->channel = &kMemoryChannel;
  (*record)->channelOpen = true;
  return record;
}

// The plug-in's text of `data`, written in pieces of 1,000 bytes.
std::string EncodeToText(const std::string& data, int32_t blockSize = kDefaultBlockSize) {
  MemoryText text;
  const auto host = OnMemory(text, true, blockSize);
  BeginEncoding(**host, kName);
  EncodeInPieces(**host, data);
  CloseCoder(**host);
  return text.text;
}

Decoded DecodeText(const std::string& text, std::vector<size_t> pieces = {1 << 20}) {
  MemoryText input;
  input.text = text;
  input.pieces = std::move(pieces);
  const auto host = OnMemory(input, false);
  BeginDecoding(**host);
  Decoded d;
  ReadChunks(**host, d);
  return d;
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
    record_ = &**host_;
    ASSERT_NE(record_->file, nullptr);
    if (!buffered) std::setvbuf(record_->file, nullptr, _IONBF, 0);
    begun_ = BeginEncoding(*record_, kName);
  }
  std::unique_ptr<HostRecord> host_;
  CoderRecord* record_ = nullptr;
  bool begun_ = false;
};

TEST_F(FullDeviceTest, BeginLineThatDoesNotReachTheFile) {
  Open(false);
  EXPECT_FALSE(begun_);
  EXPECT_EQ(record_->errorValue, kErrorFileFailed);
  std::fclose(record_->file);
}

TEST_F(FullDeviceTest, DataFlushThatFallsShort) {
  Open(true);
  ASSERT_EQ(record_->errorValue, 0);
  EncodeInPieces(*record_, RandomBytes(50000, 4));
  EXPECT_EQ(record_->errorValue, kErrorFileFailed);
  CloseCoder(*record_);
  EXPECT_EQ(record_->errorValue, kErrorFileFailed);
}

TEST_F(FullDeviceTest, EndOfDataThatOnlyFailsAtClose) {
  Open(true);
  EncodeInPieces(*record_, "Cat");
  ASSERT_EQ(record_->errorValue, 0);
  CloseCoder(*record_);
  EXPECT_EQ(record_->errorValue, kErrorFileFailed);
  EXPECT_EQ(record_->file, nullptr);
}
#endif

#if defined(__GLIBC__)
std::string Joined(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& part : parts) all += part;
  return all;
}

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
  CoderRecord& record = **host;
  if (record.file == nullptr) return 1;
  std::setvbuf(record.file, nullptr, _IONBF, 0);
  BeginEncoding(record, kName);
  EncodeInPieces(record, data);
  CloseCoder(record);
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
    EXPECT_TRUE(SameBytes(Joined(clean.writes), EncodeToText(data)));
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
  const auto host = OnFile(OpenText(EncodeToText(data)), false);
  CoderRecord* record = &**host;
  ASSERT_NE(record->file, nullptr);
  BeginDecoding(*record);
  Decoded d;
  const ByteView first = NextChunk(*record);
  ASSERT_EQ(first.length, 1023);
  const std::string chunk(reinterpret_cast<const char*>(first.data), 1023);
  CloseCoder(*record);
  EXPECT_EQ(record->errorValue, 0);
  ReadChunks(*record, d);
  EXPECT_EQ(d.error, kErrorInputEnded);
  // Everything that was in fileBuffer came out, the line cut by the end of the
  // buffer decoded as far as it goes, and nothing after it.
  const std::string got = chunk + d.bytes;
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
    const std::string crText = EncodeToText(data, blockSize);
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
      CoderRecord* record = &**host;
      ASSERT_NE(record->file, nullptr);
      BeginDecoding(*record);
      Decoded fromFile;
      ReadChunks(*record, fromFile);
      CloseCoder(*record);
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
    CoderRecord& record = **host;
    ASSERT_NE(record.file, nullptr);
    BeginDecoding(record);
    Decoded d;
    ReadChunks(record, d);
    CloseCoder(record);
    EXPECT_EQ(record.errorValue, error);
    EXPECT_EQ(record.file, nullptr);
  }
}

}  // namespace
}  // namespace quorlin::test
