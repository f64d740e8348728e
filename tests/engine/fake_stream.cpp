#include "fake_stream.h"

#include <algorithm>
#include <cstring>

#include "encoder.h"
#include "stream_channel.h"

namespace quorlin {

// The engine's stream calls, answered by the FakeStream the record holds.
void StreamWrite(CoderRecord& record, const uint8_t* bytes, int32_t count) {
  auto* stream = reinterpret_cast<test::FakeStream*>(record.stream);
  stream->writes.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

ByteView StreamRead(CoderRecord& record, int32_t count) {
  auto* stream = reinterpret_cast<test::FakeStream*>(record.stream);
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

namespace test {

std::unique_ptr<CoderRecord> NewRecord() { return std::make_unique<CoderRecord>(); }

void OpenEncoder(CoderRecord& record, FakeStream& stream, const std::string& name, int32_t outBufferSize) {
  record.outBufferSize = outBufferSize;
  ResetCoder(record, true);
  record.stream = reinterpret_cast<HostObjectRef>(&stream);
  record.file = OpenMarker();
  BeginEncoding(record, reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()));
}

void WriteInPieces(CoderRecord& record, const std::string& data, const std::vector<size_t>& pieces) {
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

void ReadToEnd(CoderRecord& record, Decoded& result) {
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

ByteView OpenDecoder(CoderRecord& record, FakeStream& stream) {
  ResetCoder(record, false);
  record.stream = reinterpret_cast<HostObjectRef>(&stream);
  record.file = OpenMarker();
  return BeginDecoding(record);
}

Decoded DecodeFromStream(FakeStream& stream) {
  auto record = NewRecord();
  Decoded result;
  const ByteView name = OpenDecoder(*record, stream);
  result.name.assign(reinterpret_cast<const char*>(name.data), static_cast<size_t>(name.length));
  ReadToEnd(*record, result);
  return result;
}

Decoded DecodeText(const std::string& text, const std::vector<size_t>& pieces) {
  FakeStream stream;
  stream.input = text;
  stream.pieceSizes = pieces;
  return DecodeFromStream(stream);
}

}  // namespace test
}  // namespace quorlin
