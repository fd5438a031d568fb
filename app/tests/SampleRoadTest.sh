#!/usr/bin/env bash
# The sample's road against the local gateway, with a frame limit: the version answer, the channel's
# connect, the echo and the close appear in order, and the run ends with status 0.
#   SampleRoadTest.sh SAMPLE_ROAD QVGATEWAY QVCLIENT PACKAGE
set -uo pipefail
road=$1 gateway=$2 client=$3 package=$4
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$road" "$gateway" "$client" "$package" "$work/data" 0 --fast --frames 3000 > "$work/log" 2>&1
status=$?
if [[ $status -ne 0 ]]; then
    cat "$work/log"
    echo "FAILED: exit status $status"
    exit 1
fi
at=1
for wanted in '[netdemo] version answer: {"vsn":"0.1.0","cdnUrl":["http://127.0.0.1:7100/cdn/"' \
              '[WNetChannel] ConnectedEvent?.Invoke();' \
              '[netdemo] echo received on (1, 1): 13 bytes, same bytes' \
              '[netdemo] channel closed' \
              '[main] quitting after'; do
    found=$(tail -n "+$at" "$work/log" | grep -n -F -m1 -- "$wanted" | cut -d: -f1)
    if [[ -z "$found" ]]; then
        cat "$work/log"
        echo "FAILED: missing, or out of order: $wanted"
        exit 1
    fi
    at=$((at + found))
done
echo "sample road: ok"
