// Arbitrary bytes as UU text, read through a file and through a reader that
// returns them in pieces of fuzzer-chosen lengths. Both must end within a
// bounded number of reads, hand out chunks of at most 1023 bytes, and agree
// on the bytes, FileName and ErrorValue.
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
  }
  RequireBalanced(*host);
  return 0;
}
