#!/bin/sh
# Plays the sample game under brn-debug-peer driven by commands.txt.
# Arguments: the player, the peer, a scratch folder, then optionally the
# peer's command file (commands.txt) and the folder the peer runs in (the
# game's folder).
# The player's debugger port is fixed: in a network namespace of its own,
# with its own loopback, no other test run on the machine holds it. Where no
# namespace can be had the machine's port serves.
if [ -z "$BRN_DEBUG_PEER_OWN_NETWORK" ] && unshare -rn ip link set lo up 2>/dev/null; then
  BRN_DEBUG_PEER_OWN_NETWORK=1 exec unshare -rn sh -c 'ip link set lo up && exec sh "$0" "$@"' "$0" "$@"
fi
player=$1
peer=$2
scratch=$3
here=$(cd "$(dirname "$0")" && pwd)
commands=${4:-$here/commands.txt}
peer_dir=${5:-$here}
mkdir -p "$scratch" "$peer_dir"
# The peer answers the player's file questions from the folder it runs in.
(cd "$peer_dir" && exec "$peer" "$commands") >"$scratch/peer.txt" 2>&1 &
peer_pid=$!
cd "$here" && ASAN_OPTIONS=detect_leaks=0 "$player" -w -deb 127.0.0.1: -fr 3 -lf "$scratch/player.log" \
    -sp "$scratch/sp" game.xml >/dev/null 2>&1
status=$?
wait $peer_pid
peer_status=$?
cat "$scratch/peer.txt"
echo "player status $status, peer status $peer_status"
