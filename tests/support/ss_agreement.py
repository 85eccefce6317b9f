#!/usr/bin/env python3
"""Compares the secondary-structure step's letters with mkdssp's on real
structures, residue by residue, in the first model: the assignment from the
backbone (the records ignored) over every residue mkdssp assigns, and the
file's own records over the residues of the chains they name. mkdssp's
H, G, I count as helix, E and B as strand, the rest as other.

usage: ss_agreement.py SS_DUMP MIN_ASSIGNED MIN_RECORDS FILE...

Fails when the assignment's agreement over all the files is below
MIN_ASSIGNED (a fraction), the records' below MIN_RECORDS, or a run fails;
and when a record letter differs from what gemmi's reading of the file's
helices and sheets gives (where gemmi's Python module is there).
"""
import gzip
import os
import subprocess
import sys
import tempfile

LETTER = {"H": "H", "G": "H", "I": "H", "E": "E", "B": "E"}


def mkdssp_input(path, folder):
    """A copy mkdssp reads: PDB text wants a HEADER line first and a chain
    id in column 22 (a blank one becomes A); mmCIF is read as it is."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", errors="replace") as f:
        text = f.read()
    name = os.path.basename(path[:-3] if path.endswith(".gz") else path)
    if name.endswith(".cif"):
        out = os.path.join(folder, name)
        with open(out, "w") as f:
            f.write(text)
        return out
    # The coordinates alone: mkdssp stops at records it finds malformed.
    lines = ["HEADER    STRUCTURE                               01-JAN-00   XXXX              "]
    for line in text.splitlines():
        if not line.startswith(("ATOM  ", "HETATM", "TER", "MODEL ", "ENDMDL", "END")):
            continue
        if line.startswith(("ATOM  ", "HETATM", "TER")) and len(line) > 21 and line[21] == " ":
            line = line[:21] + "A" + line[22:]
        lines.append(line)
    out = os.path.join(folder, name if name.endswith(".pdb") else name + ".pdb")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    return out


def mkdssp_letters(path, folder):
    """(chain, seq, icode) -> letter, from mkdssp's classic output."""
    out = os.path.join(folder, "out.dssp")
    subprocess.run(["mkdssp", "--output-format", "dssp", mkdssp_input(path, folder), out],
                   check=True, stderr=subprocess.DEVNULL)
    letters = {}
    body = False
    with open(out) as f:
        for line in f:
            if line.startswith("  #  RESIDUE"):
                body = True
                continue
            if not body or len(line) < 17 or line[13] == "!":
                continue
            icode = line[10] if line[10] != " " else "_"
            chain = line[11] if line[11] != " " else "_"
            letters[(chain, int(line[5:10]), icode)] = LETTER.get(line[16], "-")
    return letters


def gemmi_record_letters(path):
    """(chain, seq, icode) -> letter of the file's helix and strand records
    as gemmi reads them, over the first model: a residue is in a range when
    its number and insertion code lie between the range's ends. None when
    gemmi is not there."""
    try:
        import gemmi
    except ImportError:
        return None
    st = gemmi.read_structure(path)
    ranges = [(strand.start, strand.end, "E") for sheet in st.sheets for strand in sheet.strands]
    ranges += [(helix.start, helix.end, "H") for helix in st.helices]  # helices over strands
    letters = {}
    for chain in st[0]:
        name = chain.name if chain.name.strip() else "A"
        for residue in chain:
            key = (name, residue.seqid.num, residue.seqid.icode if residue.seqid.icode != " " else "_")
            letters[key] = "-"
            number = (residue.seqid.num, residue.seqid.icode)
            for start, end, letter in ranges:
                if start.chain_name == chain.name and \
                        (start.res_id.seqid.num, start.res_id.seqid.icode) <= number <= \
                        (end.res_id.seqid.num, end.res_id.seqid.icode):
                    letters[key] = letter
    return letters


def dump_rows(ss_dump, path):
    """(chain, seq, icode) -> (assigned, record, named) of the first model."""
    out = subprocess.run([ss_dump, path], check=True, capture_output=True, text=True)
    rows = {}
    first_model = None
    for line in out.stdout.splitlines():
        model, chain, seq, icode, _name, assigned, record, named = line.split()
        first_model = first_model or model
        if model != first_model:
            break
        # mkdssp's input names a blank chain A.
        rows.setdefault((chain if chain != "_" else "A", int(seq), icode), (assigned, record, named == "1"))
    return rows, out.stderr.strip()


def main():
    ss_dump, minimum, records_minimum, files = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4:]
    totals = {"assigned": [0, 0], "records": [0, 0]}
    misread = []  # residues whose record letter is not the one gemmi reads
    print("%-28s %8s %9s %8s %9s" % ("file", "residues", "assigned", "recorded", "records"))
    for path in files:
        with tempfile.TemporaryDirectory() as folder:
            reference = mkdssp_letters(path, folder)
        rows, timing = dump_rows(ss_dump, path)
        same = {"assigned": [0, 0], "records": [0, 0]}
        for key, letter in reference.items():
            if key not in rows:
                continue
            assigned, record, named = rows[key]
            same["assigned"][0] += assigned == letter
            same["assigned"][1] += 1
            if named:
                same["records"][0] += record == letter
                same["records"][1] += 1
        expected = gemmi_record_letters(path)
        if expected is not None:
            for key, (assigned, record, named) in rows.items():
                if named and key in expected and record != expected[key]:
                    misread.append("%s %s%d%s: %s, gemmi reads %s" % ((os.path.basename(path),) + key[:2] +
                                                                      (key[2].strip("_"), record, expected[key])))
        for k in totals:
            totals[k][0] += same[k][0]
            totals[k][1] += same[k][1]
        share = lambda k: "%.1f%%" % (100.0 * same[k][0] / same[k][1]) if same[k][1] else "-"
        missing = len(reference) - same["assigned"][1]
        print("%-28s %8d %9s %8d %9s   %s%s" % (os.path.basename(path), same["assigned"][1], share("assigned"),
                                              same["records"][1], share("records"), timing,
                                              ", %d of mkdssp's residues not found" % missing if missing else ""))
    agreement = totals["assigned"][0] / max(1, totals["assigned"][1])
    records = totals["records"][0] / max(1, totals["records"][1])
    print("all: assigned %.2f%% of %d residues; records %.2f%% of %d" %
          (100 * agreement, totals["assigned"][1], 100 * records, totals["records"][1]))
    failed = 0
    if misread:
        print("the records read otherwise than gemmi reads them:\n  " + "\n  ".join(misread[:20]))
        failed = 1
    if agreement < minimum:
        print("the assignment agrees with mkdssp on less than %.1f%% of the residues" % (100 * minimum))
        failed = 1
    if records < records_minimum:
        print("the records agree with mkdssp on less than %.1f%% of the residues" % (100 * records_minimum))
        failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
