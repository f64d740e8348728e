// The runs of the plug-in's text two ways: from the engine's record coder,
// whose channel writes are the runs the plug-in of 1.0.0 handed on, and from
// the C API's encoder in runs, driven as the plug-in's binding drives it.
// Header-only and free of any test framework, so that the API's equivalence
// tests and its fuzz target hold the two to each other alike.
#pragma once

#include <quorlin.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "quorlin/coder.h"

namespace quorlin::runs {

inline constexpr char kName[] = "plug-in.bin";

// The runs, and how many had been handed on when each write of the data returned.
struct Runs {
  std::vector<std::string> pieces;
  std::vector<size_t> afterWrite;
  bool operator==(const Runs& o) const { return pieces == o.pieces && afterWrite == o.afterWrite; }
};

// As a test framework shows it: the runs' lengths.
inline void PrintTo(const Runs& runs, std::ostream* os) {
  *os << runs.pieces.size() << " runs:";
  for (const std::string& piece : runs.pieces) *os << " " << piece.size();
  *os << "; after each write:";
  for (size_t n : runs.afterWrite) *os << " " << n;
}

// The options of the plug-in's encoder: CR ends, a space for zero, the carried filler.
inline quorlin_encoder_options PluginOptions(quorlin_form form, int32_t blockSize) {
  quorlin_encoder_options o;
  quorlin_encoder_options_init(&o);
  o.form = form;
  o.line_end = QUORLIN_CR;
  o.zero = ' ';
  o.fill = QUORLIN_FILL_CARRIED;
  o.block_size = blockSize;
  o.name = kName;
  o.name_length = sizeof kName - 1;
  return o;
}

// The data in writes of `pieces` lengths, taken in turn.
template <typename Write>
void WriteInPieces(const std::string& data, const std::vector<size_t>& pieces, Write write) {
  for (size_t at = 0, turn = 0; at < data.size(); ++turn) {
    const size_t n = std::min(pieces[turn % pieces.size()], data.size() - at);
    write(data.data() + at, n);
    at += n;
  }
}

inline Runs EngineRuns(const std::string& data, int32_t blockSize, const std::vector<size_t>& pieces) {
  struct Writes {
    std::vector<std::string> all;
    static bool Take(void* context, const uint8_t* bytes, int32_t count) {
      static_cast<Writes*>(context)->all.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
      return true;
    }
  } writes;
  static const ChannelMethods kMethods{Writes::Take, [](void*, int32_t) { return ByteView{nullptr, 0}; },
                                      [](void*) -> int32_t { return kErrorNone; }};
  auto coder = std::make_unique<Coder>();
  coder->outBufferSize = blockSize;
  ResetCoder(*coder, true);
  OpenChannel(*coder, Channel{&kMethods, &writes});
  BeginEncoding(*coder, reinterpret_cast<const uint8_t*>(kName), static_cast<int32_t>(sizeof kName - 1));
  Runs runs;
  WriteInPieces(data, pieces, [&](const char* bytes, size_t n) {
    CoderWrite(*coder, reinterpret_cast<const uint8_t*>(bytes), n);
    runs.afterWrite.push_back(writes.all.size());
  });
  CoderClose(*coder);
  runs.pieces = writes.all;
  return runs;
}

// How the runs are taken: a call of quorlin_encode for each, or every run of
// a write handed to a sink by one call of quorlin_encode_runs (the binding's way).
enum class Taking { kCallPerRun, kSink };

// With an output of `room` bytes (at least QUORLIN_MAX_BLOCK_SIZE + 2). The
// first thing the encoder did wrong, if anything, goes to `*problem`.
inline Runs ApiRuns(const std::string& data, int32_t blockSize, const std::vector<size_t>& pieces, size_t room,
                    std::string* problem, Taking taking = Taking::kSink) {
  const quorlin_encoder_options options = PluginOptions(QUORLIN_FORM_UU, blockSize);
  quorlin_encoder* encoder = nullptr;
  Runs runs;
  if (quorlin_encoder_create(&options, &encoder) != QUORLIN_OK || quorlin_encoder_set_runs(encoder, 1) != QUORLIN_OK) {
    *problem = "no encoder in runs";
    quorlin_encoder_free(encoder);
    return runs;
  }
  std::vector<char> text(room);
  size_t held = 0;  // the run under way, in the output until it ends
  // One write of the data (or, with `finish`, the end), handing on each run.
  auto encode = [&](const char* bytes, size_t n, bool finish) {
    quorlin_in_buffer in{bytes, n, 0};
    const quorlin_status wanted = finish ? QUORLIN_FINISHED : QUORLIN_OK;
    if (taking == Taking::kSink) {
      quorlin_out_buffer out{text.data(), text.size(), held};
      const quorlin_run_sink sink = [](void* context, const void* run, size_t length) {
        static_cast<Runs*>(context)->pieces.emplace_back(static_cast<const char*>(run), length);
      };
      const quorlin_status status = quorlin_encode_runs(encoder, &in, &out, finish ? 1 : 0, sink, &runs);
      held = out.pos;
      if (status != wanted && problem->empty()) *problem = std::string("a write ended in ") + quorlin_status_string(status);
      if (in.pos != n && problem->empty()) *problem = "a write left input unused";
      if (finish && held != 0 && problem->empty()) *problem = "text was left after the finish";
      return;
    }
    for (int guard = 0; guard < 100000; ++guard) {
      quorlin_out_buffer out{text.data(), text.size(), held};
      const quorlin_status status = quorlin_encode(encoder, &in, &out, finish ? 1 : 0);
      held = out.pos;
      if (status == QUORLIN_RUN_ENDED || (status == QUORLIN_FINISHED && held > 0)) {
        runs.pieces.emplace_back(text.data(), held);
        held = 0;
      }
      if (status == QUORLIN_RUN_ENDED) continue;
      if (status != wanted && problem->empty()) {
        *problem = std::string("a write ended in ") + quorlin_status_string(status);
      }
      if (in.pos != n && problem->empty()) *problem = "a write left input unused";
      return;
    }
    if (problem->empty()) *problem = "no end of the runs";
  };
  encode(nullptr, 0, false);
  WriteInPieces(data, pieces, [&](const char* bytes, size_t n) {
    encode(bytes, n, false);
    runs.afterWrite.push_back(runs.pieces.size());
  });
  encode(nullptr, 0, true);
  quorlin_encoder_free(encoder);
  return runs;
}

}  // namespace quorlin::runs
