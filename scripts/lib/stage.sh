# kx_stage NAME COMMAND...: runs one stage of a script and prints its wall-clock and CPU time
# (user + system of every process it started) as "stage NAME: wall W s, cpu C s". With
# KX_STAGE_LOG set, the same line is appended to that file, for scripts/ci-times.

KX_STAGE_TIMES_FILE=$(mktemp)
trap 'rm -f "$KX_STAGE_TIMES_FILE"' EXIT

# Sets KX_CHILDREN_CPU to the CPU seconds of this shell's finished children so far. `times` must
# run in this shell itself (a subshell starts with no children of its own): no $(...) around it.
# The second line of `times` is the children's: "XmY.YYYs XmZ.ZZZs" (user, system).
kx_children_cpu() {
  times > "$KX_STAGE_TIMES_FILE"
  KX_CHILDREN_CPU=$(awk 'NR == 2 {
      t = 0
      for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] }
      printf "%.2f", t }' "$KX_STAGE_TIMES_FILE")
}

kx_stage() {
  local name=$1; shift
  local start cpu_start end cpu_end status=0 line
  start=$(date +%s.%N)
  kx_children_cpu; cpu_start=$KX_CHILDREN_CPU
  "$@" || status=$?
  end=$(date +%s.%N)
  kx_children_cpu; cpu_end=$KX_CHILDREN_CPU
  line=$(awk -v n="$name" -v s="$start" -v e="$end" -v cs="$cpu_start" -v ce="$cpu_end" \
         'BEGIN { printf "stage %s: wall %.1f s, cpu %.1f s", n, e - s, ce - cs }')
  echo "$line"
  if [ -n "${KX_STAGE_LOG:-}" ]; then echo "$line" >> "$KX_STAGE_LOG"; fi
  return "$status"
}
