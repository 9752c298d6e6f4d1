# Shared by the benchmark scripts; source it after setting $store (the
# working folder), $times (a scratch folder) and $bench (the script's name).

# run NAME COMMAND...: one timed run in the working folder; appends
# "elapsed cpu peak_kb" to $times/NAME. The elapsed time is taken to the
# microsecond around the command (time's own is in hundredths); the CPU time
# is user + system.
run() {
  local name=$1
  shift
  local start=$EPOCHREALTIME
  (cd "$store" && /usr/bin/time -f "%e %U %S %M" -o "$times/one" "$@" >/dev/null 2>"$times/err") ||
    { echo "$bench: $name failed:" >&2; cat "$times/err" >&2; exit 1; }
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" '{ printf "%.4f %.3f %d\n", e - s, $2 + $3, $4 }' "$times/one" \
    >>"$times/$name"
}
