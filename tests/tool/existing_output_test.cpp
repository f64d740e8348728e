// An existing file named as OUT keeps what protects it: one the caller may
// not write is refused and left as it was; a new file moved into its place
// carries its permission bits, owner, group and extended attributes; and
// where moving would lose something (another link, an owner the caller
// cannot give, a folder the caller may not write) the file is written in
// place. The tool runs as an unprivileged user: where the tests run as root,
// as nobody.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

#if !defined(_WIN32)
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace quorlin::test {
namespace {

#if !defined(_WIN32)

const std::string kCatText = "begin 644 cat.txt\n#0V%T\n`\nend\n";
const std::string kDogText = "begin 644 cat.txt\n#1&]G\n`\nend\n";  // "Dog"

struct Owner {
  uid_t user;
  gid_t group;
};

// Who the tool runs as, and how.
struct Runner {
  bool root = false;  // the tests run as root; the tool then runs as `who`
  Owner who{};
  std::string prefix;  // the words that start the tool as `who`
  std::string unavailable;
};

Runner FindRunner() {
  Runner runner;
  runner.root = geteuid() == 0;
  if (!runner.root) {
    runner.who = {geteuid(), getegid()};
    return runner;
  }
  const passwd* nobody = getpwnam("nobody");
  const group* nogroup = getgrnam("nogroup");
  if (nobody == nullptr) {
    runner.unavailable = "running as root, and there is no user nobody";
    return runner;
  }
  runner.who = {nobody->pw_uid, nogroup != nullptr ? nogroup->gr_gid : nobody->pw_gid};
  const std::string as = "setpriv --reuid=" + std::to_string(runner.who.user) +
                         " --regid=" + std::to_string(runner.who.group) + " --clear-groups ";
  if (!CommandWorks(as + "true")) {
    runner.unavailable = "running as root, and setpriv(1) cannot drop to nobody here";
    return runner;
  }
  runner.prefix = as;
  return runner;
}

Owner OwnerOf(const fs::path& path) {
  struct stat s {};
  EXPECT_EQ(lstat(path.c_str(), &s), 0) << path;
  return {s.st_uid, s.st_gid};
}

ino_t InodeOf(const fs::path& path) {
  struct stat s {};
  EXPECT_EQ(lstat(path.c_str(), &s), 0) << path;
  return s.st_ino;
}

unsigned ModeOf(const fs::path& path) { return static_cast<unsigned>(fs::symlink_status(path).permissions()) & 07777u; }

std::string AttributeOf(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t size = lgetxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(size));
}

// An access control list in the form the kernel keeps it: user::rw-,
// user:UID:r--, group::r--, mask::r--, other::---.
std::string AccessList(uid_t reader) {
  std::string list;
  const auto add32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) list += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const auto entry = [&](uint16_t tag, uint16_t permissions, uint32_t id) {
    list += static_cast<char>(tag & 0xFF);
    list += static_cast<char>(tag >> 8);
    list += static_cast<char>(permissions & 0xFF);
    list += static_cast<char>(permissions >> 8);
    add32(id);
  };
  add32(2);  // the format's version
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 4, reader);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 4, 0xFFFFFFFF);
  entry(0x20, 0, 0xFFFFFFFF);
  return list;
}

enum class Setup {
  kReadOnly,            // 0444
  kPrivate,             // 0600
  kExecutable,          // 0755
  kTwoLinks,            // another name, "other", for the same file
  kUnwritableFolder,    // the folder is the root's, 0755
  kOtherOwner,          // the root's, 0666, in a folder the runner may write
  kOwnerAndGroup,       // the runner's, 0640, written by root
  kAttribute,           // an extended attribute, user.note
  kAccessList,          // an access control list giving another user read
  kTwoLinksOntoItself,  // two links, and the input itself
};

struct Protection {
  const char* label;
  Setup setup;
  bool asRoot;  // the tool runs as root (needs the tests to run as root)
  int status;
  const char* message;  // in the error output; "" for none
  bool inPlace;         // the same file afterwards, or a new one moved into place
  unsigned mode;        // afterwards
};

const Protection kProtections[] = {
    {"ReadOnlyFileIsRefused", Setup::kReadOnly, false, 3, "out: cannot write: Permission denied", true, 0444},
    {"PrivateFileStaysPrivate", Setup::kPrivate, false, 0, "", false, 0600},
    {"ExecutableKeepsItsBits", Setup::kExecutable, false, 0, "", false, 0755},
    {"FileWithTwoLinksIsWrittenInPlace", Setup::kTwoLinks, false, 0, "", true, 0644},
    {"FileInAnUnwritableFolderIsWrittenInPlace", Setup::kUnwritableFolder, false, 0, "", true, 0644},
    {"FileOfAnotherOwnerIsWrittenInPlace", Setup::kOtherOwner, false, 0, "", true, 0666},
    {"OwnerAndGroupAreCarriedOver", Setup::kOwnerAndGroup, true, 0, "", false, 0640},
    {"ExtendedAttributeIsCarriedOver", Setup::kAttribute, false, 0, "", false, 0644},
    {"AccessControlListIsCarriedOver", Setup::kAccessList, false, 0, "", false, 0640},
    {"InPlaceOntoTheInputIsRefused", Setup::kTwoLinksOntoItself, false, 2, "out: is the input itself", true, 0644},
};

void PrintTo(const Protection& p, std::ostream* out) { *out << p.label; }

