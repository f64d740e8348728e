// A model of the UU text Quorlin writes, kept as small as the format: blocks
// of S bytes, lines of up to 45, and the filler bytes a short last group
// takes from whatever the block buffer held before.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorlin::test {

class ReferenceEncoder {
 public:
  // `blockBuffer` is what the instance's block buffer held before this run.
  ReferenceEncoder(const std::string& name, int32_t outBufferSize, std::shared_ptr<std::vector<uint8_t>> blockBuffer)
      : size_(std::clamp(outBufferSize, 1, 5958)), buffer_(*blockBuffer), keep_(std::move(blockBuffer)) {
    text_ = "begin 644 " + WrittenName(name) + "\r";
  }

  // The name as the begin line holds it: up to its first line end, and no
  // longer than a decoder keeps.
  static std::string WrittenName(const std::string& name) {
    return name.substr(0, std::min(name.find_first_of("\r\n"), size_t{2038}));
  }

  void Write(const std::string& bytes) {
    for (char c : bytes) {
      buffer_[count_++] = static_cast<uint8_t>(c);
      if (count_ == static_cast<size_t>(size_)) {
        EncodeBlock(count_);
        count_ = 0;
      }
    }
  }

  const std::string& Close() {
    if (count_ > 0) EncodeBlock(count_);
    text_ += "`\rend\r";
    return text_;
  }

 private:
  void EncodeBlock(size_t n) {
    for (size_t line = 0; line < n; line += 45) {
      const size_t count = std::min<size_t>(45, n - line);
      text_ += static_cast<char>(32 + count);
      for (size_t g = line; g < line + count; g += 3) {
        const unsigned b0 = buffer_[g], b1 = buffer_[g + 1], b2 = buffer_[g + 2];
        for (unsigned v : {b0 >> 2, ((b0 & 3) << 4) | (b1 >> 4), ((b1 & 15) << 2) | (b2 >> 6), b2 & 63}) {
          text_ += static_cast<char>(32 + v);
        }
      }
      text_ += '\r';
    }
  }

  int32_t size_;
  std::vector<uint8_t>& buffer_;
  std::shared_ptr<std::vector<uint8_t>> keep_;
  size_t count_ = 0;
  std::string text_;
};

}  // namespace quorlin::test
