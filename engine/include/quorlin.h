/* Quorlin: a UU and base64 coder as a C library.
 *
 * An encoder turns bytes into the text of one block ("begin MODE NAME", data
 * lines, the end of the data); a decoder finds every block in a text and
 * gives back the bytes of each. Both stream the way zstd's and libbase64's
 * stream calls do: each call is given the caller's input and output buffers,
 * codes from the one straight into the other, and moves each buffer's `pos`
 * past what it used. Nothing is called back and nothing is allocated while
 * coding. doc/library.md describes every call, option and status.
 *
 * C99 and C++; every name starts with quorlin_ or QUORLIN_. */
#ifndef QUORLIN_H
#define QUORLIN_H

#include <stddef.h>
#include <stdint.h>

#include "quorlin_version.h" /* QUORLIN_VERSION_MAJOR, _MINOR, _PATCH, QUORLIN_VERSION_STRING */

/* Marks the calls the shared library exports. Built into a program or
 * another library from the engine's sources, they stay that one's own. */
#if defined(QUORLIN_BUILDING_SHARED) && defined(_WIN32)
#define QUORLIN_API __declspec(dllexport)
#elif defined(QUORLIN_BUILDING_SHARED) && (defined(__GNUC__) || defined(__clang__))
#define QUORLIN_API __attribute__((visibility("default")))
#else
#define QUORLIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library linked, "MAJOR.MINOR.PATCH". */
QUORLIN_API const char* quorlin_version_string(void);

/* ---- Buffers ------------------------------------------------------------
 * The caller owns both. A call reads input from data + pos up to data + size
 * and moves pos past what it used; it writes output from data + pos and moves
 * pos past what it wrote. pos never passes size. */
typedef struct quorlin_in_buffer {
  const void* data;
  size_t size;
  size_t pos;
} quorlin_in_buffer;

typedef struct quorlin_out_buffer {
  void* data;
  size_t size;
  size_t pos;
} quorlin_out_buffer;

/* ---- Statuses -----------------------------------------------------------
 * What a call returns. QUORLIN_OK: the call did all it could; it wants more
 * input, or more output room. Events (positive, below 16) and the damage of a
 * block (16 and up) come one a call, once all the bytes before them were
 * written; errors are negative. */
typedef enum quorlin_status {
  QUORLIN_OK = 0,
  QUORLIN_BLOCK_BEGAN = 1,   /* decoding: a begin line was read; see quorlin_decoder_block */
  QUORLIN_BLOCK_ENDED = 2,   /* decoding: the block's data ended as it should */
  QUORLIN_FINISHED = 3,      /* encoding: the whole text is written; decoding: the input ended after a block */
  QUORLIN_RUN_ENDED = 4,     /* encoding in runs (quorlin_encoder_set_runs): the output holds a whole run */

  QUORLIN_INPUT_ENDED = 16,      /* the input ended before the end of the data */
  QUORLIN_END_LINE_MISSING = 17, /* the line after the zero-count line is not "end" */
  QUORLIN_BASE64_DAMAGED = 18,   /* a character outside the base64 alphabet, or padding before its end */
  QUORLIN_NEXT_BLOCK_BEGAN = 19, /* a begin line came before the end of the data (it begins the next block) */
  QUORLIN_LINE_TOO_LONG = 20,    /* a line longer than QUORLIN_LONGEST_LINE (without any_line_length) */
  QUORLIN_NO_BEGIN_LINE = 21,    /* the input ended without a begin line */

  QUORLIN_ERROR_ARGUMENT = -1,    /* a null pointer, pos past size, an option out of its range */
  QUORLIN_ERROR_STATE = -2,       /* not a coder, or input after the encoder finished */
  QUORLIN_ERROR_NO_KERNEL = -3,   /* the kernel kind asked for is not in this build or processor */
  QUORLIN_ERROR_NO_MEMORY = -4,   /* create could not allocate */
  QUORLIN_ERROR_OUTPUT_SIZE = -5, /* a one-shot call's output buffer is too small */
  QUORLIN_STATUS_ANY_INT = 0x7fffffff /* none: makes every int a value of the type */
} quorlin_status;

/* Nonzero for the statuses that end a block as damaged. */
#define QUORLIN_IS_DAMAGE(status) ((status) >= 16)

/* The text of a status: "the input ended before the end of the data". Never
 * null; a static string. */
QUORLIN_API const char* quorlin_status_string(quorlin_status status);

