// Faults from outside: files that cannot be made or written, sources that
// are not files, hosts that lack functions, readers and writers that behave
// badly. Each must give its error value or neutral result, never a crash, a
// leak or a success for a failed write.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "plugin_fixture.h"
#include "random_bytes.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

namespace fs = std::filesystem;
using FaultTest = PluginTest;

TEST_F(FaultTest, DestinationInAMissingFolder) {
  QuorlinClient q(host());
  q.Construct(Folder(TempPath("missing") + "/out.uu"), Str("a"), true, Nil(), Nil());
  EXPECT_EQ(q.ErrorValue(), kErrorFileFailed);
  EXPECT_EQ(q.FileName(), std::nullopt);
  q.Write("Cat");
  q.Close();
  EXPECT_EQ(q.ErrorValue(), kErrorFileFailed);
}

#if !defined(_WIN32)
// /dev/full takes writes into the C library's buffer and fails them when the
// buffer goes to the device: during Write once data overflows the buffer, at
// Close for whatever is still buffered, the begin line included.
TEST_F(FaultTest, FullDeviceAtClose) {
  QuorlinClient q(host());
  q.Construct(Folder("/dev/full"), Str("a.txt"), true, Nil(), Nil());
  q.Write("Cat");
  // Still in the buffer, not yet on the device.
  EXPECT_EQ(q.ErrorValue(), 0);
  q.Close();
  EXPECT_EQ(q.ErrorValue(), kErrorFileFailed);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(FaultTest, FullDeviceDuringTheData) {
  QuorlinClient q(host());
  q.Construct(Folder("/dev/full"), Str(std::string(5949, 'n')), true, Nil(), Nil());
  q.Write(RandomBytes(1 << 20, 1));
  EXPECT_EQ(q.ErrorValue(), kErrorFileFailed);
  q.Close();
  EXPECT_EQ(q.ErrorValue(), kErrorFileFailed);
}

// A pipe as the destination gets the text. The host's Exists looks at the
// name without opening it: opened to be read, a pipe waits for a writer, and
// the only writer is the plug-in, which comes after.
TEST_F(FaultTest, PipeAsTheDestination) {
  const std::string path = TempPath("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = open(path.c_str(), O_RDONLY);
    char bytes[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, bytes, sizeof bytes)) > 0;) {
      received.append(bytes, static_cast<size_t>(got));
    }
    if (fd >= 0) close(fd);
  });
  // Should the construction wait for good, both ends are opened once more so
  // that the test ends, failed, instead of hanging.
  std::atomic<bool> done{false}, waitedForGood{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (done) return;
    waitedForGood = true;
    const int fd = open(path.c_str(), O_RDWR);
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fd >= 0) close(fd);
  });
  {
    QuorlinClient q(host());
    q.Construct(Folder(path), Str("a.txt"), true, Nil(), Nil());
    q.Write("Cat");
    q.Close();
    EXPECT_EQ(q.ErrorValue(), 0);
  }
  done = true;
  watchdog.join();
  reader.join();
  EXPECT_FALSE(waitedForGood);
  EXPECT_EQ(received, "begin 644 a.txt\r#0V%T\r`\rend\r");
  EXPECT_TRUE(fs::is_fifo(path));
}
#endif

TEST_F(FaultTest, SourceThatIsAFolder) {
  const std::string folder = TempPath("folder");
  fs::create_directories(folder);
  QuorlinClient q(host());
  q.Construct(Folder(folder), Nil(), false, Nil(), Nil());
  // Windows refuses to open a folder; elsewhere it opens and reads as empty.
#if defined(_WIN32)
  EXPECT_EQ(q.ErrorValue(), kErrorFileFailed);
  EXPECT_EQ(q.Read(), std::nullopt);
  EXPECT_FALSE(q.Eof());
#else
  EXPECT_EQ(q.ErrorValue(), 0);
  EXPECT_EQ(q.FileName(), "");
  EXPECT_EQ(q.Read(), std::nullopt);
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.ErrorValue(), kErrorInputEnded);
#endif
}

TEST_F(FaultTest, WriterWithoutAWriteMethod) {
  const std::string path = TempPath("untouched");
  WriteFile(path, "keep");
  QuorlinClient q(host());
  // A FolderItem has no "Write(data as String)": everything meant for it is dropped.
  q.Construct(Nil(), Str("a"), true, Nil(), Folder(path));
  q.Write(RandomBytes(100000, 2));
  q.Close();
  EXPECT_EQ(q.ErrorValue(), 0);
  EXPECT_EQ(ReadFile(path), "keep");
}

TEST_F(FaultTest, ReaderWithoutAReadMethod) {
  QuorlinClient q(host());
  q.Construct(Nil(), Nil(), false, Folder(TempPath("x")), Nil());
  EXPECT_EQ(q.FileName(), "");
  EXPECT_EQ(q.Read(), std::nullopt);
  EXPECT_EQ(q.ErrorValue(), kErrorInputEnded);
}

