#!/usr/bin/env bash
# The sample's content update killed while its large file downloads (the content server paced), then run
# again on the same data folder: the second run asks for the rest of that file by ranges that start where
# the first run's stopped, not where its slices began, restarts into the downloaded scripts and ends its road.
#   SampleUpdateResumeTest.sh SAMPLE_ROAD QVGATEWAY QVCLIENT PACKAGE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/SampleTestLib.sh"
sample_setup "$@"
update="$(dirname "$package")/update"
vsn=$(head -n 1 "$update/version")
large=$(ls -S "$update/served" | head -n 1)
echo "{\"faults\": [{\"method\": \"GET\", \"path\": \"/$large\", \"rateBytesPerSecond\": 400000}]}" > "$work/faults.json"

road_options=(--kill-on-line '[update] group 1 completed' --kill-after-seconds 2 --content-faults "$work/faults.json")
sample_run --fast
grep -q -F 'sample-road: killed the client' "$work/log" || sample_fail "the client was not killed mid-update"
starts() {
    grep -F "[qvcontentserver] " "$1" | grep -F "\"path\":\"/$large\"" |
        sed -n 's/.*"range":"bytes=\([0-9]*\)-.*/\1/p' | sort -u
}
first=$(starts "$work/log")
[[ -n "$first" ]] || sample_fail "the large file was not asked for by ranges before the kill"
mv "$work/log" "$work/first.log"

road_options=()
sample_run --fast
sample_expect_in_order '[update] update complete, restarting' "sample content $vsn" '[main] road ended'
resumed=$(comm -13 <(echo "$first") <(starts "$work/log"))
[[ -n "$resumed" ]] || sample_fail "no range of the large file resumed where the killed run stopped"
echo "sample update resume: ok (resumed at $(echo $resumed))"
