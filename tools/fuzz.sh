#!/usr/bin/env bash
# Builds a fuzzer with clang's libFuzzer and runs it for a bounded time:
# "msg" the network input (message readers, delta readers, net channel),
# "config" the audio library's configuration language, "mp3" the audio
# library's MP3 loader.
#
#   tools/fuzz.sh [seconds] [msg|config|mp3]   default 20 seconds, msg
#   VEXL_FUZZ_DIR=dir              build and corpus folder (default build/fuzz)
#
# Exits non-zero when the build fails or the fuzzer finds a crash, a
# sanitizer report or an error raised from network input.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
target="${2:-msg}"
out="${VEXL_FUZZ_DIR:-build/fuzz}"
cxx="${VEXL_FUZZ_CXX:-clang++-14}"
command -v "$cxx" >/dev/null || cxx=clang++
flags=(-std=c++20 -g -O1 -I. -ffp-contract=off -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=0"

if [ "$target" = config ]; then
  # The reader and evaluator alone; the harness stands in for the
  # extension loader, so that no text can load anything.
  corpus="$out/corpus-config"
  mkdir -p "$corpus"
  "$cxx" "${flags[@]}" tests/fuzz/fuzz_config.cpp audio/al_config.cpp audio/al_rcvar.cpp -o "$out/fuzz_config"
  printf "(define x 5) x"                                  > "$corpus/seed-define"
  printf "'( (sampling-rate 22050) (devices '(sdl native)) )" > "$corpus/seed-spec"
  printf "; c\n(define f '(fn (a b) (and a b \"s t\" #t #p0x1))) (f 1 -2.5)" > "$corpus/seed-function"
  exec "$out/fuzz_config" -max_total_time="$seconds" -runs=5000000 -max_len=4096 \
    -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$out/config-" "$corpus"
fi

if [ "$target" = mp3 ]; then
  # The whole audio library, as the loader needs its buffers and context;
  # the decoder is the system's.
  corpus="$out/corpus-mp3"
  mkdir -p "$corpus"
  mapfile -t audio < <(find audio -name '*.cpp' | sort)
  "$cxx" "${flags[@]}" $(pkg-config --cflags sdl) -I/usr/include/smpeg tests/fuzz/fuzz_mp3.cpp "${audio[@]}" \
    -o "$out/fuzz_mp3" -lsmpeg $(pkg-config --libs sdl) -lpthread -ldl
  # Seeds made by the ordinary tools: a short tone, mono and stereo.
  if command -v sox >/dev/null && command -v lame >/dev/null; then
    sox -n -r 11025 -c 1 -b 16 "$out/seed.wav" synth 0.1 sine 440
    lame --quiet -b 32 "$out/seed.wav" "$corpus/seed-mono.mp3"
    sox -n -r 44100 -c 2 -b 16 "$out/seed.wav" synth 0.05 sine 440 sine 660
    lame --quiet "$out/seed.wav" "$corpus/seed-stereo.mp3"
  fi
  printf '\xff\xfb\x90\x00' > "$corpus/seed-header"
  # Bare frames at an MPEG 2.5, 2 and 1 rate, one of them switching windows
  # to each block type with and without the mixed flag: the loader refuses
  # some and plays the rest. The mono tone flagged free-format.
  python3 - "$out/frames.json" "$corpus" <<'PY'
import json, os, sys
corpus = sys.argv[2]
jobs = [{"out": "%s/seed-blocks-%d-%d%s.mp3" % (corpus, rate, block, "m" if mixed else ""), "song": "frames",
         "rate": rate, "channels": channels, "bad": 2, "block_type": block, "mixed": mixed}
        for rate, channels in ((11025, 1), (24000, 2), (44100, 2)) for block in range(4) for mixed in (False, True)]
if os.path.exists(corpus + "/seed-mono.mp3"):
    jobs.append({"out": corpus + "/seed-free.mp3", "song": "edit", "in": corpus + "/seed-mono.mp3", "free": True})
json.dump(jobs, open(sys.argv[1], "w"))
PY
  python3 tests/fixtures/music.py batch "$out/frames.json"
  exec "$out/fuzz_mp3" -max_total_time="$seconds" -runs=5000000 -max_len=16384 \
    -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$out/mp3-" "$corpus"
fi

# The message layer and what it calls of the shared math and text code; the
# harness stands in for printing, errors, cvars and the socket.
sources=(
  tests/fuzz/fuzz_msg.cpp
  common/msg.cpp
  common/msg_delta.cpp
  common/net_chan.cpp
  common/q_math.cpp
  common/q_matrix.cpp
  common/q_shared.cpp
)

mkdir -p "$out/corpus"

"$cxx" "${flags[@]}" "${sources[@]}" -o "$out/fuzz_msg"

# A few seeds so that every target is reached from the first run.
printf '\x00\x00'                         > "$out/corpus/seed-readers"
printf '\x0a\xff\xff\xff\xff\x01'         > "$out/corpus/seed-trace"
printf '\x02\x0c\x00\x01\x00\x00\x00\x01\x00\x61\x62\x63\x64\x65\x66' > "$out/corpus/seed-server"
printf '\x03\x0f\x00\x02\x00\x00\x80\x00\x00\x00\x00\x05\x00hello' > "$out/corpus/seed-client"
# A message in two fragments (1300 + 5 bytes), client to server.
python3 - "$out/corpus/seed-fragments" <<'PY'
import struct, sys
def fragment(start, payload):
    packet = struct.pack('<IHIH', 3 | 0x80000000, 1, start, len(payload)) + payload
    return struct.pack('<H', len(packet)) + packet
data = bytes([2]) + fragment(0, bytes(range(256)) * 5 + bytes(20)) + fragment(1300, b'\x01\x02\x03\x04\x05')
open(sys.argv[1], 'wb').write(data)
PY

"$out/fuzz_msg" -max_total_time="$seconds" -runs=5000000 -max_len=8192 \
  -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$out/" "$out/corpus"
