#!/usr/bin/env bash
# Makes the seed files of the dib, rtpunpack, langtable, netsource, versionreply, sfx, yuv and
# mp4meta targets with real tools (ffmpeg, GStreamer, zip, curl against a real HTTP server, the
# player's own language library) into fuzz/corpus/TARGET/. Seeds are named by what made them;
# running it again rewrites the same names.
#   fuzz/seeds/make_seeds.sh [BUILD_DIR]   (default build; needs the built language library)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
corpus=$top/fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${http:-}" ] && kill "$http" 2>/dev/null || true' EXIT
ff() { ffmpeg -loglevel error -nostdin -y "$@"; }
mkdir -p "$corpus"/{dib,rtpunpack,langtable,netsource,versionreply,sfx,yuv,mp4meta}

# --- dib: BMP files from ffmpeg's BMP encoder in each pixel format it writes.
for fmt in bgr24 bgra rgb565le rgb555le pal8 rgb8 gray monob; do
  ff -f lavfi -i testsrc=size=18x10 -frames:v 1 -pix_fmt $fmt "$corpus/dib/ffmpeg_$fmt.bmp"
done

# --- yuv: 7 header bytes (width, height, rate, layout, output format, position, steps), then
# frames from ffmpeg's raw video output.
ff -f lavfi -i testsrc=size=16x12:rate=5 -frames:v 3 -pix_fmt yuv420p -f rawvideo "$work/i420.yuv"
ff -f lavfi -i testsrc=size=16x12:rate=5 -frames:v 3 -pix_fmt yuyv422 -f rawvideo "$work/yuy2.yuv"
hdr() { printf "$(printf '\\x%02x' "$@")"; }
for f in 0 2 3 4; do
  { hdr 16 12 5 2 $f 3 0x5a; cat "$work/i420.yuv"; } > "$corpus/yuv/ffmpeg_i420_16x12_out$f.bin"
done
{ hdr 16 12 5 1 2 1 0xa5; cat "$work/yuy2.yuv"; } > "$corpus/yuv/ffmpeg_yuy2_16x12.bin"
{ hdr 15 11 5 2 3 0 0xff; head -c 700 "$work/i420.yuv"; } > "$corpus/yuv/ffmpeg_i420_odd_cut.bin"

# --- mp4meta: MP4 and 3GP files with user data (3GP gets the 3GPP asset boxes).
ff -f lavfi -i testsrc=size=128x96:rate=10 -f lavfi -i sine=r=8000 -t 0.3 -c:v mpeg4 -c:a aac \
  -metadata title="Fuzz title" -metadata comment="A comment" -metadata copyright="(c) nobody" \
  "$corpus/mp4meta/ffmpeg_mpeg4_aac_meta.mp4"
ff -f lavfi -i testsrc=size=128x96:rate=10 -f lavfi -i sine=r=8000 -t 0.3 -c:v h263 -c:a aac -ar 8000 \
  -metadata title="标题" -metadata description="描述" -metadata copyright="版权" -metadata year=2026 \
  "$corpus/mp4meta/ffmpeg_h263_3gpp_assets.3gp"
ff -f lavfi -i testsrc=size=128x96:rate=10 -t 0.3 -c:v mpeg4 -bf 2 -movflags +faststart \
  "$corpus/mp4meta/ffmpeg_bframes_faststart.mp4"
gst-launch-1.0 -q videotestsrc num-buffers=3 ! video/x-raw,width=128,height=96 ! avenc_mpeg4 ! \
  mp4mux ! filesink location="$corpus/mp4meta/gst_mp4mux.mp4"

# --- versionreply: whole replies (headers, empty line, body) of a real HTTP server, via curl.
mkdir -p "$work/www"
printf '3.2\r\n' > "$work/www/ver.txt"; printf '  4.05e0 beta\n' > "$work/www/ver2.txt"
printf '<html>3.1</html>\n' > "$work/www/page.html"
port=$((20000 + RANDOM % 20000))
( cd "$work/www" && exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 ) >/dev/null 2>&1 &
http=$!
for i in $(seq 100); do curl -s "http://127.0.0.1:$port/" >/dev/null && break; sleep 0.1; done
for f in ver.txt ver2.txt page.html missing.txt; do
  curl -si "http://127.0.0.1:$port/$f" > "$corpus/versionreply/http_server_${f%.*}.txt" || true
done
kill "$http"; http=

# --- sfx: payloads as zip and our own arcpk write them.
mkdir -p "$work/zip/KelvoVU4-3ZErir/skin"
ff -f lavfi -i testsrc=size=128x96:rate=10 -t 0.2 -c:v mpeg4 "$work/zip/movie.mp4"
printf 'player\n' > "$work/zip/KelvoVU4-3ZErir/KelvoVU4-3ZErir"; chmod 755 "$work/zip/KelvoVU4-3ZErir/KelvoVU4-3ZErir"
printf 'skin\n' > "$work/zip/KelvoVU4-3ZErir/skin/a.txt"
ln -s ../movie.mp4 "$work/zip/KelvoVU4-3ZErir/link"
( cd "$work/zip" && zip -q -r "$corpus/sfx/zip_player_and_movie.zip" movie.mp4 KelvoVU4-3ZErir -x 'KelvoVU4-3ZErir/link' \
  && zip -q -r -y "$corpus/sfx/zip_with_symlink.zip" movie.mp4 KelvoVU4-3ZErir \
  && zip -q -0 "$corpus/sfx/zip_stored_movie_only.zip" movie.mp4 )
/usr/bin/python3 - "$corpus/sfx/python_zipfile_dotdot.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("../escape.mp4", b"x" * 10)
    z.writestr("ok.3GP", b"y" * 10)
PY

# --- rtpunpack and netsource: RTP payloads the ffmpeg CLI sends (MP4V-ES, mpeg4-generic with
# several AUs per packet, MP4A-LATM), captured on loopback.
ff -f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=r=16000 -t 1 -c:v mpeg4 -g 10 -c:a aac -ac 1 \
  "$work/clip.mp4"
/usr/bin/python3 "$top/fuzz/seeds/rtp_payloads.py" "$work/clip.mp4" "$corpus/rtpunpack" "$corpus/netsource"
# --- langtable: the player's Simplified Chinese library, whole and cut short.
g++ -std=c++20 -I"$top" "$top/fuzz/seeds/langtable_seed.cpp" -ldl -o "$work/langtable_seed"
lib=$(find "$build/app" -name 'vistrelPlayer_*.so' | head -1)
"$work/langtable_seed" "$lib" "$corpus/langtable/library_zh.bin"
head -c 600 "$corpus/langtable/library_zh.bin" > "$corpus/langtable/library_zh_cut.bin"

echo "seeds written under $corpus"
