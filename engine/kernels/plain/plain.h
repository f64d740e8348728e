#pragma once

#include <cstdint>

#include "quorlin/kernels.h"

namespace quorlin {

void EncodeFullLinesPlain(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledLinesPlain(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeFullLinesPlain(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);

void DecodeLinePlain(const uint8_t* chars, uint8_t* out);
int32_t FindLineEndPlain(const uint8_t* in, int32_t length);

}  // namespace quorlin
