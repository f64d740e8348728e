// The AVX2 kernels of both forms.
#pragma once

#include <cstdint>

#include "kernels/x86.h"

#if defined(QUORLIN_X86_KERNELS)

namespace quorlin {

void EncodeFullLinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledLinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
// Two sets of 32 characters a line (64 for its 60), for comparison in bench/.
void EncodeFullLinesBySetPairsAvx2(const uint8_t* in, int32_t lines, uint8_t* out);
int32_t DecodeFullLinesAvx2(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
void DecodeLineAvx2(const uint8_t* chars, uint8_t* out);
int32_t FindLineEndAvx2(const uint8_t* in, int32_t length);

void EncodeBase64LinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledBase64LinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
// Two sets of 32 characters a line (64 for its 60), for comparison in bench/.
void EncodeBase64LinesBySetPairsAvx2(const uint8_t* in, int32_t lines, uint8_t* out);
int32_t DecodeBase64LinesAvx2(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
int32_t DecodeBase64GroupsAvx2(const uint8_t* chars, int32_t groups, uint8_t* out);

}  // namespace quorlin

#endif
