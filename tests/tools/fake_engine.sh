#!/bin/sh
# A scripted UCI engine for the match driver's tests. Its arguments are the
# answers to its searches in order, started again by "ucinewgame":
#   MOVE          "bestmove MOVE"
#   MOVE/PONDER   "bestmove MOVE ponder PONDER"
#   slow=S:MOVE   the same after S seconds
#   twice=MOVE    "bestmove MOVE" twice
#   hang          no answer at all
#   crash         the engine ends at once
#   after=F:MOVE  "bestmove MOVE" once the file F exists
#   early=MOVE:F  as the answer to "go ponder": "bestmove MOVE" at once, then
#                 the file F is made
# "go ponder" otherwise waits for "ponderhit" (then the next answer) or
# "stop" (then "bestmove 0000", which the driver drops). With "--log FILE"
# first, every line received is appended to FILE.
log=/dev/null
if [ "$1" = "--log" ]; then
    log=$2
    shift 2
fi
answers="$*"
index=0
pondering=0

say() {
    case "$1" in
        */*) echo "bestmove ${1%/*} ponder ${1#*/}" ;;
        *) echo "bestmove $1" ;;
    esac
}

answer_next() {
    index=$((index + 1))
    set -- $answers
    if [ "$index" -gt $# ]; then
        echo "bestmove 0000"
        return
    fi
    eval "answer=\${$index}"
    case "$answer" in
        crash) exit 3 ;;
        hang) ;;
        slow=*)
            rest=${answer#slow=}
            sleep "${rest%%:*}"
            say "${rest#*:}"
            ;;
        twice=*)
            say "${answer#twice=}"
            say "${answer#twice=}"
            ;;
        after=*)
            rest=${answer#after=}
            while [ ! -e "${rest%%:*}" ]; do sleep 0.01; done
            say "${rest#*:}"
            ;;
        early=*)
            rest=${answer#early=}
            say "${rest%%:*}"
            : >"${rest#*:}"
            ;;
        *) say "$answer" ;;
    esac
}

while read -r line; do
    echo "$line" >>"$log"
    case "$line" in
        uci) echo "id name fake"; echo "uciok" ;;
        isready) echo "readyok" ;;
        ucinewgame) index=0 ;;
        "go ponder"*)
            pondering=1
            set -- $answers
            eval "upcoming=\${$((index + 1))}"
            case "$upcoming" in early=*) pondering=0; answer_next ;; esac
            ;;
        go*) answer_next ;;
        ponderhit) if [ "$pondering" = 1 ]; then pondering=0; answer_next; fi ;;
        stop) if [ "$pondering" = 1 ]; then pondering=0; echo "bestmove 0000"; fi ;;
        quit) exit 0 ;;
    esac
done
