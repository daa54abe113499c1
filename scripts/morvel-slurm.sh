#!/usr/bin/env bash
# morvel-slurm: runs morvel over all pairs of a gene-order file as a Slurm
# array job, one task per shard (--shard K/M), and a dependent job that
# assembles the shards' outputs once every task has succeeded.
#
# The same file is the batch script of both jobs: sbatch sends a copy of it
# with the submission, and the hidden modes --task and --assemble are what the
# jobs run. Every file is written under a temporary name and renamed when
# complete, so a file with its final name is always whole.
set -euo pipefail

prog="morvel-slurm"

usage() {
  cat <<'EOF'
usage: morvel-slurm [--distance] [--phylip[=min|max|mean]] [--threads N]
                    [--morvel PATH] [--job-name NAME] [--sbatch "OPTIONS"]
                    FILE SHARDS OUTDIR

Submits two Slurm jobs that compute every ordered pair of the gene-order FILE:
  1. an array job of SHARDS tasks; task K runs
       morvel [-d] --threads N --shard K/SHARDS -f FILE
     and writes OUTDIR/part-KKK.txt (numbers zero-padded, so the names sort
     in shard order); a task that fails leaves no part-KKK.txt;
  2. a job that starts only when every task succeeded and assembles
       in the distance mode:  OUTDIR/distances.tsv with
                              morvel -f FILE --merge OUTDIR/part-001.txt ...
                              (and OUTDIR/matrix.phy with --phylip),
       in the scenario mode:  OUTDIR/scenarios.txt, the parts concatenated
                              in order after checking that all are there.
     The result is the output of a plain run, byte for byte. When a task
     fails, Slurm cancels this job (reason DependencyNeverSatisfied) and no
     result file appears. The parts are kept.
Prints the two job ids, one per line: "ID<TAB>what it does".

FILE, OUTDIR and morvel must be reachable under the same paths on every node
(a shared file system). OUTDIR is created; it must not hold the parts or
results of an earlier run. Job logs go to OUTDIR/logs/.

Options:
  --distance            distance mode (morvel -d); the default is the scenario mode
  --phylip[=VARIANT]    distance mode only: also write the PHYLIP matrix
                        OUTDIR/matrix.phy (as morvel --phylip[=VARIANT])
  --threads N           threads per task (morvel --threads N, sbatch
                        --cpus-per-task=N); default 1
  --morvel PATH         the morvel program; default: the one beside this
                        script, else the one on PATH
  --job-name NAME       name of the jobs (default morvel; the assembling job
                        gets NAME-assemble)
  --sbatch "OPTIONS"    more sbatch options for both jobs, split at spaces,
                        e.g. --sbatch "--partition=long --time=4:00:00";
                        repeatable. sbatch's own SBATCH_* variables work too.
  --help                this text
EOF
}

die() {
  printf '%s: %s\n' "$prog" "$*" >&2
  exit 1
}

