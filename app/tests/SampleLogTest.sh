#!/usr/bin/env bash
# The sample's log records reach the local log service: run at the sample's own frame rate, kept running
# (after its road too) until the service has received the device-info record and the record the sample
# script sent, then stopped through its quit moment; each came with a valid date, signature and form, and no
# upload was refused.
#   SampleLogTest.sh SAMPLE_ROAD QVGATEWAY QVCLIENT PACKAGE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/SampleTestLib.sh"
sample_setup "$@"

printf "require('app/init/main').stayAfterRoad = true\n" > "$work/stay.lua"
road_options=(--until-upload 'event_code=2100210045 ' --until-upload 'event_code=2100219001 ')
sample_run --lua "$work/stay.lua"
# Stopped through the quit moment, whether the uploads came before the road's end or after it.
sample_expect_in_order '[AppMain] OnApplicationQuit'
for wanted in 'event_code=2100210045 event_type=event event_name=sdk_init game_cd=2006 date=ok signature=ok form=ok reply=200' \
              'event_code=2100219001 event_type=event event_name=sample_start game_cd=2006 date=ok signature=ok form=ok reply=200'; do
    if ! grep -q -F -- "[qvlogservice] upload" "$work/log" || ! grep -q -F -- "$wanted" "$work/log"; then
        sample_fail "the log service did not receive: $wanted"
    fi
done
if grep -q -E '\[qvlogservice\] upload .*(=bad)' "$work/log"; then
    sample_fail "an upload was refused"
fi
if grep -q -F 'qv-sample-dev-log-signing-text-034' "$work/log"; then
    echo "FAILED: the signing text was logged"
    exit 1
fi
echo "sample log: ok"
