#!/bin/sh
# A Tesseract that never ends by itself: it ignores its input and the closing
# of its pipes, so only a kill ends it. Replaces itself with the wait, so the
# pid its parent knows is the one that waits.
exec sleep 30
