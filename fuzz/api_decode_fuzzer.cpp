// Arbitrary bytes as text for the C API's decoder, under rules the fuzzer
// chooses, given whole and in pieces of input and output of fuzzer-chosen
// sizes, with whole groups or not, and in several chunks a call. Every way
// must give the same statuses, bytes, blocks and input used, within a
// bounded number of calls; and where no line is longer than
// the longest the engine reads whole, the same as the engine's decoder,
// block after block, one decoder a block on what the one before left.
#include <quorlin.h>

#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

using quorlin::fuzz::Require;

struct Outcome {
  std::string log;  // statuses, names, modes, bytes and input used, in order
  std::vector<std::string> blockBytes;
  std::vector<int32_t> blockErrors;  // as the engine's error values
  std::vector<std::string> names;
  std::vector<uint64_t> used;
};

int32_t EngineError(quorlin_status s) {
  switch (s) {
    case QUORLIN_BLOCK_ENDED: return quorlin::kErrorNone;
    case QUORLIN_END_LINE_MISSING: return quorlin::kErrorEndLineMissing;
    case QUORLIN_NEXT_BLOCK_BEGAN: return quorlin::kErrorNextBlockBegan;
    default: return quorlin::kErrorInputEnded;
  }
}

// With `chunks` above zero, each call is one of quorlin_decode_chunks, of as
// many chunks of the room a call of quorlin_decode would have had.
Outcome Decode(const std::string& text, const quorlin_decoder_options& options, bool wholeGroups,
               const std::vector<size_t>& in, const std::vector<size_t>& out, size_t chunks = 0) {
  quorlin_decoder* decoder = nullptr;
  Require(quorlin_decoder_create(&options, &decoder) == QUORLIN_OK, "create failed");
  Require(quorlin_decoder_set_whole_groups(decoder, wholeGroups ? 1 : 0) == QUORLIN_OK, "whole groups refused");
  Outcome o;
  std::string bytes;
  std::vector<char> room(1 << 16);
  size_t at = 0, turn = 0;
  const size_t bound = 4 * text.size() + 64 * 1024;
  for (size_t calls = 0;; ++calls) {
    Require(calls <= bound, "no end within a bounded number of calls");
    const size_t n = std::min(in.empty() ? text.size() : in[turn % in.size()], text.size() - at);
    // With whole groups, room for fewer than three bytes takes none.
    const size_t r = std::max(out.empty() ? room.size() : std::min(room.size(), out[turn % out.size()]),
                              wholeGroups ? size_t{3} : size_t{0});
    ++turn;
    quorlin_in_buffer ib{text.data() + at, n, 0};
    quorlin_out_buffer ob{room.data(), r, 0};
    size_t lastEnd = 0;  // where the chunk under way began
    quorlin_status s = QUORLIN_OK;
    if (chunks > 0 && r > 0) {
      ob.size = std::min(room.size(), r * chunks);
      size_t ends[8];
      size_t count = 0;
      s = quorlin_decode_chunks(decoder, &ib, &ob, at + n == text.size(), r, ends, std::min(chunks, size_t{8}), &count);
      for (size_t i = 0; i < count; lastEnd = ends[i++]) {
        Require(ends[i] > lastEnd && ends[i] - lastEnd <= r && ends[i] <= ob.pos, "a chunk out of its room");
        Require(r - (ends[i] - lastEnd) < (wholeGroups ? 3u : 1u), "a chunk ended with room for more");
      }
      Require(ob.pos - lastEnd <= r, "the chunk under way past its room");
    } else {
      s = quorlin_decode(decoder, &ib, &ob, at + n == text.size());
    }
    Require(ib.pos <= n && ob.pos <= ob.size, "a buffer's pos past its size");
    bytes.append(room.data(), ob.pos);
    at += ib.pos;
    if (s == QUORLIN_OK) {
      // It stopped for room, with whole groups a group short of it at most,
      // or for input.
      // In chunks, the call may also stop once a chunk ended, before the next.
      const bool chunkEnded = chunks > 0 && lastEnd > 0 && lastEnd == ob.pos;
      if (quorlin_decoder_pending(decoder) > 0) {
        Require(chunkEnded || r - (ob.pos - lastEnd) < (wholeGroups ? 3u : 1u), "bytes pending with room for them");
      } else {
        Require(ib.pos == n, "neither bytes pending nor the input used up");
      }
      continue;
    }
    Require(s > 0, "an error status");
    const uint64_t used = quorlin_decoder_input_used(decoder);
    Require(used <= text.size(), "more input used than there is");
    o.log += "|" + std::to_string(s) + ":" + std::to_string(used) + ":" + bytes;
    if (s == QUORLIN_BLOCK_BEGAN) {
      quorlin_block_info info;
      Require(quorlin_decoder_block(decoder, &info) == QUORLIN_OK, "no block after a block began");
      Require(info.name_length <= QUORLIN_MAX_NAME_LENGTH, "a name longer than the longest kept");
      o.names.emplace_back(info.name, info.name_length);
      o.log += "|" + o.names.back() + ":" + std::to_string(info.mode) + ":" + std::to_string(info.has_mode);
      Require(bytes.empty(), "bytes before a block began");
    } else if (s == QUORLIN_FINISHED || s == QUORLIN_NO_BEGIN_LINE) {
      Require(bytes.empty(), "bytes outside a block");
      Require(used == text.size(), "the input not used up at the end");
      break;
    } else {
      o.blockBytes.push_back(bytes);
      o.blockErrors.push_back(EngineError(s));
      o.used.push_back(used);
    }
    bytes.clear();
  }
  quorlin_decoder_free(decoder);
  return o;
}

