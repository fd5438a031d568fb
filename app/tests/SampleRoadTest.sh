#!/usr/bin/env bash
# The sample's road against the local gateway and login centre, frames back to back: the version answer, the
# channel's connect, the echo and the close appear in order, then the SDK step's start reply, both login-centre
# configurations and the version query through the gateway address the login centre named, the content update
# step (downloaded from the local content server, then a restart into its scripts), the guest login
# against the local login server with its account id, the pay step's purchase on the test store (the game
# entered with that account, the press replayed on the dialog's Buy, the local pay server's fake receipt
# check granting the order, which reaches ProcessPurchase; the pay server answered one unrewarded-order
# query, no more), then the page step finds its page's child, enters the
# page, the map step logs the path it found on the sample map, the world step blends the sample scene's time
# of day and sends its camera to that path's last cell, the generated-map step walks the raid map the build
# generated from its born point to its ladder, the text step sets and reads back the page's
# title through its count filter and the press replayed from the road's pointer script clicks the page's
# button, which its pointer listener reports too, the pointer step's replayed drag on that button reaches
# the listener's drag end and no second click, the tween step plays the title's tween group to its callback and eases the page's bar to 0.5, the
# list step's replayed drag scrolls the page's 100-item list to the same cells each run, the tab step sets the
# page's stars and selects a tab, whose action logs both, the grid step shows
# the first window of its 30 named cells and opens and releases the sample menu, the capture step places
# a badge under the page's capture camera far outside the world, and the road's end
# closes the page; the frame log of the last frame shows the scene camera's variance shadow pass; the scripts quit on their own (the road ends on its steps, not on a frame count) and the run
# ends with status 0.
#   SampleRoadTest.sh SAMPLE_ROAD QVGATEWAY QVCLIENT PACKAGE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/SampleTestLib.sh"
sample_setup "$@"

# The frame log is a developer build's option: an optimised build refuses it, and its check is skipped there.
frame_log=()
[[ "${QV_DEVELOPER_BUILD:-1}" == 1 ]] && frame_log=(--frame-log "$work/frames.txt")
sample_run --fast "${frame_log[@]}"
vsn=$(head -n 1 "$(dirname "$package")/update/version")
sample_expect_in_order "[netdemo] version answer: {\"vsn\":\"$vsn\",\"cdnUrl\":[\"https://127.0.0.1:" \
                       '[WNetChannel] ConnectedEvent?.Invoke();' \
                       '[netdemo] echo received on (1, 1): 13 bytes, same bytes' \
                       '[netdemo] channel closed' \
                       '[sdkdemo] InitCallback status 0' \
                       '[sdkdemo] full configuration: wgate 127.0.0.1:' \
                       '[sdkdemo] notice errno 0: Welcome to the sample' \
                       '[sdkdemo] version answer: {"isSuccess":true' \
                       '[sdkdemo] content version record: {"isSuccess":true,"errorMsg":"","vsn":"0.1.0"' \
                       '[main] road step updatedemo' \
                       '[logindemo] logging in as a guest' \
                       '[logindemo] login Guest result 0' \
                       '[logindemo] account id ' \
                       '[paydemo] store started with 1 product' \
                       '[paydemo] store fake' \
                       '[paydemo] entered the game as role 1001' \
                       '[paydemo] paying order sample-order-1 for gem' \
                       '[paydemo] ProcessPurchase order sample-order-1 product gem' \
                       '[main] road step paydemo ended' \
                       '[main] page 0 child Title found' \
                       '[main] page 0 entered' \
                       '[main] path 0 -> 23: 0 6 12 18 19 20 21 22 23' \
                       '[main] tod done' \
                       '[main] camera arrived at cell 23' \
                       '[main] generated map path 188 -> 27: 11 cells' \
                       '[main] page 0 title 12M' \
                       '[main] button clicked' \
                       '[main] onClick' \
                       '[main] onDragEnd' \
                       '[main] tween group 0 done' \
                       '[main] bar at 0.50' \
                       '[main] list shows 5..10' \
                       '[main] stars 3, tab 2' \
                       '[main] grid shows cell0..cell11' \
                       '[main] menu panel SampleMenu(Clone)' \
                       '[main] capture at (10000.0, 10000.0, 0.0)' \
                       '[main] page 0 closed' \
                       '[main] road ended' \
                       '[main] quitting after' \
                       '[qvpayserver] request /client_check_payment/fake order=sample-order-1 code=0'
clicks=$(grep -c -F '[main] onClick' "$work/log")
[[ "$clicks" == 1 ]] || sample_fail "the listener reported $clicks clicks, not 1"
queries=$(grep -c -F '[qvpayserver] request /reward_order ' "$work/log")
[[ "$queries" == 1 ]] || sample_fail "the pay server answered $queries unrewarded-order queries, not 1"
# The render pipeline's record of the last frame: the sample scene's main camera ("Camera", focused by the
# world step) draws the variance shadow map at event 100 from the scene's light camera.
if [[ ${#frame_log[@]} -gt 0 ]]; then
    [[ -f "$work/frames.txt" ]] || sample_fail "no frame log"
    awk '/^camera /{cam=$2} cam=="Camera" && /^  pass 100 VSM Shadowmap$/{found=1} END{exit !found}' "$work/frames.txt" ||
        sample_fail "the frame log shows no VSM Shadowmap pass at 100 for the scene camera: $(head -c 2000 "$work/frames.txt")"
fi
echo "sample road: ok"
