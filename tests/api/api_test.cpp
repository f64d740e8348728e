// The C API as a program that links the library sees it: through quorlin.h
// alone, against the shared library.
#include <gtest/gtest.h>
#include <quorlin.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "api_support.h"

namespace api_test {
namespace {

// The values start 0, 8, 18, 30 and stay within 0 to 250. The GNU fixtures are compared with
// encodings of these bytes, so the formula must not change without them.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * i + 7 * i) % 251);
  return bytes;
}

// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// ---- Versions and kernels ----

TEST(ApiVersion, IsTheProjectsVersion) {
  EXPECT_STREQ(quorlin_version_string(), QUORLIN_PROJECT_VERSION);
  EXPECT_STREQ(QUORLIN_VERSION_STRING, QUORLIN_PROJECT_VERSION);
  // The version is stated as a string and as three numbers; joining the numbers shows whether one
  // was raised without the other.
  char joined[32];
  std::snprintf(joined, sizeof joined, "%d.%d.%d", QUORLIN_VERSION_MAJOR, QUORLIN_VERSION_MINOR,
                QUORLIN_VERSION_PATCH);
  EXPECT_STREQ(joined, QUORLIN_PROJECT_VERSION);
}

TEST(ApiStatus, EveryStatusHasItsOwnText) {
  const quorlin_status all[] = {QUORLIN_OK,
                                QUORLIN_BLOCK_BEGAN,
                                QUORLIN_BLOCK_ENDED,
                                QUORLIN_FINISHED,
                                QUORLIN_RUN_ENDED,
                                QUORLIN_INPUT_ENDED,
                                QUORLIN_END_LINE_MISSING,
                                QUORLIN_BASE64_DAMAGED,
                                QUORLIN_NEXT_BLOCK_BEGAN,
                                QUORLIN_LINE_TOO_LONG,
                                QUORLIN_NO_BEGIN_LINE,
                                QUORLIN_ERROR_ARGUMENT,
                                QUORLIN_ERROR_STATE,
                                QUORLIN_ERROR_NO_KERNEL,
                                QUORLIN_ERROR_NO_MEMORY,
                                QUORLIN_ERROR_OUTPUT_SIZE};
  std::vector<std::string> texts;
  for (quorlin_status s : all) {
    texts.push_back(quorlin_status_string(s));
    EXPECT_NE(texts.back(), "unknown status");
    // Damage is told by value, from QUORLIN_INPUT_ENDED up, so the place of a new status in the
    // enum decides how it is classed.
    EXPECT_EQ(QUORLIN_IS_DAMAGE(s) != 0, s >= QUORLIN_INPUT_ENDED) << texts.back();
  }
  // Sorting puts equal texts side by side, where std::unique finds them; an end that moves means
  // two statuses share a text.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
  EXPECT_STREQ(quorlin_status_string(QUORLIN_INPUT_ENDED), "the input ended before the end of the data");
  // A value outside the enum must still give a printable text, not a null pointer.
  EXPECT_STREQ(quorlin_status_string(static_cast<quorlin_status>(99)), "unknown status");
}

const char* const kKinds[] = {"plain", "ssse3", "avx2", "avx512", "neon"};

// Uses the plain kernel as the reference: each kernel available on this machine must write the
// same text for each line end and decode it back. One that is not available must be refused.
TEST(ApiKernels, EveryKindGivesThePlainText) {
  EXPECT_TRUE(quorlin_kernel_available("plain"));
  EXPECT_FALSE(quorlin_kernel_available("mmx"));
  EXPECT_FALSE(quorlin_kernel_available(nullptr));
  // 300 full lines of 45 bytes and a last one of 17, so both long stretches and a short tail are
  // encoded.
  const std::string data = RandomBytes(45 * 300 + 17, 3);
  for (quorlin_form form : {QUORLIN_FORM_UU, QUORLIN_FORM_BASE64}) {
    quorlin_encoder_options plain = EncoderOptions(form);
    plain.kernel = "plain";
    const std::string expected = Encode(plain, data);
    for (const char* kind : kKinds) {
      if (!quorlin_kernel_available(kind)) {
        std::printf("[ SKIPPED  ] kernel %s is not available here\n", kind);
        quorlin_encoder_options o = plain;
        o.kernel = kind;
        quorlin_encoder* e = nullptr;
        // A known kernel that this machine lacks gives QUORLIN_ERROR_NO_KERNEL, unlike the unknown
        // name at the end of the test, which is an argument error.
        EXPECT_EQ(quorlin_encoder_create(&o, &e), QUORLIN_ERROR_NO_KERNEL);
        EXPECT_EQ(e, nullptr);
        continue;
      }
      for (quorlin_line_end end : {QUORLIN_LF, QUORLIN_CRLF, QUORLIN_CR}) {
        quorlin_encoder_options o = plain;
        o.line_end = end;
        // The reference is made anew for each line end, with the options otherwise equal, so a
        // difference can come from the kernel alone.
        const std::string ofPlain = Encode(o, data);
        o.kernel = kind;
        EXPECT_EQ(Encode(o, data), ofPlain) << kind;
        quorlin_encoder* e = nullptr;
        ASSERT_EQ(quorlin_encoder_create(&o, &e), QUORLIN_OK);
        // Without this check a coder that quietly fell back to another kernel would pass, as the
        // texts are the same.
        EXPECT_STREQ(quorlin_encoder_kernel(e), kind);
        quorlin_encoder_free(e);
        // And it decodes back with every kind.
        const std::vector<Event> events = Decode(DecoderOptions(true, true, kind), ofPlain);
        EXPECT_EQ(AllBytes(events), data) << kind;
      }
      quorlin_decoder* d = nullptr;
      const quorlin_decoder_options options = DecoderOptions(true, true, kind);
      ASSERT_EQ(quorlin_decoder_create(&options, &d), QUORLIN_OK);
      EXPECT_STREQ(quorlin_decoder_kernel(d), kind);
      quorlin_decoder_free(d);
    }
  }
  quorlin_encoder_options unknown = EncoderOptions();
  unknown.kernel = "sse9";
  quorlin_encoder* e = nullptr;
  EXPECT_EQ(quorlin_encoder_create(&unknown, &e), QUORLIN_ERROR_ARGUMENT);
}

// ---- Encoder ----

// GNU uuencode's texts, and GNU uuencode -m's, from the tool's and the
// engine's fixtures: the defaults with LF ends give them byte for byte.
TEST(ApiEncoder, WritesGnuTextsByteForByte) {
  // The sizes lie around the edges: groups of 3 bytes, lines of 45 and, with 5760, exactly 128
  // full lines.
  const size_t sizes[] = {0, 1, 2, 3, 44, 45, 46, 90, 1000, 5759, 5760};
  for (quorlin_form form : {QUORLIN_FORM_UU, QUORLIN_FORM_BASE64}) {
    const bool base64 = form == QUORLIN_FORM_BASE64;
    const std::string folder = base64 ? QUORLIN_GNU_BASE64_FIXTURES : QUORLIN_GNU_UUENCODE_FIXTURES;
    const char* suffix = base64 ? ".b64" : ".uu";
    std::vector<std::pair<std::string, std::string>> cases;
    for (size_t size : sizes) cases.emplace_back("pattern-" + std::to_string(size), Pattern(size));
    cases.emplace_back("zeros-100", std::string(100, '\0'));
    for (const auto& [fixture, data] : cases) {
      const std::string expected = ReadFile(folder + "/" + fixture + suffix);
      // An absent fixture reads as empty; stopping here names it instead of reporting a wrong
      // encoding.
      ASSERT_FALSE(expected.empty()) << fixture;
      EXPECT_EQ(Encode(EncoderOptions(form), data), expected) << fixture << suffix;
      EXPECT_EQ(Encode(EncoderOptions(form), data, 1, 1), expected) << fixture << suffix << " byte by byte";
    }
  }
}

// Every option, on a text small enough to show.
TEST(ApiEncoder, EachOptionChangesWhatItSays) {
  const std::string cat = "Cat";
  quorlin_encoder_options o = EncoderOptions(QUORLIN_FORM_UU, "a");
  // The count character is 3 + 32 = 35, "#". The bytes 0x43 0x61 0x74 split into the six-bit
  // values 16, 54, 5 and 52, and adding 32 to each gives "0V%T".
  EXPECT_EQ(Encode(o, cat), "begin 644 a\n#0V%T\n`\nend\n");
  EXPECT_EQ(Encode(o, ""), "begin 644 a\n`\nend\n");
  o.line_end = QUORLIN_CRLF;
  EXPECT_EQ(Encode(o, cat), "begin 644 a\r\n#0V%T\r\n`\r\nend\r\n");
  o.line_end = QUORLIN_CR;
  EXPECT_EQ(Encode(o, cat), "begin 644 a\r#0V%T\r`\rend\r");
  o.line_end = QUORLIN_LF;
  // The mode is written in octal without leading zeros, and just its low nine bits: 04755 is
  // accepted but gives 755.
  for (const auto& [mode, line] : std::vector<std::pair<unsigned, std::string>>{
           {0644, "begin 644 a\n"}, {044, "begin 44 a\n"}, {0, "begin 0 a\n"}, {0755, "begin 755 a\n"},
           {04755, "begin 755 a\n"}}) {
    o.mode = mode;
    // Only the start of the text is compared, as the lines after the begin line do not depend on
    // the mode.
    EXPECT_EQ(Encode(o, "").substr(0, line.size()), line) << mode;
  }
  o.mode = 0644;
  // Zero values: "`" or a space; the zero-count line is "`" either way.
  const std::string zeros(3, '\0');
  EXPECT_EQ(Encode(o, zeros), "begin 644 a\n#````\n`\nend\n");
  o.zero = ' ';
  EXPECT_EQ(Encode(o, zeros), "begin 644 a\n#    \n`\nend\n");
  o.zero = '`';
  // The name: cut at its first line end and at the longest a decoder keeps.
  const std::string twoLines = "x\ny";
  o.name = twoLines.data();
  // The length is given apart from the pointer, so the line end inside the name does reach the
  // encoder, which cuts there and keeps "x".
  o.name_length = twoLines.size();
  EXPECT_EQ(Encode(o, ""), "begin 644 x\n`\nend\n");
  const std::string longName(3000, 'n');
  o.name = longName.data();
  o.name_length = longName.size();
  EXPECT_EQ(Encode(o, ""), "begin 644 " + std::string(QUORLIN_MAX_NAME_LENGTH, 'n') + "\n`\nend\n");
  // A null name is taken when its length is 0 and leaves the space after the mode; a null name
  // with a length is refused in RefusesWhatIsNotValid.
  o.name = nullptr;
  o.name_length = 0;
  EXPECT_EQ(Encode(o, ""), "begin 644 \n`\nend\n");
  // Base64.
  quorlin_encoder_options b = EncoderOptions(QUORLIN_FORM_BASE64, "a");
  EXPECT_EQ(Encode(b, cat), "begin-base64 644 a\nQ2F0\n====\n");
  // Two bytes fill three characters and take one "=". The single byte "C", 0x43, gives the values
  // 16 and 48, "Qw", and two "=".
  EXPECT_EQ(Encode(b, "Ca"), "begin-base64 644 a\nQ2E=\n====\n");
  b.line_end = QUORLIN_CRLF;
  EXPECT_EQ(Encode(b, "C"), "begin-base64 644 a\r\nQw==\r\n====\r\n");
}

TEST(ApiEncoder, BlockSizeGivesAShortLineAfterEveryBlock) {
  quorlin_encoder_options o = EncoderOptions(QUORLIN_FORM_UU, "a");
  const std::string data = Pattern(10);
  o.block_size = 4;  // blocks of 4, 4 and 2 bytes
  const std::string text = Encode(o, data);
  // One begin line, three data lines for 4, 4 and 2 bytes, then the zero-count line and the end
  // line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 3 + 2);
  // "begin 644 a\n" is 12 characters long, so position 12 holds the first count character: 4 + 32
  // = 36, "$".
  EXPECT_EQ(text.substr(0, text.find('\n', 12) + 1).substr(12, 1), "$");
  // Out of range: clamped.
  for (const auto& [given, used] : std::vector<std::pair<int32_t, int32_t>>{
           {0, 1}, {-7, 1}, {1, 1}, {QUORLIN_MAX_BLOCK_SIZE, QUORLIN_MAX_BLOCK_SIZE}, {100000, QUORLIN_MAX_BLOCK_SIZE}}) {
    // Both copies differ in the block size alone, so equal texts show that the given size was
    // treated as the one in range.
    quorlin_encoder_options a = o, b = o;
    a.block_size = given;
    b.block_size = used;
    const std::string bytes = Pattern(6000);
    EXPECT_EQ(Encode(a, bytes), Encode(b, bytes)) << given;
  }
  // A multiple of 45 makes no short line; base64 has no blocks.
  quorlin_encoder_options whole = o;
  // Blocks of 90 bytes end where a line ends anyway. The 1000 bytes make 22 full lines and one of
  // 10 bytes, just as with the default block size.
  whole.block_size = 90;
  const std::string bytes = Pattern(1000);
  EXPECT_EQ(Encode(whole, bytes), Encode(EncoderOptions(QUORLIN_FORM_UU, "a"), bytes));
  quorlin_encoder_options b64 = EncoderOptions(QUORLIN_FORM_BASE64, "a");
  const std::string plain64 = Encode(b64, bytes);
  b64.block_size = 7;
  EXPECT_EQ(Encode(b64, bytes), plain64);
}

// Two blocks of 4 bytes, then a last of 1: its group's filler comes from the
// block before (bytes 1 and 2 of the second block) with the carried fill.
TEST(ApiEncoder, FillOfAShortLastGroup) {
  quorlin_encoder_options o = EncoderOptions(QUORLIN_FORM_UU, "a");
  o.block_size = 4;
  // Nine bytes: a block of zeros, the block 00 FF FF 00, and 0xFC alone. Bytes 1 and 2 of the
  // second block are both 0xFF, so carried filler is easily told from zero filler.
  const std::string data = std::string("\x00\x00\x00\x00", 4) + std::string("\x00\xFF\xFF\x00", 4) + "\xFC";
  // Finds the closing lines from the back, then the line end before them; what lies between is the
  // last data line without its line end.
  auto lastDataLine = [](const std::string& text) {
    const size_t end = text.rfind("\n`\nend\n");
    return text.substr(text.rfind('\n', end - 1) + 1, end - text.rfind('\n', end - 1) - 1);
  };
  o.fill = QUORLIN_FILL_ZERO;
  // "!" is the count 1 + 32. With zeros behind it, 0xFC gives the six-bit values 63, 0, 0 and 0:
  // "_" and three "`".
  EXPECT_EQ(lastDataLine(Encode(o, data)), "!_```");
  o.fill = QUORLIN_FILL_CARRIED;
  // FC FF FF gives the values 63, 15, 63 and 63, and 15 + 32 = 47 is "/".
  EXPECT_EQ(lastDataLine(Encode(o, data)), "!_/__");  // 0xFC 0xFF 0xFF
  o.fill = QUORLIN_FILL_CARRIED_IN_USED;
  // The second character also holds two bits of the data byte, so its other four bits take the
  // carried fill and it stays "/". The last two characters hold filler alone and are written as
  // zero.
  EXPECT_EQ(lastDataLine(Encode(o, data)), "!_/``");
  // The first block has none before it: zero.
  EXPECT_EQ(lastDataLine(Encode(o, "\xFC")), "!_```");
}

TEST(ApiEncoder, PiecesOfAnySizeGiveTheSameText) {
  // 40 full lines and one of 29 bytes, so the data ends inside a line and also inside a group of
  // three.
  const std::string data = RandomBytes(45 * 40 + 29, 9);
  for (quorlin_form form : {QUORLIN_FORM_UU, QUORLIN_FORM_BASE64}) {
    for (quorlin_line_end end : {QUORLIN_LF, QUORLIN_CRLF, QUORLIN_CR}) {
      for (quorlin_fill fill : {QUORLIN_FILL_ZERO, QUORLIN_FILL_CARRIED, QUORLIN_FILL_CARRIED_IN_USED}) {
        // A block of 100 bytes makes lines of 45, 45 and 10, so short lines fall in the middle of
        // the text; 5760 is a multiple of 45 and makes none.
        for (int32_t block : {100, 5760}) {
          quorlin_encoder_options o = EncoderOptions(form);
          o.line_end = end;
          o.fill = fill;
          o.block_size = block;
          const std::string whole = Encode(o, data);
          EXPECT_EQ(Encode(o, data, 1, 1), whole);
          // Pieces of 44 and 46 bytes drift against the 45-byte lines, so a line is gathered from
          // two inputs at changing places. 61 is the length of a full uuencoded line without its
          // line end, while 7 and 3 stop inside groups.
          EXPECT_EQ(Encode(o, data, 44, 61), whole);
          EXPECT_EQ(Encode(o, data, 46, 7), whole);
          EXPECT_EQ(Encode(o, data, 1000, 3), whole);
        }
      }
    }
  }
}

// The output cut at every place: the first call gets exactly that much room.
TEST(ApiEncoder, OutputCutAtEveryPlace) {
  const std::string data = Pattern(200);
  for (quorlin_form form : {QUORLIN_FORM_UU, QUORLIN_FORM_BASE64}) {
    quorlin_encoder_options o = EncoderOptions(form);
    o.line_end = QUORLIN_CRLF;
    const std::string whole = Encode(o, data);
    // A cut of 0 gives the first call no room at all, and a cut of the whole size lets it finish
    // at once. CR LF adds the places between the two characters of a line end.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      quorlin_encoder* e = nullptr;
      ASSERT_EQ(quorlin_encoder_create(&o, &e), QUORLIN_OK);
      // The eight spare bytes give the second call room to write too much, which the comparison
      // with the whole text would then show.
      std::string text(whole.size() + 8, '\0');
      quorlin_in_buffer in{data.data(), data.size(), 0};
      quorlin_out_buffer out{text.data(), cut, 0};
      const quorlin_status first = quorlin_encode(e, &in, &out, 1);
      // The room must be filled to the last byte, even where that splits a group or a line end.
      EXPECT_EQ(out.pos, cut);
      EXPECT_EQ(first, cut == whole.size() ? QUORLIN_FINISHED : QUORLIN_OK) << cut;
      // Only the size grows; out.pos stays, so the second call goes on right behind the first.
      // After a full cut it just repeats QUORLIN_FINISHED.
      out.size = text.size();
      EXPECT_EQ(quorlin_encode(e, &in, &out, 1), QUORLIN_FINISHED);
      text.resize(out.pos);
      EXPECT_EQ(text, whole) << cut;
      quorlin_encoder_free(e);
    }
  }
}