bool HasLineLongerThanTheLongest(const std::string& text) {
  size_t run = 0;
  for (char c : text) {
    run = c == '\r' || c == '\n' ? 0 : run + 1;
    if (run > static_cast<size_t>(quorlin::kLongestLine)) return true;
  }
  return false;
}

void RequireSameAsTheEngine(const std::string& text, quorlin::DecodingRules rules, const Outcome& api) {
  std::string rest = text;
  uint64_t used = 0;
  for (size_t block = 0;; ++block) {
    quorlin::fuzz::EngineChannel channel;
    channel.input = rest;
    quorlin::Coder coder{};
    coder.rules = rules;
    quorlin::ResetCoder(coder, false);
    quorlin::OpenChannel(coder, channel.Channel());
    const quorlin::ByteView field = quorlin::BeginDecoding(coder);
    std::string bytes;
    for (size_t reads = 0; !coder.eof; ++reads) {
      Require(reads <= rest.size() + 4, "the engine did not reach eof");
      const quorlin::ByteView chunk = quorlin::CoderNextChunk(coder);
      if (chunk.length > 0) bytes.append(reinterpret_cast<const char*>(chunk.data), static_cast<size_t>(chunk.length));
    }
    if (block == api.blockBytes.size()) {
      Require(field.length == 0 && bytes.empty() && coder.errorValue == quorlin::kErrorInputEnded,
              "the engine finds a block more than the API");
      return;
    }
    Require(std::string(reinterpret_cast<const char*>(field.data), static_cast<size_t>(field.length)) ==
                api.names[block],
            "another name than the engine's");
    Require(bytes == api.blockBytes[block], "other bytes than the engine's");
    Require(coder.errorValue == api.blockErrors[block], "another outcome than the engine's");
    used += quorlin::DecoderInputUsed(coder);
    Require(used == api.used[block], "other input used than the engine's");
    std::string left;
    for (const quorlin::ByteView view : {quorlin::DecoderUnreadLine(coder), quorlin::DecoderUnusedInput(coder)}) {
      left.append(reinterpret_cast<const char*>(view.data), static_cast<size_t>(view.length));
    }
    rest = left + rest.substr(channel.pos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorlin::fuzz::Input input(data, size);
  const uint32_t rules = input.Take(1);
  const std::vector<size_t> in = input.TakePieces(input.Take(1) % 6, 9000);
  const std::vector<size_t> out = input.TakePieces(input.Take(1) % 4, 200);
  const std::string text = input.Rest();
  quorlin_decoder_options options;
  quorlin_decoder_options_init(&options);
  options.any_line_length = rules & 1;
  options.end_at_begin_line = (rules >> 1) & 1;
  const bool wholeGroups = (rules >> 2) & 1;
  const Outcome whole = Decode(text, options, false, {}, {});
  const Outcome pieces = Decode(text, options, wholeGroups, in, out);
  Require(whole.log == pieces.log, "pieces decode otherwise than the whole input");
  const size_t chunks = 1 + (rules >> 3) % 8;
  Require(Decode(text, options, wholeGroups, in, out, chunks).log == whole.log, "chunks decode otherwise");
  options.kernel = "plain";
  Require(Decode(text, options, wholeGroups, in, {}).log == whole.log, "the plain kernels decode otherwise");
  // The engine's decoder reads a long base64 line whose rest is a whole
  // number of full lines otherwise (see tests/api/equivalence_test.cpp).
  if (!HasLineLongerThanTheLongest(text)) {
    RequireSameAsTheEngine(text, quorlin::DecodingRules{options.any_line_length != 0, options.end_at_begin_line != 0},
                           whole);
  }
  return 0;
}
