#include "encoding_cases.h"

namespace quorlin::test {

namespace {

std::string Range(int from, int to) {
  std::string bytes;
  for (int b = from; b < to; ++b) bytes += static_cast<char>(b);
  return bytes;
}

}  // namespace

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.label; }

const std::vector<EncodingCase>& EncodingCases() {
  static const std::vector<EncodingCase> cases = {
      {"Cat", "a.txt", "Cat", 5760, "begin 644 a.txt\r#0V%T\r`\rend\r"},
      {"ThreeZeroBytes", "a.txt", std::string(3, '\0'), 5760, "begin 644 a.txt\r#    \r`\rend\r"},
      {"NoData", "a.txt", "", 5760, "begin 644 a.txt\r`\rend\r"},
      {"NilName", std::nullopt, "", 5760, "begin 644 \r`\rend\r"},
      {"EmptyName", "", "Cat", 5760, "begin 644 \r#0V%T\r`\rend\r"},
      {"EmptyNameNoData", "", "", 5760, "begin 644 \r`\rend\r"},
      {"FortyFiveBytes", "b", Range(0, 45), 5760,
       "begin 644 b\rM  $\" P0%!@<(\"0H+# T.#Q 1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL\r`\rend\r"},
      {"FortySixBytes", "b", Range(0, 46), 5760,
       "begin 644 b\rM  $\" P0%!@<(\"0H+# T.#Q 1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL\r!+0  \r`\rend\r"},
      // The last group of the second block takes its filler bytes 0x0A and 0x0B
      // from where the first block left them.
      {"FillerFromEarlierBlock", "f", Range(0, 110), 100,
       "begin 644 f\rM  $\" P0%!@<(\"0H+# T.#Q 1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL\r"
       "M+2XO,#$R,S0U-C<X.3H[/#T^/T!!0D-$149'2$E*2TQ-3D]045)35%565UA9\r*6EM<75Y?8&%B8P  \r*9&5F9VAI:FML;0H+\r`\rend\r"},
  };
  return cases;
}

}  // namespace quorlin::test
