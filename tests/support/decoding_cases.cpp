#include "decoding_cases.h"

#include "quorlin/coder.h"

namespace quorlin::test {

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }

std::string FileNameOf(const std::string& field) {
  const size_t cut = field.find_last_of("/\\:");
  return cut == std::string::npos ? field : field.substr(cut + 1);
}

const std::vector<TextCase>& DecodingCases() {
  static const std::vector<TextCase> cases = {
      {"Plain", "begin 644 a.txt\r" + kCat + "`\rend\r", "a.txt", "Cat", 0},
      {"CrLf", "begin 644 a.txt\r\n#0V%T\r\n`\r\nend\r\n", "a.txt", "Cat", 0},
      {"Lf", "begin 644 a.txt\n#0V%T\n`\nend\n", "a.txt", "Cat", 0},
      {"FolderInName", "begin 644 C:\\dir\\a.txt\r" + kCat + "`\rend\r", "C:\\dir\\a.txt", "Cat", 0},
      {"SlashIsASeparatorToo", "begin 644 ../../etc/passwd\r" + kCat + "`\rend\r", "../../etc/passwd", "Cat", 0},
      {"ColonIsASeparatorToo", "begin 644 Disk:Notes:a.txt\r" + kCat + "`\rend\r", "Disk:Notes:a.txt", "Cat", 0},
      {"ModeNotExamined", "begin 6x4 b\r" + kCat + "`\rend\r", "b", "Cat", 0},
      {"FourDigitMode", "begin 0644 y\r" + kCat + "`\rend\r", "y", "Cat", 0},
      {"TwoDigitMode", "begin 44 y\r" + kCat + "`\rend\r", "y", "Cat", 0},
      {"OneDigitMode", "begin 0 y\r" + kCat + "`\rend\r", "y", "Cat", 0},
      // Mode fields and spaces as GNU's uudecode reads them.
      {"FiveDigitMode", "begin 01234 y\r" + kCat + "`\rend\r", "y", "Cat", 0},
      {"WholeStMode", "begin 100644 y\r" + kCat + "`\rend\r", "y", "Cat", 0},
      {"SpacesBeforeTheMode", "begin   644 y\r" + kCat + "`\rend\r", "y", "Cat", 0},
      {"SpacesAroundALongMode", "begin-base64  100644   y\rQ2F0\r====\r", "y", "Cat", 0},
      {"SpacesWithoutAName", "begin  644  \rbegin 644 a\r" + kCat + "`\rend\r", "a", "Cat", 0},
      {"SpacesWithoutAMode", "begin   y\rbegin  x y\rbegin 644 a\r" + kCat + "`\rend\r", "a", "Cat", 0},
      {"NonOctalShortModeIsText", "begin 08 y\r" + kCat + "`\rend\r", "", "", kErrorInputEnded},
      {"NonOctalDigitBeforeAnOctalOneIsText", "begin 84 y\r" + kCat + "`\rend\r", "", "", kErrorInputEnded},
      // The line read before leaves a space where a name would start: a begin
      // line without a name must not take it for one.
      {"BeginLineWithoutNameIsText", "Received: x\rbegin 644\rbegin 64\rbegin 644 a\r" + kCat + "`\rend\r", "a",
       "Cat", 0},
      {"LeadingTextAndBlankLines", "From: x\r\n\r\nSubject: y\n\n\nbegin 644 b\n\n" + kCat + "\n`\nend\n", "b", "Cat",
       0},
      {"UpperCaseBeginIsText", "Begin 644 b\r" + kCat + "`\rend\r", "", "", kErrorInputEnded},
      {"NoSpaceBeforeName", "begin 644b\r" + kCat + "`\rend\r", "", "", kErrorInputEnded},
      {"EmptyNameBeginLine", "begin 644 \r" + kCat + "`\rend\r", "", "Cat", 0},
      {"NoBeginLine", "hello\rworld\r", "", "", kErrorInputEnded},
      {"Empty", "", "", "", kErrorInputEnded},
      {"EndsEarlyKeepsWhatWasDecoded", "begin 644 a.txt\r" + kCat, "a.txt", "Cat", kErrorInputEnded},
      {"UnterminatedLastLine", "begin 644 a\r#0V%T\r`\rend", "a", "Cat", 0},
      {"UnterminatedDataLineAtTheEnd", "begin 644 a\r#0V%T", "a", "Cat", kErrorInputEnded},
      {"UnterminatedWrongEndLine", "begin 644 a\r" + kCat + "`\rxyz", "a", "Cat", kErrorEndLineMissing},
      {"WrongEndLine", "begin 644 a\r" + kCat + "`\rxyz\r", "a", "Cat", kErrorEndLineMissing},
      {"EndLineWithTrailingBlank", "begin 644 a\r" + kCat + "`\rend \r", "a", "Cat", kErrorEndLineMissing},
      {"ShortEndLine", "begin 644 a\r" + kCat + "`\ren\r", "a", "Cat", kErrorEndLineMissing},
      {"EndLineWithAWrongLastLetter", "begin 644 a\r" + kCat + "`\renx\r", "a", "Cat", kErrorEndLineMissing},
      {"EndLineWithAWrongMiddleLetter", "begin 644 a\r" + kCat + "`\rexd\r", "a", "Cat", kErrorEndLineMissing},
      {"EndLineInAnyCase", "begin 644 a\r" + kCat + "`\rxEnD\r", "a", "Cat", 0},
      {"ZeroCountThenEndOfInput", "begin 644 a\r" + kCat + "`\r", "a", "Cat", 0},
      {"SpaceAsZeroCount", "begin 644 a\r" + kCat + " \rend\r", "a", "Cat", 0},
      {"EInPlaceOfZeroLine", "begin 644 a\r" + kCat + "end\r", "a", "Cat", 0},
      {"EInPlaceOfZeroLineThenText", "begin 644 a\r" + kCat + "end\rSigned: x\r", "a", "Cat", 0},
      {"UpperCaseEndIsData", "begin 644 a\rEND\r`\rend\r", "a", std::string("\xBA\x40", 2) + std::string(35, '\0'),
       0},
      {"StrippedTrailingSpaces", "begin 644 a\r" + kCat + "#\r`\rend\r", "a", std::string("Cat\0\0\0", 6), 0},
      {"CharactersAfterLastGroupIgnored", "begin 644 a\r#0V%Tjunk\r`\rend\r", "a", "Cat", 0},
      // Leading lines of any length are skipped whole; one of 5,761 to 11,520
      // characters once split into two lines, a longer one ended the search.
      {"LeadingLineOneOverTheLongestSkipped", std::string(5761, 'x') + "\rbegin 644 a\r" + kCat + "`\rend\r", "a",
       "Cat", 0},
      {"LongLeadingLineSkipped", std::string(6000, 'x') + "\rbegin 644 a\r" + kCat + "`\rend\r", "a", "Cat", 0},
      // One long HTML or base64 line before the text, as mail often has.
      {"LongLeadingLineOfMail", std::string(6000, 'x') + "\r\nbegin 644 a.txt\r\n#0V%T\r\n`\r\nend\r\n", "a.txt",
       "Cat", 0},
      {"VeryLongLeadingLineSkipped", std::string(20000, 'x') + "\r\nbegin 644 a\r\n" + kCat + "`\rend\r", "a", "Cat",
       0},
      {"VeryLongLeadingLineThenLf", std::string(20000, 'x') + "\nbegin 644 a.txt\n#0V%T\n`\nend\n", "a.txt", "Cat",
       0},
      {"BeginInTheTailOfALongLineIsText",
       std::string(5760, 'x') + "begin 644 b\rbegin 644 a\r" + kCat + "`\rend\r", "a", "Cat", 0},
      {"LongBeginLikeLineSkipped", "begin 644 " + std::string(6000, 'n') + "\rbegin 644 a\r" + kCat + "`\rend\r", "a",
       "Cat", 0},
      {"LongLeadingLineThenNothing", std::string(12000, 'x'), "", "", kErrorInputEnded},
      {"LongestLineIsData", "begin 644 a\r#0V%T" + std::string(5755, 'x') + "\r`\rend\r", "a", "Cat", 0},
      {"OverlongLineEndsTheData", "begin 644 a\r" + kCat + std::string(5761, 'M') + "\r`\rend\r", "a", "Cat",
       kErrorInputEnded},
  };
  return cases;
}

}  // namespace quorlin::test