# The part file of shard K: as many digits for every K as for SHARDS, at
# least three.
part_path() {
  local outdir=$1 shards=$2 k=$3 width=${#2}
  if ((width < 3)); then width=3; fi
  printf '%s/part-%0*d.txt' "$outdir" "$width" "$k"
}

# --task MODE FILE SHARDS OUTDIR MORVEL THREADS: one array task.
run_task() {
  local mode=$1 file=$2 shards=$3 outdir=$4 morvel=$5 threads=$6
  local k=${SLURM_ARRAY_TASK_ID:?--task runs only as a task of a Slurm array job}
  local part partial
  part=$(part_path "$outdir" "$shards" "$k")
  partial="$part.partial"
  local flags=(--quiet --threads "$threads" --shard "$k/$shards" -f "$file")
  if [ "$mode" = distance ]; then flags=(-d "${flags[@]}"); fi
  if ! "$morvel" "${flags[@]}" >"$partial"; then
    rm -f "$partial"
    die "shard $k/$shards failed; $part was not written"
  fi
  mv -f "$partial" "$part"
}

# --assemble MODE FILE SHARDS OUTDIR MORVEL PHYLIP: the dependent job.
run_assemble() {
  local mode=$1 file=$2 shards=$3 outdir=$4 morvel=$5 phylip=$6
  local parts=() k
  for ((k = 1; k <= shards; k++)); do parts+=("$(part_path "$outdir" "$shards" "$k")"); done
  if [ "$mode" = scenarios ]; then
    local p
    for p in "${parts[@]}"; do
      [ -f "$p" ] || die "$p is missing; $outdir/scenarios.txt was not written"
    done
    cat -- "${parts[@]}" >"$outdir/scenarios.txt.partial" ||
      { rm -f "$outdir/scenarios.txt.partial"; die "cannot write $outdir/scenarios.txt"; }
    mv -f "$outdir/scenarios.txt.partial" "$outdir/scenarios.txt"
    return
  fi
  local merge=() p
  for p in "${parts[@]}"; do merge+=(--merge "$p"); done
  local results=(distances.tsv) ok=1
  "$morvel" -f "$file" "${merge[@]}" >"$outdir/distances.tsv.partial" || ok=0
  if [ "$ok" = 1 ] && [ "$phylip" != none ]; then
    local option=--phylip
    if [ "$phylip" != directional ]; then option="--phylip=$phylip"; fi
    results+=(matrix.phy)
    "$morvel" -f "$file" "${merge[@]}" "$option" >"$outdir/matrix.phy.partial" || ok=0
  fi
  if [ "$ok" = 0 ]; then
    rm -f "$outdir/distances.tsv.partial" "$outdir/matrix.phy.partial"
    die "assembling failed; no result was written"
  fi
  for p in "${results[@]}"; do mv -f "$outdir/$p.partial" "$outdir/$p"; done
}

# The job id in sbatch --parsable output ("ID" or "ID;CLUSTER").
job_id() { printf '%s' "${1%%;*}"; }

submit() {
  local mode=scenarios phylip=none threads=1 morvel="" name=morvel extra=() more=()
  while [ $# -gt 0 ]; do
    case $1 in
      --help) usage; exit 0 ;;
      --distance) mode=distance ;;
      --phylip) phylip=directional ;;
      --phylip=min | --phylip=max | --phylip=mean) phylip=${1#--phylip=} ;;
      --phylip=*) die "--phylip expects min, max or mean, got '${1#--phylip=}'" ;;
      --threads) [ $# -ge 2 ] || die "--threads needs a number"; threads=$2; shift ;;
      --threads=*) threads=${1#--threads=} ;;
      --morvel) [ $# -ge 2 ] || die "--morvel needs a path"; morvel=$2; shift ;;
      --morvel=*) morvel=${1#--morvel=} ;;
      --job-name) [ $# -ge 2 ] || die "--job-name needs a name"; name=$2; shift ;;
      --job-name=*) name=${1#--job-name=} ;;
      --sbatch) [ $# -ge 2 ] || die "--sbatch needs options"; read -r -a more <<<"$2"
        extra+=("${more[@]}"); shift ;;
      --sbatch=*) read -r -a more <<<"${1#--sbatch=}"; extra+=("${more[@]}") ;;
      --) shift; break ;;
      -*) die "unknown option '$1' (see --help)" ;;
      *) break ;;
    esac
    shift
  done
  [ $# -eq 3 ] || die "expected FILE SHARDS OUTDIR, got $# argument(s) (see --help)"
  local file=$1 shards=$2 outdir=$3
  if ! [[ $shards =~ ^0*[1-9][0-9]{0,5}$ ]]; then
    die "SHARDS must be a whole number from 1 to 999999, got '$shards'"
  fi
  shards=$((10#$shards))
  if ! [[ $threads =~ ^0*[1-9][0-9]{0,3}$ ]]; then
    die "--threads expects a whole number from 1 to 9999, got '$threads'"
  fi
  threads=$((10#$threads))
  [ "$phylip" = none ] || [ "$mode" = distance ] ||
    die "--phylip needs --distance (the matrix is assembled from distance lines)"
  if ! [ -f "$file" ] || ! [ -r "$file" ]; then die "cannot read the gene-order file $file"; fi
  command -v sbatch >/dev/null 2>&1 ||
    die "sbatch not found: this script submits Slurm jobs (is Slurm installed and on PATH?)"

  if [ -z "$morvel" ]; then
    local here
    here=$(dirname -- "$(readlink -f -- "${BASH_SOURCE[0]}")")
    if [ -x "$here/morvel" ]; then morvel=$here/morvel
    else morvel=$(command -v morvel) || die "cannot find morvel; give its path with --morvel PATH"
    fi
  fi
  if ! [ -f "$morvel" ] || ! [ -x "$morvel" ]; then
    die "--morvel: $morvel is not an executable file"
  fi
  # The jobs run elsewhere, from another folder: absolute paths only.
  morvel=$(readlink -f -- "$morvel")
  file=$(readlink -f -- "$file")
  mkdir -p -- "$outdir/logs" || die "cannot create $outdir/logs"
  outdir=$(readlink -f -- "$outdir")
  local old
  for old in "$outdir"/part-*.txt "$outdir"/part-*.txt.partial "$outdir/distances.tsv" \
    "$outdir/matrix.phy" "$outdir/scenarios.txt"; do
    if [ -e "$old" ]; then
      die "$outdir already holds $(basename -- "$old") of an earlier run; use an empty folder"
    fi
  done

  local self array assemble
  self=$(readlink -f -- "${BASH_SOURCE[0]}")
  array=$(sbatch --parsable --job-name="$name" --array="1-$shards" \
    --cpus-per-task="$threads" --output="$outdir/logs/task-%a.log" "${extra[@]}" \
    "$self" --task "$mode" "$file" "$shards" "$outdir" "$morvel" "$threads") ||
    die "sbatch refused the array job"
  array=$(job_id "$array")
  if ! assemble=$(sbatch --parsable --job-name="$name-assemble" \
    --dependency="afterok:$array" --kill-on-invalid-dep=yes \
    --output="$outdir/logs/assemble.log" "${extra[@]}" \
    "$self" --assemble "$mode" "$file" "$shards" "$outdir" "$morvel" "$phylip"); then
    scancel "$array" 2>/dev/null || true
    die "sbatch refused the assembling job; array job $array was cancelled"
  fi
  assemble=$(job_id "$assemble")
  local result=$outdir/scenarios.txt
  if [ "$mode" = distance ]; then result=$outdir/distances.tsv; fi
  if [ "$phylip" != none ]; then result="$result and $outdir/matrix.phy"; fi
  printf '%s\tarray job: %s tasks, %s/part-*.txt\n' "$array" "$shards" "$outdir"
  printf '%s\tassembling job, after every task succeeded: %s\n' "$assemble" "$result"
}

case ${1:-} in
  --task) shift; run_task "$@" ;;
  --assemble) shift; run_assemble "$@" ;;
  *) submit "$@" ;;
esac
