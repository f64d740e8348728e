// The AVX-512 kernels of both forms (VBMI, with BW and VL): a whole line of
// 45 bytes in one 512-bit register each way. Where they would gain nothing
// (the line-end search) the kind uses the AVX2 kernel.
#pragma once

#include <cstdint>

#include "kernels/x86.h"

#if defined(QUORLIN_X86_KERNELS)

namespace quorlin {

void EncodeFullLinesAvx512(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledLinesAvx512(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeFullLinesAvx512(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
void DecodeLineAvx512(const uint8_t* chars, uint8_t* out);

void EncodeBase64LinesAvx512(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledBase64LinesAvx512(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeBase64LinesAvx512(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
int32_t DecodeBase64GroupsAvx512(const uint8_t* chars, int32_t groups, uint8_t* out);

// Whether this processor has the instructions and the system saves the
// registers (XCR0: the x87, SSE, AVX, opmask and both halves of ZMM state).
bool Avx512Runs();

}  // namespace quorlin

#endif
