// The plug-in's behaviour as its host sees it stays what it was when these
// digests were recorded. Each scenario of a table made in loops (encoding and
// decoding, through writers, readers and files, damaged texts, calls out of
// order, reused instances, decoded files' modes) runs in the same stand-in
// host, which loads the plug-in once (loading it anew for each would take
// minutes under valgrind), with every value released at the end of each, and
// logs every event the host sees, one line each:
//
//   > Member ...        a call of application code, then what it caused:
//   W <len> <fnv>       a call of the writer's Write (W nil: given nil)
//   R <asked> <answer>  a call of the reader's Read, and the length it answered (or nil)
//   r <len> <fnv>       what the instance's Read returned (r nil: nil)
//   e <error> <eof>     ErrorValue and EOF, after every call
//   n <hex>             FileName after every call (n <len> <fnv> when long, n nil)
//   s <file> <size>     the size of each file the scenario looks at, after every call (or none)
//   f <file> <len> <fnv>  each of those files at the end (or none)
//   m <file> <octal>    the mode of a file after SetDecodedFilePermissions (or none)
//
// Each log's FNV-1a digest must be the one recorded for the scenario in
// recorded_behaviours.inc, which was recorded from the plug-in at commit
// 92a0ec8 (1.0.0, on the engine's record coder). 69 scenarios were recorded
// again in 1.1.0, on the C API, where a reader's empty answer is the end of
// the input for good: the plug-in no longer asks an ended reader once more,
// and no longer decodes what a reader hands over after it said the input
// ended (1.0.0 took that for more lines, and could hand out bytes that were
// never encoded with no error); every other log is 1.0.0's to the byte. QUORLIN_TRACE_DUMP=<folder> writes every log to
// <folder>/<scenario>.txt, so that the logs of two builds can be compared
// line by line; QUORLIN_RECORD_BEHAVIOURS=<file> writes the table anew to
// <file> instead of checking it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base64_reference.h"
#include "plugin_fixture.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
// Defined as 1 or 0, not left undefined, because Offered uses it in an ordinary expression as well
// as in #if lines.
#define QUORLIN_TRACE_MODES 1
#else
#define QUORLIN_TRACE_MODES 0
#endif

