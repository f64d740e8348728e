// Collects output in one large buffer, which the coders write into, and hands
// it to the system in one call per full buffer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tool {

class OutputBuffer {
 public:
  explicit OutputBuffer(int fd);

  // Room for `wanted` bytes or fewer (never none, never more than asked) at
  // the end of the buffer; `Commit` says how many were written there.
  char* Room(size_t wanted, size_t* given);
  void Commit(size_t size) { used_ += size; }
  bool Flush();

  // After the first failed write nothing more is written; the reason stays.
  bool failed() const { return failed_; }
  const std::string& reason() const { return reason_; }

 private:
  int fd_;
  std::unique_ptr<char[]> bytes_;
  size_t used_ = 0;
  bool failed_ = false;
  std::string reason_;
};

}  // namespace tool