/* ---- Common options ------------------------------------------------------ */
typedef enum quorlin_form {
  QUORLIN_FORM_UU = 0,    /* "begin", count character and groups, "`", "end" */
  QUORLIN_FORM_BASE64 = 1, /* "begin-base64", 60 characters a line, "====" */
  QUORLIN_FORM_ANY_INT = 0x7fffffff
} quorlin_form;

typedef enum quorlin_line_end {
  QUORLIN_LF = 0,
  QUORLIN_CRLF = 1,
  QUORLIN_CR = 2, /* the plug-in's text */
  QUORLIN_LINE_END_ANY_INT = 0x7fffffff
} quorlin_line_end;

/* How the bits of a UU line's last group past its bytes are filled. */
typedef enum quorlin_fill {
  QUORLIN_FILL_ZERO = 0,    /* zero bits, as GNU, busybox and Python write them */
  QUORLIN_FILL_CARRIED = 1, /* the plug-in's: the bytes of the block before at those places, in every bit */
  QUORLIN_FILL_CARRIED_IN_USED = 2, /* the carried bits within the characters that hold data; the characters
                                      past them zero (the LF and CR LF text of quorlin 1.0.0) */
  QUORLIN_FILL_ANY_INT = 0x7fffffff
} quorlin_fill;

#define QUORLIN_DEFAULT_BLOCK_SIZE 5760 /* bytes; 128 full lines */
#define QUORLIN_MAX_BLOCK_SIZE 5958
#define QUORLIN_MAX_NAME_LENGTH 2038 /* the longest name an encoder writes or a decoder keeps */
#define QUORLIN_LONGEST_LINE 5760    /* without any_line_length, a longer line ends decoding */

/* Kernel kinds by name: "plain", "ssse3", "avx2", "avx512", "neon". Nonzero
 * when this build and processor run the kind. */
QUORLIN_API int quorlin_kernel_available(const char* name);

/* ---- Encoder ------------------------------------------------------------- */
typedef struct quorlin_encoder_options {
  quorlin_form form;
  quorlin_line_end line_end;
  char zero;        /* UU: the character of the value 0, '`' or ' ' (the plug-in's) */
  unsigned mode;    /* the begin line's mode, 0 to 07777; written in octal without leading zeros
                       (644, 44, 0), its permission bits (mode & 0777) as uuencode writes them */
  const char* name; /* the begin line's name: name_length bytes, cut at its first line end and at
                       QUORLIN_MAX_NAME_LENGTH; may be null when name_length is 0 */
  size_t name_length;
  quorlin_fill fill;  /* UU only */
  int32_t block_size; /* UU only: the plug-in's block size, clamped to 1..QUORLIN_MAX_BLOCK_SIZE. Each block
                         is full lines and, when the size is not a multiple of 45, a short line */
  const char* kernel; /* null: the fastest this processor runs; else a kind's name */
} quorlin_encoder_options;

/* The defaults: UU, LF, '`', mode 0644, no name, zero fill, block size 5760,
 * the fastest kernels: GNU uuencode's text. */
QUORLIN_API void quorlin_encoder_options_init(quorlin_encoder_options* options);

typedef struct quorlin_encoder quorlin_encoder;

/* Creates an encoder (one allocation); *encoder is null on failure. */
QUORLIN_API quorlin_status quorlin_encoder_create(const quorlin_encoder_options* options, quorlin_encoder** encoder);
QUORLIN_API void quorlin_encoder_free(quorlin_encoder* encoder); /* null is allowed */

/* For callers that place the state themselves: its size and alignment, and
 * the call that makes an encoder in `size` bytes at `place` (aligned to
 * quorlin_encoder_align()). Such an encoder needs no free: the caller's
 * memory is all it holds. */
QUORLIN_API size_t quorlin_encoder_size(void);
QUORLIN_API size_t quorlin_encoder_align(void);
QUORLIN_API quorlin_status quorlin_encoder_init(void* place, size_t size, const quorlin_encoder_options* options,
                                                quorlin_encoder** encoder);

/* Encodes from `in` into `out`. With `finish` zero, takes all of the input
 * (bytes short of a line wait in the encoder) unless the output fills, and
 * returns QUORLIN_OK. With `finish` nonzero, the input is the last: once all
 * of it and the end of the text are written, returns QUORLIN_FINISHED (and
 * again on each later call); until then QUORLIN_OK, when the output is full.
 * Input after the last, once the last line or the end of the text waits for
 * room or is written, is QUORLIN_ERROR_STATE. */