namespace quorlin::test {
namespace {

namespace fs = std::filesystem;

// 64-bit FNV-1a: each byte is XORed in first and the product taken after. Empty input leaves the
// starting value, so an empty string is logged as "0 cbf29ce484222325". The loop variable must be
// unsigned char: a signed one would spread the sign bit of bytes from 0x80 up over the upper half
// of the hash and change the digests.
uint64_t Fnv1a(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Sixteen digits with leading zeros, so that digests line up and two logs compare by column. The
// cast makes the argument fit %llx where uint64_t is an unsigned long.
std::string Hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Bytes as a log shows them: their length and digest.
std::string Digest(std::string_view bytes) { return std::to_string(bytes.size()) + " " + Hex(Fnv1a(bytes)); }

// A short name byte by byte in hex; a long one by its digest.
std::string NameText(const std::optional<std::string>& name) {
  // A missing name and an empty one stay apart in the log: the first gives "nil", the second a
  // lone "x". "t.bin" gives "x742e62696e".
  if (!name) return "nil";
  // The digest form holds a space between length and hash, which the hex form does not, so the two
  // cannot be taken for each other.
  if (name->size() > 32) return Digest(*name);
  std::string text = "x";
  for (unsigned char c : *name) {
    static const char kDigits[] = "0123456789abcdef";
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// splitmix64: the same numbers from every standard library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // The state moves on by a fixed step and the mixing works on a copy of it, so the sequence
  // depends on the seed and on the number of draws before. One draw more or less shifts all later
  // values of the same object.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Both ends are included: Between(1, 3) gives 1, 2 or 3. Needs low <= high; with high one below
  // low the divisor would be zero. Takes exactly one draw, also when low equals high.
  size_t Between(size_t low, size_t high) { return low + static_cast<size_t>(Next() % (high - low + 1)); }
  // Takes one draw for each byte and keeps its lowest eight bits. Since Data seeds by length,
  // Data(5) is not the beginning of Data(100), and the scenarios do not rely on it being so.
  std::string Bytes(size_t count) {
    std::string bytes(count, '\0');
    for (char& b : bytes) b = static_cast<char>(Next() & 0xFF);
    return bytes;
  }

 private:
  uint64_t state_;
};

// The data of a scenario, the same for every scenario of its length.
std::string Data(size_t length) { return Random(length * 7919 + 1).Bytes(length); }

// What the platform must offer for a scenario to run.
enum class Needs { kNothing, kModes, kDevFull };

// Asked when the table is run, not when it is built, so the table has the same scenarios on every
// platform and the test can say which ones it left out.
bool Offered(Needs needs) {
  switch (needs) {
    case Needs::kNothing:
      return true;
    case Needs::kModes:
      return QUORLIN_TRACE_MODES != 0;
    case Needs::kDevFull:
#if defined(__linux__)
      return true;
#else
      return false;
#endif
  }
  return false;
}

// The process's umask while a scenario runs, and a file's mode; neither
// does anything where files have no modes (no scenario that needs them runs
// there).
class ScopedUmask {
 public:
  // umask sets the new mask and returns the one before, so a single call both changes and saves
  // it. The mask belongs to the whole process: it also applies to files the test itself creates
  // while this object lives.
  explicit ScopedUmask(unsigned mask) {
#if QUORLIN_TRACE_MODES
    old_ = umask(static_cast<mode_t>(mask));
#else
    (void)mask;
#endif
  }
  // Puts the saved mask back. Without this the scenarios that follow would create their files
  // under the mask of this one, and their logs would depend on the order of the table.
  ~ScopedUmask() {
#if QUORLIN_TRACE_MODES
    umask(old_);
#endif
  }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
#if QUORLIN_TRACE_MODES
  mode_t old_;
#endif
};

// chmod sets the mode as given, whatever the umask is, which lets a scenario start from a known
// mode under any mask. It follows links, and its result is not looked at.
void SetMode(const std::string& path, unsigned mode) {
#if QUORLIN_TRACE_MODES
  chmod(path.c_str(), static_cast<mode_t>(mode));
#else
  (void)path;
  (void)mode;
#endif
}

class Trace;
using Body = std::function<void(Trace&)>;

// The name is the key into the recorded digests and also the name of the dumped log, so it must be
// unique and usable as a file name. Renaming a scenario means recording it again. An entry that
// gives only name and body needs nothing from the platform.
struct Scenario {
  std::string name;
  Body body;
  Needs needs = Needs::kNothing;
};

// One scenario's host, files and log.
class Trace {
 public:
  // The writers and readers made here call back into this object, so it must outlive each instance
  // that holds one. The test sees to that: the body's Member is gone when the body returns, and
  // the Trace goes after it.
  explicit Trace(StandInHost& host) : host_(host) {}

  // Each entry gets its own line end, so that neighbouring entries cannot run together and give
  // the same digest as a different sequence.
  void Line(const std::string& line) {
    log_ += line;
    log_ += '\n';
  }
  const std::string& Log() const { return log_; }
  StandInHost& host() { return host_; }

  Value Str(const std::string& bytes) { return host_.String(bytes); }
  Value Folder(const std::string& path) { return host_.FolderItem(path); }

  // A scratch file the log follows, none at first.
  std::string File(const std::string& label) {
    // The same label gives the same path in each scenario, so what an earlier one left there must
    // go first. remove_all is used because a label may have been a folder, and its error is
    // ignored because usually nothing is there.
    const std::string path = TempPath(label);
    std::error_code ignored;
    fs::remove_all(path, ignored);
    // The log lists files in the order they were asked for here, not by name. Asking for files in
    // another order changes the digest, even if the plug-in does the same.
    files_.emplace_back(label, path);
    return path;
  }
  // Logged after each call, the sizes show at which call bytes reach the file, not just what it
  // holds in the end. A change in buffering therefore changes the log.
  void FileSizes() {
    for (const auto& [label, path] : files_) {
      std::error_code error;
      // Follows links, so a link to a regular file is logged with the size of that file. A folder,
      // like a missing path, gives "none".
      const bool regular = fs::is_regular_file(path, error);
      // The size is only asked for a regular file. If that question fails, the error makes the
      // line say "none" rather than give a meaningless number.
      const auto size = regular ? fs::file_size(path, error) : 0;
      Line("s " + label + " " + (regular && !error ? std::to_string(size) : std::string("none")));
    }
  }
  // Reads the content of each file that was followed. Called after the instance is destroyed or
  // has gone through Close, so that bytes written at the end are in the digest. A scenario that
  // does not call it has only sizes in its log.
  void FinalFiles() {
    for (const auto& [label, path] : files_) {
      std::error_code error;
      Line("f " + label + " " + (fs::is_regular_file(path, error) ? Digest(ReadFile(path)) : "none"));
    }
  }

  Value Writer() {
    // A view with a null data pointer is logged as nil; an empty one with a valid pointer gives "W
    // 0" and the digest of nothing. Thus the log tells a Write given nil from a Write given an
    // empty string.
    return host_.Writer(
        [this](std::string_view data) { Line(data.data() == nullptr ? "W nil" : "W " + Digest(data)); });
  }

  // A reader that hands out `text` in answers of the sizes given in turn (0:
  // as many bytes as asked), then empty strings, or nil with `nilAtEnd`. With
  // `stopAfter`, the answer after that many is the end; `resume` then goes on
  // with the text after it.
  struct Answers {
    // Used in turn and from the start again, picked by the number of the call modulo the number of
    // sizes, so the list must not be empty.
    std::vector<size_t> sizes{5760};
    bool nilAtEnd = false;
    // The default is a call number that is not reached, so by default the reader ends only where
    // the text does.
    size_t stopAfter = SIZE_MAX;
    bool resume = false;
  };
  Value Reader(const std::string& text, Answers answers) {
    // The counters live behind a shared pointer because the callback may be copied: all copies
    // then go on from the same place. The text is captured by value, so a caller may pass a
    // temporary, as most scenarios do.
    auto state = std::make_shared<std::pair<size_t, size_t>>(0, 0);  // answers given, bytes given
    return host_.Reader([this, text, answers, state](int32_t asked) -> std::optional<std::string> {
      auto& [calls, pos] = *state;
      const size_t call = calls++;
      std::optional<std::string> answer;
      // With stopAfter 3 and sizes of 1000, calls 0 to 2 hand out 3,000 bytes and call 3 is the
      // end. With resume, call 4 goes on at byte 3,000; without it, each later call is an end as
      // well, although text is left.
      const bool stopped = call == answers.stopAfter || (call > answers.stopAfter && !answers.resume);
      if (!stopped && pos < text.size()) {
        const size_t size = answers.sizes[call % answers.sizes.size()];
        // A fixed size is kept to whatever was asked, so the reader may answer with more than the
        // plug-in wanted: the r100000 sources do so on purpose. With size 0 the answer is what was
        // asked, and a negative request counts as zero and gives an empty answer with text still
        // left.
        const size_t take = std::min(size == 0 ? static_cast<size_t>(std::max(asked, 0)) : size, text.size() - pos);
        answer = text.substr(pos, take);
        pos += take;
      } else if (!answers.nilAtEnd) {
        // With nilAtEnd the answer is left unset instead, which is how the reader says nil. The
        // two ways to end are logged differently, "0" and "nil".
        answer = std::string();
      }
      Line("R " + std::to_string(asked) + " " + (answer ? std::to_string(answer->size()) : "nil"));
      return answer;
    });
  }

  // The mode of the file at `path` itself (not of what a link names).
  void Mode(const std::string& label, const std::string& path) {
#if QUORLIN_TRACE_MODES
    // lstat rather than stat, so that a link shows its own mode. The scenario with a link logs the
    // file behind it separately.
    struct stat s;
    if (lstat(path.c_str(), &s) != 0) {
      Line("m " + label + " none");
      return;
    }
    char text[16];
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    // A file of mode 600 gives "0600" and one of mode 4755 gives "4755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(s.st_mode & 07777));
    Line("m " + label + " " + text);
#else
    (void)label;
    (void)path;
#endif
  }

 private:
  StandInHost& host_;
  std::string log_;
  std::vector<std::pair<std::string, std::string>> files_;
};

// An instance as application code holds it, every call logged with what
// follows it.
class Member {
 public:
  // The call is logged before it is made, here and in the other methods, so that the writer and
  // reader events it causes stand below it in the log.
  explicit Member(Trace& run) : run_(run) {
    run_.Line("> New");
    q_.emplace(run.host());
    After();
  }
  // A scenario that does not call Destroy itself still gets it logged when its body ends, which is
  // before the digest is taken.
  ~Member() { Destroy(); }
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;

  // Logs only which arguments were not nil, and the block size if one was given: "> Construct45
  // write writer". What the arguments contain shows in the events that follow.
  void Construct(const Value& f, const Value& name, bool write, const Value& reader, const Value& writer,
                 std::optional<int32_t> block = std::nullopt) {
    run_.Line(std::string("> Construct") + (block ? std::to_string(*block) : "") + (write ? " write" : " read") +
              (f.IsNil() ? "" : " f") + (reader.IsNil() ? "" : " reader") + (writer.IsNil() ? "" : " writer"));
    // Without a block size the shorter constructor must be called, not the longer one with 5760,
    // since the plug-in's own default is part of what is recorded.
    if (block) {
      q_->Construct(f, name, write, reader, writer, *block);
    } else {
      q_->Construct(f, name, write, reader, writer);
    }
    After();
  }
  void ConstructFromSource(const Value& f, const Value& source, const Value& writer) {
    run_.Line(std::string("> ConstructFromSource") + (f.IsNil() ? "" : " f") + (source.IsNil() ? "" : " source") +
              (writer.IsNil() ? "" : " writer"));
    q_->ConstructFromSource(f, source, writer);
    After();
  }
  void Write(const std::string& bytes) {
    run_.Line("> Write " + std::to_string(bytes.size()));
    q_->Write(bytes);
    After();
  }
  // Separate from writing an empty string, because the plug-in may tell the two apart and the log
  // should show it if it does.
  void WriteNil() {
    run_.Line("> Write nil");
    q_->Write(Value());
    After();
  }
  // The chunk, or nothing for nil.
  std::optional<std::string> Read() {
    run_.Line("> Read");
    const std::optional<std::string> chunk = q_->Read();
    // Comes after the call, so the lines of the reader calls it made stand between "> Read" and
    // this one.
    run_.Line(chunk ? "r " + Digest(*chunk) : "r nil");
    After();
    return chunk;
  }
  // Reads as an application does until EOF, and once more after it; without
  // EOF, until Read gave nil three times in a row.
  void ReadToEnd() {
    int nils = 0;
    // The bound turns a decoder that never ends into a log line, "! no end", and so into a failed
    // comparison instead of a test that hangs.
    for (int guard = 0; guard < 200000; ++guard) {
      // Only nils in a row count: a chunk, even an empty one, sets the count back to zero.
      nils = Read() ? 0 : nils + 1;
      // last_ was set by After within the Read just made, so this is the EOF that belongs to that
      // very chunk. EOF may come with the last chunk or with a nil after it; either way one more
      // Read is made, to record what an ended decoder gives.
      if (last_.second) {
        Read();
        return;
      }
      // Reached when decoding failed: there is no EOF to wait for, and three nils show that the
      // failure stays as it is.
      if (nils == 3) return;
    }
    run_.Line("! no end");
  }
  void Close() {
    run_.Line("> Close");
    q_->Close();
    After();
  }
  void SetDecodedFilePermissions(const std::string& label, const std::string& path) {
    run_.Line("> SetDecodedFilePermissions " + label);
    // An empty path stands for a nil folder item. There is then no file whose mode could be
    // logged, so the "m" line is left out.
    q_->SetDecodedFilePermissions(path.empty() ? Value() : run_.Folder(path));
    After();
    if (!path.empty()) run_.Mode(label, path);
  }
  void Destroy() {
    // A second call does nothing. That is why a scenario may destroy the instance early, to look
    // at its files, and leave the rest to the destructor.
    if (!q_) return;
    run_.Line("> Destroy");
    q_.reset();
    // There is no instance left to ask for its state, so only the file sizes follow. They show
    // what destroying an instance that was not closed still wrote.
    run_.FileSizes();
  }

 private:
  // Runs after each call except Destroy. The three questions are calls into the plug-in
  // themselves, so whatever reader calls they cause are logged here; their number and order are
  // part of what was recorded and must stay as they are.
  void After() {
    last_ = {q_->ErrorValue(), q_->Eof()};
    run_.Line("e " + std::to_string(last_.first) + " " + (last_.second ? "1" : "0"));
    run_.Line("n " + NameText(q_->FileName()));
    run_.FileSizes();
  }

  Trace& run_;
  std::optional<QuorlinClient> q_;
  // Error and EOF as of the last call, kept for ReadToEnd so that it need not ask the plug-in
  // again, which would be a further call the log does not show.
  std::pair<int32_t, bool> last_{0, false};
};

// ---------------------------------------------------------------------------
// Texts to decode.

// UU lines of 45 bytes, GNU's way or the plug-in's: a zero value written as
// `zero`, each line ended by `eol`.
std::string UuLines(const std::string& data, const std::string& eol, char zero = '`') {
  // Maps a six-bit value to its character: 1 to 63 become "!" to "_". Only zero has two accepted
  // spellings, the grave accent and the space, which is why the caller chooses it.
  const auto character = [zero](unsigned value) { return value == 0 ? zero : static_cast<char>(32 + value); };
  std::string lines;
  for (size_t at = 0; at < data.size(); at += 45) {
    const size_t n = std::min<size_t>(45, data.size() - at);
    // The first character tells how many bytes the line holds: "M" for 45, "!" for 1. Empty data
    // makes no line at all, and the zero-length line that ends a text is left to the caller.
    lines += static_cast<char>(32 + n);
    for (size_t i = 0; i < n; i += 3) {
      unsigned group = 0;
      for (size_t b = 0; b < 3; ++b) {
        // Bytes past the end of the data count as zero, so the last group still has four
        // characters and the count at the start of the line tells which bytes are real. "Cat" is
        // 0x436174, in six-bit values 16, 54, 5 and 52, which gives the line "#0V%T".
        group = group << 8 | (i + b < n ? static_cast<unsigned char>(data[at + i + b]) : 0u);
      }
      for (int shift = 18; shift >= 0; shift -= 6) lines += character(group >> shift & 63);
    }
    lines += eol;
  }
  return lines;
}

std::string UuText(const std::string& data, const std::string& eol, const std::string& beginLine = "begin 644 t.bin") {
  // The grave accent alone is a line of zero bytes, which ends the data before "end". With empty
  // data it follows the begin line directly.
  return beginLine + eol + UuLines(data, eol) + "`" + eol + "end" + eol;
}

// The base64 form with lines of `width` characters.
std::string Base64Text(const std::string& data, const std::string& eol, size_t width = 60) {
  // The reference encoder is asked for one unbroken run, which is then cut to the width wanted. A
  // width of 7 splits groups of four over two lines, so that a decoder has to carry characters
  // from line to line. The width must not be zero, or the loop would not move on.
  std::string chars = ReferenceBase64Lines(data, "");
  std::string lines;
  for (size_t at = 0; at < chars.size(); at += width) lines += chars.substr(at, width) + eol;
  return "begin-base64 644 t.bin" + eol + lines + "====" + eol;
}

// The plug-in's own text of `data`, written through a writer of the host that
// is current, outside the log.
std::string PluginText(StandInHost& host, const std::string& data, int32_t block) {
  // Declared before the instance, so that the string the writer appends to is still there when the
  // instance is destroyed. The plain client is used instead of Member, which keeps these calls out
  // of the scenario's log; a change in the encoder can still show there, through the text that is
  // then decoded.
  std::string text;
  QuorlinClient q(host);
  q.Construct(Value(), host.String("t.bin"), true, Value(), host.Writer([&](std::string_view d) { text += d; }), block);
  q.Write(data);
  q.Close();
  return text;
}

// The forms texts come in: "plugin" and "plugin46" are written by the plug-in
// itself (block sizes 5,760 and 46), the others as GNU's uuencode and
// uuencode -m write them, or as mail brings them.
struct Form {
  const char* name;
  std::function<std::string(StandInHost&, const std::string&)> make;
};

const std::vector<Form>& Forms() {
  // Static, so the list is built once and the returned reference stays valid.
  static const std::vector<Form> forms = {
      {"plugin", [](StandInHost& h, const std::string& d) { return PluginText(h, d, 5760); }},
      {"plugin46", [](StandInHost& h, const std::string& d) { return PluginText(h, d, 46); }},
      {"lf", [](StandInHost&, const std::string& d) { return UuText(d, "\n"); }},
      {"crlf", [](StandInHost&, const std::string& d) { return UuText(d, "\r\n"); }},
      {"cr", [](StandInHost&, const std::string& d) { return UuText(d, "\r"); }},
      {"spaces",
       [](StandInHost&, const std::string& d) { return "begin 644 t.bin\n" + UuLines(d, "\n", ' ') + " \nend\n"; }},
      {"junk",
       [](StandInHost&, const std::string& d) {
         // The Subject line has a begin line's words in the middle of it, ahead of the real begin
         // line, and more lines follow after the end.
         return "From: someone\r\nSubject: begin 644 not.this\r\n\r\nThe file:\r\n" + std::string(300, '-') + "\r\n" +
                UuText(d, "\r\n") + "-- \r\nsignature\r\n";
       }},
      {"blank",
       [](StandInHost&, const std::string& d) {
         std::string text = "\n\nbegin 644 t.bin\n\n";
         const std::string lines = UuLines(d, "\n");
         for (size_t at = 0; at < lines.size();) {
           // Each line from UuLines ends in a line feed, so the search succeeds. Should it fail,
           // adding 1 would wrap to 0 and the loop would start over without end.
           const size_t end = lines.find('\n', at) + 1;
           text += lines.substr(at, end - at) + "\n";
           at = end;
         }
         return text + "`\n\nend\n\n";
       }},
      {"b64lf", [](StandInHost&, const std::string& d) { return Base64Text(d, "\n"); }},
      {"b64crlf", [](StandInHost&, const std::string& d) { return Base64Text(d, "\r\n"); }},
      {"b64cr76", [](StandInHost&, const std::string& d) { return Base64Text(d, "\r", 76); }},
      {"b64lf7", [](StandInHost&, const std::string& d) { return Base64Text(d, "\n", 7); }},
  };
  return forms;
}

// Where a decoder reads from: a file, or a reader with answers of the given
// sizes.
struct Source {
  std::string name;
  bool file = false;
  Trace::Answers answers;
};

Source FileSource() { return {"file", true, {}}; }
Source ReaderSource(const std::string& name, std::vector<size_t> sizes) {
  Source source{name, false, {}};
  // The other answers keep their defaults: an empty string at the end of the text and no early
  // stop.
  source.answers.sizes = std::move(sizes);
  return source;
}

// What a decoding instance is constructed on: `text` in a file, or a reader
// that answers it.
struct Opened {
  Value f;
  Value reader;
};

// Sets exactly one of the two and leaves the other nil, so the plug-in sees either a file or a
// reader. As the input file is followed, its size and final digest also show that decoding left it
// as it was.
Opened Open(Trace& run, const std::string& text, const Source& source) {
  Opened opened;
  if (source.file) {
    const std::string path = run.File("in.uu");
    WriteFile(path, text);
    opened.f = run.Folder(path);
  } else {
    opened.reader = run.Reader(text, source.answers);
  }
  return opened;
}

// Decodes `text` from `source` as an application does, then closes, reads
// once more and destroys the instance.
void Decode(Trace& run, const std::string& text, const Source& source) {
  const Opened in = Open(run, text, source);
  Member q(run);
  // A name is passed although this is a decoder, so that the FileName lines show whether it has
  // any influence.
  q.Construct(in.f, run.Str("ignored"), false, in.reader, Value());
  q.ReadToEnd();
  q.Close();
  q.Read();
  q.Destroy();
  run.FinalFiles();
}

// ---------------------------------------------------------------------------
// The table.

// Block sizes: nothing for the five-argument constructor's default.
const std::vector<std::optional<int32_t>> kBlocks = {
    std::nullopt, 1, 2, 3, 4, 5, 6, 44, 45, 46, 61, 62, 63, 124, 500, 5757, 5760, 5958, 0, -5, 6000, 100000};

// The size the scenarios reckon with when they choose lengths and pieces: nothing gives 5760, 0
// and -5 give 1, and 6000 and 100000 give 5958. The plug-in itself is given the unchanged number,
// so that its own treatment of it is recorded.
int32_t Clamped(std::optional<int32_t> block) { return block ? std::clamp(*block, 1, 5958) : 5760; }

// A minus sign is spelled "m", which keeps names readable between the hyphens: -5 gives "bm5".
std::string BlockName(std::optional<int32_t> block) {
  if (!block) return "default";
  return *block < 0 ? "m" + std::to_string(-*block) : std::to_string(*block);
}

enum class Pattern { kOnce, kBytes, kPieces, kEmpties, kNils, kBlocks };

const std::vector<std::pair<Pattern, const char*>> kPatterns = {
    {Pattern::kOnce, "once"},       {Pattern::kBytes, "bytes"}, {Pattern::kPieces, "pieces"},
    {Pattern::kEmpties, "empties"}, {Pattern::kNils, "nils"},   {Pattern::kBlocks, "blocks"}};

void WriteInPattern(Member& q, const std::string& data, Pattern pattern, int32_t block, uint64_t seed) {
  Random random(seed);
  size_t at = 0;
  // Cuts the size down to what is left, so a caller may ask for more than there is and the last
  // piece is simply shorter.
  const auto piece = [&](size_t size) {
    size = std::min(size, data.size() - at);
    q.Write(data.substr(at, size));
    at += size;
  };
  switch (pattern) {
    case Pattern::kOnce:
      // Makes one call even when there is no data, so the scenarios of length 0 record an empty
      // Write. The patterns that loop over the data would make none.
      q.Write(data);
      return;
    case Pattern::kBytes:
      while (at < data.size()) piece(1);
      return;
    // Pieces of 1 to twice the block size plus 1, so that they fall short of a block, fill it, or
    // run over one or more block ends.
    case Pattern::kPieces:
      while (at < data.size()) piece(random.Between(1, 2 * static_cast<size_t>(block) + 1));
      return;
    case Pattern::kEmpties:
    case Pattern::kNils:
      // Runs at least once and puts an empty or nil Write before each piece, so that such a call
      // is met both with nothing waiting and in the middle of a block.
      do {
        if (pattern == Pattern::kEmpties) {
          q.Write(std::string());
        } else {
          q.WriteNil();
        }
        if (at < data.size()) piece(random.Between(1, 3 * static_cast<size_t>(block)));
      } while (at < data.size());
      return;
    case Pattern::kBlocks:
      // Alternates a full block with one byte less: for 46 the pieces are 46, 45, 46 and so on,
      // and the block ends drift through the pieces. For a block of 1 the shorter piece would be
      // empty, so the added term makes it 1 again.
      for (bool full = true; at < data.size(); full = !full) piece(full ? block : block - 1 + (block == 1));
      return;
  }
}

// Encodes `data` to a writer or a file and closes.
void Encode(Trace& run, bool toFile, const Value& name, std::optional<int32_t> block, const std::string& data,
            Pattern pattern, uint64_t seed) {
  const Value writer = toFile ? Value() : run.Writer();
  const Value f = toFile ? run.Folder(run.File("out.uu")) : Value();
  Member q(run);
  // Given the block as it stands in the table, while the pattern in the next call is laid out for
  // the clamped size.
  q.Construct(f, name, true, Value(), writer, block);
  WriteInPattern(q, data, pattern, Clamped(block), seed);
  q.Close();
  q.Destroy();
  run.FinalFiles();
}

void AddEncoding(std::vector<Scenario>& table) {
  // The seed is fixed, and the lengths drawn go into the scenario names. Adding, removing or
  // moving a draw below changes later lengths, so their names no longer match the recorded ones
  // and the test reports both the new and the lost names.
  Random random(0x656e636f6465ull);
  // Every block size with lengths about it, written at once.
  for (const bool toFile : {false, true}) {
    for (const auto block : kBlocks) {
      const size_t s = static_cast<size_t>(Clamped(block));
      // A set, because the lengths overlap for some blocks: for 45, the lengths s - 1, s and s + 1
      // are again 44, 45 and 46. A repeated length would make two scenarios of the same name,
      // which the test refuses.
      std::set<size_t> lengths = {0, 1, 2, 3, 44, 45, 46, s - 1, s, s + 1, 3 * s + 7};
      // Long texts, of a few hundred blocks at most.
      const size_t longest = std::min<size_t>(40000, 300 * s);
      lengths.insert(random.Between(100, longest));
      lengths.insert(random.Between(100, longest));
      for (const size_t length : lengths) {
        table.push_back(
            {std::string("enc-") + (toFile ? "file" : "writer") + "-b" + BlockName(block) + "-len" +
                 std::to_string(length),
             [=](Trace& run) { Encode(run, toFile, run.Str("data.bin"), block, Data(length), Pattern::kOnce, 0); }});
      }
    }
  }
  // Every way of writing, for a few block sizes.
  for (const bool toFile : {false, true}) {
    for (const std::optional<int32_t> block :
         {std::optional<int32_t>(), std::optional<int32_t>(1), std::optional<int32_t>(45), std::optional<int32_t>(46),
          std::optional<int32_t>(62), std::optional<int32_t>(5958)}) {
      const size_t s = static_cast<size_t>(Clamped(block));
      // The elements of a braced list are evaluated from left to right, and the list is made once
      // for each block, so each block and channel takes one draw for its length here.
      for (const size_t length : {size_t{1}, s + 1, 3 * s + 7, random.Between(100, std::min<size_t>(40000, 300 * s))}) {
        for (const auto& [pattern, patternName] : kPatterns) {
          if (pattern == Pattern::kOnce) continue;  // above
          // Each byte is a call of its own with several log lines. The limit still lets one byte
          // more than a block through for the largest sizes, 5,761 and 5,959.
          if (pattern == Pattern::kBytes && length > 6000) continue;
          // Drawn after the two skips above: a skipped pattern takes no draw. Moving this line up
          // would change the seeds of all patterns after it. The seed is not part of the name, so
          // only the digests would show it.
          const uint64_t seed = random.Next();
          table.push_back(
              {std::string("enc-") + (toFile ? "file" : "writer") + "-b" + BlockName(block) + "-len" +
                   std::to_string(length) + "-" + patternName,
               [=](Trace& run) { Encode(run, toFile, run.Str("data.bin"), block, Data(length), pattern, seed); }});
        }
      }
    }
  }
  // Names.
  const std::vector<std::pair<const char*, std::optional<std::string>>> names = {
      {"plain", std::string("a.txt")},
      {"empty", std::string()},
      {"nil", std::nullopt},
      {"cr", std::string("a\rb")},
      {"lf", std::string("a\nb")},
      {"crlf", std::string("a\r\nb")},
      {"leadcr", std::string("\ra")},
      {"tailcrlf", std::string("a\r\n")},
      {"nul", std::string("a\0b", 3)},
      {"high", std::string("\xc3\xa9t\xff\xfe")},
      {"spaces", std::string("  a b  ")},
      {"folders", std::string("dir/sub\\x:y")},
      {"long2037", std::string(2037, 'n')},
      {"long2038", std::string(2038, 'n')},
      {"long2039", std::string(2039, 'n')},
      {"long3000", Random(3000).Bytes(3000)},
      {"long3000cr", std::string(2500, 'n') + "\r" + std::string(499, 'm')},
  };
  for (const bool toFile : {false, true}) {
    for (const std::optional<int32_t> block : {std::optional<int32_t>(), std::optional<int32_t>(45)}) {
      for (const auto& [label, name] : names) {
        // The lambda keeps a copy of the name, since the list of names is gone by the time the
        // scenario runs. A missing one is passed on as nil. The 50 bytes of data are one block of
        // 45 and 5 bytes more, or part of a single default block.
        table.push_back({std::string("enc-name-") + label + (toFile ? "-file" : "-writer") + "-b" + BlockName(block),
                         [=, name = name](Trace& run) {
                           Encode(run, toFile, name ? run.Str(*name) : Value(), block, Data(50), Pattern::kOnce, 0);
                         }});
      }
    }
  }
}

void AddEncodingCalls(std::vector<Scenario>& table) {
  for (const bool toFile : {false, true}) {
    const std::string where = toFile ? "file" : "writer";
    // Constructs on the instance it is given, so calling it again constructs the same instance
    // anew. The label serves as the file's and as the encoded name. With a writer, each call makes
    // a new one. toFile is captured by value because the scenarios keep this helper and run after
    // the loop is over.
    const auto open = [toFile](Trace& run, Member& q, const std::string& label, std::optional<int32_t> block) {
      q.Construct(toFile ? run.Folder(run.File(label)) : Value(), run.Str(label), true, Value(),
                  toFile ? Value() : run.Writer(), block);
    };
    table.push_back({"enc-" + where + "-write-after-close", [=](Trace& run) {
                       Member q(run);
                       open(run, q, "out.uu", std::nullopt);
                       q.Write(Data(100));
                       q.Close();
                       // More than a default block, so that an encoder which still took data after
                       // Close would show it at once and not merely hold it back.
                       q.Write(Data(7000));
                       q.Close();
                       q.Read();
                       q.Destroy();
                       run.FinalFiles();
                     }});
    table.push_back({"enc-" + where + "-destroyed-unclosed", [=](Trace& run) {
                       Member q(run);
                       open(run, q, "out.uu", 45);
                       // 6,000 bytes are 133 blocks of 45 and 15 bytes more, so the instance is
                       // destroyed with part of a block left and without the end of the text
                       // written by Close.
                       q.Write(Data(6000));
                       q.Destroy();
                       run.FinalFiles();
                     }});
    table.push_back({"enc-" + where + "-read-and-permissions",
                     [=](Trace& run) {
                       const std::string target = run.File("target");
                       WriteFile(target, "x");
                       Member q(run);
                       open(run, q, "out.uu", std::nullopt);
                       q.Write(Data(3000));
                       q.Read();
                       // A decoder's call made on an encoder; the mode line shows whether the file
                       // was touched.
                       q.SetDecodedFilePermissions("target", target);
                       q.Close();
                       q.Read();
                     },
                     Needs::kModes});
    // Constructed again before closing, with another block size, then as a
    // decoder of what it wrote.
    table.push_back({"enc-" + where + "-reused", [=](Trace& run) {
                       Member q(run);
                       open(run, q, "first.uu", 46);
                       q.Write(Data(5000));
                       // Constructed over an encoder that was not closed: of its 5,000 bytes, 108
                       // blocks of 46 take 4,968 and 32 are left over. The log shows what becomes
                       // of them and of the first file.
                       open(run, q, "second.uu", 5760);
                       q.Write(Data(3));
                       q.Close();
                       open(run, q, "third.uu", 1);
                       q.Write(Data(5));
                       q.Close();
                       q.Construct(Value(), Value(), false, run.Reader(UuText(Data(2000), "\n"), {}), Value());
                       q.ReadToEnd();
                       open(run, q, "fourth.uu", std::nullopt);
                       q.Write(Data(2));
                       q.Destroy();
                       run.FinalFiles();
                     }});
    table.push_back({"enc-" + where + "-source", [=](Trace& run) {
                       Member q(run);
                       const Value f = toFile ? run.Folder(run.File("out.uu")) : Value();
                       const Value writer = toFile ? Value() : run.Writer();
                       // The source item names a path that does not exist. The scenarios give such
                       // paths, a nil item, a path ending in a slash and a bare name, to record
                       // the name that each of them leads to.
                       q.ConstructFromSource(f, run.Folder("/nowhere/at/all/report.pdf"), writer);
                       q.Write(Data(6000));
                       q.Close();
                       q.ConstructFromSource(f, Value(), writer);
                       q.Write(Data(1));
                       q.Close();
                       q.ConstructFromSource(f, run.Folder("/nowhere/folder/"), writer);
                       q.Close();
                       q.ConstructFromSource(f, run.Folder("plain name"), writer);
                       q.Write(Data(46));
                       q.Destroy();
                       run.FinalFiles();
                     }});
  }
  table.push_back({"enc-source-without-channel", [](Trace& run) {
                     Member q(run);
                     q.ConstructFromSource(Value(), run.Folder("/nowhere/report.pdf"), Value());
                     q.Write(Data(10));
                     q.Close();
                   }});
  table.push_back({"enc-source-file-and-writer", [](Trace& run) {
                     const std::string path = run.File("kept.uu");
                     // Both a file and a writer are given. The old content makes it visible in the
                     // size and final digest whether the file was opened for writing as well.
                     WriteFile(path, "kept");
                     Member q(run);
                     q.ConstructFromSource(run.Folder(path), run.Folder("/nowhere/report.pdf"), run.Writer());
                     q.Write(Data(10));
                     q.Close();
                     q.Destroy();
                     run.FinalFiles();
                   }});
  table.push_back({"enc-no-channel", [](Trace& run) {
                     Member q(run);
                     // The only channel given is a reader, which an encoder does not write to. A
                     // call of it would show as an "R" line. The instance is then constructed
                     // again with a writer, to record how it fares after the failure.
                     q.Construct(Value(), run.Str("a"), true, run.Reader("begin 644 a\n#0V%T\n`\nend\n", {}), Value());
                     q.Write(Data(10));
                     q.Read();
                     q.Close();
                     q.Construct(Value(), run.Str("a"), true, Value(), run.Writer(), 45);
                     q.Write(Data(10));
                     q.Close();
                   }});
  table.push_back({"enc-file-replaces-old", [](Trace& run) {
                     const std::string path = run.File("out.uu");
                     // The old file is large, so its size right after the construction shows
                     // whether the old content goes at once or with the first write.
                     WriteFile(path, std::string(100000, 'o'));
                     Member q(run);
                     q.Construct(run.Folder(path), run.Str("a"), true, Value(), Value());
                     q.Write(Data(70000));
                     q.Write(Data(70000));
                     q.Close();
                     q.Destroy();
                     run.FinalFiles();
                   }});
  table.push_back({"enc-file-and-writer", [](Trace& run) {
                     const std::string path = run.File("kept.uu");
                     WriteFile(path, "kept");
                     Member q(run);
                     q.Construct(run.Folder(path), run.Str("a"), true, Value(), run.Writer());
                     q.Write(Data(10));
                     q.Close();
                     q.Destroy();
                     run.FinalFiles();
                   }});
  table.push_back({"enc-file-in-missing-folder", [](Trace& run) {
                     // File only removes what is there and returns the path, so this folder does
                     // not exist and neither does the path below it.
                     const std::string folder = run.File("missing");
                     Member q(run);
                     q.Construct(run.Folder(folder + "/out.uu"), run.Str("a"), true, Value(), Value());
                     q.Write(Data(10));
                     q.Close();
                   }});
  table.push_back({"enc-file-is-a-folder", [](Trace& run) {
                     const std::string folder = run.File("folder");
                     fs::create_directory(folder);
                     Member q(run);
                     q.Construct(run.Folder(folder), run.Str("a"), true, Value(), Value(), 45);
                     q.Write(Data(100));
                     q.Close();
                   }});
  table.push_back({"enc-file-full-device",
                   [](Trace& run) {
                     Member q(run);
                     // On Linux, writes to this device fail for lack of space while opening it
                     // succeeds. A small Write, a large one and two Closes show at which call the
                     // error comes up and whether it stays.
                     q.Construct(run.Folder("/dev/full"), run.Str("a"), true, Value(), Value(), 45);
                     q.Write(Data(100));
                     q.Write(Data(100000));
                     q.Close();
                     q.Close();
                   },
                   Needs::kDevFull});
  table.push_back({"before-construction",
                   [](Trace& run) {
                     const std::string target = run.File("target");
                     WriteFile(target, "x");
                     Member q(run);
                     q.Read();
                     q.Write(Data(10));
                     q.WriteNil();
                     q.SetDecodedFilePermissions("target", target);
                     q.Close();
                     q.Read();
                     q.Destroy();
                     run.FinalFiles();
                   },
                   Needs::kModes});
}

void AddDecoding(std::vector<Scenario>& table) {
  // The draws for the source of random sizes come first, then the two long lengths. The order must
  // stay: the sizes are not in the names, so a change would appear only as other digests.
  Random random(0x6465636f6465ull);
  const std::vector<Source> allSources = {
      FileSource(),
      ReaderSource("r1", {1}),
      ReaderSource("r7", {7}),
      ReaderSource("r61", {61}),
      ReaderSource("r1000", {1000}),
      ReaderSource("r5760", {5760}),
      ReaderSource("r5761", {5761}),
      ReaderSource("r100000", {100000}),
      ReaderSource("rasked", {0}),
      ReaderSource("rrandom", {random.Between(1, 9000), random.Between(1, 300), random.Between(1, 20000),
                               random.Between(1, 6000), random.Between(1, 50)}),
  };
  // Picked by position: the file, r61 and rrandom. A source put into the list above must go at its
  // end, or these numbers must be changed along with it.
  const std::vector<Source> someSources = {FileSource(), allSources[3], allSources[9]};
  std::vector<size_t> lengths = {0, 1, 1020, 1021, 1022, 1023, 1024, 2000, 2045, 2046, 2047, 2048};
  lengths.push_back(random.Between(15000, 25000));
  lengths.push_back(random.Between(15000, 25000));
  for (const Form& form : Forms()) {
    const std::string formName = form.name;
    // Only three forms are decoded from all ten sources and the other nine from three, which keeps
    // the table at 57 scenarios for each length.
    const bool everySource = formName == "plugin" || formName == "lf" || formName == "b64lf";
    for (const size_t length : lengths) {
      for (const Source& source : everySource ? allSources : someSources) {
        const auto make = form.make;
        // The text is made when the scenario runs, not here, because two of the forms need a host
        // to encode with.
        table.push_back({"dec-" + formName + "-len" + std::to_string(length) + "-" + source.name,
                         [=](Trace& run) { Decode(run, make(run.host(), Data(length)), source); }});
      }
    }
  }
}

// A text changed by `damage`, which is given it whole.
struct Damage {
  std::string name;
  std::function<std::string(const std::string&)> apply;
};

// The text with `line` (counted from 0) replaced by `by`; its lines end in
// `eol`.
std::string ReplaceLine(const std::string& text, const std::string& eol, size_t line, const std::string& by) {
  size_t at = 0;
  for (size_t i = 0; i < line; ++i) at = text.find(eol, at) + eol.size();
  const size_t end = text.find(eol, at);
  return text.substr(0, at) + by + text.substr(end);
}

std::string InsertLine(const std::string& text, const std::string& eol, size_t line, const std::string& what) {
  size_t at = 0;
  for (size_t i = 0; i < line; ++i) at = text.find(eol, at) + eol.size();
  return text.substr(0, at) + what + eol + text.substr(at);
}

// The number of lines of a text whose lines end in `eol`.
size_t LineCount(const std::string& text, const std::string& eol) {
  // Counts line ends, so text after the last one would not be counted. The texts passed in end in
  // a line end.
  size_t count = 0;
  for (size_t at = text.find(eol); at != std::string::npos; at = text.find(eol, at + eol.size())) ++count;
  return count;
}

void AddDamage(std::vector<Scenario>& table) {
  Random random(0x64616d616765ull);
  // 3,001 bytes: a base64 text ends in one "=".
  const std::string data = Data(3001);
  // Data whose lines end in zero values: in the form that writes them as
  // spaces, their lines end in spaces.
  std::string sparse = data;
  // Of each nine bytes the first three are kept and six become zero. A line of 45 bytes is five
  // such runs, so it ends in six zero bytes, which are eight spaces in the form that writes zero
  // as a space.
  for (size_t i = 0; i < sparse.size(); ++i) {
    if (i / 3 % 3 != 0) sparse[i] = '\0';
  }
  struct Base {
    const char* name;
    std::string text;
    std::string eol;
    bool base64;
  };
  // The plug-in's own text is damaged further down: it is written at run time.
  const std::vector<Base> bases = {
      {"lf", UuText(data, "\n"), "\n", false},
      {"cr", UuText(data, "\r"), "\r", false},
      {"spaces", "begin 644 t.bin\n" + UuLines(sparse, "\n", ' ') + "`\nend\n", "\n", false},
      {"b64lf", Base64Text(data, "\n"), "\n", true},
      {"b64crlf", Base64Text(data, "\r\n"), "\r\n", true},
  };
  const std::vector<Source> sources = {FileSource(), ReaderSource("r7", {7}), ReaderSource("r100000", {100000})};
  for (const Base& base : bases) {
    const std::string eol = base.eol;
    const size_t lines = LineCount(base.text, eol);  // begin, data lines, then "`" and "end" or "===="
    std::vector<Damage> damages = {
        {"whole", [](const std::string& t) { return t; }},
        {"no-begin", [=](const std::string& t) { return t.substr(t.find(eol) + eol.size()); }},
        {"long-line-before", [=](const std::string& t) { return std::string(6000, 'x') + eol + t; }},
        {"line5761-before", [=](const std::string& t) { return std::string(5761, 'M') + eol + t; }},
        {"long-line-inside", [=](const std::string& t) { return InsertLine(t, eol, 3, std::string(6000, 'M')); }},
        {"line5760-inside", [=](const std::string& t) { return InsertLine(t, eol, 3, std::string(5760, 'M')); }},
        {"line5761-inside", [=](const std::string& t) { return InsertLine(t, eol, 3, std::string(5761, 'M')); }},
        {"second-begin", [=](const std::string& t) { return InsertLine(t, eol, 20, "begin 644 other.bin"); }},
        {"second-begin-base64", [=](const std::string& t) { return InsertLine(t, eol, 20, "begin-base64 644 o"); }},
        {"two-blocks", [=](const std::string& t) { return t + t; }},
        {"after-the-end", [=](const std::string& t) { return t + "trailing text" + eol + "more" + eol; }},
        {"no-last-eol", [=](const std::string& t) { return t.substr(0, t.size() - eol.size()); }},
    };
    for (int cut = 0; cut < 4; ++cut) {
      // At least one character stays and at least one goes. The place is drawn anew for each form
      // and becomes part of the name.
      const size_t at = random.Between(1, base.text.size() - 1);
      damages.push_back({"cut" + std::to_string(at), [=](const std::string& t) { return t.substr(0, at); }});
    }
    if (base.base64) {
      // Leaves an empty line where the end line was; the damage "no-last-eol" above is the one
      // that shortens the text itself.
      damages.push_back({"no-end", [=](const std::string& t) { return ReplaceLine(t, eol, lines - 1, ""); }});
      damages.push_back({"end-replaced", [=](const std::string& t) { return ReplaceLine(t, eol, lines - 1, "===x"); }});
      damages.push_back({"end-short", [=](const std::string& t) { return ReplaceLine(t, eol, lines - 1, "==="); }});
      // The replaced lines keep the full width of 60 characters, here 59 and one, below 58 and
      // two, so that only the character in question is wrong and not the length.
      damages.push_back(
          {"bad-char", [=](const std::string& t) { return ReplaceLine(t, eol, 5, std::string(59, 'Q') + "-"); }});
      damages.push_back(
          {"space-char", [=](const std::string& t) { return ReplaceLine(t, eol, 5, std::string(59, 'Q') + " "); }});
      damages.push_back({"padding-inside",
                         [=](const std::string& t) { return ReplaceLine(t, eol, 5, std::string(58, 'Q') + "=="); }});
      damages.push_back({"unpadded-end", [=](const std::string& t) {
                           std::string text = t;
                           return text.erase(text.rfind("=" + eol + "===="), 1);
                         }});
    } else {
      damages.push_back({"no-end", [=](const std::string& t) { return ReplaceLine(t, eol, lines - 1, ""); }});
      // Takes away "end" and its line end, so the text stops right after the zero line. "no-end"
      // above differs in that an empty line still follows.
      damages.push_back({"no-end-line", [=](const std::string& t) { return t.substr(0, t.size() - 3 - eol.size()); }});
      // The end line is replaced first and the zero line after it. Both leave their line ends, so
      // the number of the second does not depend on the first.
      damages.push_back({"no-zero-line", [=](const std::string& t) {
                           return ReplaceLine(ReplaceLine(t, eol, lines - 1, ""), eol, lines - 2, "");
                         }});
      damages.push_back({"end-replaced", [=](const std::string& t) { return ReplaceLine(t, eol, lines - 1, "xyz"); }});
      damages.push_back({"end-upper", [=](const std::string& t) { return ReplaceLine(t, eol, lines - 1, "END"); }});
      damages.push_back(
          {"end-in-word", [=](const std::string& t) { return ReplaceLine(t, eol, lines - 1, "the end"); }});
      damages.push_back({"ends", [=](const std::string& t) { return ReplaceLine(t, eol, lines - 1, "ends"); }});
      damages.push_back({"zero-as-space", [=](const std::string& t) { return ReplaceLine(t, eol, lines - 2, " "); }});
      damages.push_back({"e-line", [=](const std::string& t) { return ReplaceLine(t, eol, lines - 2, "e"); }});
      // The line keeps the count and length of a full one, but "a" lies beyond the characters that
      // stand for six-bit values.
      damages.push_back(
          {"bad-char", [=](const std::string& t) { return ReplaceLine(t, eol, 5, "M" + std::string(60, 'a')); }});
      // "M" announces 45 bytes, which take 60 characters, and only 30 follow.
      damages.push_back(
          {"short-line", [=](const std::string& t) { return ReplaceLine(t, eol, 5, "M" + std::string(30, '!')); }});
      // "z" has the code 122 and so announces 90 bytes, twice what a full line holds, with
      // characters for three.
      damages.push_back({"count-too-big", [=](const std::string& t) { return ReplaceLine(t, eol, 5, "z!!!!"); }});
      // Made a string first, because comparing the two pointers would not compare the text.
      if (std::string(base.name) == "spaces") {
        // Removes the spaces at the end of each line, as mail programs may do. The search finds
        // the last space before a line end, the inner loop goes back to the first of that run, and
        // the search goes on after the line end.
        damages.push_back({"stripped", [=](const std::string& t) {
                             std::string text = t;
                             for (size_t at = 0; (at = text.find(" " + eol, at)) != std::string::npos;) {
                               size_t from = at;
                               while (from > 0 && text[from - 1] == ' ') --from;
                               text.erase(from, at + 1 - from);
                               at = from + eol.size();
                             }
                             return text;
                           }});
      }
    }
    for (const Damage& damage : damages) {
      for (const Source& source : sources) {
        const auto apply = damage.apply;
        // Copied into the scenario, since the list of forms ends with this function. The damage is
        // applied only when the scenario runs.
        const std::string text = base.text;
        table.push_back({"dmg-" + std::string(base.name) + "-" + damage.name + "-" + source.name,
                         [=](Trace& run) { Decode(run, apply(text), source); }});
      }
    }
  }
  // The plug-in's own text, cut, and with its end changed.
  for (int cut = 0; cut < 4; ++cut) {
    const size_t at = random.Between(1, 4200);
    for (const Source& source : sources) {
      table.push_back({"dmg-plugin-cut" + std::to_string(at) + "-" + source.name, [=](Trace& run) {
                         const std::string text = PluginText(run.host(), data, 5760);
                         // The place was drawn without knowing how long the plug-in's text is, so
                         // it is limited to one character less than the whole: something is cut
                         // off in any case. The name shows the place drawn, not the one used.
                         Decode(run, text.substr(0, std::min(at, text.size() - 1)), source);
                       }});
    }
  }
  for (const Source& source : sources) {
    table.push_back({"dmg-plugin-end-replaced-" + source.name, [=](Trace& run) {
                       std::string text = PluginText(run.host(), data, 5760);
                       Decode(run, text.replace(text.size() - 4, 3, "xyz"), source);
                     }});
  }
}

// Begin lines of every kind, with a short text, and what else may come
// before them.
void AddBeginLines(std::vector<Scenario>& table) {
  // In the last entry the string is split before the "b", which would otherwise be read as a
  // further digit of the escape before it.
  const std::vector<std::pair<const char*, std::string>> beginLines = {
      {"mode0755", "begin 0755 x"},
      {"two-spaces-after", "begin 644  x"},
      {"two-spaces-before", "begin  644 x"},
      {"mode6x4", "begin 6x4 x"},
      {"mode44", "begin 44 x"},
      {"mode0", "begin 0 x"},
      {"mode100644", "begin 100644 x"},
      {"mode7777", "begin 7777 x"},
      {"mode12345", "begin 12345 x"},
      {"no-name", "begin 644 "},
      {"no-name-no-space", "begin 644"},
      {"no-mode", "begin x"},
      {"folders", "begin 644 a/b/c"},
      {"windows-folders", "begin 644 C:\\x\\y"},
      {"colon", "begin 644 disk:file"},
      {"trailing-slash", "begin 644 dir/"},
      {"dot", "begin 644 ."},
      {"dotdot", "begin 644 ../.."},
      {"spaced-name", "begin 644  name with spaces "},
      {"tab", "begin\t644 x"},
      {"upper", "BEGIN 644 x"},
      {"indented", " begin 644 x"},
      {"b64-mode711", "begin-base64 711 b"},
      {"b64-encoded", "begin-base64-encoded 644 YQ=="},
      {"long-name2038", "begin 644 " + std::string(2038, 'n')},
      {"long-name2039", "begin 644 " + std::string(2039, 'n')},
      {"long-name5000", "begin 644 " + std::string(5000, 'n')},
      {"long-name-folders", "begin 644 " + std::string(2030, 'd') + "/" + std::string(100, 'n')},
      {"control-name", std::string("begin 644 a\x01\x7f\xe2\x80\xae"
                                   "b")},
  };
  const std::vector<Source> sources = {FileSource(), ReaderSource("r7", {7})};
  for (const auto& [label, beginLine] : beginLines) {
    for (const Source& source : sources) {
      // True if the line starts with the word, as the search may match at position 0 only. The
      // body is then "Cat" in base64, otherwise "Cat" as a UU line, so the decoded bytes would be
      // the same for both.
      const bool base64 = beginLine.rfind("begin-base64", 0) == 0;
      const std::string text =
          base64 ? beginLine + "\nQ2F0\n====\n" : beginLine + "\n" + UuLines("Cat", "\n") + "`\nend\n";
      table.push_back(
          {std::string("begin-") + label + "-" + source.name, [=](Trace& run) { Decode(run, text, source); }});
    }
  }
  // The text with the NUL bytes is given its length, as it would otherwise end at the first of
  // them. Each entry is put straight before the real begin line, so whether that line starts a
  // line depends on how the entry ends.
  const std::vector<std::pair<const char*, std::string>> before = {
      {"begin-without-name", "begin 644\n"},     {"beginning", "beginning 644 x\n"},
      {"begin-in-line", "see begin 644 x\n"},    {"long-begin-line", "begin 644 " + std::string(6000, 'n') + "\n"},
      {"data-lines", UuLines(Data(100), "\n")},  {"end-line", "`\nend\n"},
      {"nul-bytes", std::string("\0\0\0\n", 4)}, {"cr-only", std::string(100, '\r')},
  };
  for (const auto& [label, junk] : before) {
    for (const Source& source : sources) {
      const std::string text = junk + UuText(Data(2000), "\n");
      table.push_back(
          {std::string("before-") + label + "-" + source.name, [=](Trace& run) { Decode(run, text, source); }});
    }
  }
}

// Readers that end early or in other ways, Close in the middle, and a reused
// decoder.
void AddReaders(std::vector<Scenario>& table) {
  // About 27,600 characters of text, which a reader answering 1,000 at a time needs 28 answers
  // for. The readers that stop after at most five answers therefore stop far from the end.
  const std::string text = UuText(Data(20000), "\n");
  // The answers are given by position: sizes, nil at the end, the number of answers before the
  // stop, and whether the text goes on after it.
  struct Way {
    const char* name;
    Trace::Answers answers;
  };
  const std::vector<Way> ways = {
      {"nil-first", {{5760}, true, 0, false}},         {"empty-first", {{5760}, false, 0, false}},
      {"nil-after1", {{1000}, true, 1, false}},        {"nil-after2", {{1000}, true, 2, false}},
      {"nil-after5", {{1000}, true, 5, false}},        {"empty-after1", {{1000}, false, 1, false}},
      {"empty-after5", {{1000}, false, 5, false}},     {"nil-once-after3", {{1000}, true, 3, true}},
      {"empty-once-after3", {{1000}, false, 3, true}}, {"empty-once-first", {{1000}, false, 0, true}},
      {"nil-at-end", {{5760}, true, SIZE_MAX, false}},
  };
  for (const Way& way : ways) {
    table.push_back({std::string("reader-") + way.name, [=](Trace& run) {
                       Source source{way.name, false, way.answers};
                       Decode(run, text, source);
                     }});
  }
  // Closed after the first chunk, then read on: a file decoder decodes what
  // it has read, a reader decoder goes on reading.
  for (const size_t length : {size_t{5000}, size_t{60000}, size_t{100000}}) {
    for (const Source& source : {FileSource(), ReaderSource("r1000", {1000}), ReaderSource("r100000", {100000})}) {
      table.push_back({"close-early-len" + std::to_string(length) + "-" + source.name, [=](Trace& run) {
                         const Opened in = Open(run, UuText(Data(length), "\n"), source);
                         Member q(run);
                         q.Construct(in.f, Value(), false, in.reader, Value());
                         q.Read();
                         q.Close();
                         q.ReadToEnd();
                         q.Close();
                         q.Read();
                       }});
    }
  }
  for (const Source& source : {FileSource(), ReaderSource("r7", {7})}) {
    table.push_back({"close-before-read-" + source.name, [=](Trace& run) {
                       const Opened in = Open(run, UuText(Data(3000), "\n"), source);
                       Member q(run);
                       // A block size has a meaning for encoding; it is passed to a decoder here
                       // to record that constructor for reading too.
                       q.Construct(in.f, Value(), false, in.reader, Value(), 45);
                       q.Close();
                       q.ReadToEnd();
                     }});
  }
  table.push_back({"dec-reused", [=](Trace& run) {
                     const std::string path = run.File("in.uu");
                     WriteFile(path, Base64Text(Data(5000), "\n"));
                     Member q(run);
                     q.Construct(Value(), Value(), false, run.Reader(text, {{3000}}), Value());
                     q.Read();
                     // Switches from a reader to a file in the middle of a text. The chunks that
                     // follow show whether anything of the first text was carried over.
                     q.Construct(run.Folder(path), Value(), false, Value(), Value());
                     q.Read();
                     q.Read();
                     q.Construct(Value(), Value(), false, run.Reader("no text here\n", {}), Value());
                     q.ReadToEnd();
                     // All three channels are given at once, and a block size. The log tells which
                     // is read: an "R" line means the reader, a "W" line the writer.
                     q.Construct(run.Folder(path), Value(), false, run.Reader(text, {}), run.Writer(), 7);
                     q.ReadToEnd();
                     q.Write(Data(10));
                     // Reading is asked for, but the only channel is a writer.
                     q.Construct(Value(), Value(), false, Value(), run.Writer());
                     q.Read();
                     q.Construct(run.Folder(run.File("missing.uu")), Value(), false, Value(), Value());
                     q.Read();
                     q.Close();
                     q.Destroy();
                     run.FinalFiles();
                   }});
  table.push_back({"dec-destroyed-unclosed", [=](Trace& run) {
                     Member q(run);
                     q.Construct(Value(), Value(), false, run.Reader(text, {{100}}), Value());
                     q.Read();
                     q.Destroy();
                   }});
}

// The modes SetDecodedFilePermissions applies.
void AddPermissions(std::vector<Scenario>& table) {
  const std::vector<std::pair<const char*, std::string>> beginLines = {
      {"644", "begin 644 k"},
      {"755", "begin 755 k"},
      {"600", "begin 600 k"},
      {"777", "begin 777 k"},
      {"4755", "begin 4755 k"},
      {"7777", "begin 7777 k"},
      {"0640", "begin 0640 k"},
      {"44", "begin 44 k"},
      {"0", "begin 0 k"},
      {"100644", "begin 100644 k"},
      {"6x4", "begin 6x4 k"},
      {"abc", "begin abc k"},
      {"b64-711", "begin-base64 711 k"},
      {"spaces-750", "begin   750   k"},
  };
  // With 000 the mode applied shows as it is, while 022 and 077 show whether and how the umask
  // takes bits away.
  for (const unsigned mask : {022u, 077u, 0u}) {
    for (const auto& [label, beginLine] : beginLines) {
      char maskName[8];
      std::snprintf(maskName, sizeof maskName, "%03o", mask);
      const bool base64 = beginLine.rfind("begin-base64", 0) == 0;
      const std::string text =
          base64 ? beginLine + "\nQ2F0\n====\n" : beginLine + "\n" + UuLines("Cat", "\n") + "`\nend\n";
      table.push_back({std::string("mode-") + label + "-umask" + maskName,
                       [=](Trace& run) {
                         // Declared first and so destroyed last, after the instance: whatever the
                         // plug-in still does when it is destroyed happens under the same mask.
                         const ScopedUmask scopedMask(mask);
                         const std::string target = run.File("decoded");
                         WriteFile(target, "Cat");
                         // Starts from a known mode, as the mode of a new file would depend on the
                         // mask. A line "m decoded 0600" then means that nothing was applied,
                         // except where 600 is the mode asked for or what the mask leaves of it.
                         SetMode(target, 0600);
                         Member q(run);
                         q.Construct(Value(), Value(), false, run.Reader(text, {}), Value());
                         // Called before the first Read, after reading to the end and after Close,
                         // since the mode comes from a begin line the decoder may not have met
                         // yet. The file is set back before the second call only, so the third
                         // shows a mode that is kept or applied again.
                         q.SetDecodedFilePermissions("decoded", target);
                         SetMode(target, 0600);
                         q.ReadToEnd();
                         q.SetDecodedFilePermissions("decoded", target);
                         q.Close();
                         q.SetDecodedFilePermissions("decoded", target);
                       },
                       Needs::kModes});
    }
  }
  // What else SetDecodedFilePermissions may be given, and when.
  table.push_back({"mode-targets",
                   [](Trace& run) {
                     const ScopedUmask scopedMask(022);
                     const std::string file = run.File("file");
                     const std::string folder = run.File("folder");
                     const std::string link = run.File("link");
                     const std::string missing = run.File("missing");
                     WriteFile(file, "Cat");
                     SetMode(file, 0600);
                     fs::create_directory(folder);
                     SetMode(folder, 0700);
                     // The link leads to the file above. After the call on the link its own mode
                     // is logged, and the next line logs the file's, which shows whether the link
                     // was followed.
                     fs::create_symlink(file, link);
                     Member q(run);
                     q.Construct(Value(), Value(), false, run.Reader("begin 751 k\n#0V%T\n`\nend\n", {}), Value());
                     q.ReadToEnd();
                     q.SetDecodedFilePermissions("nil", "");
                     q.SetDecodedFilePermissions("missing", missing);
                     q.SetDecodedFilePermissions("folder", folder);
                     q.SetDecodedFilePermissions("link", link);
                     run.Mode("file", file);
                     q.SetDecodedFilePermissions("file", file);
                   },
                   Needs::kModes});
  table.push_back({"mode-cleared-by-construction",
                   [](Trace& run) {
                     const ScopedUmask scopedMask(022);
                     const std::string file = run.File("file");
                     WriteFile(file, "Cat");
                     const auto reset = [&] { SetMode(file, 0600); };
                     reset();
                     Member q(run);
                     q.Construct(Value(), Value(), false, run.Reader("begin 751 k\n#0V%T\n`\nend\n", {}), Value());
                     // Constructed again before a Read was made, on a text without a begin line.
                     // Mode 751 on the file would mean that the first text's mode outlived the new
                     // construction.
                     q.Construct(Value(), Value(), false, run.Reader("no begin line\n", {}), Value());
                     q.ReadToEnd();
                     q.SetDecodedFilePermissions("file", file);
                     q.Construct(Value(), Value(), false, run.Reader("begin 6x4 k\n#0V%T\n`\nend\n", {}), Value());
                     q.SetDecodedFilePermissions("file", file);
                     q.Construct(Value(), Value(), false, run.Reader("begin 700 k\n#0V%T\n`\nxyz\n", {}), Value());
                     q.ReadToEnd();
                     q.SetDecodedFilePermissions("file", file);
                     // Sets the file back before the next text, so that a mode applied by an
                     // earlier call is not taken for one applied by a later call.
                     reset();
                     // This text breaks off after its data line, and the one before has another
                     // word where "end" belongs. Together they record whether a mode counts when
                     // the text is not complete.
                     q.Construct(Value(), Value(), false, run.Reader("begin 705 k\n#0V%T\n", {}), Value());
                     q.ReadToEnd();
                     q.SetDecodedFilePermissions("file", file);
                     reset();
                     q.Construct(Value(), run.Str("e"), true, Value(), run.Writer());
                     q.SetDecodedFilePermissions("file", file);
                     q.Construct(run.Folder(run.File("missing.uu")), Value(), false, Value(), Value());
                     q.SetDecodedFilePermissions("file", file);
                   },
                   Needs::kModes});
}

std::vector<Scenario> Scenarios() {
  // Each of the functions that draws numbers has its own generator, so adding scenarios to one of
  // them leaves the lengths and places of the others as they were.
  std::vector<Scenario> table;
  AddEncoding(table);
  AddEncodingCalls(table);
  AddDecoding(table);
  AddDamage(table);
  AddBeginLines(table);
  AddReaders(table);
  AddPermissions(table);
  return table;
}

struct Recorded {
  const char* name;
  uint64_t digest;
};

// clang-format off
const Recorded kRecorded[] = {
#include "recorded_behaviours.inc"
};
// clang-format on

using RecordedBehaviourTest = PluginTest;

TEST_F(RecordedBehaviourTest, HostSeesWhatWasRecorded) {
  const char* dump = std::getenv("QUORLIN_TRACE_DUMP");
  const char* record = std::getenv("QUORLIN_RECORD_BEHAVIOURS");
  std::map<std::string, uint64_t> recorded;
  // Should a name be in the recorded table twice, the first digest is the one that counts.
  for (const Recorded& r : kRecorded) recorded.emplace(r.name, r.digest);

  const std::vector<Scenario> table = Scenarios();
  std::set<std::string> names;
  std::string inc;
  std::vector<std::string> notRun;
  for (const Scenario& scenario : table) {
    // Entered before the question whether the platform can run it, so that the last loop does not
    // report a scenario as gone when it was only left out here.
    ASSERT_TRUE(names.insert(scenario.name).second) << "two scenarios named " << scenario.name;
    if (!Offered(scenario.needs)) {
      notRun.push_back(scenario.name);
      continue;
    }
    SCOPED_TRACE(scenario.name);
    Trace run(host());
    // When this returns, the instance and the values the body held are gone, so what the ledger
    // still lists was kept by someone else.
    scenario.body(run);
    // A use of a dead value is reported as it happens; what is still alive
    // now was not released.
    for (const auto& entry : host().ledger().Outstanding()) ADD_FAILURE() << "ledger: still alive: " << entry;
    const uint64_t digest = Fnv1a(run.Log());
    // Written before the comparison, so that the logs of failing scenarios are there too. This
    // also works while recording.
    if (dump != nullptr) WriteFile(fs::path(dump) / (scenario.name + ".txt"), run.Log());
    // Gathered in any case, in the form the recorded table is included in: the name and the digest
    // as one braced entry.
    inc += "    {\"" + scenario.name + "\", 0x" + Hex(digest) + "ull},\n";
    if (record != nullptr) continue;
    const auto found = recorded.find(scenario.name);
    if (found == recorded.end()) {
      ADD_FAILURE() << "no digest was recorded for " << scenario.name;
    } else if (found->second != digest) {
      ADD_FAILURE() << "the host sees another behaviour in " << scenario.name << " (QUORLIN_TRACE_DUMP shows its log)";
    }
  }
  if (!notRun.empty()) {
    std::printf("Not run, for want of file modes or /dev/full on this system: %zu scenarios (%s, ...)\n", notRun.size(),
                notRun.front().c_str());
  }
  if (record != nullptr) {
    // Stops before the file is opened, so a table from a system without file modes or /dev/full
    // cannot replace a complete one.
    ASSERT_TRUE(notRun.empty()) << "a table recorded here would lack " << notRun.front();
    // Binary mode keeps the line ends the same on each platform. The stream is a temporary and
    // closes at the end of this statement, before the test is reported as skipped.
    std::ofstream(record, std::ios::binary) << "// The digests of recorded_behaviour_test.cpp's scenario logs.\n"
                                            << inc;
    // Leaves the test here, so a run that only recorded is reported as skipped and not as passed,
    // and the old table is not held against the new one.
    GTEST_SKIP() << "recorded " << table.size() << " scenarios in " << record << ", checked none";
  }
  // The loop above finds scenarios without a digest; this one finds digests without a scenario.
  // Without it, a scenario dropped or renamed by mistake would go unnoticed under its old name.
  for (const Recorded& r : kRecorded) {
    EXPECT_EQ(names.count(r.name), 1u) << "a recorded scenario is no longer run: " << r.name;
  }
}

}  // namespace
}  // namespace quorlin::test
