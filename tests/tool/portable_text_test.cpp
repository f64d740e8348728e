// The text the tool writes is the text other decoders read: byte for byte
// what GNU uuencode writes for short files, and read back to the same bytes by
// GNU uudecode, busybox uudecode and Python's binascii.
#include <gtest/gtest.h>

#include <string>

#include "random_bytes.h"
#include "same_bytes.h"
#include "tool_runner.h"

namespace quorlin::test {
namespace {

std::string WithCrLf(const std::string& text) {
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

struct GnuCase {
  std::string fixture;
  std::string input;
};

TEST_F(ToolTest, TextIsWhatGnuUuencodeWrites) {
  std::vector<GnuCase> cases;
  for (size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 90u, 1000u, 5759u, 5760u}) {
    cases.push_back({"pattern-" + std::to_string(size), Pattern(size)});
  }
  cases.push_back({"zeros-100", std::string(100, '\0')});
  for (const GnuCase& c : cases) {
    const std::string gnu = ReadFile(fs::path(QUORLIN_GNU_FIXTURES) / (c.fixture + ".uu"));
    ASSERT_FALSE(gnu.empty()) << c.fixture;
    WriteFile(In("sample.bin"), c.input);
    fs::permissions(In("sample.bin"), fs::perms(0644));
    ASSERT_EQ(Shell("quorlin encode --eol lf sample.bin -o lf.uu").status, 0) << c.fixture;
    EXPECT_EQ(ReadFile(In("lf.uu")), gnu) << c.fixture;
    ASSERT_EQ(Shell("quorlin encode --eol crlf -n sample.bin < sample.bin > crlf.uu").status, 0) << c.fixture;
    EXPECT_EQ(ReadFile(In("crlf.uu")), WithCrLf(gnu)) << c.fixture;
    // The default is the system's own line end.
    ASSERT_EQ(Shell("quorlin encode sample.bin -o default.uu").status, 0) << c.fixture;
#if defined(_WIN32)
    EXPECT_EQ(ReadFile(In("default.uu")), WithCrLf(gnu)) << c.fixture;
#else
    EXPECT_EQ(ReadFile(In("default.uu")), gnu) << c.fixture;
#endif
  }
}

// Line feeds in the data stay line feeds; the plug-in's own form (cr) is
// written untouched, its spaces included; spaces in the begin line stay.
TEST_F(ToolTest, LineEndsAndZeroValues) {
  WriteFile(In("lf.bin"), "a\nb\n\n");
  fs::permissions(In("lf.bin"), fs::perms(0644));
  struct Case {
    const char* arguments;
    std::string text;
  };
  const Case cases[] = {
      {"--eol cr lf.bin", "begin 644 lf.bin\r%80IB\"@H \r`\rend\r"},
      {"--eol lf lf.bin", "begin 644 lf.bin\n%80IB\"@H`\n`\nend\n"},
      {"--eol crlf lf.bin", "begin 644 lf.bin\r\n%80IB\"@H`\r\n`\r\nend\r\n"},
      {"--eol lf -n \"two  words \" lf.bin", "begin 644 two  words \n%80IB\"@H`\n`\nend\n"},
      // A block size that leaves a short line after each block.
      {"--eol lf -s 2 lf.bin", "begin 644 lf.bin\n\"80H`\n\"8@H`\n!\"@``\n`\nend\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Shell(std::string("quorlin encode ") + c.arguments + " > out.uu").status, 0) << c.arguments;
    EXPECT_EQ(ReadFile(In("out.uu")), c.text) << c.arguments;
    ASSERT_EQ(Shell("quorlin decode -o - < out.uu > back.bin").status, 0) << c.arguments;
    EXPECT_EQ(ReadFile(In("back.bin")), "a\nb\n\n") << c.arguments;
  }
}

#if !defined(_WIN32)
struct Peer {
  const char* label;
  const char* available;  // a command that succeeds where the peer is installed
  const char* decode;     // decodes in.uu to out.bin
  bool base64 = false;    // the text it is given: the base64 form, or UU
};

// A loop over lines, as a Python program would read UU text.
const char* const kPythonLoop =
    "python3 -c 'import binascii, sys\n"
    "out = bytearray(); inside = False\n"
    "for line in open(\"in.uu\", \"rb\"):\n"
    "    if not inside:\n"
    "        inside = line.startswith(b\"begin \")\n"
    "    elif line.rstrip() == b\"end\":\n"
    "        break\n"
    "    else:\n"
    "        out += binascii.a2b_uu(line)\n"
    "open(\"out.bin\", \"wb\").write(out)'";

// The lines between the begin line and "====", as a Python program would
// take them to its base64 module, which refuses any character outside the
// alphabet.
const char* const kPythonBase64 =
    "python3 -c 'import base64\n"
    "lines = open(\"in.uu\", \"rb\").read().split(b\"\\n\")\n"
    "assert lines[0].startswith(b\"begin-base64 \")\n"
    "body = b\"\".join(lines[1:lines.index(b\"====\")])\n"
    "open(\"out.bin\", \"wb\").write(base64.b64decode(body, validate=True))'";

const Peer kPeers[] = {
    {"GnuUudecode", "uudecode --version", "uudecode -o out.bin in.uu"},
    {"BusyboxUudecode", "busybox uudecode --help; busybox --list | grep -qx uudecode",
     "busybox uudecode -o out.bin in.uu"},
    {"PythonBinascii", "python3 -c 'import binascii'", kPythonLoop},
    {"GnuUudecodeBase64", "uudecode --version", "uudecode -o out.bin in.uu", true},
    {"BusyboxUudecodeBase64", "busybox uudecode --help; busybox --list | grep -qx uudecode",
     "busybox uudecode -o out.bin in.uu", true},
    {"PythonBase64", "python3 -c 'import base64'", kPythonBase64, true},
};

void PrintTo(const Peer& c, std::ostream* out) { *out << c.label; }

class PeerTest : public ToolTest, public ::testing::WithParamInterface<Peer> {};

TEST_P(PeerTest, ReadsTheToolsTextBack) {
  const Peer& peer = GetParam();
  if (!CommandWorks(peer.available)) GTEST_SKIP() << peer.label << " is not installed here";
  for (size_t size : {0u, 1u, 2u, 45u, 46u, 5760u, 5761u, 100000u}) {
    for (const bool zeros : {false, true}) {
      const std::string what = std::to_string(size) + (zeros ? " zero bytes" : " random bytes");
      const std::string bytes = zeros ? std::string(size, '\0') : RandomBytes(size, static_cast<unsigned>(size));
      WriteFile(In("data.bin"), bytes);
      fs::remove(In("out.bin"));
      ASSERT_EQ(Shell(std::string("quorlin encode ") + (peer.base64 ? "-m " : "") + "data.bin -o in.uu").status,
                0)
          << what;
      ASSERT_EQ(Shell(peer.decode).status, 0) << what << ": " << ReadFile(In("stderr.txt"));
      EXPECT_TRUE(SameBytes(ReadFile(In("out.bin")), bytes)) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, PeerTest, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

}  // namespace
}  // namespace quorlin::test
