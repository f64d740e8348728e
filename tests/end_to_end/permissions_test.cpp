// SetDecodedFilePermissions gives a decoded file the mode of its begin line,
// never more than a new file would get, and touches nothing but a regular
// file at the path it is given.
#include <ios>
#include <string>
#include <vector>

#include "plugin_fixture.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace quorlin::test {
namespace {

class PermissionsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    oldMask_ = umask(022);
  }
  void TearDown() override {
    umask(oldMask_);
    PluginTest::TearDown();
  }

  // Decodes a small text whose begin line has `mode`, then asks for that mode
  // on `path`.
  void DecodeAndApply(const std::string& mode, const std::string& path) {
    const std::string text = "begin " + mode + " k\r#0V%T\r`\rend\r";
    bool served = false;
    QuorlinClient q(host());
    q.Construct(Nil(), Nil(), false, host().Reader([&](int32_t) -> std::optional<std::string> {
      if (served) return std::string();
      served = true;
      return text;
    }), Nil());
    ASSERT_EQ(q.Read(), "Cat");
    q.SetDecodedFilePermissions(Folder(path));
    q.SetDecodedFilePermissions(Nil());
  }

  static mode_t ModeOf(const std::string& path) {
    struct stat s;
    return lstat(path.c_str(), &s) == 0 ? s.st_mode & 07777 : 0;
  }

  std::string NewFile(const char* name, mode_t mode) {
    const std::string path = TempPath(name);
    WriteFile(path, "Cat");
    chmod(path.c_str(), mode);
    return path;
  }

 private:
  mode_t oldMask_ = 0;
};

TEST_F(PermissionsTest, BeginLineModeMaskedWithTheUmask) {
  struct ModeCase {
    const char* beginMode;
    mode_t expected;
  };
  for (const ModeCase& c : std::vector<ModeCase>{{"600", 0600},
                                                 {"644", 0644},
                                                 {"777", 0755},
                                                 {"4755", 0755},
                                                 {"7777", 0755},
                                                 {"0640", 0640},
                                                 {"44", 0044},
                                                 {"0", 0}}) {
    const std::string path = NewFile("decoded", 0666);
    DecodeAndApply(c.beginMode, path);
    EXPECT_EQ(ModeOf(path), c.expected) << c.beginMode;
  }
}

#if defined(__linux__)
// The owner may change the mode of a file it cannot read, as one
// left by an earlier "begin 44" or "begin 0" is. Root may open any file, so as
// root the mode is asked for by another user, who owns the file.
TEST_F(PermissionsTest, FileItsOwnerCannotReadIsChanged) {
  for (const mode_t start : {0600, 0000, 0044, 0200, 0100}) {
    const std::string path = NewFile(("decoded" + std::to_string(start)).c_str(), start);
    if (geteuid() != 0) {
      DecodeAndApply("640", path);
    } else {
      constexpr uid_t kOtherUser = 65534;
      ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Changing the user makes a process undumpable, which closes its own
        // /proc/self to it; a user's own process is dumpable.
        if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0 || prctl(PR_SET_DUMPABLE, 1) != 0) _exit(2);
        // The folders above the scratch folder may be closed to that user.
        struct stat seen;
        if (lstat(path.c_str(), &seen) != 0) _exit(2);
        DecodeAndApply("640", path);
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot act as another user here";
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(ModeOf(path), 0640u) << std::oct << start;
  }
}
#endif

TEST_F(PermissionsTest, ModeThatIsNotOctalChangesNothing) {
  const std::string path = NewFile("decoded", 0640);
  DecodeAndApply("6x4", path);
  EXPECT_EQ(ModeOf(path), 0640u);
}

TEST_F(PermissionsTest, OnlyARegularFileIsChanged) {
  const std::string fifo = TempPath("fifo");
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  chmod(fifo.c_str(), 0666);
  const std::string folder = TempPath("folder");
  mkdir(folder.c_str(), 0755);
  chmod(folder.c_str(), 0755);
  const std::string target = NewFile("target", 0644);
  const std::string link = TempPath("link");
  unlink(link.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  for (const std::string& path : {fifo, folder, link}) DecodeAndApply("600", path);
  EXPECT_EQ(ModeOf(fifo), 0666u);
  EXPECT_EQ(ModeOf(folder), 0755u);
  EXPECT_EQ(ModeOf(target), 0644u);  // a link is not followed
  DecodeAndApply("600", TempPath("absent"));
  EXPECT_FALSE(FileExists(TempPath("absent")));
}

TEST_F(PermissionsTest, NothingWithoutADecodedBeginLine) {
  const std::string path = NewFile("decoded", 0640);
  QuorlinClient encoder(host());
  encoder.Construct(Folder(TempPath("out.uu")), Str("k"), true, Nil(), Nil());
  encoder.SetDecodedFilePermissions(Folder(path));
  QuorlinClient noBeginLine(host());
  noBeginLine.Construct(Nil(), Nil(), false, host().Reader([](int32_t) { return std::string(); }), Nil());
  noBeginLine.SetDecodedFilePermissions(Folder(path));
  QuorlinClient failed(host());
  failed.Construct(Folder(TempPath("absent.uu")), Nil(), false, Nil(), Nil());
  failed.SetDecodedFilePermissions(Folder(path));
  EXPECT_EQ(ModeOf(path), 0640u);
}

}  // namespace
}  // namespace quorlin::test

#endif
