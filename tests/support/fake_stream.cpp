#include "fake_stream.h"


#include <algorithm>
#include <cstring>

namespace quorlin::test {

namespace {

bool WriteToFake(void* context, const uint8_t* bytes, int32_t count) {
  auto* stream = static_cast<FakeStream*>(context);
  stream->writes.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  return true;
}

ByteView ReadFromFake(void* context, int32_t count) {
  auto* stream = static_cast<FakeStream*>(context);
  ++stream->reads;
  size_t want = static_cast<size_t>(count);
  if (!stream->pieceSizes.empty()) want = stream->pieceSizes[stream->pieceIndex++ % stream->pieceSizes.size()];
  const bool fromMore = stream->inputPos >= stream->input.size();
  const size_t at = fromMore ? stream->inputPos - stream->input.size() : stream->inputPos;
  const size_t take = std::min(want, (fromMore ? stream->moreSize : stream->input.size()) - at);
  const auto* piece = fromMore ? stream->more + at : reinterpret_cast<const uint8_t*>(stream->input.data() + at);
  stream->inputPos += take;
  return {piece, static_cast<int32_t>(take)};
}

int32_t CloseFake(void*) { return kErrorNone; }

constexpr ChannelMethods kFakeMethods{WriteToFake, ReadFromFake, CloseFake};

}  // namespace

Channel ChannelOf(FakeStream& stream) { return {&kFakeMethods, &stream}; }

std::unique_ptr<Coder> NewRecord() { return std::make_unique<Coder>(); }

void OpenEncoder(Coder& record, FakeStream& stream, const std::string& name, int32_t outBufferSize) {
  record.outBufferSize = outBufferSize;
  ResetCoder(record, true);
  ChooseKernels(record, stream.kernels);
  OpenChannel(record, ChannelOf(stream));
  BeginEncoding(record, reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()));
}

void WriteInPieces(Coder& record, const std::string& data, const std::vector<size_t>& pieces) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  size_t pos = 0;
  for (size_t i = 0; pos < data.size(); ++i) {
    const size_t piece = pieces.empty() ? data.size() : pieces[i % pieces.size()];
    const size_t take = std::min(piece, data.size() - pos);
    CoderWrite(record, bytes + pos, take);
    pos += take;
  }
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string all;
  for (const auto& part : parts) all += part;
  return all;
}

std::string EncodeToText(const std::string& data, const std::string& name, int32_t outBufferSize,
                         const std::vector<size_t>& pieces) {
  auto record = NewRecord();
  FakeStream stream;
  OpenEncoder(*record, stream, name, outBufferSize);
  WriteInPieces(*record, data, pieces);
  CoderClose(*record);
  return Joined(stream.writes);
}

void ReadToEnd(Coder& record, Decoded& result) {
  uint8_t chunk[kDecodedBufferSize];
  // A bound well above any input here, so a decoder that never ends fails the test.
  for (int guard = 0; !record.eof && guard < 1000000; ++guard) {
    const int32_t length = CoderRead(record, chunk);
    ++result.reads;
    if (length != kNoChunk) {
      result.chunks.emplace_back(reinterpret_cast<const char*>(chunk), static_cast<size_t>(length));
      result.bytes += result.chunks.back();
    }
  }
  result.eof = record.eof;
  result.error = record.errorValue;
}

ByteView OpenDecoder(Coder& record, FakeStream& stream) {
  ResetCoder(record, false);
  ChooseKernels(record, stream.kernels);
  OpenChannel(record, ChannelOf(stream));
  return BeginDecoding(record);
}

Decoded DecodeFromStream(FakeStream& stream) {
  auto record = NewRecord();
  Decoded result;
  const ByteView name = OpenDecoder(*record, stream);
  result.field = std::string(reinterpret_cast<const char*>(name.data), static_cast<size_t>(name.length));
  // As the plug-in takes it: the part after the folders of any system.
  const size_t cut = result.field->find_last_of("/\\:");
  result.name = cut == std::string::npos ? *result.field : result.field->substr(cut + 1);
  ReadToEnd(*record, result);
  return result;
}

Decoded DecodeText(const std::string& text, const std::vector<size_t>& pieces, KernelKind kernels) {
  FakeStream stream;
  stream.kernels = kernels;
  stream.input = text;
  stream.pieceSizes = pieces;
  return DecodeFromStream(stream);
}

}  // namespace quorlin::test