QUORLIN_API quorlin_status quorlin_encode(quorlin_encoder* encoder, quorlin_in_buffer* in, quorlin_out_buffer* out,
                                          int finish);

/* UU only, before the first quorlin_encode (else QUORLIN_ERROR_STATE). With
 * `on` nonzero (the plug-in's way), the text comes in runs, as a writer that
 * takes each piece as one string is handed it. The begin line is a run; a
 * block is encoded once all its bytes are in (the last one at the finish),
 * and a run ends before a group of four characters that would begin
 * block_size - 4 or more characters into it; what is left at the finish is a
 * run, and the end of the data the last. quorlin_encode returns
 * QUORLIN_RUN_ENDED when the output holds the end of a run (the last comes
 * with QUORLIN_FINISHED): hand on the run and give the output from its start
 * again. An output of QUORLIN_MAX_BLOCK_SIZE + 2 bytes holds any run. Whole
 * blocks are encoded where they lie: until a call returns with all its input
 * used, the next call must be given the same input, in place and unchanged,
 * with in->pos where the call left it (an input at another place, or one
 * that no longer holds them, is QUORLIN_ERROR_ARGUMENT). */
QUORLIN_API quorlin_status quorlin_encoder_set_runs(quorlin_encoder* encoder, int on);

/* Takes a run's text as it ends (quorlin_encode_runs); `run` is valid only
 * during the call, which must not call the encoder. */
typedef void (*quorlin_run_sink)(void* context, const void* run, size_t length);

/* In runs, each handed to `sink` as it ends: as quorlin_encode, but every
 * run that ends goes to sink(context, run, length), in order, and the call
 * goes on, so that one call encodes all of `in` (QUORLIN_OK) or, with
 * `finish` nonzero, the end of the text too, the last run included
 * (QUORLIN_FINISHED). Each run is written from the start of `out`, which
 * must have room for QUORLIN_MAX_BLOCK_SIZE + 2 bytes (else
 * QUORLIN_ERROR_ARGUMENT); the run under way stays there, out->pos its
 * length, for the next call, which must be given the same output. Only in
 * runs (else QUORLIN_ERROR_STATE). */
QUORLIN_API quorlin_status quorlin_encode_runs(quorlin_encoder* encoder, quorlin_in_buffer* in, quorlin_out_buffer* out,
                                               int finish, quorlin_run_sink sink, void* context);

/* The kernel kind the encoder uses ("avx2"). */
QUORLIN_API const char* quorlin_encoder_kernel(const quorlin_encoder* encoder);

/* The exact length of the text of `input_size` bytes with `options`. */
QUORLIN_API uint64_t quorlin_encoded_length(uint64_t input_size, const quorlin_encoder_options* options);

/* Encodes all of `in` into `out` at once. *written is the text's length; when
 * it exceeds `capacity`, nothing is written and the status is
 * QUORLIN_ERROR_OUTPUT_SIZE. Returns QUORLIN_FINISHED on success. */
QUORLIN_API quorlin_status quorlin_encode_all(const quorlin_encoder_options* options, const void* in, size_t in_size,
                                              void* out, size_t capacity, size_t* written);

/* ---- Decoder ------------------------------------------------------------- */
typedef struct quorlin_decoder_options {
  /* Nonzero (the default): lines of any length, in constant memory; a base64
   * line is data however long, and a UU line's characters past those its
   * count needs are ignored. Zero (the plug-in's): a data line longer than
   * QUORLIN_LONGEST_LINE ends the block, QUORLIN_LINE_TOO_LONG. */
  int any_line_length;
  /* Nonzero (the default): a begin line inside a block ends that block,
   * QUORLIN_NEXT_BLOCK_BEGAN, and begins the next. Zero (the plug-in's): it is
   * read as a data line. */
  int end_at_begin_line;
  const char* kernel; /* as for the encoder */
} quorlin_decoder_options;

QUORLIN_API void quorlin_decoder_options_init(quorlin_decoder_options* options);

typedef struct quorlin_decoder quorlin_decoder;

QUORLIN_API quorlin_status quorlin_decoder_create(const quorlin_decoder_options* options, quorlin_decoder** decoder);
QUORLIN_API void quorlin_decoder_free(quorlin_decoder* decoder);
QUORLIN_API size_t quorlin_decoder_size(void);
QUORLIN_API size_t quorlin_decoder_align(void);
QUORLIN_API quorlin_status quorlin_decoder_init(void* place, size_t size, const quorlin_decoder_options* options,
                                                quorlin_decoder** decoder);

