/* decode: reads a UU or base64 text on standard input and writes the bytes of
 * its first block to standard output. Exits 1, with the status's text, when
 * the block is damaged or there is none. */
#include <quorlin.h>

#include <stdio.h>
#include <string.h>

int main(void) {
  quorlin_decoder* decoder = NULL;
  quorlin_status status = quorlin_decoder_create(NULL, &decoder); /* lines of any length */
  if (status != QUORLIN_OK) {
    fprintf(stderr, "decode: %s\n", quorlin_status_string(status));
    return 1;
  }
  static char input[65536], output[65536];
  size_t held = 0; /* input the decoder left, given again */
  int ended = 0, failed = 0, eof = 0;
  while (!ended) {
    if (!eof) {
      const size_t got = fread(input + held, 1, sizeof input - held, stdin);
      held += got;
      eof = got == 0 || feof(stdin) || ferror(stdin);
    }
    quorlin_in_buffer in = {input, held, 0};
    quorlin_out_buffer out = {output, sizeof output, 0};
    status = quorlin_decode(decoder, &in, &out, eof);
    if (fwrite(output, 1, out.pos, stdout) != out.pos) {
      fprintf(stderr, "decode: cannot write\n");
      failed = 1;
      break;
    }
    memmove(input, input + in.pos, held - in.pos);
    held -= in.pos;
    if (status == QUORLIN_BLOCK_ENDED) {
      ended = 1;
    } else if (QUORLIN_IS_DAMAGE(status) || status < 0 || status == QUORLIN_FINISHED) {
      fprintf(stderr, "decode: %s\n", quorlin_status_string(status));
      ended = failed = 1;
    }
  }
  quorlin_decoder_free(decoder);
  if (fflush(stdout) != 0) {
    fprintf(stderr, "decode: cannot write\n");
    failed = 1;
  }
  return failed;
}
