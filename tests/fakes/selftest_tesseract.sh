#!/bin/sh
# A Tesseract that "recognises" the text in $SELFTEST_TESSERACT_TEXT, for the
# self-test's end-to-end tests. It answers on standard output when asked to
# ("stdout" or "-" as output base), else writes <outputbase>.txt.
case "$1" in
--version | -v)
    echo "tesseract 5.3.0"
    exit 0
    ;;
esac
[ "$1" = "-" ] && cat >/dev/null
case "$2" in
"" | stdout | -) printf '%s\n' "$SELFTEST_TESSERACT_TEXT" ;;
*) printf '%s\n' "$SELFTEST_TESSERACT_TEXT" >"$2.txt" ;;
esac