// Compares the computed length with the text really written, then gives quorlin_encode_all exactly
// that room, and one byte less.
TEST(ApiEncoder, ExactLengthOfEveryText) {
  for (quorlin_form form : {QUORLIN_FORM_UU, QUORLIN_FORM_BASE64}) {
    for (quorlin_line_end end : {QUORLIN_LF, QUORLIN_CRLF, QUORLIN_CR}) {
      for (int32_t block : {1, 44, 45, 46, 100, 5760, 5958}) {
        // These modes are written with one, two and three digits, so the begin line differs in
        // length.
        for (unsigned mode : {0u, 044u, 0644u}) {
          quorlin_encoder_options o = EncoderOptions(form, "name.txt");
          o.line_end = end;
          o.block_size = block;
          o.mode = mode;
          // The counts lie next to multiples of 3, 45, 100 and 5760, where a further group, line
          // or block changes the length.
          for (size_t n : {0, 1, 2, 3, 4, 44, 45, 46, 47, 89, 90, 91, 99, 100, 101, 5759, 5760, 5761, 12000}) {
            const std::string data = Pattern(n);
            const std::string text = Encode(o, data);
            EXPECT_EQ(quorlin_encoded_length(n, &o), text.size()) << n << " bytes, block " << block;
            std::string room(text.size(), '\0');
            size_t written = 0;
            EXPECT_EQ(quorlin_encode_all(&o, data.data(), n, room.data(), room.size(), &written), QUORLIN_FINISHED);
            EXPECT_EQ(room.substr(0, written), text);
            if (!text.empty()) {
              // With one byte too few the call fails, and `written` then tells the room needed, so
              // a caller can allocate it and try again.
              EXPECT_EQ(quorlin_encode_all(&o, data.data(), n, room.data(), room.size() - 1, &written),
                        QUORLIN_ERROR_OUTPUT_SIZE);
              EXPECT_EQ(written, text.size());
            }
          }
        }
      }
    }
  }
}

