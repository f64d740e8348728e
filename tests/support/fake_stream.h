// A stream channel for driving the engine on its own: it records every write
// and serves input in pieces of chosen sizes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "decoded.h"
#include "quorlin/coder.h"
#include "random_bytes.h"

namespace quorlin::test {

struct FakeStream {
  std::vector<std::string> writes;
  std::string input;
  // Served once `input` is used up, from where it lies: a host string may be
  // longer than a test would care to copy.
  const uint8_t* more = nullptr;
  size_t moreSize = 0;
  size_t inputPos = 0;  // in `input`, then on into `more`
  std::vector<size_t> pieceSizes;  // used in turn; empty means "as much as asked"
  size_t pieceIndex = 0;
  int reads = 0;
  KernelKind kernels = FastestKernels().kind;  // of the coders opened on it
};

std::unique_ptr<Coder> NewRecord();  // zero-filled, as the host allocates it

// A channel that records every write in `stream` and serves its input.
Channel ChannelOf(FakeStream& stream);

// An encoder open on a stream, with the begin line written.
void OpenEncoder(Coder& record, FakeStream& stream, const std::string& name,
                 int32_t outBufferSize = kDefaultBlockSize);

// Writes `data` in pieces of the given sizes, used in turn (all at once when empty).
void WriteInPieces(Coder& record, const std::string& data, const std::vector<size_t>& pieces = {});

std::string Joined(const std::vector<std::string>& parts);

// Encodes to a stream and returns everything written, end of data included.
std::string EncodeToText(const std::string& data, const std::string& name, int32_t outBufferSize = kDefaultBlockSize,
                         const std::vector<size_t>& pieces = {});

// A decoder open on `stream` (with input already set), the begin line read;
// returns the name found there.
ByteView OpenDecoder(Coder& record, FakeStream& stream);

// Opens a decoder on `stream` (with input already set) and reads until eof:
// the field and name as the engine gives them, and each CoderRead.
Decoded DecodeFromStream(FakeStream& stream);
Decoded DecodeText(const std::string& text, const std::vector<size_t>& pieces = {},
                   KernelKind kernels = FastestKernels().kind);

// Reads until eof from a record whose decoding has begun.
void ReadToEnd(Coder& record, Decoded& result);

}  // namespace quorlin::test
