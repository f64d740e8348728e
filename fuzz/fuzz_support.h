// What the fuzz targets share: a stand-in host per input, with its ledger
// checked when the input is done, and a failure that stops the fuzzer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorlin/coder.h"
#include "quorlin_client.h"
#include "stand_in_host.h"

namespace quorlin::fuzz {

// Reports a broken property and aborts, which libFuzzer records as a finding.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

inline void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// Reads fuzzer bytes from the front of the input.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Take(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes && pos_ < size_; ++i) value = value << 8 | data_[pos_++];
    return value;
  }
  std::string Rest() { return std::string(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_); }
  // `count` piece lengths, each from 1 to `longest`.
  std::vector<size_t> TakePieces(uint32_t count, uint32_t longest) {
    std::vector<size_t> pieces;
    for (; count > 0; --count) pieces.push_back(1 + Take(2) % longest);
    return pieces;
  }
  std::string TakeBytes(size_t count) {
    const size_t take = count < size_ - pos_ ? count : size_ - pos_;
    std::string bytes(reinterpret_cast<const char*>(data_ + pos_), take);
    pos_ += take;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A host for one input: the plug-in stays loaded across inputs, the ledger
// does not.
inline std::unique_ptr<standin::StandInHost> NewHost() {
  static standin::PluginLibrary keepLoaded;
  static bool opened = false;
  std::string error;
  if (!opened) opened = keepLoaded.Open(QUORLIN_PLUGIN_PATH, &error);
  auto host = std::make_unique<standin::StandInHost>();
  host->ledger().onFault = [](const std::string& fault) { Fail(fault.c_str()); };
  if (!host->Load(QUORLIN_PLUGIN_PATH, &error) || host->RegisteredClass() == nullptr) Fail("the plug-in did not load");
  return host;
}

inline void RequireBalanced(standin::StandInHost& host) {
  Require(host.ledger().Faults().empty(), "a retain or release of something dead");
  Require(host.ledger().Outstanding().empty(), "a string or object left alive");
}

struct Decoded {
  std::string bytes;
  std::optional<std::string> fileName;
  int32_t error = 0;
};

// Reads a decoder to its end: EOF must come within a bounded number of reads
// (each takes at least one line or ends the input), every chunk must hold at
// most 1023 bytes, and nothing may follow EOF.
inline Decoded Drain(standin::QuorlinClient& q, size_t textSize) {
  Decoded out;
  out.fileName = q.FileName();
  const size_t bound = textSize + 4;
  size_t reads = 0;
  while (!q.Eof()) {
    Require(++reads <= bound, "EOF not reached within a bounded number of reads");
    if (auto chunk = q.Read()) {
      Require(chunk->size() <= 1023, "a chunk longer than 1023 bytes");
      out.bytes += *chunk;
    }
  }
  Require(!q.Read().has_value(), "a chunk after EOF");
  out.error = q.ErrorValue();
  return out;
}

// The engine on its own, as the tool drives it: a channel of byte strings,
// each write kept, and the input served in answers of the given lengths.
struct EngineChannel {
  std::vector<std::string> writes;
  std::string input;
  std::vector<size_t> pieces;  // empty: the whole input in one answer
  size_t pos = 0;
  size_t turn = 0;

  quorlin::Channel Channel() {
    static const quorlin::ChannelMethods kMethods{
        [](void* context, const uint8_t* bytes, int32_t count) {
          static_cast<EngineChannel*>(context)->writes.emplace_back(reinterpret_cast<const char*>(bytes),
                                                                     static_cast<size_t>(count));
          return true;
        },
        [](void* context, int32_t) -> quorlin::ByteView {
          auto& self = *static_cast<EngineChannel*>(context);
          const size_t want = self.pieces.empty() ? self.input.size() : self.pieces[self.turn++ % self.pieces.size()];
          const size_t take = std::min(want, self.input.size() - self.pos);
          const quorlin::ByteView answer{reinterpret_cast<const uint8_t*>(self.input.data()) + self.pos,
                                         static_cast<int32_t>(take)};
          self.pos += take;
          return answer;
        },
        [](void*) -> int32_t { return quorlin::kErrorNone; }};
    return {&kMethods, this};
  }
};

inline std::string ScratchPath(const char* name) {
  return "/tmp/quorlin-fuzz-" + std::to_string(static_cast<long>(getpid())) + "-" + name;
}

}  // namespace quorlin::fuzz
