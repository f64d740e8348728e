// The plug-in reads a begin-base64 block as it reads a begin block, without
// being told: FileName, chunks, EOF and ErrorValue, from a file and from a
// reader alike.
#include <string>
#include <vector>

#include "base64_reference.h"
#include "plugin_fixture.h"
#include "random_bytes.h"
#include "same_bytes.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

namespace quorlin::test {
namespace {

using Base64DecodingTest = PluginTest;

struct TextCase {
  const char* label;
  std::string text;
  std::string name;
  std::string bytes;
  int32_t error;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }

const TextCase kTexts[] = {
    {"Plain", "begin-base64 644 a.txt\rQ2F0\r====\r", "a.txt", "Cat", 0},
    {"Lf", "begin-base64 644 a.txt\nQ2F0\n====\n", "a.txt", "Cat", 0},
    {"CrLf", "begin-base64 644 a.txt\r\nQ2F0QQ==\r\n====\r\n", "a.txt", "CatA", 0},
    {"FolderInName", "begin-base64 644 ../in/a.txt\rQ2F0\r====\r", "a.txt", "Cat", 0},
    {"LeadingTextAndLongLine",
     "Subject: x\r\n" + std::string(7000, 'Q') + "\r\nbegin-base64 600 b\r\nQ2\r\nF0\r\n====\r\n", "b", "Cat", 0},
    {"NoData", "begin-base64 644 e\r====\r", "e", "", 0},
    {"EndsEarly", "begin-base64 644 a.txt\rQ2F0\rQUI", "a.txt", "CatAB", -21},
    {"CharacterOutsideTheAlphabet", "begin-base64 644 a.txt\rQ2F0\rQU*=\r====\r", "a.txt", "Cat", -21},
    {"PaddingBeforeTheEnd", "begin-base64 644 a.txt\rQ2E=\rQ2F0\r====\r", "a.txt", "Ca", -21},
    {"EncodedNameFormIsNotABeginLine", "begin-base64-encoded 644 YQ==\rQ2F0\r====\r", "", "", -21},
};

class Base64TextTest : public PluginTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(Base64TextTest, FileAndReaderGiveTheSameResults) {
  const TextCase& c = GetParam();
  const std::string path = TempPath("in.b64");
  WriteFile(path, c.text);
  for (const Decoded& d :
       {DecodeFile(path), DecodeFromReader(c.text, {1, 7, 5960}), DecodeFromReader(c.text, {100000})}) {
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.bytes, c.bytes);
    EXPECT_TRUE(d.eof);
    EXPECT_EQ(d.error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Quorlin, Base64TextTest, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.label); });

// Long texts in lines of other lengths than 60 (76, as MIME writes them, and
// lines that cut groups), from a file and from readers of any answer length.
TEST_F(Base64DecodingTest, LinesOfAnyLengthFromFileAndReader) {
  const std::string data = RandomBytes(300000, 32);
  std::string chars;
  for (char c : ReferenceBase64Lines(data, "")) chars += c;
  for (size_t lineLength : {60u, 76u, 61u, 5760u}) {
    std::string text = "begin-base64 644 big.bin\r\n";
    for (size_t at = 0; at < chars.size(); at += lineLength) text += chars.substr(at, lineLength) + "\r\n";
    text += "====\r\n";
    const std::string path = TempPath("big.b64");
    WriteFile(path, text);
    const Decoded file = DecodeFile(path);
    EXPECT_TRUE(SameBytes(file.bytes, data)) << lineLength;
    EXPECT_EQ(file.error, 0);
    EXPECT_EQ(file.name, "big.bin");
    for (size_t i = 0; i + 1 < file.chunks.size(); ++i) {
      EXPECT_GE(file.chunks[i].size(), 1021u);
      EXPECT_LE(file.chunks[i].size(), 1023u);
    }
    const Decoded streamed = DecodeFromReader(text, {3, 5760, 70000});
    EXPECT_EQ(streamed.chunks, file.chunks) << lineLength;
    EXPECT_EQ(streamed.error, 0);
  }
}

#if defined(__unix__) || defined(__APPLE__)
TEST_F(Base64DecodingTest, DecodedFileTakesTheBeginLinesMode) {
  const mode_t oldMask = umask(022);
  const std::string path = TempPath("run.sh");
  WriteFile(path, "");
  chmod(path.c_str(), 0600);
  QuorlinClient q(host());
  bool served = false;
  q.Construct(Nil(), Nil(), false, host().Reader([&](int32_t) -> std::optional<std::string> {
    if (served) return std::string();
    served = true;
    return std::string("begin-base64 750 run.sh\rQ2F0\r====\r");
  }),
              Nil());
  ASSERT_EQ(q.Read(), "Cat");
  q.SetDecodedFilePermissions(Folder(path));
  struct stat s {};
  ASSERT_EQ(stat(path.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0750u);
  umask(oldMask);
}
#endif

}  // namespace
}  // namespace quorlin::test
