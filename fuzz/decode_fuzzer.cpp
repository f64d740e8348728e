// Arbitrary bytes as UU text of either form, read through a file and through
// a reader that returns them in pieces of fuzzer-chosen lengths. Both must end
// within a bounded number of reads, hand out chunks of at most 1023 bytes, and
// agree on the bytes, FileName and ErrorValue. The engine, reading the same
// text in one answer and in the pieces, must agree on the bytes too and on the
// input its block used, and leave the rest of the answer unused; so must it,
// block after block, under the rules the tool gives it.
#include <fstream>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorlin::fuzz;
  using standin::Value;
  Input input(data, size);
  std::vector<size_t> pieces = input.TakePieces(input.Take(1) % 8, 12000);
  if (pieces.empty()) pieces.push_back(5760);
  const std::string text = input.Rest();

  auto host = NewHost();
  {
    const std::string path = ScratchPath("decode.uu");
    std::ofstream(path, std::ios::binary) << text;
    standin::QuorlinClient fromFile(*host);
    fromFile.Construct(host->FolderItem(path), Value(), false, Value(), Value());
    const Decoded file = Drain(fromFile, text.size());

    size_t pos = 0;
    size_t turn = 0;
    const Value reader = host->Reader([&](int32_t) -> std::optional<std::string> {
      const std::string piece = text.substr(pos, pieces[turn++ % pieces.size()]);
      pos += piece.size();
      return piece;
    });
    standin::QuorlinClient fromReader(*host);
    fromReader.Construct(Value(), Value(), false, reader, Value());
    const Decoded streamed = Drain(fromReader, text.size());

    Require(file.bytes == streamed.bytes, "file and reader decode different bytes");
    Require(file.fileName == streamed.fileName, "file and reader find different names");
    Require(file.error == streamed.error, "file and reader end with different errors");

    uint64_t used[2] = {};
    for (int whole = 0; whole < 2; ++whole) {
      EngineChannel channel;
      channel.input = text;
      if (whole == 0) channel.pieces = pieces;
      quorlin::Coder coder{};
      quorlin::ResetCoder(coder, false);
      quorlin::OpenChannel(coder, channel.Channel());
      quorlin::BeginDecoding(coder);
      std::string bytes;
      for (size_t reads = 0; !coder.eof; ++reads) {
        Require(reads <= text.size() + 4, "the engine did not reach eof within a bounded number of reads");
        const quorlin::ByteView chunk = quorlin::CoderNextChunk(coder);
        if (chunk.length > 0) bytes.append(reinterpret_cast<const char*>(chunk.data), static_cast<size_t>(chunk.length));
      }
      Require(bytes == file.bytes, "the engine decodes other bytes than the plug-in");
      Require(coder.errorValue == file.error, "the engine ends with another error than the plug-in");
      used[whole] = quorlin::DecoderInputUsed(coder);
      Require(used[whole] <= text.size(), "more input used than there is");
      if (whole == 1) {
        // In one answer, what the block did not use is the rest of it (none
        // once the input has ended).
        const quorlin::ByteView rest = quorlin::DecoderUnusedInput(coder);
        const auto* after = reinterpret_cast<const uint8_t*>(channel.input.data()) + used[whole];
        Require(static_cast<uint64_t>(rest.length) == text.size() - used[whole] &&
                    (rest.length == 0 || rest.data == after),
                "the unused input is not what follows the input used");
      }
    }
    Require(used[0] == used[1], "the input used depends on the reader's answers");

    // The tool's rules (lines of any length; a begin line ends the block it
    // comes in): every block in turn, each decoder taking up what the one
    // before left, gives the same in one answer and in the pieces.
    std::string blocks[2];
    for (int whole = 0; whole < 2; ++whole) {
      std::string rest = text;
      for (int block = 0; block < 64 && !rest.empty(); ++block) {
        EngineChannel channel;
        channel.input = rest;
        if (whole == 0) channel.pieces = pieces;
        quorlin::Coder coder{};
        coder.rules = quorlin::DecodingRules{true, true};
        quorlin::ResetCoder(coder, false);
        quorlin::OpenChannel(coder, channel.Channel());
        const quorlin::ByteView field = quorlin::BeginDecoding(coder);
        std::string& out = blocks[whole];
        out.append("|").append(reinterpret_cast<const char*>(field.data), static_cast<size_t>(field.length));
        for (size_t reads = 0; !coder.eof; ++reads) {
          Require(reads <= rest.size() + 4, "the engine did not reach eof within a bounded number of reads");
          const quorlin::ByteView chunk = quorlin::CoderNextChunk(coder);
          Require(chunk.length <= quorlin::kDecodedBufferSize, "a chunk longer than the buffer");
          if (chunk.length > 0) out.append(reinterpret_cast<const char*>(chunk.data), static_cast<size_t>(chunk.length));
        }
        out.append("|" + std::to_string(coder.errorValue));
        std::string left;
        for (const quorlin::ByteView view : {quorlin::DecoderUnreadLine(coder), quorlin::DecoderUnusedInput(coder)}) {
          left.append(reinterpret_cast<const char*>(view.data), static_cast<size_t>(view.length));
        }
        left += rest.substr(channel.pos);
        const uint64_t usedHere = quorlin::DecoderInputUsed(coder);
        Require(usedHere + left.size() == rest.size() && left == rest.substr(usedHere),
                "the input left is not what follows the input used");
        if (usedHere == 0 && !left.empty()) break;  // no block begins here
        rest = left;
      }
    }
    Require(blocks[0] == blocks[1], "the tool's rules decode other blocks in pieces than in one answer");
  }
  RequireBalanced(*host);
  return 0;
}
