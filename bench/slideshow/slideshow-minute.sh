#!/bin/sh
# zu's slideshow over a minute, measured from outside: the real program on a virtual X server,
# 20 photos of 1600 x 1200 in album 1, no sound device, the effects as a new user has them (mixed).
# zu's CPU time and RSS come from /proc/<pid> at the start and the end of the minute, after a
# warm-up of one round over the photos and some seconds more; RSS is also read every 10 s.
# Beside it, ffmpeg's xfade doing a minute of 800 x 600 fade, timed inside ffmpeg (-benchmark)
# less the same graph without xfade, so its start-up and decoding never count:
# once at 25 frames a second, once at the rate of zu's own fade steps (256 per 2.666 s tick).
#
#   bench/slideshow/slideshow-minute.sh [app folder, default build/app] [seconds, default 60]
#                                       [warm-up after the first round, default 15]
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
app=${1:-$top/build/app}
secs=${2:-60}
warm=${3:-15}
[ -x "$app/zu" ] || { echo "no zu in $app: build first (scripts/build)" >&2; exit 1; }
for tool in xvfb-run xdotool ffmpeg; do
  command -v $tool >/dev/null || { echo "$tool is not installed (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d)
cleanup() {
  # zu first (its X server ends with xvfb-run), then the runner; nothing is left running.
  # (Under set -e a kill of a program already gone would end the clean-up here.)
  touch "$work/stop" 2>/dev/null || true
  [ -n "${zu:-}" ] && kill "$zu" 2>/dev/null || true
  [ -n "${runner:-}" ] && kill "$runner" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

cp -a "$app" "$work/app"
mkdir -p "$work/app/JPG/1" "$work/home/config" "$work/stills"
# Album 1 holds the 20 photos only, and none of their standard pictures is made yet.
rm -f "$work/app/JPG/1/"* "$work/app/jpg-s/"*.bmp
for i in $(seq 1 20); do
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=s=1600x1200,hue=h=$((i * 18))" -frames:v 1 -q:v 3 \
    "$work/app/JPG/1/p$(printf %02d "$i").jpg"
done
# The version check goes to a closed port; no sound server, and no device for the music.
printf '[HKEY_CURRENT_USER\\SOFTWARE\\Kelvo\\zu]\nVersionServer=http://127.0.0.1:9\n' >"$work/home/config/zu.ini"
printf 'autospawn = no\n' >"$work/home/pulse-client.conf"

cat >"$work/run.sh" <<'EOS'
"$1" & zu=$!
for i in $(seq 600); do xdotool search --onlyvisible --name '^zu$' >/dev/null 2>&1 && break; sleep 0.2; done
echo "$zu" >"$2/zu.pid"
# The X server's pid, to tell its share apart.
pgrep -P "$PPID" Xvfb >"$2/xvfb.pid" || true
while [ ! -e "$2/stop" ] && kill -0 $zu 2>/dev/null; do sleep 0.5; done
kill $zu
EOS
HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" PULSE_SERVER=unix:/nonexistent \
  PULSE_CLIENTCONFIG="$work/home/pulse-client.conf" QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=0 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" sh "$work/run.sh" "$work/app/zu" "$work" \
  >"$work/zu.log" 2>&1 &
runner=$!
for i in $(seq 600); do [ -s "$work/zu.pid" ] && break; sleep 0.2; done
[ -s "$work/zu.pid" ] || { echo "zu did not start; its output:" >&2; cat "$work/zu.log" >&2; exit 1; }
zu=$(cat "$work/zu.pid")
xvfb=$(cat "$work/xvfb.pid" 2>/dev/null || true)
hz=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

rssup=$(rss "$zu")
# The warm-up covers the first round: each photo's standard picture is composed the first time
# it is shown, and RSS grows over that one-time work and then stays level round after round
# (measured over four minutes, also with one malloc arena), so it is no growth of the slideshow. The round ends when the last photo's standard picture
# is written; the warm-up goes on from there.
tshown=$(date +%s.%N)
for i in $(seq 1200); do [ -e "$work/app/jpg-s/1-20.bmp" ] && break; sleep 0.5; done
[ -e "$work/app/jpg-s/1-20.bmp" ] || { echo "zu never composed its last photo; its output:" >&2; cat "$work/zu.log" >&2; exit 1; }
round=$(awk -v a="$tshown" -v b="$(date +%s.%N)" 'BEGIN {printf "%.0f", b - a}')
rssround=$(rss "$zu")
sleep "$warm"
[ -e "/proc/$zu/stat" ] || { echo "zu ended early; its output:" >&2; cat "$work/zu.log" >&2; exit 1; }
cpu0=$(ticks "$zu"); rss0=$(rss "$zu"); x0=${xvfb:+$(ticks "$xvfb")}
t0=$(date +%s.%N)
# RSS every 10 s of the measurement, to tell growth that goes on from growth that levels off.
samples=""
left=$secs
while [ "$left" -gt 0 ]; do
  step=$((left < 10 ? left : 10))
  sleep "$step"; left=$((left - step))
  samples="$samples $(rss "$zu")"
done
cpu1=$(ticks "$zu"); rss1=$(rss "$zu"); x1=${xvfb:+$(ticks "$xvfb")}
t1=$(date +%s.%N)
touch "$work/stop"
wait "$runner" 2>/dev/null || true
runner=

# ffmpeg: two of the same photos, 800 x 600, looped stills at the given rate, one thread.
ffmpeg -loglevel error -y -i "$work/app/JPG/1/p01.jpg" -vf scale=800:600 "$work/stills/a.png"
ffmpeg -loglevel error -y -i "$work/app/JPG/1/p02.jpg" -vf scale=800:600 "$work/stills/b.png"
ffcpu() {   # rate, with (1) or without (0) xfade: ffmpeg's own user + system seconds
  rate=$1; frames=$(awk -v r="$rate" -v s="$secs" 'BEGIN {printf "%d", r * s}')
  inputs="format=gbrp,loop=loop=$((frames - 1)):size=1:start=0,setpts=N/($rate*TB)"
  if [ "$2" = 1 ]; then
    graph="[0]$inputs[a];[1]$inputs[b];[a][b]xfade=transition=fade:duration=$secs:offset=0[v]"
  else
    graph="[0]$inputs[a];[1]$inputs[b];[a]null[v];[b]nullsink"
  fi
  ffmpeg -hide_banner -nostats -benchmark -threads 1 -filter_complex_threads 1 \
    -framerate "$rate" -i "$work/stills/a.png" -framerate "$rate" -i "$work/stills/b.png" \
    -filter_complex "$graph" -map '[v]' -f null - 2>&1 |
    sed -n 's/.*utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' | awk '{print $1 + $2}'
}
fade() { awk -v a="$(ffcpu "$1" 1)" -v b="$(ffcpu "$1" 0)" 'BEGIN {d = a - b; if (d < 0) d = 0; print d}'; }
ff25=$(fade 25)
ffzu=$(fade 96)

awk -v c0="$cpu0" -v c1="$cpu1" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v r0="$rss0" -v r1="$rss1" -v ru="$rssup" -v rr="$rssround" -v round="$round" -v warm="$warm" -v samples="$samples" \
    -v x0="${x0:-}" -v x1="${x1:-}" -v f25="$ff25" -v fzu="$ffzu" -v secs="$secs" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
BEGIN {
  wall = t1 - t0; zu = (c1 - c0) / hz / wall * 100
  printf "zu slideshow, %d s after warm-up, 20 photos of 1600 x 1200, mixed effects, no sound device:\n", wall
  printf "  zu CPU            %6.2f %% of a core   (goal <= 5 %%)\n", zu
  if (x0 != "") printf "  X server CPU      %6.2f %% of a core\n", (x1 - x0) / hz / wall * 100
  printf "  zu RSS            %6.1f MB at start, %6.1f MB at end (%+.1f MB)\n", r0 / 1024, r1 / 1024, (r1 - r0) / 1024
  printf "  zu RSS            %6.1f MB when shown, %6.1f MB after the first round (%d s), then %d s warm-up\n", ru / 1024, rr / 1024, round, warm
  n = split(samples, s, " "); line = ""
  for (i = 1; i <= n; ++i) line = line sprintf(" %.1f", s[i] / 1024)
  printf "  zu RSS every 10 s%s MB\n", line
  f25p = f25 / secs * 100; fzup = fzu / secs * 100
  printf "ffmpeg xfade fade, 800 x 600, the same %d s, one thread, inside ffmpeg less the graph without xfade:\n", secs
  printf "  at 25 frames/s    %6.2f %% of a core\n", f25p
  printf "  at 96 frames/s    %6.2f %% of a core   (zu draws 256 fade steps per 2.666 s tick)\n", fzup
  if (f25p > 0) printf "ratio zu / xfade at 25 frames/s = %.2f\n", zu / f25p
  if (fzup > 0) printf "ratio zu / xfade at 96 frames/s = %.2f\n", zu / fzup
  printf "load average at the end: %s\n", load
}'
