#!/usr/bin/env bash
# qvmapgen QVMAPGEN TEMPLATE PROJECT: one seed writes the same bytes twice and another seed other bytes; a
# template without a grid writes nothing and fails; bad arguments fail apart from that.
set -euo pipefail
qvmapgen="$1" template="$2" project="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$qvmapgen" "$template" "$work/a.json" --project "$project" --seed 5 --md5 v1
"$qvmapgen" "$template" "$work/b.json" --project "$project" --seed 5 --md5 v1
"$qvmapgen" "$template" "$work/c.json" --project "$project" --seed 6 --md5 v1
cmp "$work/a.json" "$work/b.json"
if cmp -s "$work/a.json" "$work/c.json"; then echo "seeds 5 and 6 gave one map" >&2; exit 1; fi
grep -q '"Version": "v1"' "$work/a.json"
grep -q '"born": \[' "$work/a.json"

echo '{"name": "Bare", "children": [{"name": "logic"}]}' > "$work/bare.template.json"
set +e
"$qvmapgen" "$work/bare.template.json" "$work/bare.json" > "$work/bare.err" 2>&1
code=$?
"$qvmapgen" "$template" 2> /dev/null
usage=$?
set -e
[ "$code" -eq 1 ] || { echo "a template without a grid exited $code" >&2; exit 1; }
[ ! -e "$work/bare.json" ] || { echo "a template without a grid wrote a file" >&2; exit 1; }
grep -q "no GridInformation on Bare" "$work/bare.err" || { cat "$work/bare.err" >&2; exit 1; }
[ "$usage" -eq 2 ] || { echo "a missing argument exited $usage" >&2; exit 1; }
echo "qvmapgen: ok"
