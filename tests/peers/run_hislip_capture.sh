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
rm -f "$capture"

timeout 60 tshark -i lo -f "tcp port $port" -w "$capture" -q 2> "$out/tshark-capture.log" &
tshark_pid=$!
# Wait, bounded, until the capture runs.
for _ in $(seq 1 100); do
  grep -q "Capturing on" "$out/tshark-capture.log" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q "Capturing on" "$out/tshark-capture.log"; then
  echo "tshark did not start:"; cat "$out/tshark-capture.log"; kill "$tshark_pid" 2>/dev/null; exit 3
fi

timeout 30 /usr/bin/python3 "$here/hislip_client.py" 127.0.0.1 "$port" "$subaddress" "$request"
client=$?
sleep 0.5   # let the capture take the last packets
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
