#!/usr/bin/env bash
# Installs the library from the build into a scratch prefix, builds
# examples/encode.c and decode.c against the installed library once through
# pkg-config and once through find_package, and holds both against GNU
# sharutils' uuencode and uudecode.
#   examples_test.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR [EXTRA_CFLAGS]
set -euo pipefail
build=$1 source=$2 scratch=$3 extra=${4:-}
for program in uuencode uudecode pkg-config cc cmp; do
  if ! command -v "$program" >/dev/null; then
    echo "skipped: $program is not installed here"
    exit 77
  fi
done
rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --component library >/dev/null

# pkg-config: the .pc file finds its prefix from where it lies.
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name quorlin.pc)")
libdir=$(pkg-config --variable=libdir quorlin)
mkdir -p "$scratch/pkg-config"
for example in encode decode; do
  # shellcheck disable=SC2046,SC2086
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror $extra $(pkg-config --cflags quorlin) \
    "$source/examples/$example.c" -o "$scratch/pkg-config/$example" $(pkg-config --libs quorlin) -Wl,-rpath,"$libdir"
done

# find_package(quorlin).
cmake -S "$source/examples" -B "$scratch/find-package" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$extra" -DCMAKE_EXE_LINKER_FLAGS="$extra" >/dev/null
cmake --build "$scratch/find-package" >/dev/null

# Inputs of every shape: empty, short, a line's length and around it, a
# block's, and large.
data=$scratch/data
mkdir -p "$data"
: >"$data/empty"
printf 'Cat' >"$data/cat"
for size in 1 44 45 46 5760 100003; do
  head -c "$size" /dev/urandom >"$data/random-$size"
done
head -c 4096 /dev/zero >"$data/zeros"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
for route in pkg-config find-package; do
  bin=$scratch/$route
  for input in "$data"/*; do
    name=$(basename "$input")
    (umask 022 && uuencode "$name" <"$input") >"$scratch/gnu.uu"
    (umask 022 && uuencode -m "$name" <"$input") >"$scratch/gnu.b64"
    "$bin/encode" "$name" <"$input" >"$scratch/ours.uu" || fail "$route encode $name exited $?"
    "$bin/encode" "$name" --base64 <"$input" >"$scratch/ours.b64" || fail "$route encode --base64 $name exited $?"
    cmp -s "$scratch/gnu.uu" "$scratch/ours.uu" || fail "$route: encode $name is not GNU uuencode's text"
    cmp -s "$scratch/gnu.b64" "$scratch/ours.b64" || fail "$route: encode --base64 $name is not GNU uuencode -m's text"
    for text in "$scratch/gnu.uu" "$scratch/gnu.b64"; do
      "$bin/decode" <"$text" >"$scratch/ours.out" || fail "$route: decode of $(basename "$text") for $name exited $?"
      cmp -s "$input" "$scratch/ours.out" || fail "$route: decode of $(basename "$text") for $name gives other bytes"
    done
    # GNU's uudecode reads our text back.
    rm -f "$scratch/gnu.out"
    (cd "$scratch" && uudecode -o "$scratch/gnu.out" "$scratch/ours.uu") || fail "$route: GNU uudecode refuses our text of $name"
    cmp -s "$input" "$scratch/gnu.out" || fail "$route: GNU uudecode reads other bytes from our text of $name"
  done
  # Damage: exit 1 and the status's text.
  head -c 300 "$scratch/gnu.uu" >"$scratch/cut.uu"
  if "$bin/decode" <"$scratch/cut.uu" >/dev/null 2>"$scratch/error"; then
    fail "$route: decode of a cut text succeeded"
  fi
  grep -q "the input ended before the end of the data" "$scratch/error" || fail "$route: decode said: $(cat "$scratch/error")"
  if printf 'no text here\n' | "$bin/decode" >/dev/null 2>"$scratch/error"; then
    fail "$route: decode of a text without a block succeeded"
  fi
  grep -q "no begin line" "$scratch/error" || fail "$route: decode said: $(cat "$scratch/error")"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "both builds of the examples agree with GNU sharutils"
