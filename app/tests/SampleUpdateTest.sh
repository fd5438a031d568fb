#!/usr/bin/env bash
# The sample's content update end to end, frames back to back: the version answer names the update on the
# local content server (two prefixes over TLS), the update step prints progress lines up to 100% and the
# group completions, restarts into the downloaded scripts, which log "sample content" with the update's
# version and take the road on from the login step to its end (status 0). A second run on the same data
# folder starts on the downloaded scripts, finds everything current (-2) and fetches no content file or list,
# only the servers' speed check. That run is paced in real time: the race's time limit runs on the frame
# clock, which frames back to back can outrun before a TLS handshake ends, so the race is checked there.
#   SampleUpdateTest.sh SAMPLE_ROAD QVGATEWAY QVCLIENT PACKAGE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/SampleTestLib.sh"
sample_setup "$@"
vsn=$(head -n 1 "$(dirname "$package")/update/version")

sample_run --fast
sample_expect_in_order "[update] version answer: {\"isSuccess\":true,\"errorMsg\":\"\",\"vsn\":\"$vsn\",\"cdnUrl\":[\"https://127.0.0.1:" \
                       '[update] state 5' \
                       '[update] group 1 completed' \
                       '[update] group 2 completed' \
                       '[update] [####################] 100% ' \
                       '[update] update complete, restarting' \
                       '[AppMain] HotUpdateRestart' \
                       '[main] HotUpdateRestart' \
                       "sample content $vsn" \
                       '[main] road step logindemo' \
                       '[main] road ended'
# The last group's completion and the 100% line come in either order, as the frames and the transfers run.
sample_expect_in_order '[update] group 2 completed' '[update] group 3 completed' '[update] update complete, restarting'
grep -q -E '^\[Log\] \[update\] \[#+-+\] [0-9]+% [0-9.]+[KM]?B/5\.[0-9]+MB [0-9.]+[KM]?B/S$' "$work/log" ||
    sample_fail "no progress line part of the way"

mv "$work/log" "$work/first.log"
sample_run
sample_expect_in_order "sample content $vsn" \
                       '[main] road step updatedemo' \
                       '[update] already up to date' \
                       '[main] road step updatedemo ended' \
                       '[main] road ended'
fetched=$(grep -F '[qvcontentserver] ' "$work/log" | grep -v -F '"path":"/speed_check.bin"' || true)
[[ -z "$fetched" ]] || sample_fail "the second run fetched more than the speed check: $fetched"
grep -q -F '"path":"/speed_check.bin"' "$work/log" || sample_fail "the content servers were not raced"
echo "sample update: ok"
