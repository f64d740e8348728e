#include <cstring>

#include "coder_steps.h"
#include "quorlin/coder.h"

namespace quorlin {

void ResetCoder(Coder& coder, bool isEncoding) {
  coder.errorValue = kErrorNone;
  coder.isEncoding = isEncoding;
  coder.blockCount = 0;
  coder.eof = false;
  coder.channel = Channel{nullptr, nullptr};
  coder.channelOpen = false;
  coder.kernels = &FastestKernels();
  coder.outCount = 0;
  coder.decodedIndex = 0;
  coder.inPos = 0;
  coder.input = nullptr;
  coder.inputBefore = 0;
  coder.hasFileMode = false;
  coder.fileMode = 0;
  coder.form = TextForm::kUu;
  coder.base64 = Base64Place{};
  coder.midLine = false;
  coder.skipRestOfBeginLine = false;
  coder.unreadLength = 0;
}

void ClearBuffers(Coder& coder) {
  std::memset(coder.outBuffer, 0, sizeof coder.outBuffer);
  std::memset(coder.inBuffer, 0, sizeof coder.inBuffer);
  std::memset(coder.decodedBuffers, 0, sizeof coder.decodedBuffers);
}

bool ChooseKernels(Coder& coder, KernelKind kind) {
  const KernelSet* set = KernelsFor(kind);
  if (set == nullptr) return false;
  coder.kernels = set;
  return true;
}

int32_t ChannelRead(Coder& coder) {
  if (coder.channel.methods == nullptr) return 0;
  const ByteView answer = coder.channel.methods->read(coder.channel.context, kChannelReadSize);
  coder.input = answer.length > 0 ? answer.data : nullptr;
  return coder.input != nullptr ? answer.length : 0;
}

void CoderClose(Coder& coder) {
  if (!HasChannel(coder)) return;
  if (coder.isEncoding) FinishEncoding(coder);
  // A clean close must not hide a damaged input or a failed write.
  const int32_t closed = coder.channel.methods->close(coder.channel.context);
  if (coder.errorValue == kErrorNone) coder.errorValue = closed;
  coder.channelOpen = false;
}

}  // namespace quorlin
