#!/bin/sh
# The asset table generator: the application's files when built (odd names included, and the
# data assembles), the page saying it was not built otherwise.
set -u
generator=$1
unbuilt=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $1"; failed=1; }

mkdir -p "$work/dist/assets"
printf '<html>' > "$work/dist/index.html"
printf 'x' > "$work/dist/assets/a \"q\".js"
"$generator" "$work/dist" "$unbuilt" "$work/table.cpp" "$work/data.S" || fail "generating from a built folder"
grep -qF '{"/assets/a \"q\".js", {vt_asset_0, 1}},' "$work/table.cpp" || fail "the odd name is not in the table"
grep -qF '{"/index.html", {vt_asset_1, 6}},' "$work/table.cpp" || fail "index.html is not in the table"
as "$work/data.S" -o "$work/data.o" || fail "the data does not assemble"

"$generator" "$work/none" "$unbuilt" "$work/table2.cpp" "$work/data2.S" || fail "generating without a build"
[ "$(grep -c '{"/' "$work/table2.cpp")" = 1 ] && grep -qF '{"/index.html", {vt_asset_0,' "$work/table2.cpp" ||
  fail "without a build the table is not the one page saying so"

"$generator" "$work/none" "$work/none" "$work/t3.cpp" "$work/d3.S" 2>/dev/null && fail "a missing fallback folder was accepted"
[ $failed -eq 0 ] && echo "embed_assets: ok"
exit $failed
