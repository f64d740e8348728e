#include "coder_runs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "error_values.h"

namespace quorlin {

// ---- The record and its coder ----

namespace {

size_t CoderAlignment() { return std::max(quorlin_encoder_align(), quorlin_decoder_align()); }

size_t CoderSize() { return std::max(quorlin_encoder_size(), quorlin_decoder_size()); }

}  // namespace

uint32_t InstanceDataSize() { return static_cast<uint32_t>(sizeof(CoderRecord) + CoderSize() + CoderAlignment() - 1); }

void* CoderPlace(CoderRecord& record, size_t* size) {
  void* place = reinterpret_cast<unsigned char*>(&record) + sizeof(CoderRecord);
  size_t room = CoderSize() + CoderAlignment() - 1;
  place = std::align(CoderAlignment(), CoderSize(), place, room);
  *size = room;
  return place;
}

// ---- Encoding ----

namespace {

// A run leaves as one piece; the first that falls short is the error.
void HandOn(void* context, const void* run, size_t length) {
  CoderRecord& record = *static_cast<CoderRecord*>(context);
  const bool taken = record.channel->write(record, static_cast<const uint8_t*>(run), static_cast<int32_t>(length));
  if (!taken && record.errorValue == kErrorNone) record.errorValue = kErrorFileFailed;
}

// Encodes `in` (with `finish`, the end of the text too), handing on every
// run as it ends; the run under way stays in `text`.
void Encode(CoderRecord& record, quorlin_in_buffer* in, bool finish) {
  quorlin_out_buffer out{record.text, sizeof record.text, record.textCount};
  quorlin_encode_runs(record.encoder, in, &out, finish ? 1 : 0, HandOn, &record);
  record.textCount = out.pos;
}

}  // namespace

bool BeginEncoding(CoderRecord& record, ByteView name) {
  quorlin_encoder_options options;
  quorlin_encoder_options_init(&options);
  options.line_end = QUORLIN_CR;
  options.zero = ' ';
  options.name = reinterpret_cast<const char*>(name.data);
  options.name_length = name.length > 0 ? static_cast<size_t>(name.length) : 0;
  options.fill = QUORLIN_FILL_CARRIED;
  options.block_size = record.blockSize;
  size_t size = 0;
  void* place = CoderPlace(record, &size);
  record.encoder = nullptr;
  if (quorlin_encoder_init(place, size, &options, &record.encoder) != QUORLIN_OK ||
      quorlin_encoder_set_runs(record.encoder, 1) != QUORLIN_OK) {
    return false;
  }
  record.textCount = 0;
  quorlin_in_buffer none{nullptr, 0, 0};
  const int32_t before = record.errorValue;
  Encode(record, &none, false);  // the begin line, a run of its own
  return record.errorValue == before;
}

void EncodeBytes(CoderRecord& record, ByteView bytes) {
  if (record.encoder == nullptr || !record.channelOpen || bytes.length <= 0) return;
  quorlin_in_buffer in{bytes.data, static_cast<size_t>(bytes.length), 0};
  Encode(record, &in, false);
}

// ---- Decoding ----

namespace {

void Refill(CoderRecord& record) {
  const ByteView answer = record.channel != nullptr ? record.channel->read(record, kChannelReadSize) : ByteView{};
  record.input = {answer.data, answer.length > 0 ? static_cast<size_t>(answer.length) : 0, 0};
  if (record.input.size == 0) record.inputEnded = true;
}

// Decodes into `out` until the decoder has something to say or the output
// is full, asking the channel for more whenever the decoder wants it.
quorlin_status Decode(CoderRecord& record, quorlin_out_buffer* out) {
  for (;;) {
    const quorlin_status status = quorlin_decode(record.decoder, &record.input, out, record.inputEnded ? 1 : 0);
    const bool wantsInput = record.input.pos == record.input.size && quorlin_decoder_pending(record.decoder) == 0;
    if (status != QUORLIN_OK || !wantsInput || record.inputEnded) return status;
    Refill(record);
  }
}

// Decodes the chunks ahead that the input at hand holds, the chunk under way
// first, and asks the channel for more only while none has ended: so the
// channel is asked when it was with a chunk decoded at each Read.
void DecodeAhead(CoderRecord& record) {
  if (record.chunkStart > 0 && record.chunkLength > 0) {
    std::memmove(record.text, record.text + record.chunkStart, record.chunkLength);
  }
  record.chunkStart = record.chunkCount = record.chunkNext = 0;
  for (;;) {
    quorlin_out_buffer out{record.text, kChunksRoom, record.chunkLength};
    size_t count = 0;
    const quorlin_status status = quorlin_decode_chunks(record.decoder, &record.input, &out, record.inputEnded ? 1 : 0,
                                                        kChunkRoom, record.chunkEnds, kChunksAhead, &count);
    record.chunkCount = count;
    record.chunkStart = count > 0 ? record.chunkEnds[count - 1] : 0;
    record.chunkLength = out.pos - record.chunkStart;
    record.chunkStatus = status;
    if (status != QUORLIN_OK || count > 0 || record.inputEnded) return;
    Refill(record);  // the chunk under way wants more input
  }
}

ByteView Chunk(const CoderRecord& record, size_t start, size_t length) {
  return {record.text + start, static_cast<int32_t>(length)};
}

constexpr ByteView kNone{nullptr, kNoChunk};

}  // namespace

ByteView BeginDecoding(CoderRecord& record) {
  quorlin_decoder_options options;
  quorlin_decoder_options_init(&options);
  options.any_line_length = 0;
  options.end_at_begin_line = 0;
  size_t size = 0;
  void* place = CoderPlace(record, &size);
  record.decoder = nullptr;
  if (quorlin_decoder_init(place, size, &options, &record.decoder) != QUORLIN_OK ||
      quorlin_decoder_set_whole_groups(record.decoder, 1) != QUORLIN_OK) {
    return {record.text, 0};
  }
  record.input = {nullptr, 0, 0};
  record.inputEnded = false;
  record.chunkCount = record.chunkNext = record.chunkStart = record.chunkLength = 0;
  record.chunkStatus = QUORLIN_OK;
  quorlin_out_buffer none{record.text, 0, 0};  // nothing is decoded before the begin line
  record.blockFound = Decode(record, &none) == QUORLIN_BLOCK_BEGAN;
  quorlin_block_info block{};
  if (!record.blockFound || quorlin_decoder_block(record.decoder, &block) != QUORLIN_OK) return {record.text, 0};
  record.hasFileMode = block.has_mode != 0;
  record.fileMode = static_cast<int32_t>(block.mode);
  return {reinterpret_cast<const uint8_t*>(block.name), static_cast<int32_t>(block.name_length)};
}

ByteView NextChunk(CoderRecord& record) {
  if (record.eof || record.decoder == nullptr || record.isEncoding) return kNone;
  if (!record.blockFound) {
    record.eof = true;
    record.errorValue = kErrorInputEnded;
    return kNone;
  }
  if (record.chunkNext == record.chunkCount && record.chunkStatus == QUORLIN_OK) DecodeAhead(record);
  if (record.chunkNext < record.chunkCount) {  // a full chunk
    const size_t start = record.chunkNext == 0 ? 0 : record.chunkEnds[record.chunkNext - 1];
    const size_t end = record.chunkEnds[record.chunkNext++];
    return Chunk(record, start, end - start);
  }
  // The chunk under way, which the input's end or a status ended.
  const ByteView chunk = Chunk(record, record.chunkStart, record.chunkLength);
  record.chunkLength = 0;
  if (record.chunkStatus == QUORLIN_OK) return chunk;
  record.eof = true;
  switch (record.chunkStatus) {
    case QUORLIN_BLOCK_ENDED: return chunk;
    case QUORLIN_END_LINE_MISSING:
      record.errorValue = kErrorEndLineMissing;
      return chunk;
    default:
      // The input ended, or was damaged: what was decoded is still handed out.
      record.errorValue = kErrorInputEnded;
      return chunk.length > 0 ? chunk : kNone;
  }
}

// ---- Both ----

void CloseCoder(CoderRecord& record) {
  if (!record.channelOpen) return;
  if (record.isEncoding && record.encoder != nullptr) {
    quorlin_in_buffer none{nullptr, 0, 0};
    Encode(record, &none, true);
  }
  // A clean close must not hide a damaged input or a failed write.
  const int32_t closed = record.channel->close(record);
  if (record.errorValue == kErrorNone) record.errorValue = closed;
  record.channelOpen = false;
}

}  // namespace quorlin
