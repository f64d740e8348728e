// Random sequences of everything application code can do with several
// Quorlin instances at once, each checked against a small model of what it
// should see, with the host's books balanced after every sequence.
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decoding_cases.h"
#include "plugin_fixture.h"
#include "random_bytes.h"
#include "reference_coder.h"

namespace quorlin::test {
namespace {

constexpr int kSequences = 2000;
constexpr int kStepsPerSequence = 30;

// What one instance should do, as far as the model knows it.
struct Model {
  enum class Mode { kFresh, kEncoding, kDecoding, kFailed } mode = Mode::kFresh;
  int32_t error = 0;
  std::optional<std::string> fileName;
  // Encoding: the reference and where the text goes.
  std::unique_ptr<ReferenceEncoder> encoder;
  std::string destination;          // a file, or empty for the writer
  std::shared_ptr<std::string> received;
  bool closed = false;
  // Decoding: the bytes the text holds and how it ends.
  std::string expected;
  int32_t expectedError = 0;
  std::string decoded;
  bool eof = false;
  bool exact = true;  // false once a file decoder was closed early: only a prefix is known
  // The block buffer as a fresh instance has it: every construction starts so.
  std::shared_ptr<std::vector<uint8_t>> blockBuffer = std::make_shared<std::vector<uint8_t>>(5960, 0);
};

class ModelTest : public PluginTest {
 protected:
  struct Live {
    std::unique_ptr<QuorlinClient> q;
    Model model;
  };

  std::mt19937 random_{20261222};
  std::string log_;  // what the current sequence did, for a failure's message
  int files_ = 0;

  size_t Pick(size_t n) { return random_() % n; }
  std::string NewPath() { return TempPath("f" + std::to_string(files_++ % 64)); }

  std::string RandomName() {
    return RandomBytes(Pick(4) == 0 ? Pick(300) : Pick(12), random_());
  }

  // Checks an encoder's finished text against the model, once it is complete.
  void FinishEncoding(Model& m) {
    if (m.mode != Model::Mode::kEncoding || m.closed) return;
    m.closed = true;
    const std::string expected = m.encoder->Close();
    const std::string actual = m.destination.empty() ? *m.received : ReadFile(m.destination);
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    EXPECT_TRUE(actual == expected) << "encoded text differs from the model at " << at << " of " << actual.size()
                                    << " / " << expected.size() << (m.destination.empty() ? " (writer)" : " (file)");
  }

  void Construct(Live& live) {
    // A second construction first finishes the earlier run, as Close would,
    // then starts as a fresh instance.
    Model previous = std::move(live.model);
    live.model = Model{};
    ConstructAnew(live);
    FinishEncoding(previous);
  }

  void ConstructAnew(Live& live) {
    Model& m = live.model;
    QuorlinClient& q = *live.q;
    const size_t kind = Pick(7);
    log_ += "[" + std::to_string(kind) + "] ";
    switch (kind) {
      case 0:
      case 1: {  // encode to a file or a writer
        const std::string name = RandomName();
        const int32_t sizes[] = {5760, 1, 2, 44, 45, 100, 5958, 0, -7, 6000};
        const int32_t size = sizes[Pick(10)];
        const bool toWriter = Pick(2) == 0;
        m.mode = Model::Mode::kEncoding;
        m.received = std::make_shared<std::string>();
        m.destination = toWriter ? "" : NewPath();
        m.encoder = std::make_unique<ReferenceEncoder>(name, size, m.blockBuffer);
        m.fileName = name;
        auto received = m.received;
        const Value writer = toWriter ? host().Writer([received](std::string_view d) { *received += d; }) : Nil();
        q.Construct(toWriter ? Nil() : Folder(m.destination), Str(name), true, Nil(), writer, size);
        return;
      }
      case 2:
      case 3: {  // decode a text that is whole, cut short, or lacks its end line
        const std::string data = RandomBytes(Pick(3) == 0 ? Pick(20000) : Pick(3000), random_());
        const std::string name = RandomName();
        ReferenceEncoder encoder(name, 5760, std::make_shared<std::vector<uint8_t>>(5960, 0));
        encoder.Write(data);
        std::string text = "preamble\r\n" + encoder.Close();
        m.expected = data;
        m.expectedError = 0;
        const size_t ending = Pick(4);
        if (ending == 1 && data.size() > 45) {
          // Cut after a whole line: the bytes of the lines kept come out, then kErrorInputEnded.
          const size_t lines = 1 + Pick(data.size() / 45);
          text = text.substr(0, text.find('\r', 11 + ReferenceEncoder::WrittenName(name).size()) + 1 + lines * 62);
          m.expected = data.substr(0, lines * 45);
          m.expectedError = kErrorInputEnded;
        } else if (ending == 2) {
          text.replace(text.size() - 4, 3, "xyz");
          m.expectedError = kErrorEndLineMissing;
        }
        if (Pick(2) == 0) {
          std::string lf;
          for (char c : text) lf += c == '\r' ? std::string("\r\n") : std::string(1, c);
          text = lf;
        }
        m.mode = Model::Mode::kDecoding;
        // What follows the last separator of the name the begin line holds.
        m.fileName = FileNameOf(ReferenceEncoder::WrittenName(name));
        if (Pick(2) == 0) {
          const std::string path = NewPath();
          WriteFile(path, text);
          m.destination = path;
          q.Construct(Folder(path), Nil(), false, Nil(), Nil());
        } else {
          auto source = std::make_shared<std::string>(text);
          auto pos = std::make_shared<size_t>(0);
          const size_t piece = 1 + Pick(9000);
          const Value reader = host().Reader([source, pos, piece](int32_t) -> std::optional<std::string> {
            const std::string part = source->substr(*pos, piece);
            *pos += part.size();
            return part;
          });
          q.Construct(Nil(), Nil(), false, reader, Nil());
        }
        return;
      }
      case 4: {  // an encoder named after a source file
        const std::string source = NewPath();
        WriteFile(source, "");
        const std::string name = source.substr(source.find_last_of("/\\\\") + 1);
        m.mode = Model::Mode::kEncoding;
        m.received = std::make_shared<std::string>();
        m.destination = NewPath();
        m.encoder = std::make_unique<ReferenceEncoder>(name, 5760, m.blockBuffer);
        m.fileName = name;
        q.ConstructFromSource(Folder(m.destination), Folder(source), Nil());
        return;
      }
      case 5:  // no channel at all
        m.mode = Model::Mode::kFailed;
        m.error = kErrorNoChannel;
        q.Construct(Nil(), Str("x"), Pick(2) == 0, Nil(), Nil());
        return;
      default:  // a source that is not there
        m.mode = Model::Mode::kFailed;
        m.error = kErrorFileFailed;
        q.Construct(Folder(TempPath("absent")), Nil(), false, Nil(), Nil());
        return;
    }
  }

