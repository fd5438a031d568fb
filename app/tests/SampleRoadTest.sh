#!/usr/bin/env bash
# The sample's road against the local gateway, frames back to back: the version answer, the channel's connect,
# the echo and the close appear in order, then the page step finds its page's child, enters the page and the
# road's end closes it; the scripts quit on their own (the road ends on its steps, not on a frame count) and
# the run ends with status 0.
#   SampleRoadTest.sh SAMPLE_ROAD QVGATEWAY QVCLIENT PACKAGE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/SampleTestLib.sh"
sample_setup "$@"

sample_run --fast
sample_expect_in_order '[netdemo] version answer: {"vsn":"0.1.0","cdnUrl":["http://127.0.0.1:7100/cdn/"' \
                       '[WNetChannel] ConnectedEvent?.Invoke();' \
                       '[netdemo] echo received on (1, 1): 13 bytes, same bytes' \
                       '[netdemo] channel closed' \
                       '[main] page 0 child Title found' \
                       '[main] page 0 entered' \
                       '[main] page 0 closed' \
                       '[main] road ended' \
                       '[main] quitting after'
echo "sample road: ok"
