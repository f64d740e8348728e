// The portable kernels of both forms, which every build has and the vector
// kernels fall back on.
#pragma once

#include <cstdint>

#include "quorlin/kernels.h"

namespace quorlin {

void EncodeFullLinesPlain(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledLinesPlain(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeFullLinesPlain(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);

void DecodeLinePlain(const uint8_t* chars, uint8_t* out);
int32_t FindLineEndPlain(const uint8_t* in, int32_t length);

void EncodeBase64LinesPlain(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledBase64LinesPlain(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeBase64LinesPlain(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
int32_t DecodeBase64GroupsPlain(const uint8_t* chars, int32_t groups, uint8_t* out);

}  // namespace quorlin
