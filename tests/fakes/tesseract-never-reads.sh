#!/bin/sh
# A Tesseract that hangs before it reads its image: it never touches stdin,
# so a large image fills the pipe. Logs "start pid=N" to $FAKE_TESSERACT_LOG
# and replaces itself with the wait, so that pid is the one to kill.
echo "start pid=$$ args=$*" >>"${FAKE_TESSERACT_LOG:-/dev/null}"
exec sleep 3600