// In runs, each run is handed out alone: the begin line, then pieces that end
// before a group once they reach the block size less four, the rest at the
// finish, and the end of the data; together they are the text without runs.
TEST(ApiEncoder, RunsCutTheTextBeforeAGroupAtTheBlockSize) {
  const std::string data = api_test::RandomBytes(30000, 21);
  // From a block smaller than one group, through one about as long as a line, to one of many
  // lines.
  for (int32_t block : {1, 5, 62, 500, 5760}) {
    quorlin_encoder_options o = EncoderOptions();
    o.block_size = block;
    const std::string whole = Encode(o, data);
    quorlin_encoder* e = nullptr;
    ASSERT_EQ(quorlin_encoder_create(&o, &e), QUORLIN_OK);
    // Runs must be asked for before encoding starts; the same call is refused below, once the text
    // is finished.
    ASSERT_EQ(quorlin_encoder_set_runs(e, 1), QUORLIN_OK);
    std::vector<std::string> runs;
    std::vector<char> room(QUORLIN_MAX_BLOCK_SIZE + 2);
    quorlin_in_buffer in{data.data(), data.size(), 0};
    quorlin_out_buffer out{room.data(), room.size(), 0};
    quorlin_status status = QUORLIN_OK;
    // The guard bounds the loop in case the encoder never finishes.
    for (int guard = 0; guard < 100000 && status != QUORLIN_FINISHED; ++guard) {
      status = quorlin_encode(e, &in, &out, 1);
      // The input is complete and the room large enough, so a call has no reason to return before
      // a run or the text ends; a plain QUORLIN_OK here is a failure.
      ASSERT_TRUE(status == QUORLIN_RUN_ENDED || status == QUORLIN_FINISHED) << quorlin_status_string(status);
      runs.emplace_back(room.data(), out.pos);
      // The output is emptied after each run, so the next one starts at the beginning of the room.
      out.pos = 0;
    }
    EXPECT_EQ(quorlin_encoder_set_runs(e, 0), QUORLIN_ERROR_STATE);  // too late
    quorlin_encoder_free(e);
    // At the least the begin line, one run of data and the closing lines; the checks of front and
    // back rely on it.
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs.front(), "begin 644 sample.bin\n");
    EXPECT_EQ(runs.back(), "`\nend\n");
    std::string joined;
    for (const std::string& run : runs) joined += run;
    EXPECT_EQ(joined, whole) << block;
    // Every run but the last of the data reaches block - 4 characters; each is
    // cut where a group begins (its next character starts a group of four).
    size_t lineAt = runs.front().size();  // where the current line began in the text
    size_t at = lineAt;
    // Starts behind the begin line and leaves out the last two runs: the rest of the data, which
    // may be short, and the closing lines.
    for (size_t r = 1; r + 2 < runs.size(); ++r) {
      // Four is added on the left, not subtracted on the right, because block may be less than 4.
      // With a block of 62 a run has 58 to 63 characters.
      EXPECT_GE(runs[r].size() + 4, static_cast<size_t>(block)) << block << ", run " << r;
      // The floor of 6 is for tiny blocks, where a run may still need a line end, a count
      // character and one group of four.
      EXPECT_LE(runs[r].size(), static_cast<size_t>(std::max(block + 1, 6))) << block << ", run " << r;
      at += runs[r].size();
      while (whole.find('\n', lineAt) < at) lineAt = whole.find('\n', lineAt) + 1;
      // One is taken off for the count character. A run that ended just behind a line end would
      // make the difference wrap to the largest size_t, whose remainder is 3, and so fail as well.
      EXPECT_EQ((at - lineAt - 1) % 4, 0u) << block << ", run " << r << " ends inside a group";
    }
  }
}

