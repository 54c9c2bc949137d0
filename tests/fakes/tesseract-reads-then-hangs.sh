#!/bin/sh
# A Tesseract that takes its whole image and then never answers, or answers
# late: it waits $FAKE_TESSERACT_SLEEP seconds (an hour by default) and then
# prints $FAKE_TESSERACT_TEXT. Logs "start pid=N" to $FAKE_TESSERACT_LOG and
# replaces itself with the wait, so that pid is the one to kill and nothing
# of it outlives the kill.
echo "start pid=$$ args=$*" >>"${FAKE_TESSERACT_LOG:-/dev/null}"
cat >/dev/null
exec perl -e 'sleep $ARGV[0]; print "$ARGV[1]\n"' "${FAKE_TESSERACT_SLEEP:-3600}" \
    "${FAKE_TESSERACT_TEXT:-late text}"
