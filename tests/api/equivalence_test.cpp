// The C API against the engine's C++ entry points, which the plug-in and the
// tool use today: the same text from the encoder in the plug-in's form, the
// same text the tool makes of the engine's in its own forms, and the same
// bytes, names, modes, outcomes and input used from the decoder, block after
// block, on the shared tables and on random texts.
#include <gtest/gtest.h>
#include <quorlin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "api_support.h"
#include "decoding_cases.h"
#include "fake_stream.h"
#include "plugin_runs.h"
#include "quorlin/coder.h"

namespace quorlin::test {
namespace {

using api_test::Decode;
using api_test::DecoderOptions;
using api_test::Encode;
using api_test::EncoderOptions;
using api_test::Event;

// ---- Decoding ----

// A block as the engine's decoder gives it, one decoder a block on the input
// the one before left (its unread begin line first), as the tool runs them.
struct OldBlock {
  std::string field;
  std::string bytes;
  int32_t error = 0;
  bool hasMode = false;
  int32_t mode = 0;
  TextForm form = TextForm::kUu;
  uint64_t usedBefore = 0;  // the input used by all blocks before and this one
};

OldBlock OldFirstBlock(const std::string& text, DecodingRules rules, const std::vector<size_t>& pieces,
                       std::string* rest) {
  auto record = NewRecord();
  record->rules = rules;
  FakeStream stream;
  stream.input = text;
  stream.pieceSizes = pieces;
  const ByteView field = OpenDecoder(*record, stream);
  OldBlock block;
  block.field.assign(reinterpret_cast<const char*>(field.data), static_cast<size_t>(field.length));
  block.hasMode = record->hasFileMode;
  block.mode = record->fileMode;
  block.form = record->form;
  Decoded d;
  ReadToEnd(*record, d);
  block.bytes = d.bytes;
  block.error = d.error;
  rest->clear();
  for (const ByteView left : {DecoderUnreadLine(*record), DecoderUnusedInput(*record)}) {
    rest->append(reinterpret_cast<const char*>(left.data), static_cast<size_t>(left.length));
  }
  *rest += text.substr(stream.inputPos);
  block.usedBefore = DecoderInputUsed(*record);
  return block;
}

int32_t OldErrorOf(quorlin_status status) {
  switch (status) {
    case QUORLIN_BLOCK_ENDED: return kErrorNone;
    case QUORLIN_END_LINE_MISSING: return kErrorEndLineMissing;
    case QUORLIN_NEXT_BLOCK_BEGAN: return kErrorNextBlockBegan;
    case QUORLIN_INPUT_ENDED:
    case QUORLIN_BASE64_DAMAGED:
    case QUORLIN_LINE_TOO_LONG:
    case QUORLIN_NO_BEGIN_LINE: return kErrorInputEnded;
    default: return 1;  // no such error
  }
}

// Every block of `text` through both decoders, compared.
void ExpectSameDecoding(const std::string& text, bool anyLineLength, bool endAtBeginLine, size_t inPiece,
                        size_t outPiece, const std::string& label) {
  SCOPED_TRACE(label + " any=" + std::to_string(anyLineLength) + " end=" + std::to_string(endAtBeginLine) +
               " in=" + std::to_string(inPiece) + " out=" + std::to_string(outPiece));
  const std::vector<Event> events = Decode(DecoderOptions(anyLineLength, endAtBeginLine), text, inPiece, outPiece);
  const DecodingRules rules{anyLineLength, endAtBeginLine};
  const std::vector<size_t> pieces = inPiece == api_test::kWhole ? std::vector<size_t>{} : std::vector<size_t>{inPiece};
  std::string input = text, rest;
  uint64_t used = 0;
  size_t e = 0;
  for (int block = 0; block < 1000; ++block) {
    const OldBlock old = OldFirstBlock(input, rules, pieces, &rest);
    ASSERT_LT(e, events.size());
    if (events[e].status != QUORLIN_BLOCK_BEGAN) {
      // No block more: the engine's decoder finds no begin line either.
      EXPECT_TRUE(events[e].status == QUORLIN_FINISHED || events[e].status == QUORLIN_NO_BEGIN_LINE);
      EXPECT_EQ(events[e].status == QUORLIN_NO_BEGIN_LINE, block == 0);
      EXPECT_EQ(old.field, "");
      EXPECT_EQ(old.bytes, "");
      EXPECT_EQ(old.error, kErrorInputEnded);
      EXPECT_EQ(events[e].used, text.size());
      return;
    }
    ASSERT_LT(e + 1, events.size());
    const Event& begun = events[e];
    const Event& ended = events[e + 1];
    EXPECT_EQ(begun.name, old.field) << "block " << block;
    EXPECT_EQ(begun.hasMode != 0, old.hasMode) << "block " << block;
    EXPECT_EQ(static_cast<int32_t>(begun.mode), old.mode) << "block " << block;
    EXPECT_EQ(begun.form == QUORLIN_FORM_BASE64, old.form == TextForm::kBase64) << "block " << block;
    EXPECT_TRUE(ended.bytes == old.bytes) << "block " << block << ": " << ended.bytes.size() << " bytes against "
                                          << old.bytes.size();
    EXPECT_EQ(OldErrorOf(ended.status), old.error)
        << "block " << block << ": " << quorlin_status_string(ended.status);
    used += old.usedBefore;
    EXPECT_EQ(ended.used, used) << "block " << block;
    if (::testing::Test::HasFailure()) return;
    input = rest;
    e += 2;
  }
  ADD_FAILURE() << "more than 1000 blocks";
}

TEST(ApiEquivalence, DecodesTheSharedTablesAsTheEngine) {
  for (const TextCase& c : DecodingCases()) {
    for (bool any : {false, true}) {
      for (bool end : {false, true}) {
        for (const auto& [in, out] : std::vector<std::pair<size_t, size_t>>{
                 {api_test::kWhole, api_test::kWhole}, {1, 1}, {7, 3}, {5760, 45}, {6001, 100000}}) {
          ExpectSameDecoding(c.text, any, end, in, out, c.label);
        }
      }
    }
  }
}

// A long base64 line whose rest after kLongestLine characters is one or more
// full lines' length (60 characters) is data to its end, and the "====" line
// after it ends the data, for the engine's decoder too (whose kernel once took
// that rest as full lines while its line reader still counted itself inside
// the long line, and read the "====" line as more of it).
TEST(ApiEquivalence, DecodesALongBase64LineEndingInAFullLinesLength) {
  for (size_t extra : {0, 4, 56, 60, 64, 120}) {
    std::string line, bytes;
    while (line.size() < static_cast<size_t>(kLongestLine) + extra) {
      line += "Q2F0";
      bytes += "Cat";
    }
    for (const char* eol : {"\n", "\r\n"}) {
      const std::string text = std::string("begin-base64 644 a") + eol + line + eol + "====" + eol + "after" + eol;
      const std::vector<Event> events = Decode(DecoderOptions(true, true), text);
      ASSERT_EQ(events.size(), 3u) << extra;
      EXPECT_EQ(events[1].status, QUORLIN_BLOCK_ENDED) << extra << " " << (eol[0] == '\n' ? "LF" : "CR LF");
      EXPECT_EQ(events[1].bytes, bytes) << extra;
      ExpectSameDecoding(text, true, true, api_test::kWhole, api_test::kWhole, "long line");
    }
  }
}

// Random texts of blocks of both forms, well made and damaged in every way
// the decoders tell apart, with text around them and lines of every length.
std::string RandomText(std::mt19937& random) {
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  auto chars = [&](size_t n, const char* from) {
    std::string s;
    const size_t k = std::char_traits<char>::length(from);
    for (size_t i = 0; i < n; ++i) s += from[pick(static_cast<unsigned>(k))];
    return s;
  };
  const char* const ends[] = {"\n", "\r\n", "\r"};
  const std::string eol = ends[pick(3)];
  std::string text;
  const unsigned blocks = 1 + pick(3);
  for (unsigned b = 0; b < blocks; ++b) {
    if (pick(2)) text += chars(pick(4) == 0 ? 5700 + pick(6000) : pick(40), "abc xyz<>=-") + eol;
    const bool base64 = pick(2) == 1;
    const std::string data = api_test::RandomBytes(pick(4) == 0 ? 6000 + pick(9000) : pick(300), random());
    quorlin_encoder_options o = EncoderOptions(base64 ? QUORLIN_FORM_BASE64 : QUORLIN_FORM_UU, "f");
    o.line_end = eol == "\n" ? QUORLIN_LF : eol == "\r\n" ? QUORLIN_CRLF : QUORLIN_CR;
    o.block_size = pick(3) == 0 ? static_cast<int32_t>(1 + pick(200)) : 5760;
    o.zero = pick(2) ? '`' : ' ';
    std::string block = Encode(o, data);
    // Damage of one kind, or none.
    const size_t begin = block.find(eol) + eol.size();
    switch (pick(12)) {
      case 0:  // cut short anywhere
        block.resize(begin + pick(static_cast<unsigned>(block.size() - begin)));
        break;
      case 1:  // a byte changed anywhere in the data
        if (block.size() > begin + 1) block[begin + pick(static_cast<unsigned>(block.size() - begin - 1))] = "*=\n ~M`"[pick(7)];
        break;
      case 2:  // another begin line inside
        block.insert(begin + pick(static_cast<unsigned>(block.size() - begin)), eol + "begin 644 inner" + eol);
        break;
      case 3:  // a long line inside
        block.insert(begin, std::string(base64 ? "QUFB" : "M") + chars(5750 + pick(100), "ABCDEFGH") + eol);
        break;
      case 4:  // the end line wrong
        if (!base64) block.replace(block.rfind("end"), 3, "xnd");
        break;
      case 5:  // base64 lines of other lengths
        if (base64) {
          std::string joined;
          for (char c : block.substr(begin)) {
            if (c != '\n' && c != '\r') joined += c;
          }
          const size_t endAt = joined.find("====");
          std::string lines;
          for (size_t at = 0; at < endAt;) {
            const size_t n = std::min<size_t>(endAt - at, 1 + pick(pick(2) ? 80 : 7000));
            lines += joined.substr(at, n) + eol;
            at += n;
          }
          block = block.substr(0, begin) + lines + "====" + eol;
        }
        break;
      case 6:  // characters after each line's data
        if (!base64) {
          std::string out;
          for (size_t at = begin; at < block.size();) {
            const size_t stop = block.find(eol, at);
            out += block.substr(at, stop - at) + chars(pick(3) == 0 ? 6000 : pick(5), "junk") + eol;
            at = stop + eol.size();
          }
          block = block.substr(0, begin) + out;
        }
        break;
      case 7:  // the end of data lost
        block.resize(block.rfind(base64 ? "====" : "`"));
        break;
      default:
        break;
    }
    text += block;
  }
  if (pick(2)) text += chars(pick(30), "tail ") + eol;
  return text;
}

TEST(ApiEquivalence, DecodesRandomTextsAsTheEngine) {
  std::mt19937 random(20270102);
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomText(random);
    const size_t in = round % 3 == 0 ? api_test::kWhole : 1 + random() % 7000;
    const size_t out = round % 4 == 0 ? 1 + random() % 50 : api_test::kWhole;
    for (bool any : {false, true}) {
      for (bool end : {false, true}) {
        ExpectSameDecoding(text, any, end, in, out, "round " + std::to_string(round));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// ---- Encoding ----

using runs::ApiRuns;
using runs::EngineRuns;
using runs::PluginOptions;

std::string OldText(const std::string& data, TextForm form, int32_t blockSize, const std::vector<size_t>& pieces,
                    std::vector<std::string>* writes = nullptr) {
  auto record = NewRecord();
  FakeStream stream;
  record->outBufferSize = blockSize;
  ResetCoder(*record, true);
  OpenChannel(*record, ChannelOf(stream));
  const std::string name = "plug-in.bin";
  if (form == TextForm::kBase64) {
    BeginEncodingBase64(*record, reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()));
  } else {
    BeginEncoding(*record, reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()));
  }
  WriteInPieces(*record, data, pieces);
  CoderClose(*record);
  if (writes != nullptr) *writes = stream.writes;
  return Joined(stream.writes);
}

const int32_t kBlockSizes[] = {-5, 0, 1, 2, 3, 44, 45, 46, 89, 100, 1000, 5759, 5760, 5958, 9999};

TEST(ApiEquivalence, EncodesThePluginsText) {
  std::mt19937 random(3);
  for (quorlin_form form : {QUORLIN_FORM_UU, QUORLIN_FORM_BASE64}) {
    const TextForm old = form == QUORLIN_FORM_BASE64 ? TextForm::kBase64 : TextForm::kUu;
    for (int32_t block : kBlockSizes) {
      for (size_t size : {0, 1, 2, 44, 46, 5759, 5761, 13001, 40000}) {
        const std::string data = api_test::RandomBytes(size, random());
        const std::vector<size_t> pieces = {1 + random() % 9000, 1 + random() % 50};
        const std::string expected = OldText(data, old, block, pieces);
        EXPECT_EQ(Encode(PluginOptions(form, block), data), expected) << block << " " << size;
        EXPECT_EQ(Encode(PluginOptions(form, block), data, pieces[0], 1 + random() % 300), expected)
            << block << " " << size << " in pieces";
      }
    }
  }
}

TEST(ApiEquivalence, HandsOnThePluginsRuns) {
  std::mt19937 random(5);
  for (int32_t block : {-5, 0, 1, 2, 3, 4, 5, 6, 7, 44, 45, 46, 61, 62, 63, 64, 65, 66, 89, 123, 124, 125, 200, 1000,
                        5757, 5759, 5760, 5761, 5958, 9999}) {
    for (size_t size : {0, 1, 2, 3, 44, 45, 46, 200, 5759, 5760, 5761, 13001, 40000}) {
      const std::string data = api_test::RandomBytes(size, random());
      for (const std::vector<size_t>& pieces :
           std::vector<std::vector<size_t>>{{size + 1}, {1 + random() % 9000, 1 + random() % 50}, {5760}, {1, 5759}}) {
        if (size > 6000 && pieces[0] == 1) continue;
        const runs::Runs expected = EngineRuns(data, block, pieces);
        for (runs::Taking taking : {runs::Taking::kCallPerRun, runs::Taking::kSink}) {
          std::string problem;
          EXPECT_EQ(ApiRuns(data, block, pieces, QUORLIN_MAX_BLOCK_SIZE + 2, &problem, taking), expected)
              << "block " << block << ", " << size << " bytes in pieces of " << pieces[0]
              << (taking == runs::Taking::kSink ? ", to a sink" : ", a call a run");
          EXPECT_EQ(problem, "");
        }
      }
    }
  }
}

// The plug-in's chunks: whole groups into 1,023 bytes of room, the input
// asked for only when the decoder wants it. The same chunks, each after the
// same input, as the engine's decoder reading the same pieces.
struct Chunks {
  std::vector<std::string> chunks;
  std::vector<size_t> inputAt;  // the input handed to the decoder when each chunk came
  int32_t error = 0;
  bool operator==(const Chunks& o) const { return chunks == o.chunks && inputAt == o.inputAt && error == o.error; }
};

void PrintTo(const Chunks& c, std::ostream* os) {
  *os << c.chunks.size() << " chunks, error " << c.error << ":";
  for (size_t i = 0; i < c.chunks.size(); ++i) *os << " " << c.chunks[i].size() << "@" << c.inputAt[i];
}

Chunks OldChunks(const std::string& text, size_t piece) {
  auto record = NewRecord();
  FakeStream stream;
  stream.input = text;
  stream.pieceSizes = {piece};
  OpenDecoder(*record, stream);
  Chunks c;
  for (int guard = 0; !record->eof && guard < 100000; ++guard) {
    const ByteView chunk = CoderNextChunk(*record);
    if (chunk.length == kNoChunk) continue;
    c.chunks.emplace_back(reinterpret_cast<const char*>(chunk.data), static_cast<size_t>(chunk.length));
    c.inputAt.push_back(stream.inputPos);
  }
  c.error = record->errorValue;
  return c;
}

// A call of quorlin_decode for each chunk, or (`ahead`) quorlin_decode_chunks
// decoding the chunks the input at hand holds, as the plug-in's binding does.
Chunks ApiChunks(const std::string& text, size_t piece, bool ahead) {
  quorlin_decoder_options options;
  quorlin_decoder_options_init(&options);
  options.any_line_length = 0;
  options.end_at_begin_line = 0;
  quorlin_decoder* decoder = nullptr;
  EXPECT_EQ(quorlin_decoder_create(&options, &decoder), QUORLIN_OK);
  EXPECT_EQ(quorlin_decoder_set_whole_groups(decoder, 1), QUORLIN_OK);
  size_t given = 0;
  bool ended = false;
  quorlin_in_buffer in{text.data(), 0, 0};
  char room[1023];
  // Decodes until the decoder has something to say or the room is full.
  auto decode = [&](quorlin_out_buffer* out) {
    for (;;) {
      const quorlin_status status = quorlin_decode(decoder, &in, out, ended ? 1 : 0);
      if (status != QUORLIN_OK || in.pos < in.size || quorlin_decoder_pending(decoder) > 0 || ended) return status;
      const size_t n = std::min(piece, text.size() - given);
      in = {text.data() + given, n, 0};
      given += n;
      ended = n == 0;
    }
  };
  quorlin_out_buffer none{room, 0, 0};
  const bool found = decode(&none) == QUORLIN_BLOCK_BEGAN;
  Chunks c;
  c.error = kErrorInputEnded;
  if (found && ahead) {
    char space[5 * 1023];
    size_t ends[5];
    size_t held = 0;  // the chunk under way, at the start of `space`
    for (int guard = 0; guard < 100000; ++guard) {
      quorlin_out_buffer out{space, sizeof space, held};
      size_t count = 0;
      const quorlin_status status = quorlin_decode_chunks(decoder, &in, &out, ended ? 1 : 0, 1023, ends, 5, &count);
      for (size_t i = 0, start = 0; i < count; start = ends[i++]) {
        c.chunks.emplace_back(space + start, ends[i] - start);
        c.inputAt.push_back(given);
      }
      const size_t start = count > 0 ? ends[count - 1] : 0;
      held = out.pos - start;
      std::memmove(space, space + start, held);
      if (status != QUORLIN_OK) {
        if (status == QUORLIN_BLOCK_ENDED || status == QUORLIN_END_LINE_MISSING || held > 0) {
          c.chunks.emplace_back(space, held);
          c.inputAt.push_back(given);
        }
        c.error = OldErrorOf(status);
        break;
      }
      if (count > 0) continue;  // more from the input at hand, before asking for more
      const size_t n = std::min(piece, text.size() - given);
      in = {text.data() + given, n, 0};
      given += n;
      ended = n == 0;
    }
  }
  for (int guard = 0; found && !ahead && guard < 100000; ++guard) {
    quorlin_out_buffer out{room, sizeof room, 0};
    const quorlin_status status = decode(&out);
    const bool last = status != QUORLIN_OK;
    if (!last || status == QUORLIN_BLOCK_ENDED || status == QUORLIN_END_LINE_MISSING || out.pos > 0) {
      c.chunks.emplace_back(room, out.pos);
      c.inputAt.push_back(given);
    }
    if (last) {
      c.error = OldErrorOf(status);
      break;
    }
  }
  quorlin_decoder_free(decoder);
  return c;
}

TEST(ApiEquivalence, GivesThePluginsChunks) {
  std::mt19937 random(9);
  std::vector<std::string> texts;
  for (const TextCase& c : DecodingCases()) texts.push_back(c.text);
  for (int i = 0; i < 60; ++i) texts.push_back(RandomText(random));
  for (size_t size : {1020, 1021, 1022, 1023, 1024, 2000, 2046, 2047, 20000}) {
    for (int32_t block : {5760, 100, 7}) {
      const std::string data = api_test::RandomBytes(size, random());
      texts.push_back(OldText(data, TextForm::kUu, block, {}));
      texts.push_back(OldText(data, TextForm::kBase64, block, {}));
    }
  }
  for (size_t t = 0; t < texts.size(); ++t) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{61}, size_t{5760}, size_t{1} << 20}) {
      if (piece == 1 && texts[t].size() > 30000) continue;
      const Chunks expected = OldChunks(texts[t], piece);
      EXPECT_EQ(ApiChunks(texts[t], piece, false), expected) << "text " << t << " in pieces of " << piece;
      EXPECT_EQ(ApiChunks(texts[t], piece, true), expected) << "text " << t << " in pieces of " << piece << ", ahead";
    }
  }
}

}  // namespace
}  // namespace quorlin::test
