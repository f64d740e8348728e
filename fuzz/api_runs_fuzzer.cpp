// The C API's encoder in runs, a call a run or to a sink as the plug-in
// drives it, against the engine's record coder, whose channel writes are the
// runs the plug-in of 1.0.0 handed on: arbitrary bytes, block size (out of
// range too) and pieces of the writes, and an output of any size that holds
// a run, give the same runs, each handed on during the same write.
#include <quorlin.h>

#include "fuzz_support.h"
#include "plugin_runs.h"

namespace {

constexpr size_t kLongestData = 96 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorlin::fuzz;
  Input input(data, size);
  const int32_t blockSize = static_cast<int32_t>(input.Take(2) % 6100) - 50;
  const size_t room = QUORLIN_MAX_BLOCK_SIZE + 2 + input.Take(2) % 8192;
  const std::vector<size_t> pieces = input.TakePieces(1 + input.Take(1) % 4, 20000);
  const std::string bytes = input.TakeBytes(kLongestData);
  const quorlin::runs::Taking taking = input.Take(1) % 2 == 0 ? quorlin::runs::Taking::kSink
                                                               : quorlin::runs::Taking::kCallPerRun;
  std::string problem;
  const quorlin::runs::Runs api = quorlin::runs::ApiRuns(bytes, blockSize, pieces, room, &problem, taking);
  Require(problem.empty(), problem.c_str());
  Require(api == quorlin::runs::EngineRuns(bytes, blockSize, pieces), "the API's runs are not the engine's");
  return 0;
}
