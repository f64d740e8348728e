// Loads the built plug-in into a fresh stand-in host for each test, and checks
// when the test is done that every string and object was released exactly as
// often as it was retained.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoded.h"
#include "files.h"
#include "error_values.h"  // the error values by name
#include "quorlin_client.h"
#include "stand_in_host.h"

namespace quorlin::test {

using standin::HostOptions;
using standin::QuorlinClient;
using standin::StandInHost;
using standin::Value;

std::string PluginPath();

// The ledger check on its own, for tests that start hosts of their own.
void ExpectBalanced(standin::Ledger& ledger);

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveEarlierRunsFiles();
    StartHost(HostOptions{});
  }
  void TearDown() override;

  // Replaces the host with one made from `options` and loads the plug-in.
  void StartHost(HostOptions options);

  StandInHost& host() { return *host_; }
  Value Str(const std::string& bytes) { return host_->String(bytes); }
  Value Folder(const std::string& path) { return host_->FolderItem(path); }
  static Value Nil() { return Value(); }

  // Encodes `data` into a file through Quorlin, in one Write.
  std::string EncodeToFile(const std::string& data, const std::string& name, int32_t outBufferSize = 5760);

  // Reads until eof, or an error before it: the chunks, FileName, EOF and
  // ErrorValue, and each Read.
  static void ReadAll(QuorlinClient& q, Decoded& result);
  Decoded DecodeFile(const std::string& path);
  // Writes `text` to a file of its own and decodes that file.
  Decoded DecodeTextFromFile(const std::string& text);
  // Decodes `text` from a reader that returns pieces of the given sizes in turn.
  Decoded DecodeFromReader(const std::string& text, std::vector<size_t> pieces);

 private:
  std::unique_ptr<StandInHost> host_;
};

}  // namespace quorlin::test
