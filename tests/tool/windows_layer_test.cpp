// The Windows layer's own work, called directly: the console control handler
// (Wine raises no Ctrl+Break and no console closing, so the handler is called
// here as Windows would call it, in a process of its own that it ends), and
// the conversion of begin-line names.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform.h"
#include "platform_windows.h"
#endif

namespace quorlin::test {
namespace {

#if defined(_WIN32)

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ConsoleEventTest : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("windows_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "target", std::ios::binary) << "old";
  }
  std::string Target() const { return (dir_ / "target").u8string(); }
  std::string Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().u8string());
    std::string listing;
    for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
    return listing;
  }

  fs::path dir_;
};

// A temporary file being written, as the tool has it while it decodes.
void WriteTemporaryFileAndRaise(const std::string& target, DWORD event) {
  tool::NewFile file;
  std::string reason;
  if (tool::CreateNewFile(target, 0644, false, &file, &reason) != tool::Creation::kCreated ||
      !tool::WriteAll(file.fd, "new", 3, &reason)) {
    std::exit(10);
  }
  if (!fs::exists(fs::u8path(file.temporary))) std::exit(11);
  tool::StopOnConsoleEvent(event);
  std::exit(12);  // the handler returned
}

TEST_P(ConsoleEventTest, RemovesTheTemporaryFileAndKeepsTheOldOne) {
  EXPECT_EXIT(WriteTemporaryFileAndRaise(Target(), GetParam()),
              ::testing::ExitedWithCode(static_cast<int>(tool::kInterruptedStatus)), "");
  EXPECT_EQ(ReadBytes(dir_ / "target"), "old");
  EXPECT_EQ(Listing(), "target");
}

// Once the file has its name, an event ends the tool and keeps it.
TEST_P(ConsoleEventTest, KeepsAFileMovedIntoPlace) {
  const std::string target = Target();
  EXPECT_EXIT(
      {
        tool::NewFile file;
        std::string reason;
        if (tool::CreateNewFile(target, 0644, false, &file, &reason) != tool::Creation::kCreated ||
            !tool::WriteAll(file.fd, "new", 3, &reason) || !tool::CloseNewFile(&file, &reason) ||
            tool::NameNewFile(&file, target, true, &reason) != tool::MoveResult::kMoved) {
          std::exit(10);
        }
        tool::StopOnConsoleEvent(GetParam());
        std::exit(12);
      },
      ::testing::ExitedWithCode(static_cast<int>(tool::kInterruptedStatus)), "");
  EXPECT_EQ(ReadBytes(dir_ / "target"), "new");
  EXPECT_EQ(Listing(), "target");
}

INSTANTIATE_TEST_SUITE_P(Windows, ConsoleEventTest,
                         ::testing::Values(CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT),
                         [](const auto& info) {
                           return std::string(info.param == CTRL_C_EVENT       ? "CtrlC"
                                              : info.param == CTRL_BREAK_EVENT ? "CtrlBreak"
                                                                               : "ConsoleClosed");
                         });

// Logging off and shutting down are left to Windows' own handling, which
// services keep running through: the handler passes them on.
TEST_F(ConsoleEventTest, PassesOnOtherEvents) {
  tool::NewFile file;
  std::string reason;
  ASSERT_EQ(tool::CreateNewFile(Target(), 0644, false, &file, &reason), tool::Creation::kCreated) << reason;
  EXPECT_FALSE(tool::StopOnConsoleEvent(CTRL_LOGOFF_EVENT));
  EXPECT_FALSE(tool::StopOnConsoleEvent(CTRL_SHUTDOWN_EVENT));
  EXPECT_TRUE(fs::exists(fs::u8path(file.temporary)));
  tool::DiscardNewFile(&file);
}

// A begin line's name in UTF-8 is kept; other bytes are the ANSI code page's.
TEST(BeginLineNameTest, IsUtf8OrTheAnsiCodePage) {
  for (const char* utf8 : {"plain.txt", "na\xC3\xAFve-\xE6\x96\x87\xE4\xBB\xB6.txt", "\xF0\x9F\x98\x80.txt"}) {
    EXPECT_EQ(tool::NameAsText(utf8), utf8);
  }
  // Bytes no UTF-8 holds: a lone lead byte, a lone continuation byte, an
  // encoded surrogate, an overlong slash.
  for (const std::string bytes : {"caf\xE9.txt", "\x80.txt", "\xED\xA0\x80.txt", "\xC0\xAF.txt"}) {
    wchar_t wide[64];
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide, 64);
    ASSERT_GT(length, 0);
    char expected[256];
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, expected, sizeof expected, nullptr, nullptr);
    EXPECT_EQ(tool::NameAsText(bytes), std::string(expected, static_cast<size_t>(size)));
    EXPECT_NE(tool::NameAsText(bytes), bytes);
  }
}

#endif

}  // namespace
}  // namespace quorlin::test
