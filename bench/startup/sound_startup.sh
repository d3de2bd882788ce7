#!/usr/bin/env bash
# Start-up time of the player (on a movie with sound) and of zu, from start to the first visible
# window, on a virtual X server of its own, in three sound set-ups of the machine:
#   none     no sound device at all (a private ALSA configuration without devices): the floor
#   absent   the machine's own ALSA configuration (pulse plugin included) and no PulseAudio server
#   server   the same with a PulseAudio server running (null sink) for this user
# Prints the median of RUNS starts for each, and each set-up's difference to "none": what the
# sound set-up costs at start.
#   bench/startup/sound_startup.sh [BUILD_DIR] [RUNS]     (default build, 5)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
runs=${2:-5}
app=$build/app
player=$app/KelvoVU4-3ZErir/KelvoVU4-3ZErir
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

ffmpeg -loglevel error -nostdin -y -f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=r=44100 -t 5 \
  -c:v mpeg4 -c:a aac "$work/clip.mp4"
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
pids+=($!)
read -r display <&3
export DISPLAY=:$display QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=0
mkdir -p "$work/home" "$work/runtime" "$work/config" "$work/none"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
unset PULSE_SERVER PULSE_CLIENTCONFIG ALSA_CONFIG_PATH JACK_DEFAULT_SERVER
printf '[HKEY_CURRENT_USER\\SOFTWARE\\Kelvo\\zu]\nVersionServer=http://127.0.0.1:9\n' > "$work/config/zu.ini"
printf '# no devices\n' > "$work/none/alsa.conf"

# Milliseconds from start to the program's first visible window.
startOnce() {
  local t0 t1 pid
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "program ended before its window" >&2; return 1; fi
    sleep 0.005
  done
  t1=$(date +%s%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $(( (t1 - t0) / 1000000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A result
for setup in none absent server; do
  envs=(HOME="$HOME")
  case $setup in
    none) envs+=(ALSA_CONFIG_PATH="$work/none/alsa.conf") ;;
    server)
      pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
        --load="module-native-protocol-unix" --load="module-null-sink" >/dev/null 2>&1 &
      pids+=($!)
      for i in $(seq 200); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.05; done
      [ -S "$XDG_RUNTIME_DIR/pulse/native" ] || { echo "no PulseAudio server came up" >&2; exit 1; } ;;
  esac
  result[player_$setup]=$(for i in $(seq "$runs"); do env "${envs[@]}" bash -c "$(declare -f startOnce); startOnce '$player' '$work/clip.mp4'"; done | median)
  result[zu_$setup]=$(for i in $(seq "$runs"); do env "${envs[@]}" bash -c "$(declare -f startOnce); startOnce '$app/zu'"; done | median)
done
printf '%-8s %12s %12s %12s %14s %14s\n' program none absent server "absent-none" "server-none"
for p in player zu; do
  n=${result[${p}_none]} a=${result[${p}_absent]} s=${result[${p}_server]}
  printf '%-8s %10s ms %10s ms %10s ms %+11d ms %+11d ms\n' "$p" "$n" "$a" "$s" $((a - n)) $((s - n))
done
