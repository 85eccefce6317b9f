#include "read/cif_reader.h"

#include "io/numbers.h"
#include "io/textio.h"
#include "read/elements.h"
#include "read/records.h"

#include <gemmi/cif.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <type_traits>

namespace {

// Where the first word of a CIF text starts, past white space and '#'
// comment lines.
std::size_t first_word(const char* text, std::size_t len) {
    std::size_t i = 0;
    for (;;) {
        while (i < len && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        if (i < len && text[i] == '#') {
            while (i < len && text[i] != '\n') ++i;
            continue;
        }
        return i;
    }
}

// A file that starts with loop_ or a tag, not a block's heading (data_ or
// global_), as some programs write one.
bool starts_without_block(const char* text, std::size_t len) {
    const std::size_t i = first_word(text, len);
    return (len - i >= 5 && strncasecmp(text + i, "loop_", 5) == 0) || (len - i >= 2 && text[i] == '_' && text[i + 1] > ' ');
}

} // namespace

bool is_cif_start(const char* text, std::size_t len) {
    const std::size_t i = first_word(text, len);
    // A file some programs write has no data_ line: its first word is loop_,
    // global_ or a tag (_atom_site.id); PDB text never starts so.
    for (const char* word : {"data_", "loop_", "global_"}) {
        const std::size_t n = std::strlen(word);
        if (len - i >= n && strncasecmp(text + i, word, n) == 0) return true;
    }
    return len - i >= 2 && text[i] == '_' && text[i + 1] > ' ';
}

namespace {

namespace pegtl = tao::pegtl;
namespace rules = gemmi::cif::rules;

// The parser holds the current token whole in its buffer, and the text read
// ahead of it; what lies before the token is dropped as the parse goes on,
// so the buffer stays a few blocks long whatever the file's size. A token
// (a value, a text field, a comment line) may be this long.
constexpr std::size_t max_token = std::size_t{1} << 20;
// Reads from the stream come in blocks of this size.
constexpr std::size_t read_chunk = std::size_t{64} << 10;

// The columns of _atom_site an atom is made of.
enum column : std::uint8_t {
    col_none,
    col_group,
    col_id,
    col_symbol,
    col_label_atom,
    col_auth_atom,
    col_label_comp,
    col_auth_comp,
    col_label_asym,
    col_auth_asym,
    col_x,
    col_y,
    col_z,
    col_model,
    // The details, read only for the structure model.
    col_alt,
    col_auth_seq,
    col_label_seq,
    col_ins_code,
    col_b_iso,
    col_entity,
    column_count
};
constexpr column first_detail = col_alt;

struct column_name {
    const char* name;
    column role;
};

constexpr column_name column_names[] = {
    {"group_PDB", col_group},         {"id", col_id},
    {"type_symbol", col_symbol},      {"label_atom_id", col_label_atom},
    {"auth_atom_id", col_auth_atom},  {"label_comp_id", col_label_comp},
    {"auth_comp_id", col_auth_comp},  {"label_asym_id", col_label_asym},
    {"auth_asym_id", col_auth_asym},  {"Cartn_x", col_x},
    {"Cartn_y", col_y},               {"Cartn_z", col_z},
    {"pdbx_PDB_model_num", col_model},
    {"label_alt_id", col_alt},        {"auth_seq_id", col_auth_seq},
    {"label_seq_id", col_label_seq},  {"pdbx_PDB_ins_code", col_ins_code},
    {"B_iso_or_equiv", col_b_iso},    {"label_entity_id", col_entity},
};

constexpr const char atom_site_prefix[] = "_atom_site.";
constexpr std::size_t atom_site_prefix_len = sizeof atom_site_prefix - 1;

// Whether a tag belongs to _atom_site (CIF names are case-insensitive), and
// which of the columns above it is, if any.
bool atom_site_tag(const char* tag, std::size_t len, column* role, bool details, bool bfactor) {
    if (len <= atom_site_prefix_len || strncasecmp(tag, atom_site_prefix, atom_site_prefix_len) != 0)
        return false;
    const char* name = tag + atom_site_prefix_len;
    const std::size_t name_len = len - atom_site_prefix_len;
    *role = col_none;
    for (const column_name& c : column_names)
        if (std::strlen(c.name) == name_len && strncasecmp(name, c.name, name_len) == 0) *role = c.role;
    if (*role >= first_detail && !details && !(*role == col_b_iso && bfactor)) *role = col_none;
    return true;
}

// A value as CIF means it: without its quotes or text-field delimiters.
// `null` is an unquoted ? or . (unknown, not applicable).
struct value_text {
    const char* text;
    std::size_t len;
    bool null;
};

// `line_start`: the token stands at the start of a line, where a ';' opens
// a text field ("';' text LF ';'"); elsewhere a ';' is an ordinary character.
value_text value_of(const char* token, std::size_t len, bool line_start) {
    if (len >= 2 && (token[0] == '\'' || token[0] == '"')) return {token + 1, len - 2, false};
    if (line_start && len >= 3 && token[0] == ';') return {token + 1, len - 3, false};
    const bool null = len == 1 && (token[0] == '?' || token[0] == '.');
    return {token, null ? 0 : len, null};
}

// The kept category a tag belongs to, and where its item name starts:
// "_struct_conn.conn_type_id" gives "struct_conn" and 13. Null for another.
const char* kept_category(const char* tag, std::size_t len, std::size_t* item_at) {
    const void* dot = len > 1 && tag[0] == '_' ? std::memchr(tag, '.', len) : nullptr;
    if (dot == nullptr) return nullptr;
    const auto category_len = static_cast<std::size_t>(static_cast<const char*>(dot) - tag - 1);
    for (const char* c : kept_cif_categories)
        if (std::strlen(c) == category_len && strncasecmp(tag + 1, c, category_len) == 0) {
            *item_at = category_len + 2;
            return c;
        }
    return nullptr;
}

std::string lower_text(const char* text, std::size_t len) {
    std::string out(text, len);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The index of a category's table, made when the file first names it.
int table_index(annotations& notes, const char* category) {
    for (std::size_t i = 0; i < notes.cif_tables.size(); ++i)
        if (notes.cif_tables[i].category == category) return static_cast<int>(i);
    notes.cif_tables.push_back(cif_table{category, {}, {}});
    return static_cast<int>(notes.cif_tables.size() - 1);
}

// A kept value as the steps read it: unquoted, with ? and . as they stand.
std::string kept_value(const char* token, std::size_t len, bool line_start) {
    const value_text v = value_of(token, len, line_start);
    return v.null ? std::string(token, len) : std::string(v.text, v.len);
}

// The first characters of a text value, and its whole length.
struct short_text {
    char text[4];
    std::size_t len;
    bool given; // a value that is not null
};

void keep(short_text& out, const value_text& v) {
    std::memset(out.text, ' ', sizeof out.text);
    std::memcpy(out.text, v.text, v.len < sizeof out.text ? v.len : sizeof out.text);
    out.len = v.len;
    out.given = !v.null;
}

// A value kept whole: a chain id. Ids are short, and the value of every row
// is kept, so a short one is copied into the row itself.
struct whole_text {
    char inline_text[16];
    std::string long_text; // one of more than 16 characters
    std::size_t len;
    bool given;
    const char* data() const { return len <= sizeof inline_text ? inline_text : long_text.data(); }
};

void keep(whole_text& out, const value_text& v) {
    if (v.len <= sizeof out.inline_text)
        std::memcpy(out.inline_text, v.text, v.len);
    else
        out.long_text.assign(v.text, v.len);
    out.len = v.len;
    out.given = !v.null;
}

// One _atom_site row, as far as an atom needs it.
struct row_values {
    bool hetatm;
    std::int16_t serial;
    std::int64_t serial_full;
    long long model;
    short_text symbol;
    short_text label_atom;
    short_text auth_atom;
    short_text label_comp;
    short_text auth_comp;
    whole_text label_asym;
    whole_text auth_asym;
    short_text alt;
    short_text ins_code;
    whole_text entity;
    std::int32_t auth_seq;
    std::int32_t label_seq;
    bool auth_seq_given;
    float b_iso;
    bool b_iso_given;
    float xyz[3];
    coordinate_decimal decimals[3];
    bool as_decimal[3];
};

// Columns of an _atom_site loop looked up by table; a loop with more
// columns than that finds the rest by search.
constexpr std::size_t role_table_size = 1024;

struct scan_state {
    const record_filter* filter;
    atom_callback sink;
    // The table of the kept category (annotations.h) that the current loop
    // or tag-value pair fills, or -1.
    int kept_loop;
    int kept_pair;
    int blocks;    // data blocks begun
    bool in_frame; // inside a save_ frame, which is not the block's own data
    std::size_t token_line; // where the current token starts
    std::size_t tag_line;   // the line of the last item's tag
    std::size_t field_line; // where the last text field opened
    // The loop being read.
    std::size_t loop_line;
    std::size_t tags;
    std::uint64_t values;
    bool atom_loop;
    std::size_t next_column;
    std::uint8_t roles[role_table_size];
    // _atom_site items: which columns they have, and where, and the row.
    std::size_t atom_site_line;
    bool present[column_count];
    std::size_t role_column[column_count];
    row_values row;
    // _atom_site written as tag-value pairs: one row.
    bool pairs_open;
    column pair_role;
    // The residue of the last row, and whether it made a HETATM record.
    std::uint32_t last_residue;
    bool last_residue_hetatm;
};

// What stops a pass early, thrown where it is met.
struct cif_failure {
    std::size_t line; // where the fault was found, from 1
    char text[160];   // what is wrong, e.g. "syntax error: unterminated text field"
};

[[noreturn]] void fail(std::size_t line, const char* text) {
    cif_failure f{};
    f.line = line;
    std::snprintf(f.text, sizeof f.text, "%s", text);
    throw f;
}

struct stream_failed {};

// The text stream as the parser's source: blocks of text, the text rules
// applied. The parser reads once for what it needs and takes less as the end
// of the data, so a block is filled whole. A read error stops the parse at once.
//
// A file without a block's heading is read as if it began with one: the
// heading comes first, on the file's first line, so that lines keep their
// numbers.
constexpr char block_heading[] = "data_x ";

struct stream_reader {
    text_stream* stream;
    mutable std::size_t heading_left; // of block_heading, still to come
    std::size_t operator()(char* buf, std::size_t len) const {
        std::size_t got = 0;
        if (heading_left > 0 && len > 0) {
            const std::size_t n = heading_left < len ? heading_left : len;
            std::memcpy(buf, block_heading + (sizeof block_heading - 1 - heading_left), n);
            heading_left -= n;
            got = n;
        }
        while (got < len) {
            const std::size_t n = ts_read(stream, buf + got, len - got);
            if (n == 0) break;
            got += n;
        }
        if (ts_error(stream)) throw stream_failed{};
        return got;
    }
};

void start_atom_site(scan_state& st, std::size_t line) {
    st.atom_site_line = line;
    std::memset(st.present, 0, sizeof st.present);
    st.row = row_values{};
    st.row.model = 1; // a structure without model numbers is one model
}

void check_columns(const scan_state& st) {
    struct {
        column role;
        const char* name;
    } const needed[] = {{col_x, "Cartn_x"}, {col_y, "Cartn_y"}, {col_z, "Cartn_z"}};
    for (const auto& n : needed)
        if (!st.present[n.role]) {
            char text[64];
            std::snprintf(text, sizeof text, "_atom_site has no %s column", n.name);
            fail(st.atom_site_line, text);
        }
}

// A model number, held far beyond any model a run can ask for.
std::int64_t model_of(const value_text& v) { return scan_d(v.text, v.text + v.len, overflow::saturate).value; }

// The usual coordinate text, [sign]d[d[d]][.[d[d[d]]]]: its value is a
// whole number of thousandths below 10^6, and the object line is written
// from those digits.
bool decimal_of(const value_text& v, coordinate_decimal* d, float* value) {
    const char* p = v.text;
    const char* end = v.text + v.len;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    std::uint32_t whole = 0;
    int whole_digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++whole_digits) whole = whole * 10 + static_cast<std::uint32_t>(*p - '0');
    if (whole_digits == 0 || whole_digits > 3) return false;
    std::uint32_t frac = 0;
    int frac_digits = 0;
    if (p < end && *p == '.')
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++frac_digits)
            frac = frac * 10 + static_cast<std::uint32_t>(*p - '0');
    if (p != end || frac_digits > 3) return false;
    for (int i = frac_digits; i < 3; ++i) frac *= 10;
    *d = {static_cast<std::uint16_t>(whole), static_cast<std::uint16_t>(frac)};
    *value = std::copysign(thousandths_to_float(whole * 1000 + frac), negative ? -1.0f : 1.0f);
    return true;
}

// "%f" of a value, correctly rounded to a float; ? and . read as 0.
float float_of(const value_text& v) {
    if (v.len <= 255) return get_float(v.text, static_cast<std::int16_t>(v.len));
    const std::string text(v.text, v.len);
    return std::strtof(text.c_str(), nullptr);
}

void take_coordinate(row_values& r, int axis, const value_text& v) {
    r.as_decimal[axis] = decimal_of(v, &r.decimals[axis], &r.xyz[axis]);
    if (!r.as_decimal[axis]) r.xyz[axis] = float_of(v);
}

// Quoted symbols come padded ("C "), as PDB columns 77-78 hold them.
value_text trim_blanks(value_text v) {
    while (v.len > 0 && (v.text[0] == ' ' || v.text[0] == '\t')) ++v.text, --v.len;
    while (v.len > 0 && (v.text[v.len - 1] == ' ' || v.text[v.len - 1] == '\t')) --v.len;
    return v;
}

void take_value(scan_state& st, column role, const char* token, std::size_t len, bool line_start) {
    if (role == col_none) return;
    const value_text v = value_of(token, len, line_start);
    row_values& r = st.row;
    switch (role) {
    case col_group: r.hetatm = v.len == 6 && strncasecmp(v.text, "HETATM", 6) == 0; break;
    case col_id:
        r.serial = scan_int(v.text, v.text + v.len);
        r.serial_full = scan_d(v.text, v.text + v.len, overflow::saturate).value;
        break;
    case col_symbol: keep(r.symbol, trim_blanks(v)); break;
    case col_label_atom: keep(r.label_atom, v); break;
    case col_auth_atom: keep(r.auth_atom, v); break;
    case col_label_comp: keep(r.label_comp, v); break;
    case col_auth_comp: keep(r.auth_comp, v); break;
    case col_label_asym: keep(r.label_asym, v); break;
    case col_auth_asym: keep(r.auth_asym, v); break;
    case col_x:
    case col_y:
    case col_z: take_coordinate(r, role - col_x, v); break;
    case col_model: r.model = model_of(v); break;
    case col_alt: keep(r.alt, v); break;
    case col_ins_code: keep(r.ins_code, v); break;
    case col_entity: keep(r.entity, v); break;
    case col_auth_seq:
        r.auth_seq_given = !v.null;
        r.auth_seq = static_cast<std::int32_t>(scan_d(v.text, v.text + v.len, overflow::saturate).value);
        break;
    case col_label_seq: r.label_seq = static_cast<std::int32_t>(scan_d(v.text, v.text + v.len, overflow::saturate).value); break;
    case col_b_iso:
        r.b_iso_given = !v.null;
        r.b_iso = r.b_iso_given ? float_of(v) : 0.0f;
        break;
    default: break;
    }
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The symbol right-justified and in upper case, as name_list spells it; a
// symbol of more than two characters matches no row. Hydrogen's isotopes
// are hydrogen, as in PDB text. False when the row gives none (?, . or no
// type_symbol column).
bool set_element(atom_rec& rec, const short_text& symbol) {
    rec.element[0] = '\0';
    rec.element[1] = '\0';
    if (!symbol.given || symbol.len == 0) return false;
    if (symbol.len == 1) {
        rec.element[0] = ' ';
        rec.element[1] = upper(symbol.text[0]);
    } else if (symbol.len == 2) {
        rec.element[0] = upper(symbol.text[0]);
        rec.element[1] = upper(symbol.text[1]);
    }
    if (rec.element[0] == ' ' && (rec.element[1] == 'D' || rec.element[1] == 'T')) rec.element[1] = 'H';
    return true;
}

// The atom name as PDB columns 13-16 hold it: four characters as they are
// (a longer name keeps its first four), a shorter one after a blank when its
// element has one letter, padded with blanks.
// The atom's name: auth_atom_id, else label_atom_id.
const short_text& atom_name(const row_values& r) { return r.auth_atom.given ? r.auth_atom : r.label_atom; }

void set_name(atom_rec& rec, const row_values& r) {
    const short_text& name = atom_name(r);
    std::memset(rec.name, ' ', 4);
    rec.name[4] = '\0';
    if (!name.given) return;
    if (name.len >= 4) {
        std::memcpy(rec.name, name.text, 4);
        return;
    }
    const std::size_t at = rec.element[0] == ' ' ? 1 : 0;
    std::memcpy(rec.name + at, name.text, name.len);
}

// An ion of a two-letter element, whose residue is named as its atom, or
// as its atom and its charge (FE, ZN, MG, CA; FE2, CU1): PDB text writes
// its name from column 13.
bool is_ion_of_two_letters(const row_values& r, char* symbol) {
    const short_text& name = atom_name(r);
    const short_text& res = r.label_comp.given ? r.label_comp : r.auth_comp;
    if (!name.given || !res.given || name.len != 2 || res.len < 2 || res.len > 3) return false;
    if (std::memcmp(name.text, res.text, 2) != 0) return false;
    if (res.len == 3 && (res.text[2] < '1' || res.text[2] > '9')) return false;
    symbol[0] = upper(name.text[0]);
    symbol[1] = upper(name.text[1]);
    return el_lookup(symbol) != 0;
}

// A row without its element: the element its name gives, the name placed
// as PDB text places it (from column 14, as one-letter elements are, but
// for the ions of two-letter ones), and read as a PDB name is.
void element_from_row_name(atom_rec& rec, const row_values& r) {
    if (is_ion_of_two_letters(r, rec.element)) {
        set_name(rec, r);
        return;
    }
    rec.element[0] = ' ';
    set_name(rec, r);
    char upper_name[4];
    for (int i = 0; i < 4; ++i) upper_name[i] = upper(rec.name[i]);
    element_from_name(upper_name, rec.element);
}

// The residue: label_comp_id, else auth_comp_id.
const short_text& residue(const row_values& r) { return r.label_comp.given ? r.label_comp : r.auth_comp; }

// The residue name as PDB columns 18-20 hold it: right-justified. A longer
// name keeps its first three characters.
void res_name_of(const row_values& r, char* res_name) {
    const short_text& res = residue(r);
    std::memset(res_name, ' ', 3);
    res_name[3] = '\0';
    if (!res.given) return;
    if (res.len >= 3)
        std::memcpy(res_name, res.text, 3);
    else
        std::memcpy(res_name + 3 - res.len, res.text, res.len);
}

// The residues of the polymers PDB text writes as ATOM records: the amino
// acids, the nucleotides of RNA and DNA, and the unknown ones of each.
constexpr const char* polymer_residues[] = {
    "ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU", "LYS", "MET", "PHE",
    "PRO", "SER", "THR", "TRP", "TYR", "VAL", "UNK", "A",   "C",   "G",   "U",   "I",   "N",   "DA",
    "DC",  "DG",  "DT",  "DI",  "DN",
};

// A residue name of at most three characters as one number, its length
// in the top byte; 0 for a longer one, which is no polymer's.
constexpr std::uint32_t residue_key(const char* text, std::size_t len) {
    if (len > 3) return 0;
    std::uint32_t key = static_cast<std::uint32_t>(len) << 24;
    for (std::size_t i = 0; i < len; ++i) key |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return key;
}

bool is_polymer_residue(std::uint32_t key) {
    for (const char* name : polymer_residues)
        if (key == residue_key(name, std::char_traits<char>::length(name))) return true;
    return false;
}

// Whether a row is a HETATM record. A file without group_PDB (gemmi writes
// none) is read as the archive would have marked its rows: a row of any
// residue but a polymer's is one. A row that names no residue is not: a
// hand-made list of atoms often names none, and would otherwise read as
// nothing by default. The rows of a residue come one after another, so the
// last answer is kept.
bool is_hetatm(scan_state& st, const row_values& r) {
    if (st.present[col_group]) return r.hetatm;
    const short_text& res = residue(r);
    if (!res.given) return false;
    const std::uint32_t key = residue_key(res.text, res.len);
    if (key != st.last_residue || key == 0) {
        st.last_residue = key;
        st.last_residue_hetatm = key == 0 || !is_polymer_residue(key);
    }
    return st.last_residue_hetatm;
}

// A HETATM row is read as the options ask; no residue name longer than
// three characters is a water's. One left out is counted, by model.
bool row_wanted(const record_filter& filter, const row_values& r, bool hetatm, skipped_records* skipped) {
    if (hetatm) {
        char res_name[4] = "   ";
        const short_text& res = residue(r);
        if (!(res.given && res.len > 3)) res_name_of(r, res_name);
        if (!hetatm_wanted(filter, res_name)) {
            if (skipped != nullptr) skipped->note(r.model, is_water(res_name));
            return false;
        }
    }
    return model_wanted(filter, r.model);
}

// The chain: auth_asym_id, else label_asym_id; none when neither is given.
const whole_text& chain_of(const row_values& r) { return r.auth_asym.given ? r.auth_asym : r.label_asym; }

// One character of a short value, ' ' for none.
char one_char(const short_text& t) { return t.given && t.len > 0 ? t.text[0] : ' '; }

void set_details(atom_rec& rec, const row_values& r) {
    const short_text& res = residue(r);
    std::memset(rec.res_name, 0, sizeof rec.res_name);
    if (res.given) std::memcpy(rec.res_name, res.text, res.len < 4 ? res.len : 4);
    rec.seq = r.auth_seq_given ? r.auth_seq : r.label_seq;
    rec.icode = one_char(r.ins_code);
    rec.altloc = one_char(r.alt);
    rec.serial_number = static_cast<std::int32_t>(r.serial_full);
    rec.bfactor = r.b_iso;
    rec.bfactor_given = r.b_iso_given;
    rec.entity = r.entity.data();
    rec.entity_len = r.entity.given ? static_cast<std::uint32_t>(r.entity.len) : 0;
    rec.label_asym = r.label_asym.data();
    rec.label_asym_len = r.label_asym.given ? static_cast<std::uint32_t>(r.label_asym.len) : 0;
}

void end_row(scan_state& st) {
    const row_values& r = st.row;
    const bool hetatm = is_hetatm(st, r);
    if (!row_wanted(*st.filter, r, hetatm, st.sink.skipped)) return;
    atom_rec rec{};
    if (set_element(rec, r.symbol))
        set_name(rec, r);
    else
        element_from_row_name(rec, r);
    rec.serial = r.serial;
    rec.x = r.xyz[0];
    rec.y = r.xyz[1];
    rec.z = r.xyz[2];
    rec.as_decimals = r.as_decimal[0] && r.as_decimal[1] && r.as_decimal[2];
    for (int i = 0; i < 3; ++i) rec.decimals[i] = r.decimals[i];
    const whole_text& chain = chain_of(r);
    rec.chain = chain.data();
    rec.chain_len = chain.given ? static_cast<std::uint32_t>(chain.len) : 0;
    rec.hetatm = hetatm;
    rec.model = r.model;
    if (st.sink.notes != nullptr) set_details(rec, r);
    rec.bfactor = r.b_iso;
    rec.bfactor_given = r.b_iso_given;
    st.sink.take(st.sink.context, rec);
}

void close_pairs(scan_state& st) {
    if (!st.pairs_open) return;
    st.pairs_open = false;
    check_columns(st);
    end_row(st);
}

void begin_block(scan_state& st) {
    close_pairs(st);
    ++st.blocks;
}

bool block_data(const scan_state& st) { return st.blocks == 1 && !st.in_frame; }

column role_at(const scan_state& st, std::size_t col) {
    if (col < role_table_size) return static_cast<column>(st.roles[col]);
    for (int r = 1; r < column_count; ++r)
        if (st.present[r] && st.role_column[r] == col) return static_cast<column>(r);
    return col_none;
}

// A tag-value pair of a kept category: its tag now, its value next.
void keep_pair_tag(scan_state& st, const char* tag, std::size_t len) {
    std::size_t item_at = 0;
    const char* category = st.sink.notes != nullptr && block_data(st) ? kept_category(tag, len, &item_at) : nullptr;
    if (category == nullptr) return;
    st.kept_pair = table_index(*st.sink.notes, category);
    st.sink.notes->cif_tables[static_cast<std::size_t>(st.kept_pair)].tags.push_back(
        lower_text(tag + item_at, len - item_at));
}

// A loop of a kept category: a table of its own, its columns named by the
// tags (a second loop of one category, which no archive file has, makes a
// second table, which the steps do not read).
void keep_loop_tag(scan_state& st, const char* tag, std::size_t len) {
    if (st.sink.notes == nullptr || !block_data(st)) return;
    std::size_t item_at = 0;
    const char* category = kept_category(tag, len, &item_at);
    if (st.tags == 0 && category != nullptr) {
        st.sink.notes->cif_tables.push_back(cif_table{category, {}, {}});
        st.kept_loop = static_cast<int>(st.sink.notes->cif_tables.size() - 1);
    }
    if (st.kept_loop < 0) return;
    const std::size_t dot = category != nullptr ? item_at : 0;
    st.sink.notes->cif_tables[static_cast<std::size_t>(st.kept_loop)].tags.push_back(lower_text(tag + dot, len - dot));
}

// The actions: the few rules whose text makes the rows.
template <typename Rule>
struct action : pegtl::nothing<Rule> {};

template <>
struct action<rules::datablockname> {
    template <typename Input>
    static void apply(const Input&, scan_state& st) {
        begin_block(st);
    }
};

template <>
struct action<rules::str_global> {
    template <typename Input>
    static void apply(const Input&, scan_state& st) {
        begin_block(st);
    }
};

template <>
struct action<rules::framename> {
    template <typename Input>
    static void apply(const Input&, scan_state& st) {
        close_pairs(st);
        st.in_frame = true;
    }
};

template <>
struct action<rules::endframe> {
    template <typename Input>
    static void apply(const Input&, scan_state& st) {
        st.in_frame = false;
    }
};

template <>
struct action<rules::item_tag> {
    template <typename Input>
    static void apply(const Input& in, scan_state& st) {
        st.tag_line = in.iterator().line;
        column role = col_none;
        st.kept_pair = -1;
        if (!block_data(st) || !atom_site_tag(in.begin(), in.size(), &role, st.sink.notes != nullptr, st.filter->bfactor)) {
            close_pairs(st);
            st.pair_role = col_none;
            keep_pair_tag(st, in.begin(), in.size());
            return;
        }
        if (!st.pairs_open) {
            start_atom_site(st, st.tag_line);
            st.pairs_open = true;
        }
        st.present[role] = true;
        st.pair_role = role;
    }
};

template <>
struct action<rules::item_value> {
    template <typename Input>
    static void apply(const Input& in, scan_state& st) {
        take_value(st, st.pair_role, in.begin(), in.size(), in.iterator().column == 1);
        st.pair_role = col_none;
        if (st.kept_pair >= 0)
            st.sink.notes->cif_tables[static_cast<std::size_t>(st.kept_pair)].values.push_back(
                kept_value(in.begin(), in.size(), in.iterator().column == 1));
        st.kept_pair = -1;
    }
};

template <>
struct action<rules::missing_value> {
    static void apply0(scan_state& st) { fail(st.tag_line, "syntax error: tag without value"); }
};

template <>
struct action<rules::str_loop> {
    template <typename Input>
    static void apply(const Input& in, scan_state& st) {
        close_pairs(st);
        st.loop_line = in.iterator().line;
        st.tags = 0;
        st.values = 0;
        st.next_column = 0;
        st.atom_loop = false;
        st.kept_loop = -1;
    }
};

template <>
struct action<rules::loop_tag> {
    template <typename Input>
    static void apply(const Input& in, scan_state& st) {
        column role = col_none;
        const bool atom_tag = block_data(st) && atom_site_tag(in.begin(), in.size(), &role, st.sink.notes != nullptr, st.filter->bfactor);
        keep_loop_tag(st, in.begin(), in.size());
        if (st.tags == 0 && atom_tag) {
            st.atom_loop = true;
            start_atom_site(st, in.iterator().line);
        }
        if (st.atom_loop) {
            if (!atom_tag) role = col_none; // another category's tag in the loop
            if (st.tags < role_table_size) st.roles[st.tags] = role;
            st.present[role] = true;
            st.role_column[role] = st.tags;
        }
        ++st.tags;
    }
};

template <>
struct action<rules::loop_value> {
    template <typename Input>
    static void apply(const Input& in, scan_state& st) {
        if (st.atom_loop) {
            if (st.values == 0) check_columns(st);
            take_value(st, role_at(st, st.next_column), in.begin(), in.size(), in.iterator().column == 1);
            if (++st.next_column == st.tags) {
                end_row(st);
                st.next_column = 0;
            }
        }
        if (st.kept_loop >= 0)
            st.sink.notes->cif_tables[static_cast<std::size_t>(st.kept_loop)].values.push_back(
                kept_value(in.begin(), in.size(), in.iterator().column == 1));
        ++st.values;
    }
};

template <>
struct action<rules::loop> {
    static void apply0(scan_state& st) {
        if (st.atom_loop && st.values == 0) check_columns(st);
        if (st.values % st.tags != 0) {
            char text[96];
            std::snprintf(text, sizeof text, "syntax error: loop_ of %zu tags has %llu values, not whole rows",
                          st.tags, static_cast<unsigned long long>(st.values));
            fail(st.loop_line, text);
        }
        st.atom_loop = false;
        st.kept_loop = -1;
    }
};

// What a rule that must match says when it does not.
template <typename Rule>
constexpr const char* error_text = nullptr;
template <>
constexpr const char* error_text<rules::quoted_tail<pegtl::one<'\''>>> = "unterminated 'string'";
template <>
constexpr const char* error_text<rules::quoted_tail<pegtl::one<'"'>>> = "unterminated \"string\"";
template <>
constexpr const char* error_text<pegtl::until<rules::field_sep>> = "unterminated text field";
template <>
constexpr const char* error_text<rules::framename> = "unnamed save_ frame";
template <>
constexpr const char* error_text<rules::endframe> = "save_ frame without its closing save_";
template <>
constexpr const char* error_text<rules::content> = "expected block header (data_)";
template <>
constexpr const char* error_text<pegtl::eof> = "expected a tag, loop_ or data_";
template <>
constexpr const char* error_text<pegtl::if_then_else<rules::item_value, rules::ws_or_eof, rules::missing_value>> =
    "tag without value";
template <>
constexpr const char* error_text<pegtl::plus<pegtl::seq<rules::loop_tag, rules::whitespace, pegtl::discard>>> =
    "loop_ without tags";

template <typename Rule>
struct errors : pegtl::normal<Rule> {
    template <typename Input>
    [[noreturn]] static void raise(const Input& in, scan_state& st) {
        const char* what = error_text<Rule>;
        if (what == nullptr) what = in.buffer_occupied() == 0 ? "unexpected end of file" : "unexpected text";
        char text[96];
        std::snprintf(text, sizeof text, "syntax error: %s", what);
        // An unterminated text field is found at the end of the file; it is
        // told where it opens.
        fail(std::is_same<Rule, pegtl::until<rules::field_sep>>::value ? st.field_line : in.iterator().line, text);
    }
};

template <typename Rule>
struct control : errors<Rule> {};

template <>
struct control<rules::textfield> : errors<rules::textfield> {
    template <typename Input>
    static void start(const Input& in, scan_state& st) {
        st.field_line = in.iterator().line;
    }
};

// White space and comments, matched as the grammar has them, with the text
// behind dropped as it goes: a long run of blank or comment lines takes no
// room. No rule that holds white space is undone once the white space is
// matched, so nothing goes back to the text dropped.
template <typename Input>
void skip_comment(Input& in) {
    in.bump_in_this_line(1); // '#'
    for (;;) {
        const std::size_t avail = in.size(1);
        if (avail == 0) return;
        const char* p = in.current();
        const void* lf = std::memchr(p, '\n', avail);
        if (lf != nullptr) {
            in.bump_in_this_line(static_cast<std::size_t>(static_cast<const char*>(lf) - p));
            in.bump_to_next_line(1);
            return;
        }
        in.bump_in_this_line(avail);
        in.discard();
    }
}

template <>
struct control<rules::whitespace> : errors<rules::whitespace> {
    template <pegtl::apply_mode, pegtl::rewind_mode, template <typename...> class, template <typename...> class,
              typename Input>
    static bool match(Input& in, scan_state& st) {
        bool any = false;
        while (!in.empty()) {
            const char c = in.peek_char();
            if (c == ' ' || c == '\t' || c == '\r')
                in.bump_in_this_line(1);
            else if (c == '\n')
                in.bump_to_next_line(1);
            else if (c == '#')
                skip_comment(in);
            else
                break;
            any = true;
            in.discard();
        }
        st.token_line = in.line();
        return any;
    }
};

// The common value, ordinary characters up to white space, matched as the
// grammar has it but in one scan of the buffer instead of a rule call per
// character: nearly every value of an mmCIF file is one.
template <>
struct control<rules::simunq> : errors<rules::simunq> {
    template <pegtl::apply_mode, pegtl::rewind_mode, template <typename...> class, template <typename...> class,
              typename Input>
    static bool match(Input& in, scan_state&) {
        std::size_t n = 0;
        for (;;) {
            const std::size_t avail = in.size(n + 1);
            if (avail <= n) return false; // the end of the file, not white space, follows
            const char* p = in.current();
            while (n < avail && gemmi::cif::char_table(p[n]) == 1) ++n;
            if (n == avail) continue;
            if (n == 0 || gemmi::cif::char_table(p[n]) != 2) return false;
            in.bump_in_this_line(n);
            return true;
        }
    }
};

using cif_input = pegtl::buffer_input<stream_reader, pegtl::eol::lf_crlf, const char*, read_chunk>;

void parse(text_stream* in, scan_state& st) {
    std::size_t avail = 0;
    const char* start = ts_peek(in, &avail);
    const std::size_t heading = starts_without_block(start, avail) ? sizeof block_heading - 1 : 0;
    cif_input input("mmCIF", max_token, stream_reader{in, heading});
    try {
        if (!pegtl::parse<rules::file, action, control>(input, st))
            fail(input.line(), "syntax error: no data block");
    } catch (const std::overflow_error&) {
        char text[80];
        std::snprintf(text, sizeof text, "a value or comment line longer than %zu bytes", max_token);
        fail(st.token_line, text);
    }
    close_pairs(st);
}

} // namespace

fault read_cif_rows(text_stream& in, const char* file_name, const record_filter& filter, atom_callback sink) {
    scan_state st{};
    st.filter = &filter;
    st.sink = sink;
    st.kept_loop = -1;
    st.kept_pair = -1;
    st.token_line = 1;
    try {
        parse(&in, st);
        return {};
    } catch (const cif_failure& f) {
        char line[32];
        std::snprintf(line, sizeof line, ":%zu: ", f.line);
        return failure(2, file_name + (line + std::string(f.text)));
    } catch (const stream_failed&) {
        return structure_read_error(in);
    }
}
