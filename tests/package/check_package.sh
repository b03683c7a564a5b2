#!/usr/bin/env bash
# Builds the Debian package with cpack and checks it as Debian's own tools do:
# lintian with no error or warning, the desktop entry and the AppStream
# metadata valid, and the package's file list (mode and path) equal to
# tests/package/expected-files.txt.
#
#   tests/package/check_package.sh BUILD_DIR
#
# The build folder must be built already (cpack installs what is there).
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
if [ $# -ne 1 ] || [ ! -f "$1/CPackConfig.cmake" ]; then
    echo "usage: $0 BUILD_DIR (a configured and built folder)" >&2
    exit 2
fi
build="$(cd "$1" && pwd)"
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

for tool in cpack lintian desktop-file-validate appstreamcli dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "package test: $tool is missing (scripts/bootstrap installs it)"; echo "0 passed, 1 failed"; exit 1; }
done

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

if ! (cd "$build" && cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake") > "$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    echo "FAIL: cpack makes the package"
    echo "$passed passed, 1 failed"
    exit 1
fi
deb="$(ls "$out"/*.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] && pass "cpack made $(basename "$deb")" || { fail "cpack made a .deb"; echo "$passed passed, $failed failed"; exit 1; }

# lintian: every error and warning fails; overrides live in the package with their reasons.
# Its exit status counts too: a lintian that crashes or cannot read the package prints no tag at all.
lintian --no-tag-display-limit --display-level '>=warning' --fail-on error,warning "$deb" > "$out/lintian.txt" 2>&1
lintian_status=$?
if [ "$lintian_status" -ne 0 ] || grep -Eq '^(E|W):' "$out/lintian.txt"; then
    fail "lintian reports no error and no warning (exit status $lintian_status):"
    cat "$out/lintian.txt"
else
    pass "lintian reports no error and no warning"
fi

mkdir -p "$out/root"
dpkg-deb -x "$deb" "$out/root"
desktop="$out/root/usr/share/applications/quillmere.desktop"
if [ -f "$desktop" ] && desktop-file-validate "$desktop" > "$out/desktop.txt" 2>&1 && [ ! -s "$out/desktop.txt" ]; then
    pass "desktop-file-validate accepts the desktop entry without a remark"
else
    fail "desktop-file-validate accepts the desktop entry:"
    cat "$out/desktop.txt" 2>/dev/null
fi

metainfo="$(ls "$out"/root/usr/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)"
# --no-net: the screenshot's address is not fetched here; its form is still checked.
if [ -n "$metainfo" ] && appstreamcli validate --no-net --pedantic "$metainfo" > "$out/appstream.txt" 2>&1 \
    && ! grep -Eq '^[EWI]:' "$out/appstream.txt"; then
    pass "appstreamcli validate accepts $(basename "$metainfo")"
else
    fail "appstreamcli validate accepts the AppStream metadata:"
    cat "$out/appstream.txt" 2>/dev/null
fi
if [ -n "$metainfo" ] && grep -q '<screenshot type="default">' "$metainfo" && grep -q 'Quillmere montre les cours' "$metainfo"; then
    pass "the metadata has a screenshot and the French description"
else
    fail "the metadata has a screenshot and the French description"
fi

# The file list: mode and path of every entry.
dpkg-deb -c "$deb" | awk '{print $1, $6}' | sort -k2 > "$out/files.txt"
if diff -u "$here/expected-files.txt" "$out/files.txt"; then
    pass "the package holds exactly the expected files"
else
    fail "the package holds exactly the expected files (diff above: - expected, + found)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
