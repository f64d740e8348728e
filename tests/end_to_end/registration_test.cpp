#include <cstring>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "class_declarations.h"
#include "coder_record.h"
#include "plugin_fixture.h"

namespace quorlin::test {
namespace {

// Whether the process still has the library loaded, without loading it.
bool IsLoaded(const std::string& path) {
#if defined(_WIN32)
  return GetModuleHandleA(path.c_str()) != nullptr;
#else
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
#endif
}

namespace declarations = class_declarations;

using RegistrationTest = PluginTest;

TEST_F(RegistrationTest, RegistersQuorlinWithItsPropertiesAndMethods) {
  const HostClassDefinition* c = host().RegisteredClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(host().PluginVersion(), 13);
  EXPECT_EQ(c->version, 13u);
  EXPECT_STREQ(c->name, declarations::kClassName);
  EXPECT_EQ(c->superName, nullptr);
  // The record, and its encoder or decoder at any alignment.
  EXPECT_GE(c->dataSize, sizeof(CoderRecord) + quorlin_encoder_size());
  EXPECT_GE(c->dataSize, sizeof(CoderRecord) + quorlin_decoder_size());
  EXPECT_LE(c->dataSize, sizeof(CoderRecord) + quorlin_encoder_size() + quorlin_decoder_size());
  EXPECT_EQ(c->flags, declarations::kClassFlags);
  ASSERT_EQ(c->propertyCount, 3u);
  const declarations::Property properties[] = {declarations::kErrorValue, declarations::kEof, declarations::kFileName};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(c->properties[i].name, properties[i].name);
    EXPECT_STREQ(c->properties[i].type, properties[i].type);
    EXPECT_EQ(c->properties[i].flags, declarations::kMemberFlags);
    EXPECT_EQ(c->properties[i].group, nullptr);
    EXPECT_EQ(c->properties[i].setter, nullptr);  // read-only
  }
  ASSERT_EQ(c->methodCount, 7u);
  const std::vector<std::string> methods = {
      declarations::kConstructOnFileOrStream, declarations::kConstructWithBlockSize,
      declarations::kConstructFromSource,     declarations::kWrite,
      declarations::kRead,                    declarations::kClose,
      declarations::kSetDecodedFilePermissions,
  };
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(c->methods[i].declaration, methods[i]);
    EXPECT_EQ(c->methods[i].flags, declarations::kMemberFlags);
    EXPECT_EQ(c->methods[i].secondFunction, nullptr);
  }
  // The host's syntax: no space after a comma.
  for (const std::string& method : methods) EXPECT_EQ(method.find(", "), std::string::npos) << method;
}

TEST_F(RegistrationTest, MembersFindTheRecordAtTheStoredDataOffset) {
  ASSERT_NE(host().RegisteredClass()->dataOffset, 0u);
  QuorlinClient q(host());
  const auto& record = *reinterpret_cast<const CoderRecord*>(q.instance().Data());
  EXPECT_EQ(record.blockSize, 5760);  // the class constructor's work
  q.Construct(Nil(), Str("a.txt"), true, Nil(), Nil());
  EXPECT_EQ(record.errorValue, kErrorNoChannel);
  EXPECT_EQ(q.ErrorValue(), kErrorNoChannel);
}

TEST_F(RegistrationTest, HostOlderThan55GetsNothingRegistered) {
  StartHost(HostOptions{5.4, {}});
  EXPECT_EQ(host().PluginVersion(), 13);
  EXPECT_EQ(host().RegisteredClass(), nullptr);
  EXPECT_EQ(host().LookedUp(), (std::vector<std::string>{"RegisterPluginVersion", "REALGetRBVersion"}));

  StartHost(HostOptions{5.5, {}});
  ASSERT_NE(host().RegisteredClass(), nullptr);
  EXPECT_EQ(host().RegisteredClass()->flags, 4u);
  EXPECT_EQ(host().LookedUp(),
            (std::vector<std::string>{"RegisterPluginVersion", "REALGetRBVersion", "REALBuildString",
                                      "REALUnlockString", "REALLockString", "REALUnlockObject", "REALLockObject",
                                      "PluginRegisterClass"}));
}

TEST_F(RegistrationTest, MissingVersionOrRegistrationLeavesTheClassUnregistered) {
  for (const char* name : {"REALGetRBVersion", "PluginRegisterClass"}) {
    StartHost(HostOptions{2024.0, {name}});
    EXPECT_EQ(host().RegisteredClass(), nullptr) << name;
  }
  StartHost(HostOptions{2024.0, {"RegisterPluginVersion"}});
  EXPECT_NE(host().RegisteredClass(), nullptr);
  EXPECT_FALSE(host().PluginVersion().has_value());
}

// A second host loads the library the first still holds, so the entry point
// runs again in the same copy: it must look every function up anew, not use
// what the first host answered.
TEST_F(RegistrationTest, EntryPointCalledAgainUsesOnlyTheNewHostsFunctions) {
  for (const char* name : {"REALGetRBVersion", "PluginRegisterClass"}) {
    StandInHost second(HostOptions{2024.0, {name}});
    std::string error;
    ASSERT_TRUE(second.Load(PluginPath(), &error)) << error;
    EXPECT_EQ(second.RegisteredClass(), nullptr) << name;
  }
}

