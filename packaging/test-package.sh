#!/usr/bin/env bash
# Makes the Debian package from a finished build (cpack, as `ninja package` does after building) and checks it without installing it: the files
# it holds, the desktop entry and the AppStream metainfo, lintian (no errors), and the unpacked
# unitscope-cli answering --help from a scratch root.
#
#   packaging/test-package.sh [BUILD]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"

rm -f "$BUILD"/unitscope_*.deb
(cd "$BUILD" && cpack -G DEB) >"$BUILD/package.log" 2>&1 || {
    cat "$BUILD/package.log" >&2
    exit 1
}
DEB="$(ls "$BUILD"/unitscope_*.deb)"
echo "package: $DEB ($(du -k "$DEB" | cut -f1) kB)"

ROOT="$(mktemp -d /tmp/unitscope-package.XXXXXX)"
trap 'rm -rf "$ROOT"' EXIT
dpkg -x "$DEB" "$ROOT"
dpkg-deb -e "$DEB" "$ROOT/DEBIAN"

failed=0
fail() {
    echo "package: FAILED: $*" >&2
    failed=1
}
for file in usr/bin/unitscope usr/bin/unitscope-cli usr/bin/unitscope-sim \
    usr/share/applications/com.quib.Unitscope.desktop usr/share/metainfo/com.quib.Unitscope.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/unitscope.svg usr/share/icons/hicolor/48x48/apps/unitscope.png \
    usr/share/icons/hicolor/256x256/apps/unitscope.png usr/share/man/man1/unitscope-cli.1.gz \
    usr/share/man/man1/unitscope-sim.1.gz usr/share/doc/unitscope/copyright DEBIAN/postinst; do
    [ -e "$ROOT/$file" ] || fail "$file is missing"
done
grep -q 'setcap cap_net_bind_service=+ep' "$ROOT/DEBIAN/postinst" || fail "postinst gives no capability"
grep -q 'dialout' "$ROOT/DEBIAN/postinst" || fail "postinst says nothing of the dialout group"

# The unpacked program runs (it links the system's Qt from /usr/lib).
help="$(QT_QPA_PLATFORM=offscreen "$ROOT/usr/bin/unitscope-cli" --help)" || fail "unitscope-cli --help failed"
[[ "$help" == *"Usage: unitscope-cli"* ]] || fail "unitscope-cli --help printed no usage"
"$ROOT/usr/bin/unitscope-sim" --help >/dev/null || fail "unitscope-sim --help failed"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$ROOT/usr/share/applications/com.quib.Unitscope.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$ROOT/usr/share/metainfo/com.quib.Unitscope.metainfo.xml" >/dev/null ||
        fail "AppStream metainfo"
fi
if command -v lintian >/dev/null; then
    # Errors fail; warnings and notes are shown.
    lintian --no-tag-display-limit "$DEB" >"$BUILD/lintian.log" 2>&1 || true
    cat "$BUILD/lintian.log"
    if grep -q '^E:' "$BUILD/lintian.log"; then
        fail "lintian reports errors"
    fi
fi
[ "$failed" -eq 0 ] || exit 1
echo "package: passed"
