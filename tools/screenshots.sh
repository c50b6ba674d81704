#!/usr/bin/env bash
# Pictures of every screen at 800 x 600, 1280 x 720 and 1920 x 1080, for looking at: the real client
# in a private Xvfb as large as its window, played with xdotool against the development server on
# 127.0.0.1 (its list, news and LAN answer too), whose bots stand in a row before the player, each in
# a pose of its own (with the gun, dead, crouched, sprinting, looking up, the spade, a block, a grenade).
#   tools/screenshots.sh [OUT_DIR]     (default build/shots; the build must exist: ./run or ./test)
# Writes <screen>_<W>x<H>.png: browser, team_choice, weapon_choice, playing, scoreboard_scoped,
# game_menu, explosion (the flash), explosion_smoke, bodies
# (closer to the row). Nothing leaves the machine; everything it starts ends with it.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build/shots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
map=$(ls build/game/maps/*.vxl 2>/dev/null | head -n 1 || true)
[ -x build/game/tarnwick ] && [ -x build/tarnwick-devserver ] && [ -n "$map" ] || {
  echo "Build first (./run --version or ./test)" >&2
  exit 1
}
map=$root/$map
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (./test installs it)" >&2; exit 1; }
done

port=${TW_SHOTS_PORT:-32960}
turn=${TW_SHOTS_TURN:-400} # mouse pixels to the right before the grenade's throw
work=$(mktemp -d /tmp/tw-shots-XXXXXX)
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

# A list of several servers besides the local one, as a busy list has them: their addresses do not
# answer, so their pings stay empty.
list_json() {
  local local_entry='{"name":"Local match (bots)","identifier":"vxa://127.0.0.1:'$port'","map":"generated","game_mode":"ctf","country":"LAN","players_current":8,"players_max":32,"latency":0}'
  local others=""
  local names=("Castle siege 24/7" "Tiny island" "Hallway arena" "Classic CTF" "Bridges and towers")
  for i in "${!names[@]}"; do
    others+=',{"name":"'"${names[$i]}"'","identifier":"vxa://127.0.0.'$((i + 2))':32887","map":"map'$i'","game_mode":"'$([ $((i % 2)) = 0 ] && echo ctf || echo tc)'","country":"DE","players_current":'$((i * 5))',"players_max":32,"latency":'$((40 + i * 30))'}'
  done
  echo "[$local_entry$others]"
}

start_xvfb() { # width height
  local file=$work/display
  : >"$file"
  Xvfb -displayfd 1 -screen 0 "${1}x${2}x24" -nolisten tcp -noreset >"$file" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.05; done
  [ -s "$file" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$file")"
}

start_server() {
  local log=$work/devserver.log
  : >"$log"
  build/tarnwick-devserver --port "$port" --map "$map" --http-port 0 --name "Local match (bots)" \
    --bots 8 --bot-script pose --spawn-spread 0 --list-json "$(list_json)" 2>"$log" &
  pids+=($!)
  http=""
  for _ in $(seq 200); do
    http=$(sed -n 's/.*devserver: HTTP on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n 1)
    grep -q "devserver: serving" "$log" && [ -n "$http" ] && return 0
    sleep 0.05
  done
  cat "$log" >&2
  exit 1
}

start_client() { # width height [args...]
  local w=$1 h=$2
  shift 2
  local home=$work/home-${w}x$h
  mkdir -p "$home"
  [ -f "$home/config.ini" ] || printf '[client]\nxres = %s\nyres = %s\n%b' "$w" "$h" "${TW_SHOTS_CONFIG:-}" >"$home/config.ini"
  (cd build/game && exec ./tarnwick --home "$home" --serverlist-host "http://127.0.0.1:$http" \
    --services-host "http://127.0.0.1:$http" --news-page "" --download-page "" \
    --lan-broadcast 127.0.0.1 --lan-port "$port" "$@" >"$work/client.log" 2>&1) &
  client=$!
  pids+=($client)
  for _ in $(seq 100); do xdotool search --name . >/dev/null 2>&1 && break; sleep 0.1; done
}

shot() { # name size
  import -window root "$out/${1}_$2.png"
}

key() { xdotool key --delay 60 "$@"; }

# TW_SHOTS_SIZES: the window sizes, for example "800x600" alone; TW_SHOTS_CONFIG: more lines of the
# client's [client] settings, for example "show_fps = 1\n".
for size in ${TW_SHOTS_SIZES:-800x600 1280x720 1920x1080}; do
  w=${size%x*} h=${size#*x}
  start_xvfb "$w" "$h"
  start_server
  # The browser: the list, the pings and the LAN answer come in within a few seconds.
  start_client "$w" "$h"
  sleep 5
  shot browser "$size"
  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true

  start_client "$w" "$h" "-vxa://127.0.0.1:$port"
  sleep 4
  shot team_choice "$size"
  key 1
  sleep 1
  shot weapon_choice "$size"
  key 1
  sleep 3 # spawned, the bots take their places
  shot playing "$size"
  # The scoreboard held open while aiming through the scope.
  xdotool keydown Tab mousedown 3
  sleep 0.8
  shot scoreboard_scoped "$size"
  xdotool mouseup 3 keyup Tab
  sleep 0.3
  key Escape
  sleep 0.6
  shot game_menu "$size"
  key Escape
  sleep 0.5
  # A grenade thrown ahead: the pin taken with the press, thrown at the release (a throw needs the
  # button held a moment); its fuse burns three seconds from the press.
  # Turned away from the row first, so that the blast lies in the open.
  key 4
  xdotool mousemove_relative -- "$turn" 0
  sleep 0.8
  xdotool mousedown 1
  sleep 0.8
  xdotool mouseup 1
  sleep 1.9
  # Pictures as fast as the X server hands them out for a second and a half around the blast (the
  # flash lasts a fifth of a second): the one with the most of the flash's yellow above the counters
  # is explosion, the last one explosion_smoke.
  start=${EPOCHREALTIME/./}
  frames=0
  while [ $(( ${EPOCHREALTIME/./} - start )) -lt 1500000 ] && [ $frames -lt 60 ]; do
    frames=$((frames + 1))
    import -window root "bmp:$work/burst_$frames.bmp"
  done
  best=1 most=-1
  for n in $(seq "$frames"); do
    yellow=$(convert "$work/burst_$n.bmp" -crop "${w}x$((h * 3 / 4))+0+0" +repage -resize 50% \
      -fx '(r>0.7&&g>0.5&&r>b+0.25)?1:0' -format '%[fx:round(mean*w*h)]' info:)
    [ "$yellow" -gt "$most" ] && best=$n most=$yellow
  done
  convert "$work/burst_$best.bmp" "$out/explosion_$size.png"
  convert "$work/burst_$frames.bmp" "$out/explosion_smoke_$size.png"
  [ -n "${TW_SHOTS_KEEP_BURST:-}" ] && cp "$work"/burst_*.bmp "$out"/ 2>/dev/null
  rm -f "$work"/burst_*.bmp
  xdotool mousemove_relative -- "-$turn" 0
  sleep 1.5
  # Closer to the row: the body on the ground, the spade and the block in the others' hands.
  key 1
  xdotool keydown w
  sleep 0.4
  xdotool keyup w
  sleep 1
  shot bodies "$size"
  stop_all
done
echo "Pictures in $out"
