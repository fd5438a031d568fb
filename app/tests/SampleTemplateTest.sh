#!/usr/bin/env bash
# The sample as scripts/run-sample runs it: the scripts have the resource manager instantiate the sample's
# object template, place the copy and log it; the run ends with status 0.
#   SampleTemplateTest.sh SAMPLE_ROAD QVGATEWAY QVCLIENT PACKAGE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/SampleTestLib.sh"
sample_setup "$@"

sample_run --fast --frames 60
sample_expect_in_order '[main] template assets/ui/badge.template.json instantiated at (2.0, 1.0, 0.0)'
echo "sample template: ok"
