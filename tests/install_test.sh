#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed app's
# self-test there, as a packaged run: once with the system's Tesseract, once
# with a shipped tesseract-bundled/ that must win and get TESSDATA_PREFIX.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
app="$prefix/bin/tarnbeck"
data="$prefix/share/tarnbeck"
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$app" ] || fail "no installed app at $app"
[ -e "$prefix/bin/tarnbeck-development-run" ] && fail "the development marker was installed"
for f in assets/korvane_icon.png assets/korvane_logo.png; do
    [ -f "$data/$f" ] || fail "missing $data/$f"
done
ls "$data"/dictionaries/*.dic >/dev/null 2>&1 || fail "no dictionary under $data/dictionaries"

# The installed copy with the system's Tesseract, no display at all.
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TESSERACT_CMD \
    "$app" --selftest result.txt) > "$work/out.txt" || fail "self-test failed: $(cat "$work/out.txt")"
[ "$(head -n 1 "$work/result.txt")" = PASS ] || fail "line 1 is not PASS: $(cat "$work/result.txt")"
grep -q '^spellcheck: PASS' "$work/result.txt" || fail "spell check failed: $(cat "$work/result.txt")"

# A shipped Tesseract wins over TESSERACT_CMD and PATH and names its tessdata.
bundle="$data/tesseract-bundled"
mkdir -p "$bundle/tessdata"
cat > "$bundle/tesseract" <<'FAKE'
#!/bin/sh
cat > /dev/null
printf '%s\n' "$TESSDATA_PREFIX" > "$TARNBECK_BUNDLE_RECORD"
printf 'The quick brown fox jumps over 42 lazy dogs.\n\f'
FAKE
chmod +x "$bundle/tesseract"
export TARNBECK_BUNDLE_RECORD="$work/bundle-record.txt"
(cd "$work" && TESSDATA_PREFIX=/nonexistent TESSERACT_CMD="$(command -v tesseract)" \
    QT_QPA_PLATFORM=offscreen "$app" --selftest bundled.txt) > /dev/null \
    || fail "self-test with the shipped Tesseract failed: $(cat "$work/bundled.txt")"
[ -f "$TARNBECK_BUNDLE_RECORD" ] || fail "the shipped Tesseract was not used"
expected=$(cd "$bundle/tessdata" && pwd -P)
recorded=$(cat "$TARNBECK_BUNDLE_RECORD")
[ "$(cd "$recorded" 2>/dev/null && pwd -P)" = "$expected" ] \
    || fail "TESSDATA_PREFIX was '$recorded', expected $expected"
echo "install test passed"
