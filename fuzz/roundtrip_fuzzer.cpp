// Arbitrary bytes, block size, write pieces and name: encoded to a file and
// to a writer, the two texts are identical and do not depend on the pieces,
// hold only the characters 0x20 to 0x60 and carriage returns between the
// begin line and the closing "end", and decode back to the same bytes. The
// same bytes in the base64 form, which the engine writes for the tool: the
// text does not depend on the pieces, is made of full lines of 60 characters
// of the alphabet and a last one padded, and the plug-in decodes it back
// from a file and from a reader.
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

std::string EncodeBase64(const std::string& bytes, const std::string& name, int32_t outBufferSize,
                         const std::vector<size_t>& pieces) {
  EngineChannel channel;
  quorlin::Coder coder{};
  coder.outBufferSize = outBufferSize;
  quorlin::ResetCoder(coder, true);
  quorlin::OpenChannel(coder, channel.Channel());
  quorlin::BeginEncodingBase64(coder, reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()));
  size_t pos = 0;
  for (size_t turn = 0; pos < bytes.size(); ++turn) {
    const size_t take = std::min(pieces[turn % pieces.size()], bytes.size() - pos);
    quorlin::CoderWrite(coder, reinterpret_cast<const uint8_t*>(bytes.data()) + pos, take);
    pos += take;
  }
  quorlin::CoderClose(coder);
  Require(coder.errorValue == 0, "encoding base64 failed");
  std::string text;
  for (const std::string& write : channel.writes) text += write;
  return text;
}

bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The data lines: 60 characters of the alphabet each, the last one 4 to 60,
// a whole number of groups, "=" only at its end and only as much as pads
// `size` bytes.
void RequireBase64Lines(const std::string& body, size_t size) {
  size_t chars = 0;
  size_t start = 0;
  while (start < body.size()) {
    const size_t end = body.find('\r', start);
    Require(end != std::string::npos, "a base64 line without its carriage return");
    const size_t length = end - start;
    const bool last = end + 1 == body.size();
    Require(last ? length >= 4 && length <= 60 && length % 4 == 0 : length == 60, "a base64 line of another length");
    for (size_t i = start; i < end; ++i) {
      const bool padding = last && body[i] == '=' && i + 2 >= end && (i + 1 == end || body[i + 1] == '=');
      Require(IsBase64Character(body[i]) || padding, "a character outside the alphabet in a base64 line");
      chars += padding ? 0 : 1;
    }
    start = end + 1;
  }
  Require(chars == (8 * size + 5) / 6, "the base64 lines hold another number of bytes");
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

    // The base64 form.
    const std::string base64 = EncodeBase64(bytes, name, outBufferSize, pieces);
    Require(base64 == EncodeBase64(bytes, name, outBufferSize, {bytes.size() + 1}),
            "the base64 text depends on how the bytes were divided");
    const std::string base64Begin = "begin-base64 644 " + written + "\r";
    Require(base64.compare(0, base64Begin.size(), base64Begin) == 0, "the base64 begin line is not as given");
    Require(base64.size() >= base64Begin.size() + 5 && base64.compare(base64.size() - 5, 5, "====\r") == 0,
            "the base64 text does not end with \"====\"");
    RequireBase64Lines(base64.substr(base64Begin.size(), base64.size() - base64Begin.size() - 5), bytes.size());
    const std::string base64Path = ScratchPath("roundtrip.b64");
    std::ofstream(base64Path, std::ios::binary) << base64;
    size_t served = 0;
    const Value reader = host->Reader([&](int32_t) -> std::optional<std::string> {
      const std::string piece = base64.substr(served, pieces[0]);
      served += piece.size();
      return piece;
    });
    for (const bool fromFile : {true, false}) {
      standin::QuorlinClient q(*host);
      q.Construct(fromFile ? host->FolderItem(base64Path) : Value(), Value(), false, fromFile ? Value() : reader,
                  Value());
      const Decoded decoded = Drain(q, base64.size());
      const size_t cut = written.find_last_of("/\\:");
      Require(decoded.error == 0, "decoding what was encoded as base64 failed");
      Require(decoded.bytes == bytes, "decoding base64 gave back different bytes");
      Require(decoded.fileName == (cut == std::string::npos ? written : written.substr(cut + 1)),
              "decoding base64 found another name than was written");
    }
  }
  RequireBalanced(*host);
  return 0;
}
