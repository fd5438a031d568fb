# Sourced by the Sample*Test.sh scripts: runs the sample road beside the local gateway into "$work/log" and
# checks what it printed. Every failure prints the log, then the reason, and exits 1.

# sample_setup SAMPLE_ROAD QVGATEWAY QVCLIENT PACKAGE
sample_setup() {
    road=$1 gateway=$2 client=$3 package=$4
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    road_options=()  # options of scripts/sample-road, before its arguments (--until-upload ...)
}

sample_fail() {
    cat "$work/log"
    echo "FAILED: $1"
    exit 1
}

# sample_run CLIENT_ARGS...: the run (with road_options) must end with status 0.
sample_run() {
    "$road" "${road_options[@]}" "$gateway" "$client" "$package" "$work/data" 0 "$@" > "$work/log" 2>&1
    local status=$?
    if [[ $status -ne 0 ]]; then
        sample_fail "exit status $status"
    fi
}

# sample_expect_in_order TEXT...: each text appears, on the line of the one before it or later.
sample_expect_in_order() {
    local at=1 found wanted
    for wanted in "$@"; do
        found=$(tail -n "+$at" "$work/log" | grep -n -F -m1 -- "$wanted" | cut -d: -f1)
        if [[ -z "$found" ]]; then
            sample_fail "missing, or out of order: $wanted"
        fi
        at=$((at + found - 1))
    done
}
