// The C API's encoder in runs, as the plug-in drives it, against the engine's
// record coder, whose channel writes are the runs the plug-in of 1.0.0 handed
// on: arbitrary bytes, block size (out of range too) and pieces of the
// writes, and an output of any size that holds a run, give the same runs,
// each handed on during the same write.
#include <quorlin.h>

#include <algorithm>
#include <memory>

#include "fuzz_support.h"

namespace quorlin::fuzz {
namespace {

constexpr size_t kLongestData = 96 * 1024;
const char kName[] = "plug-in.bin";

// The runs, and how many had been handed on when each write of the data returned.
struct Runs {
  std::vector<std::string> pieces;
  std::vector<size_t> afterWrite;
  bool operator==(const Runs& o) const { return pieces == o.pieces && afterWrite == o.afterWrite; }
};

Runs EngineRuns(const std::string& data, int32_t blockSize, const std::vector<size_t>& pieces) {
  EngineChannel channel;
  auto coder = std::make_unique<quorlin::Coder>();
  coder->outBufferSize = blockSize;
  quorlin::ResetCoder(*coder, true);
  quorlin::OpenChannel(*coder, channel.Channel());
  quorlin::BeginEncoding(*coder, reinterpret_cast<const uint8_t*>(kName), static_cast<int32_t>(sizeof kName - 1));
  Runs runs;
  for (size_t at = 0, turn = 0; at < data.size(); ++turn) {
    const size_t n = std::min(pieces[turn % pieces.size()], data.size() - at);
    quorlin::CoderWrite(*coder, reinterpret_cast<const uint8_t*>(data.data()) + at, n);
    at += n;
    runs.afterWrite.push_back(channel.writes.size());
  }
  quorlin::CoderClose(*coder);
  runs.pieces = channel.writes;
  return runs;
}

// The plug-in's encoder on the API, `room` the output's size.
Runs ApiRuns(const std::string& data, int32_t blockSize, const std::vector<size_t>& pieces, size_t room) {
  quorlin_encoder_options options;
  quorlin_encoder_options_init(&options);
  options.line_end = QUORLIN_CR;
  options.zero = ' ';
  options.fill = QUORLIN_FILL_CARRIED;
  options.block_size = blockSize;
  options.name = kName;
  options.name_length = sizeof kName - 1;
  quorlin_encoder* encoder = nullptr;
  Require(quorlin_encoder_create(&options, &encoder) == QUORLIN_OK, "no encoder");
  Require(quorlin_encoder_set_runs(encoder, 1) == QUORLIN_OK, "no runs");
  std::vector<char> text(room);
  size_t held = 0;  // the run under way, in the output until it ends
  Runs runs;
  auto encode = [&](const char* bytes, size_t n, bool finish) {
    quorlin_in_buffer in{bytes, n, 0};
    for (;;) {
      quorlin_out_buffer out{text.data(), text.size(), held};
      const quorlin_status status = quorlin_encode(encoder, &in, &out, finish ? 1 : 0);
      held = out.pos;
      if (status == QUORLIN_RUN_ENDED || (status == QUORLIN_FINISHED && held > 0)) {
        runs.pieces.emplace_back(text.data(), held);
        held = 0;
      }
      if (status == QUORLIN_RUN_ENDED) continue;
      Require(status == (finish ? QUORLIN_FINISHED : QUORLIN_OK), "an unexpected status");
      Require(in.pos == n, "input left unused");
      return;
    }
  };
  encode(nullptr, 0, false);
  for (size_t at = 0, turn = 0; at < data.size(); ++turn) {
    const size_t n = std::min(pieces[turn % pieces.size()], data.size() - at);
    encode(data.data() + at, n, false);
    at += n;
    runs.afterWrite.push_back(runs.pieces.size());
  }
  encode(nullptr, 0, true);
  quorlin_encoder_free(encoder);
  return runs;
}

}  // namespace
}  // namespace quorlin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorlin::fuzz;
  Input input(data, size);
  const int32_t blockSize = static_cast<int32_t>(input.Take(2) % 6100) - 50;
  const size_t room = QUORLIN_MAX_BLOCK_SIZE + 2 + input.Take(2) % 8192;
  const std::vector<size_t> pieces = input.TakePieces(1 + input.Take(1) % 4, 20000);
  const std::string bytes = input.TakeBytes(kLongestData);
  Require(ApiRuns(bytes, blockSize, pieces, room) == EngineRuns(bytes, blockSize, pieces),
          "the API's runs are not the engine's");
  return 0;
}
