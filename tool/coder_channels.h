// The channel the tool gives the decoder: UU text from an input descriptor.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "quorlin/coder.h"

namespace tool {

// Reads an input descriptor in large pieces into a buffer of its own. A read
// that fails ends the input and keeps its reason: it is never taken for the
// end of the text.
class InputReader {
 public:
  explicit InputReader(int fd);

  quorlin::Channel Channel();
  quorlin::ByteView Read();

  bool failed() const { return failed_; }
  bool ended() const { return ended_; }  // an empty answer was given
  const std::string& reason() const { return reason_; }

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  bool failed_ = false;
  bool ended_ = false;
  std::string reason_;
};

// The input of the next block of a text: first what the decoder before left
// unused of the reader's last answer (which stays where it lies until the
// reader is asked again), then whatever the reader reads on.
class CarriedInput {
 public:
  explicit CarriedInput(InputReader& reader) : reader_(reader) {}

  quorlin::Channel Channel();
  quorlin::ByteView Read();
  // The bytes a decoder left unused, for the next one to take first: a line
  // it gave back, put together outside the reader's answer, then the rest of
  // that answer.
  void Carry(quorlin::ByteView line, quorlin::ByteView unused) {
    line_ = line;
    carried_ = unused;
  }

 private:
  InputReader& reader_;
  quorlin::ByteView line_{nullptr, 0};
  quorlin::ByteView carried_{nullptr, 0};
};

}  // namespace tool
