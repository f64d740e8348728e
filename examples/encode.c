/* encode NAME [--base64]: standard input to its UU text (or base64 text) on
 * standard output, mode 644, LF line ends: byte for byte what GNU
 * `uuencode NAME` (or `uuencode -m NAME`) writes from standard input under
 * umask 022. */
#include <quorlin.h>

#include <stdio.h>
#include <string.h>

static int write_all(const void* bytes, size_t size) { return fwrite(bytes, 1, size, stdout) == size; }

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--base64") != 0)) {
    fprintf(stderr, "usage: encode NAME [--base64]\n");
    return 2;
  }
  quorlin_encoder_options options;
  quorlin_encoder_options_init(&options); /* UU, LF, "`", mode 644: GNU's text */
  options.name = argv[1];
  options.name_length = strlen(argv[1]);
  if (argc == 3) options.form = QUORLIN_FORM_BASE64;

  quorlin_encoder* encoder = NULL;
  quorlin_status status = quorlin_encoder_create(&options, &encoder);
  if (status != QUORLIN_OK) {
    fprintf(stderr, "encode: %s\n", quorlin_status_string(status));
    return 1;
  }
  static char input[65536], output[65536];
  int finished = 0;
  while (!finished) {
    const size_t got = fread(input, 1, sizeof input, stdin);
    const int last = got < sizeof input; /* the end of the input, or a failed read */
    quorlin_in_buffer in = {input, got, 0};
    /* Until this input is taken, or with the last until the text is done. */
    while (!finished && (last || in.pos < in.size)) {
      quorlin_out_buffer out = {output, sizeof output, 0};
      status = quorlin_encode(encoder, &in, &out, last);
      if (status < 0 || !write_all(output, out.pos)) {
        fprintf(stderr, "encode: %s\n", status < 0 ? quorlin_status_string(status) : "cannot write");
        quorlin_encoder_free(encoder);
        return 1;
      }
      finished = status == QUORLIN_FINISHED;
    }
  }
  quorlin_encoder_free(encoder);
  if (ferror(stdin) || fflush(stdout) != 0) {
    fprintf(stderr, "encode: %s\n", ferror(stdin) ? "cannot read standard input" : "cannot write");
    return 1;
  }
  return 0;
}
