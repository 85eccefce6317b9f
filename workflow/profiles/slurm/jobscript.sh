#!/bin/sh
# properties = {properties}
# A Slurm job: the job's own Snakemake, run with no shell reading its
# command line. Snakemake writes that line with each name in Python's
# quotes, which a shell would read $, backquotes and backslashes in (and a
# name with both quotes would end early): the line is handed over as it
# stands, read back with Python's own rules and run as its words.
exec /usr/bin/env python3 -c '
import ast, os, sys

line = sys.stdin.read().strip()
words, at = [], 0
while at < len(line):
    if line[at].isspace():
        at += 1
        continue
    if line[at] in "\"\x27":
        end, quote = at + 1, line[at]
        while line[end] != quote:
            end += 2 if line[end] == "\\" else 1
        words.append(ast.literal_eval(line[at : end + 1]))
        at = end + 1
    else:
        end = at
        while end < len(line) and not line[end].isspace():
            end += 1
        words.append(line[at:end])
        at = end
# cd DIR && SNAKEMAKE... && exit 0 || exit 1
parts, part = [], []
for word in words:
    if word in ("&&", "||"):
        parts.append(part)
        part = []
    else:
        part.append(word)
parts.append(part)
if parts[0][:1] == ["cd"]:
    os.chdir(parts[0][1])
    parts = parts[1:]
os.execv(parts[0][0], parts[0])
' <<'PDBSCENE_JOB_LINE'
{exec_job}
PDBSCENE_JOB_LINE
