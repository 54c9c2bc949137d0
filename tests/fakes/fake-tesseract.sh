#!/bin/sh
# Stands in for "tesseract stdin stdout [--psm N] [txt tsv]" in the tests. Driven by:
#   FAKE_TESSERACT_LOG          file that gets a "start" line when the run starts and an
#                               "image" line when its image has arrived
#   FAKE_TESSERACT_INPUT        file that receives the image read from stdin
#   FAKE_TESSERACT_INPUT_DIR    folder where each run keeps its image as <pid>.pgm
#   FAKE_TESSERACT_LOAD_SECONDS pause before reading stdin, like Tesseract loading its model
#   FAKE_TESSERACT_WORK_SECONDS pause after reading stdin, like Tesseract recognising
#   FAKE_TESSERACT_TEXT         output of a run without options (printf %b escapes)
#   FAKE_TESSERACT_PSM6_TEXT    output of a "--psm 6" run
#   FAKE_TESSERACT_PSM4_TEXT    output of a "--psm 4" run (else FAKE_TESSERACT_TEXT)
#   FAKE_TESSERACT_ECHO_SIZE    when 1, print "size N" for an N-byte image instead
#   FAKE_TESSERACT_FLOOD_KIB    when set, print that many KiB of "x" instead; "endless" never stops
#   FAKE_TESSERACT_SKIP_INPUT   when 1, never read stdin
#   FAKE_TESSERACT_STDERR       written to stderr
#   FAKE_TESSERACT_EXIT         exit status
#   FAKE_TESSERACT_PSM4_EXIT    exit status of a "--psm 4" run (else FAKE_TESSERACT_EXIT)
#   FAKE_TESSERACT_PSM3_WORK_SECONDS  FAKE_TESSERACT_WORK_SECONDS for a run without --psm
#   FAKE_TESSERACT_CRASH        when 1, die of SIGSEGV; or the name of the signal to die of
log=${FAKE_TESSERACT_LOG:-/dev/null}
echo "start pid=$$ omp=${OMP_THREAD_LIMIT-unset} at=$(date +%s%N) args=$*" >>"$log"
if [ -n "$FAKE_TESSERACT_LOAD_SECONDS" ]; then
    sleep "$FAKE_TESSERACT_LOAD_SECONDS"
fi
size=0
if [ "$FAKE_TESSERACT_SKIP_INPUT" = 1 ]; then
    :
elif [ -n "$FAKE_TESSERACT_INPUT" ]; then
    cat >"$FAKE_TESSERACT_INPUT"
    size=$(wc -c <"$FAKE_TESSERACT_INPUT" | tr -d ' ')
elif [ -n "$FAKE_TESSERACT_INPUT_DIR" ]; then
    cat >"$FAKE_TESSERACT_INPUT_DIR/$$.pgm"
    size=$(wc -c <"$FAKE_TESSERACT_INPUT_DIR/$$.pgm" | tr -d ' ')
else
    size=$(wc -c | tr -d ' ')
fi
echo "image pid=$$ bytes=$size at=$(date +%s%N)" >>"$log"
case " $* " in
*" --psm "*) work=$FAKE_TESSERACT_WORK_SECONDS ;;
*) work=${FAKE_TESSERACT_PSM3_WORK_SECONDS:-$FAKE_TESSERACT_WORK_SECONDS} ;;
esac
if [ -n "$work" ]; then
    sleep "$work"
fi
if [ -n "$FAKE_TESSERACT_STDERR" ]; then
    printf '%s\n' "$FAKE_TESSERACT_STDERR" >&2
fi
if [ "$FAKE_TESSERACT_CRASH" = 1 ]; then
    kill -SEGV $$
elif [ -n "$FAKE_TESSERACT_CRASH" ]; then
    kill -"$FAKE_TESSERACT_CRASH" $$
fi
if [ "$FAKE_TESSERACT_FLOOD_KIB" = endless ]; then
    exec tr '\0' x </dev/zero
elif [ -n "$FAKE_TESSERACT_FLOOD_KIB" ]; then
    head -c $((FAKE_TESSERACT_FLOOD_KIB * 1024)) /dev/zero | tr '\0' x
elif [ "$FAKE_TESSERACT_ECHO_SIZE" = 1 ]; then
    printf 'size %s\n\f' "$size"
else
    case " $* " in
    *" --psm 6 "*) printf '%b' "$FAKE_TESSERACT_PSM6_TEXT" ;;
    *" --psm 4 "*) printf '%b' "${FAKE_TESSERACT_PSM4_TEXT-$FAKE_TESSERACT_TEXT}" ;;
    *) printf '%b' "$FAKE_TESSERACT_TEXT" ;;
    esac
fi
case " $* " in
*" --psm 4 "*) exit "${FAKE_TESSERACT_PSM4_EXIT:-${FAKE_TESSERACT_EXIT:-0}}" ;;
esac
exit "${FAKE_TESSERACT_EXIT:-0}"