class ExistingOutputTest : public ToolTest,
                           public ::testing::WithParamInterface<std::tuple<Protection, bool>> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    runner_ = FindRunner();
    if (!runner_.unavailable.empty()) GTEST_SKIP() << runner_.unavailable;
    // The runner reaches the test's folder and writes in "folder".
    fs::permissions(dir_, fs::perms(0755));
    fs::create_directories(In("folder"));
    Give(In("folder"));
    if (!CommandWorks(runner_.prefix + "test -w " + Quote(In("folder")))) {
      GTEST_SKIP() << "the user the tool runs as cannot reach the test's folder " << dir_;
    }
  }
  // Makes `path` the runner's.
  void Give(const fs::path& path) {
    if (runner_.root) {
      ASSERT_EQ(lchown(path.c_str(), runner_.who.user, runner_.who.group), 0) << path;
    }
  }

  Runner runner_;
};

TEST_P(ExistingOutputTest, KeepsWhatProtectsIt) {
  const auto& [p, encoding] = GetParam();
  if (p.asRoot && !runner_.root) GTEST_SKIP() << "only root can make a file of another owner and group";
  if (p.setup == Setup::kOtherOwner && !runner_.root) GTEST_SKIP() << "only root can make a file of another owner";
  const fs::path folder = In("folder");
  const fs::path out = folder / "out";
  WriteFile(folder / "cat.uu", kDogText);
  WriteFile(folder / "cat.txt", "Dog");
  fs::permissions(folder / "cat.txt", fs::perms(0644));
  Give(folder / "cat.uu");
  Give(folder / "cat.txt");
  const std::string input = encoding ? "cat.txt" : "cat.uu";
  WriteFile(out, p.setup == Setup::kTwoLinksOntoItself ? (encoding ? "Dog" : kDogText) : std::string("old"));
  const std::string old = ReadFile(out);
  fs::permissions(out, fs::perms(0644));
  Give(out);
  Owner owner = runner_.who;
  switch (p.setup) {
    case Setup::kReadOnly: fs::permissions(out, fs::perms(0444)); break;
    case Setup::kPrivate: fs::permissions(out, fs::perms(0600)); break;
    case Setup::kExecutable: fs::permissions(out, fs::perms(0755)); break;
    case Setup::kTwoLinks:
    case Setup::kTwoLinksOntoItself: fs::create_hard_link(out, folder / "other"); break;
    case Setup::kUnwritableFolder:
      if (runner_.root) {
        ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
      } else {
        fs::permissions(folder, fs::perms(0555));
      }
      break;
    case Setup::kOtherOwner:
      ASSERT_EQ(lchown(out.c_str(), 0, 0), 0);
      fs::permissions(out, fs::perms(0666));
      fs::permissions(folder, fs::perms(0777));
      owner = {0, 0};
      break;
    case Setup::kOwnerAndGroup: fs::permissions(out, fs::perms(0640)); break;
    case Setup::kAttribute:
      if (lsetxattr(out.c_str(), "user.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no user attributes on this file system: " << std::strerror(errno);
      }
      break;
    case Setup::kAccessList: {
      const std::string list = AccessList(12345);
      if (lsetxattr(out.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
        GTEST_SKIP() << "no access control lists on this file system: " << std::strerror(errno);
      }
      break;
    }
  }
  const ino_t inode = InodeOf(out);
  const std::string attribute = AttributeOf(out, "user.note");
  const std::string accessList = AttributeOf(out, "system.posix_acl_access");
  std::string command = encoding ? "quorlin encode --eol lf -o out " + input : "quorlin decode -o out " + input;
  if (p.setup == Setup::kTwoLinksOntoItself) command = encoding ? "quorlin encode -o out out" : "quorlin decode -o out out";

  const Outcome outcome = Shell("cd folder && umask 022 && " + (p.asRoot ? std::string() : runner_.prefix) + command);
  if (p.setup == Setup::kUnwritableFolder && !runner_.root) fs::permissions(folder, fs::perms(0755));

  EXPECT_EQ(outcome.status, p.status) << outcome.errors;
  if (*p.message != '\0') {
    EXPECT_NE(outcome.errors.find(p.message), std::string::npos) << outcome.errors;
  } else {
    EXPECT_EQ(outcome.errors, "");
  }
  const std::string expected = p.status != 0 ? old : encoding ? "begin 644 cat.txt\n#1&]G\n`\nend\n" : "Dog";
  EXPECT_EQ(ReadFile(out), expected);
  EXPECT_EQ(ModeOf(out), p.mode);
  const Owner now = OwnerOf(out);
  EXPECT_EQ(now.user, owner.user);
  EXPECT_EQ(now.group, owner.group);
  if (p.inPlace) {
    EXPECT_EQ(InodeOf(out), inode) << "not written in place";
  }
  if (p.setup == Setup::kTwoLinks || p.setup == Setup::kTwoLinksOntoItself) {
    EXPECT_EQ(ReadFile(folder / "other"), expected);
    EXPECT_EQ(fs::hard_link_count(out), 2u);
  }
  EXPECT_EQ(AttributeOf(out, "user.note"), attribute);
  EXPECT_EQ(AttributeOf(out, "system.posix_acl_access"), accessList);
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_NE(entry.path().filename().string().rfind(".quorlin-", 0), 0u) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, ExistingOutputTest,
                         ::testing::Combine(::testing::ValuesIn(kProtections), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) ? "_Encoding" : "_Decoding");
                         });

// A new OUT gets a new file's mode, as before: the begin line's for a
// decoded file, 666 for a text, each less the umask.
TEST_F(ToolTest, NewOutputGetsANewFilesMode) {
  WriteFile(In("key.uu"), "begin 600 key\n#0V%T\n`\nend\n");
  WriteFile(In("key"), "Cat");
  ASSERT_EQ(Shell("umask 022 && quorlin decode -o got key.uu && quorlin encode -o got.uu key").status, 0);
  EXPECT_EQ(ModeOf(In("got")), 0600u);
  EXPECT_EQ(ModeOf(In("got.uu")), 0644u);
}

#endif

}  // namespace
}  // namespace quorlin::test
