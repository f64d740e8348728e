#include <set>
#include <string>

#include "plugin_fixture.h"

namespace quorlin::test {
namespace {

using OwnershipTest = PluginTest;

TEST_F(OwnershipTest, EveryReturnedStringCarriesOneReference) {
  QuorlinClient q(host());
  q.Construct(Folder(TempPath("out.uu")), Str("a.txt"), true, Nil(), Nil());
  const HostClassDefinition* c = host().RegisteredClass();
  const auto getFileName = reinterpret_cast<StringGetterFn>(c->properties[2].getter);
  HostStringRef name = getFileName(q.instance().ref(), 0);
  // The caller's reference and the one the instance holds.
  EXPECT_EQ(host().ledger().References(name), 2);
  host().ledger().Release(name);
  // A second reference left unreleased is found by the balance check.
  HostStringRef leaked = getFileName(q.instance().ref(), 0);
  q.instance().Destroy();
  EXPECT_EQ(host().ledger().Outstanding().size(), 1u);
  host().ledger().Release(leaked);
}

TEST_F(OwnershipTest, DestroyingAnOpenCoderFinishesAndReleasesEverything) {
  const std::string path = TempPath("out.uu");
  std::string received;
  {
    Value writer = host().Writer([&](std::string_view data) { received += data; });
    QuorlinClient encoder(host());
    encoder.Construct(Folder(path), Str("a"), true, Nil(), Nil());
    encoder.Write("Cat");
    QuorlinClient streaming(host());
    streaming.Construct(Nil(), Str("w"), true, Nil(), writer);
    streaming.Write("Cat");
  }
  EXPECT_EQ(ReadFile(path), "begin 644 a\r#0V%T\r`\rend\r");
  EXPECT_EQ(received, "begin 644 w\r#0V%T\r`\rend\r");
}

// A host that lacks one of its functions gives that function's neutral result
// and nothing crashes or leaks.
struct AbsentCase {
  const char* name;
  std::string encoded;      // what a writer receives for "Cat" named a.txt
  std::string decodedName;  // FileName after decoding the "Cat" text from a file, "<nil>" for nil
  std::string decoded;      // what Read returns from that file
};

void PrintTo(const AbsentCase& c, std::ostream* out) { *out << c.name; }

const std::string kCatText = "begin 644 a.txt\r#0V%T\r`\rend\r";

const AbsentCase kAbsent[] = {
    // Without a string's text, strings are empty and no path opens.
    {"StringGetCString", "begin 644 \r`\rend\r", "<nil>", "<nil>"},
    // Without LenB every string but a path counts as empty.
    {"REALLoadGlobalMethod", "begin 644 \r`\rend\r", "a.txt", "Cat"},
    {"REALLoadObjectMethod", "", "a.txt", "Cat"},
    {"REALBuildString", "", "<nil>", "<nil>"},
    {"REALGetPropValueBool", kCatText, "a.txt", "Cat"},
    {"REALGetPropValueString", kCatText, "a.txt", "Cat"},
    {"REALpathFromFolderItem", kCatText, "<nil>", "<nil>"},
};

class AbsentFunctionTest : public PluginTest, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(AbsentFunctionTest, GivesTheNeutralResult) {
  const AbsentCase& c = GetParam();
  const std::string path = TempPath("in.uu");
  WriteFile(path, kCatText);
  StartHost(HostOptions{2024.0, {c.name}});
  ASSERT_NE(host().RegisteredClass(), nullptr);

  std::string received;
  {
    Value writer = host().Writer([&](std::string_view data) { received += data; });
    QuorlinClient q(host());
    q.Construct(Nil(), Str("a.txt"), true, Nil(), writer);
    q.Write("Cat");
    q.Close();
  }
  EXPECT_EQ(received, c.encoded);

  QuorlinClient q(host());
  q.Construct(Folder(path), Nil(), false, Nil(), Nil());
  EXPECT_EQ(q.FileName().value_or("<nil>"), c.decodedName);
  EXPECT_EQ(q.Read().value_or("<nil>"), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(Quorlin, AbsentFunctionTest, ::testing::ValuesIn(kAbsent),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlin::test