// Handed to a sink, the runs are those a call a run gives, in every style,
// with the run under way kept in the output across calls; only an encoder in
// runs, a sink and an output that holds a run are taken.
TEST(ApiEncoder, RunsToASinkAreTheRunsOfACallEach) {
  const std::string data = api_test::RandomBytes(40000, 25);
  struct Style {
    quorlin_line_end end;
    char zero;
    quorlin_fill fill;
  };
  // The second style has line ends of two characters, spaces for zeros and carried filler, so the
  // places of the cuts and the last group differ from the first.
  for (const Style style : {Style{QUORLIN_LF, '`', QUORLIN_FILL_ZERO}, Style{QUORLIN_CRLF, ' ', QUORLIN_FILL_CARRIED}}) {
    for (int32_t block : {1, 62, 100, 5760, QUORLIN_MAX_BLOCK_SIZE}) {
      quorlin_encoder_options o = EncoderOptions();
      o.line_end = style.end;
      o.zero = style.zero;
      o.fill = style.fill;
      o.block_size = block;
      std::vector<char> room(QUORLIN_MAX_BLOCK_SIZE + 2);
      // Encodes the same data in the same pieces in both ways and returns the list of runs, so the
      // two lists can be compared run by run.
      auto runs = [&](bool toSink) {
        quorlin_encoder* e = nullptr;
        EXPECT_EQ(quorlin_encoder_create(&o, &e), QUORLIN_OK);
        EXPECT_EQ(quorlin_encoder_set_runs(e, 1), QUORLIN_OK);
        std::vector<std::string> all;
        // Declared outside the loop: a run that a piece leaves unfinished stays in the room, and
        // out.pos carries it into the next call.
        quorlin_out_buffer out{room.data(), room.size(), 0};
        const quorlin_run_sink sink = [](void* context, const void* run, size_t length) {
          static_cast<std::vector<std::string>*>(context)->emplace_back(static_cast<const char*>(run), length);
        };
        // The pieces grow unevenly: 7, 36, 181, 906, 4531 and so on, never above 9001. The loop
        // also runs with `at` equal to the data's size, so the finishing call is made even if a
        // piece ended exactly there.
        for (size_t at = 0, piece = 7; at <= data.size(); at += piece, piece = piece * 5 % 9001 + 1) {
          const bool finish = at + piece > data.size();
          quorlin_in_buffer in{data.data() + at, std::min(piece, data.size() - at), 0};
          if (toSink) {
            // The sink has taken the runs by the time the call returns, so one call uses up the
            // piece.
            EXPECT_EQ(quorlin_encode_runs(e, &in, &out, finish, sink, &all), finish ? QUORLIN_FINISHED : QUORLIN_OK);
            continue;
          }
          // Calls again as long as a run was handed out, since the rest of the piece may hold
          // more. The closing lines come with QUORLIN_FINISHED and count as a run too, unless
          // nothing was written.
          for (quorlin_status status = QUORLIN_RUN_ENDED; status == QUORLIN_RUN_ENDED;) {
            status = quorlin_encode(e, &in, &out, finish);
            if (status == QUORLIN_RUN_ENDED || (status == QUORLIN_FINISHED && out.pos > 0)) {
              all.emplace_back(room.data(), out.pos);
              out.pos = 0;
            }
          }
          EXPECT_EQ(in.pos, in.size);
        }
        // Nothing may be left in the room that was not handed out as a run.
        EXPECT_EQ(out.pos, 0u);
        quorlin_encoder_free(e);
        return all;
      };
      EXPECT_EQ(runs(true), runs(false)) << "block " << block << ", line end " << style.end;
    }
  }
  // The refusals: each call below is wrong in one point alone, so its status names that point.
  quorlin_encoder_options o = EncoderOptions();
  quorlin_encoder* e = nullptr;
  ASSERT_EQ(quorlin_encoder_create(&o, &e), QUORLIN_OK);
  std::vector<char> room(QUORLIN_MAX_BLOCK_SIZE + 2);
  quorlin_in_buffer in{data.data(), data.size(), 0};
  quorlin_out_buffer out{room.data(), room.size(), 0};
  const quorlin_run_sink ignore = [](void*, const void*, size_t) {};
  EXPECT_EQ(quorlin_encode_runs(e, &in, &out, 0, ignore, nullptr), QUORLIN_ERROR_STATE);  // not in runs
  ASSERT_EQ(quorlin_encoder_set_runs(e, 1), QUORLIN_OK);
  EXPECT_EQ(quorlin_encode_runs(e, &in, &out, 0, nullptr, nullptr), QUORLIN_ERROR_ARGUMENT);
  // One byte less than QUORLIN_MAX_BLOCK_SIZE + 2, the room that is accepted just below.
  quorlin_out_buffer small{room.data(), room.size() - 1, 0};
  EXPECT_EQ(quorlin_encode_runs(e, &in, &small, 0, ignore, nullptr), QUORLIN_ERROR_ARGUMENT);
  // The refused calls took no input, and the same encoder can still do the whole text.
  EXPECT_EQ(in.pos, 0u);
  EXPECT_EQ(quorlin_encode_runs(e, &in, &out, 1, ignore, nullptr), QUORLIN_FINISHED);
  quorlin_encoder_free(e);
}

