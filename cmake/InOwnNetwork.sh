#!/bin/sh
# Runs a test that binds fixed ports (5045, 5145, 4880, 48810) in a network
# namespace of its own, with its loopback interface up, where the tests run as
# root and "unshare -n" works; anything else on the machine that holds those
# ports then cannot disturb it. Elsewhere the test runs in the host's network,
# as before. The first line of the output says which.
#   InOwnNetwork.sh <program> [arguments...]
if [ "$(id -u)" = 0 ] && unshare -n sh -c 'ip link set lo up' >/dev/null 2>&1; then
    echo "fixed ports: in a network namespace of its own"
    exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
echo "fixed ports: in the host's network (no network namespace: needs root and unshare -n)"
exec "$@"
