#!/bin/sh
# The manual's recipe (docs/pipelines.md) for many machines, GNU parallel over a login file, run
# on this machine (a login file holding ":"): every scene and every log is the
# one a direct run of the converter leaves, and each count line comes back
# tagged with its structure.
#
#   parallel_recipe.sh PDBSCENE STRUCTURE...
set -eu
pdbscene=$1
shift
if ! command -v parallel >/dev/null 2>&1; then
    echo "GNU parallel is missing: apt-get install parallel" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/direct" "$work/direct/structures" "$work/parallel" "$work/parallel/structures"
ln -s "$pdbscene" "$work/bin/pdbscene"
# Each structure also compressed, under another name, for the recipe's form
# for compressed names.
for f; do
    base=$(basename "$f" .pdb)
    for d in direct parallel; do
        cp "$f" "$work/$d/structures/"
        gzip -c "$f" >"$work/$d/structures/z$base.pdb.gz"
    done
done
echo : >"$work/hosts"

cd "$work/direct"
for f in structures/*.pdb structures/*.pdb.gz; do
    printf '%s\t' "$f" >>expected.out
    base=${f%.gz}
    "$pdbscene" "$f" >>expected.out 2>"${base%.*}.log"
done

cd "$work/parallel"
PATH="$work/bin:$PATH" parallel --sshloginfile ../hosts --transferfile {} --return {.}.pov --return {.}.log \
    --cleanup --tag 'pdbscene {} 2> {.}.log' ::: structures/*.pdb >"$work/parallel.out" 2>"$work/parallel.err"
PATH="$work/bin:$PATH" parallel --plus --sshloginfile ../hosts --transferfile {} --return {..}.pov \
    --return {..}.log --cleanup --tag 'pdbscene {} 2> {..}.log' ::: structures/*.pdb.gz \
    >>"$work/parallel.out" 2>>"$work/parallel.err"

status=0
sort "$work/direct/expected.out" >"$work/expected.out"
sort "$work/parallel.out" | diff "$work/expected.out" - || status=1
diff -r "$work/direct/structures" "$work/parallel/structures" || status=1
# A warning that the files stay where they are is all parallel may say here.
if grep -v "transferfile ignored" "$work/parallel.err"; then status=1; fi
count=$(ls "$work/parallel/structures"/*.pov | wc -l)
[ "$count" = $(($# * 2)) ] || { echo "$count scenes for $# structures and their compressed copies" >&2; status=1; }
exit $status