/* Decodes from `in` into `out`: the text before, between and after blocks is
 * passed over, and each block's bytes are written. `end_of_input` nonzero says
 * that `in` holds the rest of the input. Returns, one a call:
 *   QUORLIN_BLOCK_BEGAN       a begin line was read (quorlin_decoder_block tells it);
 *   QUORLIN_BLOCK_ENDED       the block ended well, all its bytes written;
 *   a damage status           the block ended so, all the bytes decoded before the damage written;
 *   QUORLIN_NO_BEGIN_LINE     the input ended and held no block at all;
 *   QUORLIN_FINISHED          the input ended after the last block (again on each later call);
 *   QUORLIN_OK                the input is used up (more is wanted) or the output is full.
 * A status that ends a block comes with in->pos just past the input the block
 * used; the next call looks for the next block from there. */
QUORLIN_API quorlin_status quorlin_decode(quorlin_decoder* decoder, quorlin_in_buffer* in, quorlin_out_buffer* out,
                                          int end_of_input);

typedef struct quorlin_block_info {
  quorlin_form form;
  int has_mode;      /* the mode field was octal */
  unsigned mode;     /* its low twelve bits */
  const char* name;  /* the name field, as written (folders and all): name_length bytes, not terminated;
                        inside the decoder, valid until it begins another block */
  size_t name_length;
} quorlin_block_info;

/* The block begun last. QUORLIN_ERROR_STATE before the first. */
QUORLIN_API quorlin_status quorlin_decoder_block(const quorlin_decoder* decoder, quorlin_block_info* info);

/* Every byte of input the decoder has used: up to and with the line that
 * ended the last block, or all it was given. A begin line that ended a block
 * is not used by it. */
QUORLIN_API uint64_t quorlin_decoder_input_used(const quorlin_decoder* decoder);

/* Input the decoder took from an earlier call but did not use: the begin line
 * that ended a block (QUORLIN_NEXT_BLOCK_BEGAN, QUORLIN_END_LINE_MISSING) when
 * it lay across calls. Its bytes come before in->data + in->pos; a caller that
 * hands the rest of the input to another reader hands these first. Empty
 * otherwise (the begin line is then at in->pos). Valid until the next call. */
QUORLIN_API size_t quorlin_decoder_held(const quorlin_decoder* decoder, const void** data);

/* With `on` nonzero (the plug-in's way), bytes are written a group at a time:
 * a call stops before a group when the output has room for fewer than three
 * bytes, whatever the group holds, so that an output of 1,023 bytes fills to
 * 1,021-1,023, the plug-in's chunks (and room for fewer than three takes
 * none). Zero (the default): the output is filled to its last byte. */
QUORLIN_API quorlin_status quorlin_decoder_set_whole_groups(quorlin_decoder* decoder, int on);

/* Decoding in chunks, several at a call: as quorlin_decode called again and
 * again, each time with an output of its own of `chunk` bytes, one chunk after
 * another from out->data. The first chunk holds what lies before out->pos
 * (at most `chunk` bytes); each ends where such a call stops for room, and
 * the next begins there. ends[i] is where the i-th ended (an offset from
 * out->data, as out->pos is), *count how many ended, at most `capacity`. The
 * call stops after `capacity` chunks, or when out has no room for one more
 * (QUORLIN_OK); when more input is wanted (QUORLIN_OK, the chunk under way
 * not ended); or at any other status, which comes in the chunk under way, at
 * its end: from the last end (or out->data) to out->pos. The decoder's state
 * and input after it are those of the calls it stands for. out must have
 * room for a chunk (else QUORLIN_ERROR_ARGUMENT). */
QUORLIN_API quorlin_status quorlin_decode_chunks(quorlin_decoder* decoder, quorlin_in_buffer* in,
                                                 quorlin_out_buffer* out, int end_of_input, size_t chunk, size_t* ends,
                                                 size_t capacity, size_t* count);

/* Bytes decoded that wait for room in the output. After QUORLIN_OK, nonzero
 * says the call stopped for output room, zero that it wants more input. */
QUORLIN_API size_t quorlin_decoder_pending(const quorlin_decoder* decoder);

/* The kernel kind the decoder uses. */
QUORLIN_API const char* quorlin_decoder_kernel(const quorlin_decoder* decoder);

#ifdef __cplusplus
}
#endif

#endif /* QUORLIN_H */
