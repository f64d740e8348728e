// What one decoding run gave, as the layer that ran it tells it: the engine
// driven over a fake stream, or the plug-in through the stand-in host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::test {

struct Decoded {
  std::optional<std::string> field;  // the begin line's name field; only the engine gives it
  // Its base name: as the plug-in takes it from the engine's field, or the
  // plug-in's FileName (nothing for nil).
  std::optional<std::string> name;
  std::vector<std::string> chunks;  // each read that gave a chunk
  std::string bytes;
  bool eof = false;
  int32_t error = 0;
  int reads = 0;  // reads until eof
};

}  // namespace quorlin::test
