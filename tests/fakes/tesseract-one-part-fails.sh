#!/bin/sh
# Several of these read the parts of one image: the first to take its image
# fails at once with $FAKE_TESSERACT_STDERR and exit status 3, the others
# hang, so only killing ends them. $FAKE_TESSERACT_INPUT_DIR holds the lock
# that picks the first (mkdir is atomic); every run logs "start pid=N" to
# $FAKE_TESSERACT_LOG and the hang replaces the shell, so N is the one to kill.
echo "start pid=$$ args=$*" >>"${FAKE_TESSERACT_LOG:-/dev/null}"
cat >/dev/null
if mkdir "$FAKE_TESSERACT_INPUT_DIR/failed" 2>/dev/null; then
    printf '%s\n' "${FAKE_TESSERACT_STDERR:-part failed}" >&2
    exit 3
fi
exec sleep 3600
