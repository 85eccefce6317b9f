#!/bin/sh
# time_to_picture: the time from a structure to its picture (scripts/render,
# converter and POV-Ray together) and POV-Ray's peak memory, for the 3.7
# scene's options that cost POV-Ray or the converter something, on the
# structures given.
#
#   bench/time_to_picture.sh [--size WxH] STRUCTURE...
#
# Each row: the structure, the options, the spheres (or primitives) written,
# the whole time to the picture (median of 3) and POV-Ray's peak resident
# memory. Needs /usr/bin/time (Debian's time).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
size=800x800
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

median3() { sort -n | sed -n 2p; }

row() { # structure, then the converter's options
    structure=$1
    shift
    cp "$structure" "$work/s.${structure##*.}"
    for i in 1 2 3; do
        /usr/bin/time -f %e -o "$work/t" "$here/scripts/render" --size "$size" "$@" -o "$work/s.pov" \
            "$work/s.${structure##*.}" >/dev/null 2>&1
        cat "$work/t"
    done | median3 > "$work/median"
    prims=$(grep -c -E '^(sphere|cylinder|mesh2) ' "$work/s.pov" || true)
    w=${size%x*}
    h=${size#*x}
    /usr/bin/time -f %M -o "$work/m" povray -D +W"$w" +H"$h" +A0.3 +I"$work/s.pov" +O"$work/p.png" >/dev/null 2>&1
    printf '%-28s %-44s %10s %8s s %8.0f MB\n' "$(basename "$structure")" "$*" "$prims" "$(cat "$work/median")" \
        "$(($(cat "$work/m") / 1024))"
}

printf '%-28s %-44s %10s %10s %11s\n' structure options primitives picture "POV-Ray peak"
for s; do
    row "$s" --style spacefill --occlusion off --cull off
    row "$s" --style spacefill --occlusion on --cull off
    row "$s" --style spacefill --occlusion on --cull on
    row "$s" --style cartoon
    row "$s"
done
