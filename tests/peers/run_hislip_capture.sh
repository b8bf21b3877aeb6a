#!/usr/bin/env bash
# Runs the Python HiSLIP client against a server on 127.0.0.1:PORT while
# tshark captures the loopback interface, then decodes the capture as HiSLIP.
# Prints the client's JSON line; fails when the client fails, when the capture
# holds no HiSLIP message, or when tshark finds a malformed packet or an
# expert error. Needs root for the capture.
# Usage: run_hislip_capture.sh PORT SUBADDRESS REQUEST OUTPUT_DIR
set -u
port=$1 subaddress=$2 request=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
capture="$out/hislip.pcapng"
log="$out/tshark-capture.log"
rm -f "$capture" "$log"

timeout 90 tshark -i lo -f "tcp port $port" -w "$capture" -q 2> "$log" &
tshark_pid=$!
# Wait, bounded, until the capture runs. tshark says "Capturing on" as soon
# as it has started its capture child; the child creates the file only once
# the interface and its filter are set.
for _ in $(seq 1 300); do
  [ -e "$capture" ] && break
  sleep 0.1
done
if [ ! -e "$capture" ]; then
  echo "tshark did not start:"; cat "$log"; kill "$tshark_pid" 2>/dev/null; exit 3
fi

# Whether the capture file holds every connection's end, from both sides: the
# capture writes what it has read at intervals, and a busy machine can leave
# the last packets unread for a while.
capture_complete() {
  tshark -r "$capture" -Y "tcp.flags.fin == 1 || tcp.flags.reset == 1 || tcp.flags.syn == 1" \
    -T fields -e tcp.stream -e tcp.srcport -e tcp.flags.syn 2>/dev/null |
    awk -v port="$port" '
      $3 == 1 || $3 == "True" { streams[$1] = 1; next }
      $2 == port { server[$1] = 1; next }
      { client[$1] = 1 }
      END {
        n = 0
        for (s in streams) { n++; if (!(s in server) || !(s in client)) exit 1 }
        exit n > 0 ? 0 : 1
      }'
}

timeout 30 /usr/bin/python3 "$here/hislip_client.py" 127.0.0.1 "$port" "$subaddress" "$request"
client=$?
# Bounded: a capture that misses the end still gets decoded below.
for _ in $(seq 1 100); do
  capture_complete && break
  sleep 0.2
done
kill -INT "$tshark_pid" 2>/dev/null
wait "$tshark_pid" 2>/dev/null
[ "$client" -eq 0 ] || exit 4

decode=(timeout 30 tshark -r "$capture" -d "tcp.port==$port,hislip")
messages=$("${decode[@]}" -Y hislip -T fields -e hislip.messagetype | wc -l)
bad=$("${decode[@]}" -Y "_ws.malformed || _ws.expert.severity == error" | wc -l)
echo "hislip packets: $messages, malformed or expert errors: $bad"
[ "$messages" -gt 0 ] || exit 5
[ "$bad" -eq 0 ] || { "${decode[@]}" -Y "_ws.malformed || _ws.expert.severity == error" -V | head -60; exit 6; }
exit 0
