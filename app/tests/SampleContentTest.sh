#!/usr/bin/env bash
# The sample as scripts/run-sample runs it (beside the local gateway): start-up installs the packaged catalog
# and the scripts load the sample's text asset through it; the run ends with status 0.
#   SampleContentTest.sh SAMPLE_ROAD QVGATEWAY QVCLIENT PACKAGE
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/SampleTestLib.sh"
sample_setup "$@"

sample_run --fast --frames 60
sample_expect_in_order 'Update Catalog文件:' \
                       '/streaming/assetbundles/customCatalog.bytes' \
                       '[main] Launch' \
                       '[main] content configs/hello.txt: Hello from the sample content'
if grep -q -F 'Update Catalog failed' "$work/log"; then
    sample_fail "the catalog did not install"
fi
echo "sample content: ok"
