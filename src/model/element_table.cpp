#include "model/element_table.h"

#include "io/numbers.h"
#include "io/textio.h"
#include "read/cif_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Lines are read with a limit of 255 characters; the rest of a longer line
// is read as the next line.
constexpr std::size_t line_size = 256;

// One element line, as "%d %f %f %f %f %s" scans it.
struct el_line {
    std::int64_t number; // as written, before it is cut to a row index
    float values[4];
    char token[line_size];
};

const char* skip_space(const char* p) {
    while (is_c_space(*p)) ++p;
    return p;
}

// Returns how many of the six fields the line yields.
int scan_el_line(const char* text, el_line* out) {
    const scanned_int number = scan_d(text, text + std::strlen(text), overflow::saturate);
    if (number.end == text) return 0;
    out->number = number.value;
    text = number.end;
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        out->values[i] = std::strtof(text, &end);
        if (end == text) return 1 + i;
        text = end;
    }
    text = skip_space(text);
    std::size_t len = 0;
    while (text[len] != '\0' && !is_c_space(text[len])) ++len;
    if (len == 0) return 5;
    std::memcpy(out->token, text, len);
    out->token[len] = '\0';
    return 6;
}

bool is_blank_line(const char* text) { return *skip_space(text) == '\0'; }

void warn_line(int line_no, const char* why) {
    std::fprintf(stderr, "warning: element table line %d %s; skipped.\n", line_no, why);
}

// Stores a line of the element file, or says why it is skipped; false
// when it is skipped.
bool store_el_line(const char* text, int line_no, element_table& table) {
    el_line line;
    if (scan_el_line(text, &line) < 6) {
        if (!is_blank_line(text)) warn_line(line_no, "has fewer than six fields");
        return false;
    }
    if (line.number < 1 || line.number > el_rows) {
        warn_line(line_no, "has an atomic number outside 1 to 120");
        return false;
    }
    if (std::strlen(line.token) > sizeof table.rows[0].texture - 1) {
        warn_line(line_no, "has a texture token longer than nine characters");
        return false;
    }
    el_entry& row = table.rows[line.number - 1];
    row.red = line.values[0];
    row.green = line.values[1];
    row.blue = line.values[2];
    row.radius = line.values[3];
    trim_quotes(line.token);
    std::memcpy(row.texture, line.token, std::strlen(line.token) + 1);
    return true;
}

// The record names of PDB text, as its columns 1-6 hold them.
constexpr const char* pdb_records[] = {
    "HEADER", "OBSLTE", "TITLE ", "SPLIT ", "CAVEAT", "COMPND", "SOURCE", "KEYWDS", "EXPDTA", "NUMMDL",
    "MDLTYP", "AUTHOR", "REVDAT", "SPRSDE", "JRNL  ", "REMARK", "DBREF ", "DBREF1", "DBREF2", "SEQADV",
    "SEQRES", "MODRES", "HET   ", "HETNAM", "HETSYN", "FORMUL", "HELIX ", "SHEET ", "SSBOND", "LINK  ",
    "CISPEP", "SITE  ", "CRYST1", "ORIGX1", "ORIGX2", "ORIGX3", "SCALE1", "SCALE2", "SCALE3", "MTRIX1",
    "MTRIX2", "MTRIX3", "MODEL ", "ATOM  ", "ANISOU", "TER   ", "HETATM", "ENDMDL", "CONECT", "MASTER",
    "END   ",
};

// Whether a line starts with a PDB record name; a short line's missing
// columns count as blanks. "ATOM 111757", a serial run into column 6, is
// one too.
bool is_pdb_record(const char* text) {
    if (std::strncmp(text, "ATOM ", 5) == 0 && text[5] >= '0' && text[5] <= '9') return true;
    for (const char* record : pdb_records) {
        std::size_t col = 0;
        while (col < 6 && text[col] == record[col]) ++col;
        const bool ended = col < 6 && (text[col] == '\n' || text[col] == '\0');
        if (col == 6 || (ended && std::strspn(record + col, " ") == 6 - col)) return true;
    }
    return false;
}

// The refusal of a file that is not an element table: the usual slip is a
// second structure on the command line (pdbscene *.pdb).
fault not_a_table(const char* path, const char* why) {
    return failure(2, std::string("Error: ") + path + " is not an element table (" + why +
                          "); a run converts one structure: for many, see the batch recipe in the README");
}

// A structure, PDB text or mmCIF, told by its first line (once
// decompressed), before a warning is given for each of its lines.
bool starts_as_structure(text_stream* in) {
    std::size_t avail = 0;
    const char* start = ts_peek(in, &avail);
    if (avail > 0 && is_cif_start(start, avail)) return true;
    char first[8] = {};
    std::memcpy(first, start, avail < 7 ? avail : 7);
    return avail > 0 && is_pdb_record(first);
}

// Reads a line of the element file, as fgets would; a line ends at its first NUL.
std::size_t read_el_line(text_stream* table, char* line) { return ts_gets(line, line_size, table); }

} // namespace

fault load_el_table(const char* path, element_table& table) {
    fault failed;
    text_stream* in = fsetup(path, "r", &failed);
    if (failed) return failed;
    char line[line_size];
    if (starts_as_structure(in)) {
        ts_close(in);
        return not_a_table(path, "it holds a structure");
    }
    if (read_el_line(in, line) == 0) {
        // What is wrong with a compressed file's data is said instead.
        const char* why = ts_error_text(in);
        failed = failure(2, why ? why : "Error reading element table input record.");
        ts_close(in);
        return failed;
    }
    int line_no = 1;
    int stored = 0;
    while (!ts_eof(in) && read_el_line(in, line) > 0) {
        if (is_pdb_record(line)) {
            failed = not_a_table(path, "it holds a structure");
            break;
        }
        stored += store_el_line(line, ++line_no, table) ? 1 : 0;
    }
    if (!failed && ts_error(in)) std::fputs("warning: error reading element table data.\n", stderr);
    ts_close(in);
    if (!failed && stored == 0) failed = not_a_table(path, "it holds no element line");
    return failed;
}

void trim_quotes(char* token) {
    std::size_t i = 1;
    for (; token[i] != '\0' && token[i] != '\''; ++i) token[i - 1] = token[i];
    token[i - 1] = '\0';
}
