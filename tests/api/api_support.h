// Drives the C API's coders through quorlin.h alone: input and output in
// pieces of chosen sizes, the unused input given again, as a caller does.
#pragma once

#include <gtest/gtest.h>
#include <quorlin.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace api_test {

// Stands for no cutting: std::min then picks the whole rest of the input, and the output room
// becomes 64 KiB.
constexpr size_t kWhole = SIZE_MAX;

// The C++ standard fixes the sequence of std::mt19937, so a seed gives the same bytes on each
// platform.
inline std::string RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The options keep the pointer to `name`, not a copy, so the string must outlive them.
inline quorlin_encoder_options EncoderOptions(quorlin_form form = QUORLIN_FORM_UU, const char* name = "sample.bin") {
  quorlin_encoder_options o;
  quorlin_encoder_options_init(&o);
  o.form = form;
  o.name = name;
  o.name_length = std::char_traits<char>::length(name);
  return o;
}

// Encodes `data`, `inPiece` bytes of input and `outPiece` of output a call.
inline std::string Encode(const quorlin_encoder_options& options, const std::string& data, size_t inPiece = kWhole,
                          size_t outPiece = kWhole) {
  quorlin_encoder* encoder = nullptr;
  EXPECT_EQ(quorlin_encoder_create(&options, &encoder), QUORLIN_OK);
  if (encoder == nullptr) return {};
  std::string text;
  std::vector<char> room(outPiece == kWhole ? size_t{1} << 16 : outPiece);
  size_t at = 0;
  // Four calls in a row that neither take input nor give output end the loop, so a stuck encoder
  // fails the test instead of hanging it.
  for (int idle = 0; idle < 4;) {
    const size_t n = std::min(inPiece, data.size() - at);
    // True from the first call when the data is empty, so an empty text is finished too.
    const bool last = at + n == data.size();
    quorlin_in_buffer in{data.data() + at, n, 0};
    quorlin_out_buffer out{room.data(), room.size(), 0};
    const quorlin_status status = quorlin_encode(encoder, &in, &out, last ? 1 : 0);
    text.append(room.data(), out.pos);
    // The encoder may leave part of a piece unused; the next piece starts at the first unused
    // byte.
    at += in.pos;
    if (status == QUORLIN_FINISHED) break;
    EXPECT_EQ(status, QUORLIN_OK);
    if (status != QUORLIN_OK) break;
    idle = in.pos == 0 && out.pos == 0 ? idle + 1 : 0;
  }
  // Catches a loop that ended early, by idling or by an error, with input left over.
  EXPECT_EQ(at, data.size());
  quorlin_encoder_free(encoder);
  return text;
}

// What a decoding gave: each status but QUORLIN_OK, with the bytes written
// since the one before and what the decoder told at that point.
struct Event {
  quorlin_status status;
  std::string bytes;
  std::string name;  // QUORLIN_BLOCK_BEGAN
  quorlin_form form = QUORLIN_FORM_UU;
  int hasMode = 0;
  unsigned mode = 0;
  uint64_t used = 0;
  bool operator==(const Event& o) const {
    return status == o.status && bytes == o.bytes && name == o.name && form == o.form && hasMode == o.hasMode &&
           mode == o.mode && used == o.used;
  }
};

// Found by GoogleTest through its argument type; it shows the byte count, as the bytes may be long
// and unprintable.
inline void PrintTo(const Event& e, std::ostream* os) {
  *os << "{" << quorlin_status_string(e.status) << ", " << e.bytes.size() << " bytes, name \"" << e.name
      << "\", used " << e.used << "}";
}

inline quorlin_decoder_options DecoderOptions(bool anyLineLength = true, bool endAtBeginLine = true,
                                              const char* kernel = nullptr) {
  quorlin_decoder_options o;
  quorlin_decoder_options_init(&o);
  o.any_line_length = anyLineLength ? 1 : 0;
  o.end_at_begin_line = endAtBeginLine ? 1 : 0;
  o.kernel = kernel;
  return o;
}

inline std::vector<Event> Decode(const quorlin_decoder_options& options, const std::string& text,
                                 size_t inPiece = kWhole, size_t outPiece = kWhole) {
  quorlin_decoder* decoder = nullptr;
  EXPECT_EQ(quorlin_decoder_create(&options, &decoder), QUORLIN_OK);
  std::vector<Event> events;
  if (decoder == nullptr) return events;
  std::vector<char> room(outPiece == kWhole ? size_t{1} << 16 : outPiece);
  std::string bytes;
  size_t at = 0;
  // The same guard as in Encode, but a status other than QUORLIN_OK counts as progress, since a
  // block can begin or end without a byte moving.
  for (int idle = 0; idle < 4;) {
    const size_t n = std::min(inPiece, text.size() - at);
    quorlin_in_buffer in{text.data() + at, n, 0};
    quorlin_out_buffer out{room.data(), room.size(), 0};
    const quorlin_status status = quorlin_decode(decoder, &in, &out, at + n == text.size() ? 1 : 0);
    bytes.append(room.data(), out.pos);
    at += in.pos;
    idle = in.pos == 0 && out.pos == 0 && status == QUORLIN_OK ? idle + 1 : 0;
    if (status == QUORLIN_OK) continue;
    Event e{status, bytes, {}};
    // The next event starts with no bytes, so each event holds just what was written since the one
    // before.
    bytes.clear();
    if (status == QUORLIN_BLOCK_BEGAN) {
      quorlin_block_info info;
      EXPECT_EQ(quorlin_decoder_block(decoder, &info), QUORLIN_OK);
      // The name is copied now, because the decoder goes on to other blocks while the event is
      // kept.
      e.name.assign(info.name, info.name_length);
      e.form = info.form;
      e.hasMode = info.has_mode;
      e.mode = info.mode;
    }
    e.used = quorlin_decoder_input_used(decoder);
    events.push_back(e);
    // These statuses end the decoding. A negative status is recorded as well, and then fails the
    // check below.
    if (status == QUORLIN_FINISHED || status == QUORLIN_NO_BEGIN_LINE || status < 0) break;
  }
  EXPECT_FALSE(events.empty() || (events.back().status != QUORLIN_FINISHED &&
                                  events.back().status != QUORLIN_NO_BEGIN_LINE))
      << "the decoder stopped making progress";
  quorlin_decoder_free(decoder);
  return events;
}

// The bytes of every block, one after another.
inline std::string AllBytes(const std::vector<Event>& events) {
  std::string all;
  for (const Event& e : events) all += e.bytes;
  return all;
}

inline std::vector<quorlin_status> Statuses(const std::vector<Event>& events) {
  std::vector<quorlin_status> s;
  for (const Event& e : events) s.push_back(e.status);
  return s;
}

}  // namespace api_test