  void Read(Live& live) {
    Model& m = live.model;
    const std::optional<std::string> chunk = live.q->Read();
    if (m.mode != Model::Mode::kDecoding || m.eof) {
      EXPECT_EQ(chunk, std::nullopt) << "a chunk where none can be";
      return;
    }
    if (chunk) {
      EXPECT_LE(chunk->size(), 1023u);
      m.decoded += *chunk;
    }
    // A file decoder closed early ends on the line its buffer cut, decoded as
    // far as it goes: only the bytes before that line are known.
    const size_t known = m.exact ? m.decoded.size() : m.decoded.size() - std::min<size_t>(45, m.decoded.size());
    EXPECT_EQ(m.expected.compare(0, known, m.decoded, 0, known), 0) << "decoded bytes differ from the model";
    m.eof = live.q->Eof();
    if (m.eof && m.exact) {
      EXPECT_EQ(m.decoded.size(), m.expected.size());
      m.error = m.expectedError;
    }
    if (m.eof && !m.exact) m.error = live.q->ErrorValue();
  }

  void Close(Live& live) {
    Model& m = live.model;
    live.q->Close();
    FinishEncoding(m);
    // A file decoder closed early decodes only what it had read ahead.
    if (m.mode == Model::Mode::kDecoding && !m.eof && !m.destination.empty()) m.exact = false;
  }

  void CheckProperties(Live& live) {
    Model& m = live.model;
    EXPECT_EQ(live.q->Eof(), m.eof);
    if (m.mode == Model::Mode::kFailed) {
      EXPECT_EQ(live.q->ErrorValue(), m.error);
      if (m.error == kErrorNoChannel) {
        EXPECT_EQ(live.q->FileName(), std::nullopt);
      }
    } else if (m.mode != Model::Mode::kFresh) {
      EXPECT_EQ(live.q->ErrorValue(), m.eof ? m.error : 0);
      EXPECT_EQ(live.q->FileName(), m.fileName);
    }
  }
};

TEST_F(ModelTest, RandomSequencesMatchTheModel) {
  for (int sequence = 0; sequence < kSequences && !HasFailure(); ++sequence) {
    std::vector<Live> live;
    for (int step = 0; step < kStepsPerSequence && !HasFailure(); ++step) {
      if (live.empty() || (live.size() < 3 && Pick(6) == 0)) {
        live.push_back({std::make_unique<QuorlinClient>(host()), Model{}});
      }
      const size_t index = Pick(live.size());
      Live& target = live[index];
      const size_t op = Pick(8);
      log_ += std::to_string(index) + ":" + "KWWRRCPD"[op] + " ";
      switch (op) {
        case 0:
          Construct(target);
          break;
        case 1:
        case 2: {
          const std::string bytes = RandomBytes(Pick(3) == 0 ? Pick(20000) : Pick(100), random_());
          target.q->Write(bytes);
          if (target.model.mode == Model::Mode::kEncoding && !target.model.closed) target.model.encoder->Write(bytes);
          break;
        }
        case 3:
        case 4:
          Read(target);
          break;
        case 5:
          Close(target);
          break;
        case 6:
          CheckProperties(target);
          break;
        default: {
          const size_t which = Pick(live.size());
          live[which].q.reset();  // the destructor closes what is open
          FinishEncoding(live[which].model);
          live.erase(live.begin() + static_cast<long>(which));
          break;
        }
      }
    }
    for (Live& l : live) {
      l.q.reset();
      FinishEncoding(l.model);
    }
    live.clear();
    if (HasFailure()) ADD_FAILURE() << "in sequence " << sequence << ": " << log_;
    ASSERT_TRUE(host().ledger().Outstanding().empty()) << "sequence " << sequence << " left values alive";
    ASSERT_TRUE(host().ledger().Faults().empty()) << "sequence " << sequence;
    log_.clear();
  }
}

}  // namespace
}  // namespace quorlin::test
