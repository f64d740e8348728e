// Arbitrary bytes, block size, write pieces and name: encoded to a file and
// to a writer, the two texts are identical and do not depend on the pieces,
// hold only the characters 0x20 to 0x60 and carriage returns between the
// begin line and the closing "end", and decode back to the same bytes.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "fuzz_support.h"

namespace quorlin::fuzz {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteInPieces(standin::QuorlinClient& q, standin::StandInHost& host, const std::string& data,
                   const std::vector<size_t>& pieces) {
  size_t pos = 0;
  for (size_t turn = 0; pos < data.size(); ++turn) {
    const std::string piece = data.substr(pos, pieces[turn % pieces.size()]);
    q.Write(host.String(piece));
    pos += piece.size();
  }
}

}  // namespace
}  // namespace quorlin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorlin::fuzz;
  using standin::Value;
  Input input(data, size);
  const auto outBufferSize = static_cast<int32_t>(input.Take(4));
  const std::string name = input.TakeBytes(input.Take(1));
  const std::vector<size_t> pieces = input.TakePieces(1 + input.Take(1) % 3, 20000);
  const std::string bytes = input.Rest();

  auto host = NewHost();
  {
    const std::string path = ScratchPath("roundtrip.uu");
    {
      standin::QuorlinClient q(*host);
      q.Construct(host->FolderItem(path), host->String(name), true, Value(), Value(), outBufferSize);
      WriteInPieces(q, *host, bytes, pieces);
      q.Close();
      Require(q.ErrorValue() == 0, "encoding to a file failed");
    }
    const std::string fileText = ReadAll(path);

    std::string pieceText, wholeText;
    for (std::string* text : {&pieceText, &wholeText}) {
      const Value writer = host->Writer([text](std::string_view d) { *text += d; });
      standin::QuorlinClient q(*host);
      q.Construct(Value(), host->String(name), true, Value(), writer, outBufferSize);
      if (text == &pieceText) {
        WriteInPieces(q, *host, bytes, pieces);
      } else {
        q.Write(host->String(bytes));
      }
      q.Close();
    }
    Require(fileText == pieceText, "file and writer received different texts");
    Require(pieceText == wholeText, "the text depends on how the bytes were divided");

    // The name stops at its first line end and at what a decoder keeps.
    const std::string written = name.substr(0, std::min(name.find_first_of("\r\n"), size_t{2038}));
    const std::string beginLine = "begin 644 " + written + "\r";
    Require(fileText.compare(0, beginLine.size(), beginLine) == 0, "the begin line is not as given");
    Require(fileText.size() >= beginLine.size() + 6 && fileText.compare(fileText.size() - 6, 6, "`\rend\r") == 0,
            "the text does not end with the end of the data");
    for (size_t i = beginLine.size(); i + 4 < fileText.size(); ++i) {
      const auto c = static_cast<unsigned char>(fileText[i]);
      Require(c == '\r' || (c >= 0x20 && c <= 0x60), "a character outside 0x20 to 0x60 in the data");
    }

    // Every text decodes, whatever the name.
    {
      standin::QuorlinClient q(*host);
      q.Construct(host->FolderItem(path), Value(), false, Value(), Value());
      const Decoded decoded = Drain(q, fileText.size());
      const size_t cut = written.find_last_of("/\\:");
      Require(decoded.error == 0, "decoding what was encoded failed");
      Require(decoded.bytes == bytes, "decoding gave back different bytes");
      Require(decoded.fileName == (cut == std::string::npos ? written : written.substr(cut + 1)),
              "decoding found another name than was written");
    }
  }
  RequireBalanced(*host);
  return 0;
}
