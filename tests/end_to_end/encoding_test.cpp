#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "encoding_cases.h"
#include "plugin_fixture.h"
#include "random_bytes.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

using EncodingTest = PluginTest;

class ExactTextTest : public PluginTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(ExactTextTest, ComesOutOfAFileAndAWriterAlike) {
  const EncodingCase& c = GetParam();
  const Value name = c.name ? Str(*c.name) : Nil();
  const std::string path = TempPath("out.uu");
  WriteFile(path, "an older file that must go");
  {
    QuorlinClient q(host());
    q.Construct(Folder(path), name, true, Nil(), Nil(), c.outBufferSize);
    for (char byte : c.data) q.Write(std::string(1, byte));
    q.Close();
    EXPECT_EQ(q.ErrorValue(), 0);
    EXPECT_EQ(q.FileName(), c.name);
  }
  EXPECT_EQ(ReadFile(path), c.text);

  std::string received;
  Value writer = host().Writer([&](std::string_view data) { received += data; });
  QuorlinClient q(host());
  q.Construct(Nil(), name, true, Nil(), writer, c.outBufferSize);
  q.Write(c.data);
  q.Close();
  EXPECT_EQ(received, c.text);
}

INSTANTIATE_TEST_SUITE_P(Quorlin, ExactTextTest, ::testing::ValuesIn(EncodingCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(EncodingTest, WriterReceivesEachRunAsACallOfItsOwn) {
  const std::string path = TempPath("untouched.txt");
  WriteFile(path, "keep me");
  std::vector<std::string> calls;
  Value writer = host().Writer([&](std::string_view data) { calls.emplace_back(data); });
  const std::string data = RandomBytes(100000, 11);
  {
    QuorlinClient q(host());
    q.Construct(Folder(path), Str("z.bin"), true, Nil(), writer);
    q.Write(data.substr(0, 33333));
    q.Write(data.substr(33333));
    EXPECT_EQ(q.Read(), std::nullopt);  // reading an encoder gives nil and changes nothing
    EXPECT_FALSE(q.Eof());
    q.Close();
    q.Close();
    EXPECT_EQ(q.ErrorValue(), 0);
  }
  EXPECT_EQ(ReadFile(path), "keep me");  // f is neither deleted nor opened
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls.front(), "begin 644 z.bin\r");
  EXPECT_EQ(calls.back(), "`\rend\r");  // once, though Close ran twice and the destructor after it
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "`\rend\r"), 1);
  // 100000 bytes are 2222 full lines and one of 10 bytes: flushes of 5756 to
  // 5758 characters, then the rest at Close.
  size_t total = 0;
  for (size_t i = 1; i + 2 < calls.size(); ++i) {
    EXPECT_GE(calls[i].size(), 5756u) << "flush " << i;
    EXPECT_LE(calls[i].size(), 5758u) << "flush " << i;
    total += calls[i].size();
  }
  EXPECT_LT(calls[calls.size() - 2].size(), 5756u);
  total += calls[calls.size() - 2].size();
  EXPECT_EQ(total, 2222u * 62 + 1 + 4 * 4 + 1);
}

TEST_F(EncodingTest, ReaderGivenForEncodingIsIgnored) {
  const std::string path = TempPath("out.uu");
  int reads = 0;
  Value reader = host().Reader([&](int32_t) -> std::optional<std::string> { ++reads; return std::string("x"); });
  QuorlinClient q(host());
  q.Construct(Folder(path), Str("a.txt"), true, reader, Nil());
  q.Write("Cat");
  q.Close();
  EXPECT_EQ(ReadFile(path), "begin 644 a.txt\r#0V%T\r`\rend\r");
  EXPECT_EQ(reads, 0);
}

TEST_F(EncodingTest, NoFileAndNoStreamIsReportedAndChangesNothing) {
  QuorlinClient q(host());
  q.Construct(Nil(), Str("a.txt"), true, Nil(), Nil());
  EXPECT_EQ(q.ErrorValue(), kErrorNoChannel);
  EXPECT_EQ(q.FileName(), std::nullopt);
  q.Write("Cat");
  EXPECT_EQ(q.Read(), std::nullopt);
  q.Close();
  EXPECT_EQ(q.ErrorValue(), kErrorNoChannel);
  EXPECT_FALSE(q.Eof());
}

TEST_F(EncodingTest, DestinationThatCannotBeCreatedAfterTheOldOneWasDeleted) {
  const std::string path = TempPath("blocked.uu");
  WriteFile(path, "old");
  ASSERT_EQ(ReadFile(path), "old");
  // Between Delete() and the creation, something puts a folder in its place.
  Value f = host().FolderItem(path, [&] { std::filesystem::create_directory(path); });
  QuorlinClient q(host());
  q.Construct(f, Str("a.txt"), true, Nil(), Nil());
  EXPECT_EQ(q.ErrorValue(), kErrorFileFailed);
  EXPECT_EQ(q.FileName(), std::nullopt);
  EXPECT_NE(ReadFile(path), "old");
  q.Write("Cat");
  q.Close();
  EXPECT_EQ(q.ErrorValue(), kErrorFileFailed);
}

