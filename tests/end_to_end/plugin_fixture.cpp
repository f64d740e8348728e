#include "plugin_fixture.h"

#include <algorithm>

namespace quorlin::test {

std::string PluginPath() { return QUORLIN_PLUGIN_PATH; }

void ExpectBalanced(standin::Ledger& ledger) {
  for (const auto& fault : ledger.Faults()) ADD_FAILURE() << "ledger: " << fault;
  for (const auto& entry : ledger.Outstanding()) ADD_FAILURE() << "ledger: still alive: " << entry;
}

void PluginTest::StartHost(HostOptions options) {
  host_.reset();
  host_ = std::make_unique<StandInHost>(std::move(options));
  host_->ledger().onFault = [](const std::string& fault) { ADD_FAILURE() << "ledger: " << fault; };
  std::string error;
  ASSERT_TRUE(host_->Load(PluginPath(), &error)) << error;
}

void PluginTest::TearDown() {
  host_->ledger().onFault = nullptr;
  for (const auto& entry : host_->ledger().Outstanding()) ADD_FAILURE() << "ledger: still alive: " << entry;
  host_.reset();
}

std::string PluginTest::EncodeToFile(const std::string& data, const std::string& name, int32_t outBufferSize) {
  const std::string path = TempPath("encoded.uu");
  QuorlinClient q(host());
  q.Construct(Folder(path), Str(name), true, Nil(), Nil(), outBufferSize);
  q.Write(data);
  q.Close();
  EXPECT_EQ(q.ErrorValue(), 0);
  return ReadFile(path);
}

void PluginTest::ReadAll(QuorlinClient& q, Decoded& result) {
  for (int guard = 0; !q.Eof() && guard < 1000000; ++guard) {
    ++result.reads;
    if (auto chunk = q.Read()) {
      result.chunks.push_back(*chunk);
      result.bytes += *chunk;
    }
    if (q.ErrorValue() != 0 && !q.Eof()) break;
  }
  result.name = q.FileName();
  result.eof = q.Eof();
  result.error = q.ErrorValue();
}

Decoded PluginTest::DecodeFile(const std::string& path) {
  QuorlinClient q(host());
  q.Construct(Folder(path), Nil(), false, Nil(), Nil());
  Decoded result;
  ReadAll(q, result);
  return result;
}

Decoded PluginTest::DecodeTextFromFile(const std::string& text) {
  const std::string path = TempPath("in.uu");
  WriteFile(path, text);
  return DecodeFile(path);
}

Decoded PluginTest::DecodeFromReader(const std::string& text, std::vector<size_t> pieces) {
  size_t pos = 0;
  size_t turn = 0;
  Value reader = host().Reader([&](int32_t) -> std::optional<std::string> {
    const size_t take = std::min(pieces[turn++ % pieces.size()], text.size() - pos);
    pos += take;
    return text.substr(pos - take, take);
  });
  QuorlinClient q(host());
  q.Construct(Nil(), Nil(), false, reader, Nil());
  Decoded result;
  ReadAll(q, result);
  return result;
}

}  // namespace quorlin::test
