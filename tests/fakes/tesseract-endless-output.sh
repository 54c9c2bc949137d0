#!/bin/sh
# A Tesseract whose output never ends. Logs "start pid=N" to
# $FAKE_TESSERACT_LOG and replaces itself with the writer.
echo "start pid=$$ args=$*" >>"${FAKE_TESSERACT_LOG:-/dev/null}"
exec yes 'a line of text that never stops coming'