TEST_F(EncodingTest, ConstructorFromSourceTakesOnlyTheSourceName) {
  const std::string source = TempPath("report.pdf");
  WriteFile(source, "the contents are not read");
  const std::string path = TempPath("out.uu");
  QuorlinClient q(host());
  q.ConstructFromSource(Folder(path), Folder(source), Nil());
  EXPECT_EQ(q.FileName(), TempPath("report.pdf").substr(TempPath("report.pdf").find_last_of("/\\") + 1));
  q.Write("Cat");
  q.Close();
  EXPECT_EQ(ReadFile(path), "begin 644 " + *q.FileName() + "\r#0V%T\r`\rend\r");

  QuorlinClient nilSource(host());
  nilSource.ConstructFromSource(Folder(path), Nil(), Nil());
  EXPECT_EQ(nilSource.FileName(), std::nullopt);
  nilSource.Close();
  EXPECT_EQ(ReadFile(path), "begin 644 \r`\rend\r");
}

#if !defined(_WIN32)
// Outside Windows a backslash is a character of the name like any other: the
// source's Name keeps it, and so does the begin line.
TEST_F(EncodingTest, ConstructorFromSourceKeepsABackslashInTheName) {
  const std::string source = TempPath("a\\b.pdf");
  WriteFile(source, "the contents are not read");
  const std::string path = TempPath("out.uu");
  QuorlinClient q(host());
  q.ConstructFromSource(Folder(path), Folder(source), Nil());
  EXPECT_EQ(q.FileName(), source.substr(source.rfind('/') + 1));
  q.Close();
  EXPECT_EQ(ReadFile(path), "begin 644 " + source.substr(source.rfind('/') + 1) + "\r`\rend\r");
}
#endif

TEST_F(EncodingTest, SetDecodedFilePermissionsDoesNothing) {
  const std::string path = TempPath("out.uu");
  QuorlinClient q(host());
  q.Construct(Folder(path), Str("a"), true, Nil(), Nil());
  q.SetDecodedFilePermissions(Nil());
  q.SetDecodedFilePermissions(Folder(path));
  q.Write("Cat");
  q.Close();
  EXPECT_EQ(q.ErrorValue(), 0);
  EXPECT_EQ(ReadFile(path), "begin 644 a\r#0V%T\r`\rend\r");
}

TEST_F(EncodingTest, SecondConstructorFinishesTheFirstRun) {
  const std::string first = TempPath("first.uu");
  const std::string second = TempPath("second.uu");
  std::string received;
  Value writer = host().Writer([&](std::string_view data) { received += data; });
  QuorlinClient q(host());
  q.Construct(Nil(), Str("w"), true, Nil(), writer);
  q.Write("Cat");
  q.Construct(Folder(first), Str("a"), true, Nil(), Nil());
  EXPECT_EQ(received, "begin 644 w\r#0V%T\r`\rend\r");
  q.Write("Cat");
  q.Construct(Folder(second), Str("b"), true, Nil(), Nil());
  EXPECT_EQ(ReadFile(first), "begin 644 a\r#0V%T\r`\rend\r");
  EXPECT_EQ(q.FileName(), "b");
  q.Close();
  EXPECT_EQ(ReadFile(second), "begin 644 b\r`\rend\r");
}

// A short last group takes filler bytes from the block buffer: on a reused
// instance they must be a fresh instance's, never bytes of an earlier run.
TEST_F(EncodingTest, ReusedInstanceWritesWhatAFreshOneWrites) {
  const std::string in = TempPath("in.uu");
  WriteFile(in, EncodeToFile(RandomBytes(20000, 4), "earlier.bin"));
  std::string reused;
  std::string fresh;
  QuorlinClient q(host());
  q.Construct(Folder(in), Nil(), false, Nil(), Nil());
  ASSERT_TRUE(q.Read().has_value());
  q.Construct(Folder(TempPath("out.uu")), Str("other.bin"), true, Nil(), Nil());
  q.Write(RandomBytes(7000, 5));
  q.Construct(Nil(), Str("four"), true, Nil(), host().Writer([&](std::string_view d) { reused += d; }));
  q.Write("1234");
  q.Close();
  QuorlinClient first(host());
  first.Construct(Nil(), Str("four"), true, Nil(), host().Writer([&](std::string_view d) { fresh += d; }));
  first.Write("1234");
  first.Close();
  EXPECT_TRUE(SameBytes(reused, fresh));
}

// Found by the model test: a record that decoded in an earlier run kept its
// line reader, so Read on the encoder it became went on decoding.
TEST_F(EncodingTest, EncoderThatWasADecoderReadsNothing) {
  const std::string path = TempPath("in.uu");
  WriteFile(path, "begin 644 a\r#0V%T\r");
  std::string received;
  Value writer = host().Writer([&](std::string_view data) { received += data; });
  QuorlinClient q(host());
  q.Construct(Folder(path), Nil(), false, Nil(), Nil());
  q.Construct(Nil(), Str("w"), true, Nil(), writer);
  EXPECT_EQ(q.Read(), std::nullopt);
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(q.ErrorValue(), 0);
  q.Write("Cat");
  q.Close();
  EXPECT_EQ(received, "begin 644 w\r#0V%T\r`\rend\r");
}

}  // namespace
}  // namespace quorlin::test