// In runs, whole blocks are encoded where they lie in the caller's input, a
// run a call: until they are used, an input that no longer holds them (moved,
// or cut short) is refused, and the same input goes on as before.
TEST(ApiEncoder, RunsRefuseAnInputThatNoLongerHoldsTheirBlocks) {
  const std::string data = api_test::RandomBytes(10 * 5760, 23);
  // The same bytes at another address: what counts is where the input lies, not what it holds.
  const std::string copy = data;
  quorlin_encoder_options o = EncoderOptions();
  quorlin_encoder* e = nullptr;
  ASSERT_EQ(quorlin_encoder_create(&o, &e), QUORLIN_OK);
  ASSERT_EQ(quorlin_encoder_set_runs(e, 1), QUORLIN_OK);
  std::vector<char> room(QUORLIN_MAX_BLOCK_SIZE + 2);
  quorlin_in_buffer in{data.data(), data.size(), 0};
  quorlin_out_buffer out{room.data(), room.size(), 0};
  ASSERT_EQ(quorlin_encode(e, &in, &out, 0), QUORLIN_RUN_ENDED);  // the begin line
  out.pos = 0;
  ASSERT_EQ(quorlin_encode(e, &in, &out, 0), QUORLIN_RUN_ENDED);  // a run of the blocks
  // Input must be left over, or there would be no waiting blocks for the refusals to protect.
  ASSERT_LT(in.pos, in.size);
  const size_t written = out.pos;
  out.pos = 0;
  // Starts at the right address and position but ends halfway, so the blocks still to be encoded
  // are no longer all inside it.
  quorlin_in_buffer shorter{data.data(), data.size() / 2, in.pos};
  EXPECT_EQ(quorlin_encode(e, &shorter, &out, 0), QUORLIN_ERROR_ARGUMENT);
  quorlin_in_buffer moved{copy.data(), copy.size(), in.pos};
  EXPECT_EQ(quorlin_encode(e, &moved, &out, 0), QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(out.pos, 0u);
  // The original input is taken again, which shows that the refusals did not change the encoder's
  // state.
  EXPECT_EQ(quorlin_encode(e, &in, &out, 0), QUORLIN_RUN_ENDED);
  // A full run has at least 5760 - 4 = 5756 characters, so the two data runs together show that
  // the run after the refusals was not cut short.
  EXPECT_GT(out.pos + written, 2 * (5760u - 4));
  quorlin_encoder_free(e);
}

TEST(ApiEncoder, RefusesWhatIsNotValid) {
  quorlin_encoder_options o = EncoderOptions();
  quorlin_encoder* e = nullptr;
  EXPECT_EQ(quorlin_encoder_create(&o, nullptr), QUORLIN_ERROR_ARGUMENT);
  // Changes one option of a valid set and returns the status.
  auto refused = [&](auto change) {
    quorlin_encoder_options bad = EncoderOptions();
    change(bad);
    // Starts as a pointer that is not null, so the check below shows that a failed create clears
    // it. It is never followed.
    quorlin_encoder* made = reinterpret_cast<quorlin_encoder*>(&bad);
    const quorlin_status status = quorlin_encoder_create(&bad, &made);
    EXPECT_EQ(made, nullptr);
    return status;
  };
  EXPECT_EQ(refused([](auto& b) { b.form = static_cast<quorlin_form>(5); }), QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(refused([](auto& b) { b.line_end = static_cast<quorlin_line_end>(9); }), QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(refused([](auto& b) { b.zero = 'x'; }), QUORLIN_ERROR_ARGUMENT);
  // One more than 07777, the highest value of twelve bits.
  EXPECT_EQ(refused([](auto& b) { b.mode = 010000; }), QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(refused([](auto& b) {
              b.name = nullptr;
              b.name_length = 3;
            }),
            QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(refused([](auto& b) { b.fill = static_cast<quorlin_fill>(7); }), QUORLIN_ERROR_ARGUMENT);

  ASSERT_EQ(quorlin_encoder_create(&o, &e), QUORLIN_OK);
  char room[256];
  // The position 4 lies past the size 3, so what is left would be negative.
  quorlin_in_buffer in{"abc", 3, 4};
  quorlin_out_buffer out{room, sizeof room, 0};
  EXPECT_EQ(quorlin_encode(e, &in, &out, 1), QUORLIN_ERROR_ARGUMENT);  // pos past size
  EXPECT_EQ(quorlin_encode(e, nullptr, &out, 1), QUORLIN_ERROR_ARGUMENT);
  in.pos = 0;
  out.pos = sizeof room + 1;
  EXPECT_EQ(quorlin_encode(e, &in, &out, 1), QUORLIN_ERROR_ARGUMENT);
  out.pos = 0;
  // The encoder still works after the refused calls, so a wrong argument does not spoil it.
  EXPECT_EQ(quorlin_encode(e, &in, &out, 1), QUORLIN_FINISHED);
  const size_t written = out.pos;
  // A repeated finishing call with no new input is harmless; new input after the finish is an
  // error of state and is not taken.
  EXPECT_EQ(quorlin_encode(e, &in, &out, 1), QUORLIN_FINISHED);  // again, and nothing more
  EXPECT_EQ(out.pos, written);
  quorlin_in_buffer more{"d", 1, 0};
  EXPECT_EQ(quorlin_encode(e, &more, &out, 1), QUORLIN_ERROR_STATE);
  EXPECT_EQ(more.pos, 0u);
  quorlin_encoder_free(e);
  // Nor may input follow the last while the rest of the text waits for room:
  // with room for the begin line alone, and for it and the last line.
  for (size_t size : {size_t{21}, size_t{27}}) {  // "begin 644 sample.bin\n", "#86)C\n"
    ASSERT_EQ(quorlin_encoder_create(&o, &e), QUORLIN_OK);
    quorlin_in_buffer last{"abc", 3, 0};
    quorlin_out_buffer small{room, size, 0};
    EXPECT_EQ(quorlin_encode(e, &last, &small, 1), QUORLIN_OK);
    // The input is used up although text is still to come, so the encoder already counts the data
    // as ended. That is why "d" is refused below, even with room enough.
    EXPECT_EQ(last.pos, 3u);
    EXPECT_EQ(small.pos, size);
    quorlin_in_buffer late{"d", 1, 0};
    small = {room, sizeof room, 0};
    EXPECT_EQ(quorlin_encode(e, &late, &small, 1), QUORLIN_ERROR_STATE) << size;
    EXPECT_EQ(late.pos, 0u);
    quorlin_encoder_free(e);
  }
  quorlin_encoder_free(nullptr);
  // A null encoder is an error of state in encode, while free takes it and does nothing.
  EXPECT_EQ(quorlin_encode(nullptr, &in, &out, 1), QUORLIN_ERROR_STATE);
}

// ---- Decoder ----

struct StatusCase {
  // Also the test's name, so it must be unique and made of letters and digits.
  const char* label;
  std::string text;
  bool anyLineLength;
  bool endAtBeginLine;
  std::vector<quorlin_status> statuses;
  std::string bytes;
};

// Prints the label in place of GoogleTest's dump of the struct's bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.label; }

class ApiDecoderStatus : public ::testing::TestWithParam<StatusCase> {};

// The data line for "Cat". It must stay above the table, which uses it while it is itself being
// initialised.
const std::string kCat = "#0V%T\n";

// Most cases put a valid line before the damage and expect its bytes to be kept. Where the begin
// line counts as data, "begin 644 b" has the count "b", (98 - 32) & 63 = 2; "egin" gives the
// values 5, 7, 9 and 14, whose first two bytes are 0x14 0x72.
const StatusCase kStatusCases[] = {
    {"Clean", "begin 644 a\n" + kCat + "`\nend\n", true, true,
     {QUORLIN_BLOCK_BEGAN, QUORLIN_BLOCK_ENDED, QUORLIN_FINISHED}, "Cat"},
    {"InputEnded", "begin 644 a\n" + kCat, true, true, {QUORLIN_BLOCK_BEGAN, QUORLIN_INPUT_ENDED, QUORLIN_FINISHED},
     "Cat"},
    {"EndLineMissing", "begin 644 a\n" + kCat + "`\nxyz\n", true, true,
     {QUORLIN_BLOCK_BEGAN, QUORLIN_END_LINE_MISSING, QUORLIN_FINISHED}, "Cat"},
    {"Base64OutsideTheAlphabet", "begin-base64 644 a\nQ2F0Q2*0\n====\n", true, true,
     {QUORLIN_BLOCK_BEGAN, QUORLIN_BASE64_DAMAGED, QUORLIN_FINISHED}, "Cat"},
    {"Base64PaddingBeforeItsEnd", "begin-base64 644 a\nQ2E=Q2F0\n====\n", true, true,
     {QUORLIN_BLOCK_BEGAN, QUORLIN_BASE64_DAMAGED, QUORLIN_FINISHED}, "Ca"},
    {"Base64InputEnded", "begin-base64 644 a\nQ2F0\n", true, true,
     {QUORLIN_BLOCK_BEGAN, QUORLIN_INPUT_ENDED, QUORLIN_FINISHED}, "Cat"},
    {"NextBlockBegan", "begin 644 a\n" + kCat + "begin 644 b\n" + kCat + "`\nend\n", true, true,
     {QUORLIN_BLOCK_BEGAN, QUORLIN_NEXT_BLOCK_BEGAN, QUORLIN_BLOCK_BEGAN, QUORLIN_BLOCK_ENDED, QUORLIN_FINISHED},
     "CatCat"},
    {"BeginLineAsDataWithoutTheRule", "begin 644 a\n" + kCat + "begin 644 b\n" + kCat + "`\nend\n", true, false,
     {QUORLIN_BLOCK_BEGAN, QUORLIN_BLOCK_ENDED, QUORLIN_FINISHED}, "Cat\x14\x72" "Cat"},
    {"LineTooLong", "begin 644 a\n" + kCat + "M" + std::string(5800, 'x') + "\n`\nend\n", false, true,
     {QUORLIN_BLOCK_BEGAN, QUORLIN_LINE_TOO_LONG, QUORLIN_FINISHED}, "Cat"},
    {"LongLineIsDataWithTheRule", "begin 644 a\n" + kCat + "#0V%T" + std::string(5800, 'x') + "\n`\nend\n", true, true,
     {QUORLIN_BLOCK_BEGAN, QUORLIN_BLOCK_ENDED, QUORLIN_FINISHED}, "CatCat"},
    {"LongBase64Line", "begin-base64 644 a\n" + [] {
       // 3000 groups of four make one line of 12000 characters, which has to decode to the 9000
       // bytes built below.
       std::string s;
       for (int i = 0; i < 3000; ++i) s += "Q2F0";
       return s;
     }() + "\n====\n",
     true, true, {QUORLIN_BLOCK_BEGAN, QUORLIN_BLOCK_ENDED, QUORLIN_FINISHED}, [] {
       std::string s;
       for (int i = 0; i < 3000; ++i) s += "Cat";
       return s;
     }()},
    {"NoBeginLine", "hello\nworld\n", true, true, {QUORLIN_NO_BEGIN_LINE}, ""},
    {"Empty", "", true, true, {QUORLIN_NO_BEGIN_LINE}, ""},
    {"TwoBlocksBothForms", "x\nbegin 644 a\n" + kCat + "`\nend\nmid\nbegin-base64 600 b\nQ2F0\n====\ntail\n", true,
     true,
     {QUORLIN_BLOCK_BEGAN, QUORLIN_BLOCK_ENDED, QUORLIN_BLOCK_BEGAN, QUORLIN_BLOCK_ENDED, QUORLIN_FINISHED},
     "CatCat"},
};

TEST_P(ApiDecoderStatus, GivesTheStatusesAndBytes) {
  const StatusCase& c = GetParam();
  const quorlin_decoder_options o = DecoderOptions(c.anyLineLength, c.endAtBeginLine);
  // Decoded with the whole text and ample room, this is the reference for the runs in small
  // pieces. The comparison covers names, modes and the input used as well as the bytes.
  const std::vector<Event> whole = Decode(o, c.text);
  EXPECT_EQ(Statuses(whole), c.statuses);
  EXPECT_EQ(AllBytes(whole), c.bytes);
  // One byte at a time each way, and small pieces, give the same.
  EXPECT_EQ(Decode(o, c.text, 1, 1), whole);
  EXPECT_EQ(Decode(o, c.text, 7, 2), whole);
  EXPECT_EQ(Decode(o, c.text, 61, 45), whole);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApiDecoderStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ApiDecoder, TellsEachBlocksFormModeAndName) {
  // The mode of the second block has an "x" in it, so the block is still found but has no mode.
  // Its name goes to the end of the line, space included.
  const std::string text = "begin 0755 dir/run.sh\n" + kCat + "`\nend\nbegin-base64 6x4 b c\nQ2F0\n====\n";
  const std::vector<Event> events = Decode(DecoderOptions(), text);
  // Each block gives one event for its beginning and one for its end, and the finish is the fifth.
  // Events 0 and 2 are thus the beginnings.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].name, "dir/run.sh");
  EXPECT_EQ(events[0].form, QUORLIN_FORM_UU);
  EXPECT_EQ(events[0].hasMode, 1);
  EXPECT_EQ(events[0].mode, 0755u);
  EXPECT_EQ(events[2].name, "b c");
  EXPECT_EQ(events[2].form, QUORLIN_FORM_BASE64);
  EXPECT_EQ(events[2].hasMode, 0);
  quorlin_decoder* d = nullptr;
  ASSERT_EQ(quorlin_decoder_create(nullptr, &d), QUORLIN_OK);
  quorlin_block_info info;
  EXPECT_EQ(quorlin_decoder_block(d, &info), QUORLIN_ERROR_STATE);  // none yet
  quorlin_decoder_free(d);
}

// Each block's end tells how much input it used: a caller that stops there
// hands the rest on, and a new decoder on the rest finds the next block.
TEST(ApiDecoder, ResumesAfterABlock) {
  const std::string first = "junk\nbegin 644 a\n" + kCat + "`\nend\n";
  const std::string second = "between\nbegin-base64 644 b\nQ2F0Q2F0\n====\n";
  const std::string text = first + second + "after\n";
  quorlin_decoder* d = nullptr;
  const quorlin_decoder_options o = DecoderOptions();
  ASSERT_EQ(quorlin_decoder_create(&o, &d), QUORLIN_OK);
  char room[64];
  quorlin_in_buffer in{text.data(), text.size(), 0};
  quorlin_out_buffer out{room, sizeof room, 0};
  EXPECT_EQ(quorlin_decode(d, &in, &out, 1), QUORLIN_BLOCK_BEGAN);
  EXPECT_EQ(quorlin_decode(d, &in, &out, 1), QUORLIN_BLOCK_ENDED);
  // The line of junk before the block counts as used, and the input stops right behind the end
  // line's line end.
  EXPECT_EQ(in.pos, first.size());
  EXPECT_EQ(quorlin_decoder_input_used(d), first.size());
  EXPECT_EQ(std::string(room, out.pos), "Cat");
  quorlin_decoder_free(d);
  const std::vector<Event> rest = Decode(o, text.substr(in.pos));
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest[1].bytes, "CatCat");
  // The new decoder counts from its own first byte, so the line "between" is included but nothing
  // of the first block.
  EXPECT_EQ(rest[1].used, second.size());
  // A begin line that ends a block is not that block's: with it across
  // calls, the decoder holds it and says so.
  const std::string cut = "begin 644 a\n" + kCat + "begin 644 b\n" + kCat + "`\nend\n";
  const size_t secondBegin = cut.find("begin 644 b");
  ASSERT_EQ(quorlin_decoder_create(&o, &d), QUORLIN_OK);
  // The input stops inside the second begin line, where it cannot yet be told from a data line.
  quorlin_in_buffer part{cut.data(), secondBegin + 5, 0};  // "begin" of the second line
  out.pos = 0;
  EXPECT_EQ(quorlin_decode(d, &part, &out, 0), QUORLIN_BLOCK_BEGAN);
  // The data of the first block is out and the decoder waits for more; it may have taken "begin"
  // into its own keeping, which is why the next input starts at part.pos.
  EXPECT_EQ(quorlin_decode(d, &part, &out, 0), QUORLIN_OK);
  quorlin_in_buffer next{cut.data() + part.pos, cut.size() - part.pos, 0};
  EXPECT_EQ(quorlin_decode(d, &next, &out, 1), QUORLIN_NEXT_BLOCK_BEGAN);
  // Counts up to the start of the second begin line, although the decoder has read beyond it.
  EXPECT_EQ(quorlin_decoder_input_used(d), secondBegin);
  const void* held = nullptr;
  // What was read beyond the used input is here, so a caller that stops now can hand these bytes
  // on, followed by the rest of its input.
  const size_t heldLength = quorlin_decoder_held(d, &held);
  EXPECT_EQ(std::string(static_cast<const char*>(held), heldLength), "begin 644 b");
  // part.pos + next.pos is the place in `cut`, as `next` began where `part` stopped.
  EXPECT_EQ(cut.substr(part.pos + next.pos, 1), "\n");  // the line end stays in the input
  EXPECT_EQ(quorlin_decode(d, &next, &out, 1), QUORLIN_BLOCK_BEGAN);
  quorlin_block_info info;
  ASSERT_EQ(quorlin_decoder_block(d, &info), QUORLIN_OK);
  EXPECT_EQ(std::string(info.name, info.name_length), "b");
  // The held line has become the new block's begin line, so nothing is held back now.
  EXPECT_EQ(quorlin_decoder_held(d, &held), 0u);
  EXPECT_EQ(quorlin_decode(d, &next, &out, 1), QUORLIN_BLOCK_ENDED);
  EXPECT_EQ(quorlin_decode(d, &next, &out, 1), QUORLIN_FINISHED);
  EXPECT_EQ(quorlin_decode(d, &next, &out, 1), QUORLIN_FINISHED);
  // out.pos was not reset between the calls, so the room holds the bytes of both blocks.
  EXPECT_EQ(std::string(room, out.pos), "CatCat");
  quorlin_decoder_free(d);
}

// With whole groups the output is filled a group at a time, and pending tells
// a call that stopped for room from one that wants input.
TEST(ApiDecoder, WholeGroupsAndPendingBytes) {
  const std::string data = api_test::RandomBytes(5000, 22);
  for (quorlin_form form : {QUORLIN_FORM_UU, QUORLIN_FORM_BASE64}) {
    const std::string text = Encode(EncoderOptions(form), data);
    quorlin_decoder* d = nullptr;
    ASSERT_EQ(quorlin_decoder_create(nullptr, &d), QUORLIN_OK);
    ASSERT_EQ(quorlin_decoder_set_whole_groups(d, 1), QUORLIN_OK);
    // The first input ends partway through the text, so the decoder has to ask for more at least
    // once.
    quorlin_in_buffer in{text.data(), text.size() / 2, 0};  // half the text first
    // 341 groups of three bytes, so with whole groups the room can be filled exactly.
    char room[1023];
    std::string got;
    std::vector<size_t> sizes;
    quorlin_status status = QUORLIN_OK;
    for (int guard = 0; guard < 10000 && status != QUORLIN_BLOCK_ENDED; ++guard) {
      quorlin_out_buffer out{room, sizeof room, 0};
      status = quorlin_decode(d, &in, &out, in.size == text.size());
      got.append(room, out.pos);
      // Nothing pending means the decoder stopped for want of input. The size is then raised to
      // the whole text, with the position kept, and the next call is also told that this is the
      // end.
      if (status == QUORLIN_OK && quorlin_decoder_pending(d) == 0) {
        EXPECT_EQ(in.pos, in.size);  // it wants input
        in.size = text.size();
      }
      if (status == QUORLIN_OK && quorlin_decoder_pending(d) > 0) {
        // At most two bytes stay free, since a further group would have needed three: 1023 - 2 =
        // 1021.
        EXPECT_GE(out.pos, sizeof room - 2);  // it stopped for room, a group short of it at most
        sizes.push_back(out.pos);
      }
    }
    EXPECT_EQ(status, QUORLIN_BLOCK_ENDED);
    EXPECT_EQ(got.substr(0, 3), data.substr(0, 3));
    EXPECT_EQ(got, data);
    // Without a single stop for room the checks in the loop would have tested nothing.
    ASSERT_FALSE(sizes.empty());
    for (size_t n : sizes) EXPECT_GE(n, 1021u);
    EXPECT_EQ(quorlin_decoder_pending(d), 0u);
    quorlin_decoder_free(d);
  }
  EXPECT_EQ(quorlin_decoder_set_whole_groups(nullptr, 1), QUORLIN_ERROR_STATE);
  EXPECT_EQ(quorlin_decoder_pending(nullptr), 0u);
}

// Full lines whose line ends change along the text (the first in CR LF, the
// rest in LF, a blank line among them) give their bytes at every output
// room, the line the output's end falls in wherever it lies. (With 63 lines
// of room, it starts one line's length before where 63 lines as long as the
// first would end.)
TEST(ApiDecoder, FullLinesWhoseLineEndsChange) {
  const std::string data = api_test::RandomBytes(45 * 140, 31);
  std::string text = Encode(EncoderOptions(), data);
  const size_t firstLine = text.find('\n') + 1;
  text.insert(firstLine + 61, "\r");
  // Skips the first line, now 63 characters, and 100 lines of 62, so the blank line comes after
  // 101 data lines.
  text.insert(firstLine + 63 + 100 * 62, "\n");
  // A number of full lines of room, with 20 bytes more to let the output end inside a line. 100
  // and 101 put its end next to the blank line.
  for (size_t lines : {1, 2, 62, 63, 64, 100, 101}) {
    for (size_t extra : {0, 20}) {
      EXPECT_EQ(AllBytes(Decode(DecoderOptions(), text, kWhole, lines * 45 + extra)), data)
          << lines << " lines and " << extra << " bytes of room";
    }
  }
}

TEST(ApiDecoder, RefusesWhatIsNotValid) {
  quorlin_decoder* d = nullptr;
  EXPECT_EQ(quorlin_decoder_create(nullptr, nullptr), QUORLIN_ERROR_ARGUMENT);
  quorlin_decoder_options bad = DecoderOptions(true, true, "nope");
  EXPECT_EQ(quorlin_decoder_create(&bad, &d), QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(d, nullptr);
  ASSERT_EQ(quorlin_decoder_create(nullptr, &d), QUORLIN_OK);
  char room[8];
  // A null pointer with a size above 0 is refused; the empty input set below is valid, so the
  // later refusals come from the output.
  quorlin_in_buffer in{nullptr, 5, 0};
  quorlin_out_buffer out{room, sizeof room, 0};
  EXPECT_EQ(quorlin_decode(d, &in, &out, 1), QUORLIN_ERROR_ARGUMENT);
  in = {"", 0, 0};
  // One past the room's 8 bytes.
  out.pos = 9;
  EXPECT_EQ(quorlin_decode(d, &in, &out, 1), QUORLIN_ERROR_ARGUMENT);
  out.pos = 0;
  EXPECT_EQ(quorlin_decode(d, &in, nullptr, 1), QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(quorlin_decode(nullptr, &in, &out, 1), QUORLIN_ERROR_STATE);
  // Memory that is not a decoder is not taken for one.
  alignas(16) char notADecoder[256] = {};
  EXPECT_EQ(quorlin_decode(reinterpret_cast<quorlin_decoder*>(notADecoder), &in, &out, 1), QUORLIN_ERROR_STATE);
  // Chunks: somewhere to say where they end, and an output that holds one,
  // the chunk under way no longer than one.
  size_t ends[2];
  // Not 0 to begin with, so the check below shows that a refused call sets the count to 0.
  size_t count = 7;
  auto chunks = [&](size_t chunk, size_t* at, size_t capacity, size_t* counted) {
    return quorlin_decode_chunks(d, &in, &out, 0, chunk, at, capacity, counted);
  };
  EXPECT_EQ(chunks(4, ends, 2, nullptr), QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(chunks(4, nullptr, 2, &count), QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(chunks(4, ends, 0, &count), QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(chunks(0, ends, 2, &count), QUORLIN_ERROR_ARGUMENT);
  EXPECT_EQ(chunks(sizeof room + 1, ends, 2, &count), QUORLIN_ERROR_ARGUMENT);
  // Five bytes already in the output are more than a chunk of 4, so the chunk under way is longer
  // than a whole one.
  out.pos = 5;
  EXPECT_EQ(chunks(4, ends, 2, &count), QUORLIN_ERROR_ARGUMENT);
  out.pos = 0;
  EXPECT_EQ(quorlin_decode_chunks(nullptr, &in, &out, 0, 4, ends, 2, &count), QUORLIN_ERROR_STATE);
  // With the position back at 0 the same arguments are taken, and the empty input merely makes the
  // decoder wait.
  EXPECT_EQ(chunks(4, ends, 2, &count), QUORLIN_OK);  // wants input
  quorlin_decoder_free(d);
}

// ---- Both directions ----

TEST(ApiCoders, RoundTripInEveryOptionAndPiece) {
  // The fixed seed makes a build draw the same sizes and pieces in each run, so a failure can be
  // repeated.
  std::mt19937 random(17);
  for (quorlin_form form : {QUORLIN_FORM_UU, QUORLIN_FORM_BASE64}) {
    for (quorlin_line_end end : {QUORLIN_LF, QUORLIN_CRLF, QUORLIN_CR}) {
      for (char zero : {'`', ' '}) {
        for (int32_t block : {1, 7, 45, 100, 5760}) {
          const std::string data = RandomBytes(random() % 3000, static_cast<unsigned>(random()));
          quorlin_encoder_options o = EncoderOptions(form, "round trip");
          o.line_end = end;
          o.zero = zero;
          o.block_size = block;
          o.mode = 0600;
          const std::string text = Encode(o, data);
          for (bool any : {false, true}) {
            // Input pieces of 1 to 200 bytes and output room of 1 to 100, drawn anew for each
            // decoding.
            const std::vector<Event> events = Decode(DecoderOptions(any, true), text, 1 + random() % 200, 1 + random() % 100);
            ASSERT_EQ(Statuses(events),
                      (std::vector<quorlin_status>{QUORLIN_BLOCK_BEGAN, QUORLIN_BLOCK_ENDED, QUORLIN_FINISHED}));
            EXPECT_EQ(events[0].name, "round trip");
            EXPECT_EQ(events[0].mode, 0600u);
            EXPECT_EQ(events[1].bytes, data);
            // Through the end line's line end: with CR LF, its CR.
            EXPECT_EQ(events[1].used, text.size() - (end == QUORLIN_CRLF ? 1 : 0));
          }
        }
      }
    }
  }
}

// The state placed by the caller: its size and alignment, and refusals of
// memory that is too small or not aligned.
TEST(ApiCoders, PlacedInTheCallersMemory) {
  const size_t encoderSize = quorlin_encoder_size(), decoderSize = quorlin_decoder_size();
  // The larger of the two alignments serves both places.
  const size_t align = std::max(quorlin_encoder_align(), quorlin_decoder_align());
  // The four extra alignments cover the rounding up of both places and the gap between them.
  std::vector<unsigned char> memory(encoderSize + decoderSize + 4 * align);
  auto aligned = [&](size_t offset) {
    const auto base = reinterpret_cast<uintptr_t>(memory.data()) + offset;
    // Rounds up to a multiple of align: with 16, an address ending at 35 becomes (35 + 15) / 16 *
    // 16 = 48.
    return reinterpret_cast<void*>((base + align - 1) / align * align);
  };
  void* encoderPlace = aligned(0);
  void* decoderPlace = aligned(encoderSize + align);
  quorlin_encoder* e = nullptr;
  quorlin_decoder* d = nullptr;
  const quorlin_encoder_options eo = EncoderOptions();
  EXPECT_EQ(quorlin_encoder_init(encoderPlace, encoderSize - 1, &eo, &e), QUORLIN_ERROR_ARGUMENT);
  // With an alignment of 1 no address is misaligned, so there would be nothing to refuse.
  if (align > 1) {
    EXPECT_EQ(quorlin_encoder_init(static_cast<char*>(encoderPlace) + 1, encoderSize, &eo, &e),
              QUORLIN_ERROR_ARGUMENT);
  }
  // The vector owns the memory of both coders, so neither is freed at the end.
  ASSERT_EQ(quorlin_encoder_init(encoderPlace, encoderSize, &eo, &e), QUORLIN_OK);
  ASSERT_EQ(quorlin_decoder_init(decoderPlace, decoderSize, nullptr, &d), QUORLIN_OK);
  const std::string data = RandomBytes(5000, 4);
  // The room is exactly the computed length, so the finish also shows that the length was enough.
  std::string text(quorlin_encoded_length(data.size(), &eo), '\0');
  quorlin_in_buffer in{data.data(), data.size(), 0};
  quorlin_out_buffer out{text.data(), text.size(), 0};
  EXPECT_EQ(quorlin_encode(e, &in, &out, 1), QUORLIN_FINISHED);
  EXPECT_EQ(text, Encode(eo, data));
  std::string back(data.size(), '\0');
  quorlin_in_buffer tin{text.data(), text.size(), 0};
  quorlin_out_buffer bout{back.data(), back.size(), 0};
  // The beginning of the block is told in a call of its own, before its bytes are complete; the
  // second call goes on with the same buffers.
  EXPECT_EQ(quorlin_decode(d, &tin, &bout, 1), QUORLIN_BLOCK_BEGAN);
  EXPECT_EQ(quorlin_decode(d, &tin, &bout, 1), QUORLIN_BLOCK_ENDED);
  EXPECT_EQ(back, data);
}

// Coders in several threads at once, each its own: every one gives what it
// gives alone.
TEST(ApiCoders, ManyAtOnceInThreads) {
  constexpr int kThreads = 8;
  std::vector<std::string> data, expected(kThreads), encoded(kThreads), decoded(kThreads);
  // The vectors get their full size before a thread starts. They are not resized afterwards, so
  // the elements the threads refer to stay in place.
  for (int t = 0; t < kThreads; ++t) data.push_back(RandomBytes(20000 + 977 * t, 100 + t));
  // Neighbouring threads differ in form, line end or block size, so state shared between coders
  // would show as a wrong text.
  auto options = [](int t) {
    quorlin_encoder_options o = EncoderOptions(t % 2 == 0 ? QUORLIN_FORM_UU : QUORLIN_FORM_BASE64);
    o.line_end = t % 3 == 0 ? QUORLIN_CRLF : QUORLIN_LF;
    o.block_size = 100 + t;
    return o;
  };
  // Made one after another, before the threads start, as the reference for what a coder gives
  // alone.
  for (int t = 0; t < kThreads; ++t) expected[t] = Encode(options(t), data[t]);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it. Each thread writes just its
    // own elements of the result vectors, so no lock is needed.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        encoded[t] = Encode(options(t), data[t], 1 + 113 * t, 1 + 71 * t);
        decoded[t] = AllBytes(Decode(DecoderOptions(), encoded[t], 1 + 57 * t, 1 + 33 * t));
      }
    });
  }
  // The results are read after the join, when no thread can still be writing them.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(encoded[t], expected[t]) << t;
    EXPECT_EQ(decoded[t], data[t]) << t;
  }
}

}  // namespace
}  // namespace api_test