// Every host function reaches the host whose instance was called: a second
// host, alive or already gone, must not take over the first one's strings.
TEST_F(RegistrationTest, InstancesKeepToTheirOwnHostWhileAnotherComesAndGoes) {
  std::string text;
  const Value writer = host().Writer([&](std::string_view data) { text += data; });
  QuorlinClient q(host());
  q.Construct(Nil(), Str("a.txt"), true, Nil(), writer);
  {
    StandInHost second;
    second.ledger().onFault = [](const std::string& fault) { ADD_FAILURE() << "second ledger: " << fault; };
    std::string error;
    ASSERT_TRUE(second.Load(PluginPath(), &error)) << error;
    EXPECT_EQ(q.FileName(), "a.txt");
    q.Write("Cat");
    ExpectBalanced(second.ledger());
    second.ledger().onFault = nullptr;
  }
  EXPECT_EQ(q.FileName(), "a.txt");
  q.Close();
  EXPECT_EQ(text, "begin 644 a.txt\r#0V%T\r`\rend\r");
}

// A host loads its plug-in once: a second Load, of any file, is refused and
// leaves the first library and its class in place, and the library goes when
// the host goes.
TEST(LoadTest, ASecondLoadIsRefusedAndTheLibraryIsUnloadedWithItsHost) {
  for (const std::string& second : {PluginPath(), PluginPath() + ".missing"}) {
    {
      StandInHost host;
      std::string error;
      ASSERT_TRUE(host.Load(PluginPath(), &error)) << error;
      const HostClassDefinition* registered = host.RegisteredClass();
      EXPECT_FALSE(host.Load(second, &error)) << second;
      EXPECT_NE(error, "");
      EXPECT_EQ(host.RegisteredClass(), registered);
      QuorlinClient q(host);
      q.Construct(Value(), host.String("a.txt"), true, Value(), Value());
      EXPECT_EQ(q.ErrorValue(), kErrorNoChannel);
    }
    EXPECT_FALSE(IsLoaded(PluginPath())) << second;
  }
}

// A library that is not a plug-in is not kept, and the host can still load one.
TEST(LoadTest, ALibraryWithoutTheEntryPointIsNotKept) {
  StandInHost host;
  std::string error;
  EXPECT_FALSE(host.Load(NO_ENTRY_LIBRARY_PATH, &error));
  EXPECT_NE(error.find("REALPluginMain"), std::string::npos) << error;
  EXPECT_FALSE(IsLoaded(NO_ENTRY_LIBRARY_PATH));
  ASSERT_TRUE(host.Load(PluginPath(), &error)) << error;
  EXPECT_NE(host.RegisteredClass(), nullptr);
}

// The ledger check must itself work, or every balanced test proves nothing.
TEST(LedgerTest, CatchesALeakAndADoubleRelease) {
  standin::Ledger ledger;
  HostStringRef leaked = ledger.NewString("x", 1);
  ledger.Retain(leaked);
  ledger.Release(leaked);
  EXPECT_EQ(ledger.Outstanding().size(), 1u);

  HostStringRef twice = ledger.NewString("y", 1);
  ledger.Release(twice);
  EXPECT_TRUE(ledger.Faults().empty());
  ledger.Release(twice);
  ledger.Retain(twice);
  EXPECT_EQ(ledger.Faults().size(), 2u);

  HostObjectRef object = ledger.NewObject(ObjectKind::kWriter);
  ledger.Release(object);
  ledger.Release(object);
  EXPECT_EQ(ledger.Faults().size(), 3u);
  ledger.Release(leaked);
  EXPECT_TRUE(ledger.Outstanding().empty());
}

// A long run's ledger keeps no dead strings, but one it holds for reuse is
// still known: a second release or a late retain of it is reported, and it
// is never handed out twice (which would give two owners the same bytes).
TEST(LedgerTest, WithoutTombstonesCatchesAUseOfAStringHeldForReuse) {
  standin::Ledger ledger(false);
  HostStringRef twice = ledger.NewString("y", 1);
  ledger.Release(twice);
  ledger.Release(twice);
  ledger.Retain(twice);
  EXPECT_EQ(ledger.Faults().size(), 2u);
  HostStringRef first = ledger.NewString("a", 1);
  HostStringRef second = ledger.NewString("b", 1);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->view(), "a");
  ledger.Release(first);
  ledger.Release(second);
  EXPECT_EQ(ledger.Faults().size(), 2u);
}

// Spread strings, as the benchmarks make them, lie at each of the eight
// places of a 64-byte line in turn, also when reused, and keep their bytes.
TEST(LedgerTest, SpreadStringsLieAtEveryPlaceOfALine) {
  standin::Ledger ledger(false, true);
  std::set<uintptr_t> places;
  for (int i = 0; i < 16; ++i) {
    const std::string bytes(115 - i, static_cast<char>('a' + i));
    HostStringRef string = ledger.NewString(bytes.data(), bytes.size());
    places.insert(reinterpret_cast<uintptr_t>(string->data) % 64);
    EXPECT_EQ(string->view(), bytes);
    ledger.Release(string);  // held for reuse, and given out again
  }
  EXPECT_EQ(places.size(), 8u);
  EXPECT_TRUE(ledger.Faults().empty());
}

}  // namespace
}  // namespace quorlin::test
