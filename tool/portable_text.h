// Turns the text the plug-in writes (lines ended by a carriage return, a space
// for every zero value) into the text other decoders read: the line ends
// asked for and "`" for zero values in data lines. The plug-in's begin line
// also gets the encoded file's mode, and the unused characters of a short
// line's last group are zero values.
#pragma once

#include <string>
#include <string_view>

#include "output_buffer.h"
#include "text_mapping.h"

namespace tool {

enum class LineEnd { kLf, kCrLf, kCr };  // kCr: exactly the plug-in's bytes

class PortableText {
 public:
  // `map` is the mapping of data text, of the coder's kernel kind. A base64
  // text (`base64`) has no zero values and no unused characters: only its
  // line ends and the mode change.
  PortableText(OutputBuffer& output, LineEnd lineEnd, unsigned mode, MapTextFn map, bool base64 = false);

  // One string as the plug-in hands it to its writer; the first is the begin line.
  void Write(std::string_view text);
  void Finish();  // writes what is held of an unfinished line

 private:
  void WriteBeginLine(std::string_view line);
  void WriteData(std::string_view text);
  // Adds `part` to the line held until its end comes; with `ended`, the line
  // is complete and leaves.
  void HoldLinePart(std::string_view part, bool ended);
  static void ZeroUnusedCharacters(char* line, size_t length);
  void WriteLines(std::string_view text);
  void WriteFullLinesWithCrLf(std::string_view lines);

  OutputBuffer& output_;
  LineEnd lineEnd_;
  unsigned mode_;
  MapTextFn map_;
  bool base64_;
  bool begun_ = false;
  bool atLineStart_ = true;
  char pending_[62];
  size_t pendingLength_ = 0;
};

}  // namespace tool
