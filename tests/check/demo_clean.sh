#!/bin/bash
# quillmere-check against the demo content on the fixture server: the demo must
# come out clean (exit 0, nothing reported, also in JSON); the same settings
# with the server stopped give exit 2 and the reason; a wrong account gives 2.
# Usage: demo_clean.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
# shellcheck source=demo/demo-lib.sh
source "$(dirname "$0")/../../demo/demo-lib.sh"
state=$(mktemp -d)
trap 'qm_stop_server; rm -rf "$state"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

export QM_DEMO_PASSWORD
QM_DEMO_PASSWORD=$(qm_new_password)
qm_make_certs "$state" > /dev/null || { echo "FAIL: certificates"; exit 1; }
qm_start_server "$state" 0 "$state/requests.log" || { echo "FAIL: server"; exit 1; }
qm_build_content "$state" "$QM_PORT" "$build/e2e-pictures" "$build/tools/quillmere-check" > /dev/null || { echo "FAIL: demo content"; exit 1; }
qm_write_settings "$state" "$QM_PORT" "$build/tools/quillmere-cipher" 1000 || { echo "FAIL: settings"; exit 1; }

"$build/tools/quillmere-check" --config "$state/quillmere.conf" > "$state/out.txt" 2> "$state/err.txt"
rc=$?
[ "$rc" -eq 0 ] || fail "demo content: exit $rc, expected 0"
grep -q '^Aucun problème' "$state/out.txt" || fail "demo content: no 'Aucun problème' line"
cat "$state/out.txt" "$state/err.txt"
# Every slide of the three courses was asked for.
for slide in abeilles/diapo12.jpg complements/compost/diapo10.jpg secours/page12.html \
    abeilles/textes.txt complements/compost/textes.txt; do
    grep -Eq "^GET /+$slide 200$" "$state/requests.log" || fail "never asked for $slide"
done
# Credentials never printed.
if grep -qF "$QM_DEMO_PASSWORD" "$state/out.txt" "$state/err.txt"; then fail "password printed"; fi

"$build/tools/quillmere-check" --config "$state/quillmere.conf" --json > "$state/out.json"
rc=$?
[ "$rc" -eq 0 ] || fail "--json: exit $rc, expected 0"
python3 - "$state/out.json" <<'PY' || fail "--json: not one object with an empty problem list"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["problems"] == [], doc["problems"]
assert doc["courses"] == 3, doc
PY

# A wrong password: the catalogue is refused, nothing can be checked.
sed -i 's/^Password=.*/Password=00000000000000000000000000000000/' "$state/quillmere.conf"
"$build/tools/quillmere-check" --config "$state/quillmere.conf" > "$state/out.txt" 2> "$state/err.txt"
rc=$?
[ "$rc" -eq 2 ] || fail "wrong account: exit $rc, expected 2"
cat "$state/err.txt"

qm_stop_server
"$build/tools/quillmere-check" --config "$state/quillmere.conf" > "$state/out.txt" 2> "$state/err.txt"
rc=$?
[ "$rc" -eq 2 ] || fail "server stopped: exit $rc, expected 2"
grep -q 'ne peut pas être lu : connexion refusée' "$state/err.txt" || fail "server stopped: no reason given"
cat "$state/err.txt"
"$build/tools/quillmere-check" --config "$state/quillmere.conf" --json > "$state/out.json" 2> /dev/null
rc=$?
[ "$rc" -eq 2 ] || fail "server stopped, --json: exit $rc, expected 2"
python3 - "$state/out.json" <<'PY' || fail "server stopped, --json: no reason in the object"
import json, sys
doc = json.load(open(sys.argv[1]))
assert "connexion refusée" in doc["error"], doc
assert doc["problems"] == [], doc
PY
exit $failed