// Readers that end early, with nil or an empty string in the middle of the
// text, or that return any lengths, including far more than was asked for.
TEST_F(FaultTest, ReadersThatMisbehave) {
  const std::string data = RandomBytes(50000, 3);
  const std::string text = EncodeToFile(data, "r.bin");
  const Decoded fromFile = DecodeTextFromFile(text);

  for (const bool nilAtCut : {true, false}) {
    size_t pos = 0;
    const size_t cut = text.size() / 2;
    Value reader = host().Reader([&](int32_t count) -> std::optional<std::string> {
      if (pos >= cut) {
        if (nilAtCut) return std::nullopt;
        return std::string();
      }
      const std::string piece = text.substr(pos, std::min<size_t>(static_cast<size_t>(count), cut - pos));
      pos += piece.size();
      return piece;
    });
    QuorlinClient q(host());
    q.Construct(Nil(), Nil(), false, reader, Nil());
    Decoded d;
    ReadAll(q, d);
    EXPECT_EQ(d.error, kErrorInputEnded);
    EXPECT_TRUE(d.eof);
    // Everything decoded before the cut is handed out, up to the line it cut.
    ASSERT_GT(d.bytes.size(), data.size() / 2 - 1000);
    EXPECT_TRUE(SameBytes(d.bytes.substr(0, d.bytes.size() - 45), data.substr(0, d.bytes.size() - 45)));
  }

  std::mt19937 random(4);
  for (int round = 0; round < 20; ++round) {
    std::vector<size_t> pieces;
    for (int i = 0; i < 8; ++i) pieces.push_back(1 + random() % (round % 2 ? 100 : 30000));
    const Decoded d = DecodeFromReader(text, pieces);
    EXPECT_TRUE(SameBytes(d.bytes, data)) << "round " << round;
    EXPECT_TRUE(d.chunks == fromFile.chunks) << "round " << round;
    EXPECT_EQ(d.error, 0);
  }
}

// Every host function in turn is missing. The plug-in must give neutral
// results, leave the host's books straight, and never crash.
class MissingHostFunctionTest : public PluginTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingHostFunctionTest, EveryMemberStillBehaves) {
  const std::string missing = GetParam();
  const std::string path = TempPath("in.uu");
  WriteFile(path, "begin 644 a.txt\r#0V%T\r`\rend\r");
  StartHost(HostOptions{2024.0, {missing}, true});
  if (host().RegisteredClass() == nullptr) {
    EXPECT_TRUE(missing == "REALGetRBVersion" || missing == "PluginRegisterClass") << missing;
    return;
  }
  // A host that cannot release keeps what the plug-in gave it; that is the
  // host's leak, and the only thing the balance check may see.
  const bool hostLeaks = missing == "REALUnlockString" || missing == "REALUnlockObject";
  {
    std::string received;
    Value writer = host().Writer([&](std::string_view data) { received += data; });
    size_t pos = 0;
    const std::string text = ReadFile(path);
    Value reader = host().Reader([&](int32_t count) -> std::optional<std::string> {
      const std::string piece = text.substr(pos, static_cast<size_t>(count));
      pos += piece.size();
      return piece;
    });
    QuorlinClient toFile(host()), toWriter(host()), fromFile(host()), fromReader(host());
    toFile.Construct(Folder(TempPath("out.uu")), Str("a.txt"), true, Nil(), Nil());
    toWriter.Construct(Nil(), Str("a.txt"), true, Nil(), writer);
    fromFile.Construct(Folder(path), Nil(), false, Nil(), Nil());
    fromReader.Construct(Nil(), Nil(), false, reader, Nil());
    for (QuorlinClient* q : {&toFile, &toWriter}) {
      q->Write("Cat");
      q->FileName();
      q->Close();
    }
    for (QuorlinClient* q : {&fromFile, &fromReader}) {
      for (int i = 0; i < 5 && !q->Eof(); ++i) q->Read();
      q->FileName();
      q->ErrorValue();
    }
  }
  EXPECT_TRUE(host().ledger().Faults().empty()) << missing;
  if (hostLeaks) {
    host().ledger().onFault = nullptr;
    StartHost(HostOptions{});  // the leaked values go with that host
  }
}

INSTANTIATE_TEST_SUITE_P(Host, MissingHostFunctionTest,
                         ::testing::Values("RegisterPluginVersion", "REALGetRBVersion", "PluginRegisterClass",
                                           "REALBuildString", "REALLockString", "REALUnlockString", "REALLockObject",
                                           "REALUnlockObject", "StringGetCString", "REALLoadGlobalMethod",
                                           "REALLoadObjectMethod", "REALGetPropValueBool", "REALGetPropValueString",
                                           "REALpathFromFolderItem"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace quorlin::test
