#!/usr/bin/env bash
# The sample's road against the local gateway, with a frame limit: the version answer, the channel's
# connect, the echo and the close appear in order, and the run ends with status 0.
#   SampleRoadTest.sh SAMPLE_ROAD QVGATEWAY QVCLIENT PACKAGE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/SampleTestLib.sh"
sample_setup "$@"

sample_run --fast --frames 3000
sample_expect_in_order '[netdemo] version answer: {"vsn":"0.1.0","cdnUrl":["http://127.0.0.1:7100/cdn/"' \
                       '[WNetChannel] ConnectedEvent?.Invoke();' \
                       '[netdemo] echo received on (1, 1): 13 bytes, same bytes' \
                       '[netdemo] channel closed' \
                       '[main] quitting after'
echo "sample road: ok"
