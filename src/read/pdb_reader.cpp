#include "read/pdb_reader.h"

#include "io/kernels.h"
#include "io/numbers.h"
#include "io/textio.h"
#include "read/elements.h"

#include <cstring>

namespace {

// A text column beyond the end of a short line.
constexpr char blank_column = ' ';

// The columns of the current line. A field that starts at or beyond the end
// of the line holds no number, and a text column there is a blank. A field
// ends at its width or at the line's end; text columns keep any NUL they
// hold, and a number ends at one, as no number continues past a NUL.
struct columns {
    const char* text;
    std::size_t len;

    char at(int col) const {
        const auto i = static_cast<std::size_t>(col - 1);
        return i < len ? text[i] : blank_column;
    }
    void copy(char* out, int first_col, int width) const {
        const auto i = static_cast<std::size_t>(first_col - 1);
        if (i + static_cast<std::size_t>(width) <= len)
            std::memcpy(out, text + i, static_cast<std::size_t>(width));
        else
            for (int k = 0; k < width; ++k) out[k] = at(first_col + k);
        out[width] = '\0';
    }
    const char* end(std::size_t i, std::size_t width) const { return text + (i + width < len ? i + width : len); }
    std::int64_t integer(int first_col, std::size_t width) const {
        const auto i = static_cast<std::size_t>(first_col - 1);
        return i < len ? scan_d(text + i, end(i, width), overflow::wrap).value : 0;
    }
    float decimal(int first_col, std::size_t width) const {
        const auto i = static_cast<std::size_t>(first_col - 1);
        return i < len ? field_float(text + i, end(i, width)) : 0.0f;
    }
    bool has_tag(const char* tag) const { return len >= 6 && std::memcmp(text, tag, 6) == 0; }
};

// "ATOM 111757": a simulation's serial beyond 99999 runs into column 6.
bool serial_from_column6(const char* text, std::size_t len) {
    return len >= 6 && text[4] == ' ' && text[5] >= '0' && text[5] <= '9';
}

// Columns 7-11: nearly always blanks, then digits to column 11; from column
// 6 when the serial runs into it.
std::int16_t serial_field(const columns& c) {
    // An atom's line holds its six-character tag: column 6 is tested first,
    // as it is a blank in nearly every record.
    const bool from_column6 = c.text[5] >= '0' && c.text[5] <= '9' && c.text[4] == ' ';
    if (from_column6) return static_cast<std::int16_t>(c.integer(6, 6));
    std::uint32_t value = 0;
    if (c.len >= 11 && scan_right_justified5(c.text + 6, &value)) return static_cast<std::int16_t>(value);
    return static_cast<std::int16_t>(c.integer(7, 5));
}
// Columns 13-16: the element symbol, right-justified, then the atom's own label.
void name_field(const columns& c, char* out) { c.copy(out, 13, 4); }
// Columns 18-20.
void res_name_field(const columns& c, char* out) { c.copy(out, 18, 3); }
// Column 22.
const char* chain_field(const columns& c) { return c.len > 21 ? c.text + 21 : &blank_column; }
// Columns 31-38, 39-46 and 47-54.
float x_field(const columns& c) { return c.decimal(31, 8); }
float y_field(const columns& c) { return c.decimal(39, 8); }
float z_field(const columns& c) { return c.decimal(47, 8); }
// Columns 77-78: the element, right- or left-justified, in either case.
bool element_field(const columns& c, char* symbol) { return column_symbol(c.at(77), c.at(78), symbol); }
// Columns 7-14 of a MODEL record: eight columns, so "%d" cannot overflow.
std::int64_t model_field(const columns& c) { return static_cast<std::int32_t>(c.integer(7, 8)); }

} // namespace

pdb_lines::pdb_lines(text_stream& in, const record_filter& filter)
    : in_(in), filter_(filter), model_read_(model_wanted(filter, 1)) {}

bool pdb_lines::next() {
    std::size_t got = 0;
    std::size_t text_len = 0;
    const char* text = ts_getline(&in_, buf_, sizeof buf_, &got, &text_len);
    // With no line, none is current: a line left in the stream's block may be
    // gone with the block.
    text_ = text != nullptr ? text : buf_;
    len_ = text != nullptr ? got : 0;
    return text != nullptr;
}

bool pdb_lines::wanted() {
    // One word compare instead of a library call: every line is tested. The
    // eight bytes loaded lie within buf_ or the stream's block and its room
    // past the data; the two past the tag are masked off.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte order of the tag");
    constexpr std::uint64_t atom_tag = std::uint64_t{'A'} | std::uint64_t{'T'} << 8 | std::uint64_t{'O'} << 16 |
                                       std::uint64_t{'M'} << 24 | std::uint64_t{' '} << 32 |
                                       std::uint64_t{' '} << 40;
    std::uint64_t head;
    std::memcpy(&head, text_, sizeof head);
    if (len_ >= 6 && (head & 0xFFFFFFFFFFFFull) == atom_tag) return model_read_;
    constexpr std::uint64_t atom_word = atom_tag & 0xFFFFFFFFFFull;
    if ((head & 0xFFFFFFFFFFull) == atom_word && serial_from_column6(text_, len_)) return model_read_;
    return other_record_wanted();
}

// Every line that is not an ATOM record comes here, out of the ATOM records'
// way.
[[gnu::noinline]] bool pdb_lines::other_record_wanted() {
    const columns c{text_, len_};
    if (c.has_tag("HETATM")) {
        char res_name[4];
        res_name_field(c, res_name);
        if (model_read_ && hetatm_wanted(filter_, res_name)) return true;
        skipped_.note(model_, is_water(res_name));
        return false;
    }
    if (c.has_tag("MODEL ")) {
        model_ = model_field(c);
        model_read_ = model_wanted(filter_, model_);
    }
    return false;
}

// The reading loop (read_pdb_lines) has it inlined: it runs for every atom.
void pdb_lines::decode(atom_rec& atom) const {
    const columns c{text_, len_};
    name_field(c, atom.name);
    if (!element_field(c, atom.element)) element_from_name(atom.name, atom.element);
    atom.serial = serial_field(c);
    atom.chain = chain_field(c);
    atom.chain_len = 1;
    atom.hetatm = text_[0] == 'H';
    atom.model = model_;
    // Nearly every line holds the three fields whole, in the usual layout.
    float xyz[3];
    atom.as_decimals = len_ >= 54 && kernels().scan_coordinates(text_ + 30, atom.decimals, xyz);
    if (atom.as_decimals) {
        atom.x = xyz[0];
        atom.y = xyz[1];
        atom.z = xyz[2];
        return;
    }
    atom.x = x_field(c);
    atom.y = y_field(c);
    atom.z = z_field(c);
}

namespace {

// Columns 61-66, given when any of them is not blank.
void bfactor_field(const columns& c, atom_rec& atom) {
    atom.bfactor_given = false;
    for (int col = 61; col <= 66; ++col) atom.bfactor_given |= c.at(col) != ' ' && c.at(col) != '\n' && c.at(col) != '\r';
    atom.bfactor = atom.bfactor_given ? c.decimal(61, 6) : 0.0f;
}

} // namespace

void pdb_lines::decode_bfactor(atom_rec& atom) const { bfactor_field(columns{text_, len_}, atom); }

void pdb_lines::decode_details(atom_rec& atom) const {
    const columns c{text_, len_};
    atom.altloc = c.at(17);
    char res[4];
    res_name_field(c, res);
    const char* r = res;
    while (*r == ' ') ++r;
    std::memset(atom.res_name, 0, sizeof atom.res_name);
    std::memcpy(atom.res_name, r, std::strlen(r));
    atom.seq = static_cast<std::int32_t>(c.integer(23, 4));
    atom.icode = c.at(27);
    atom.serial_number = static_cast<std::int32_t>(c.integer(7, 5));
    bfactor_field(c, atom);
    atom.entity = nullptr;
    atom.entity_len = 0;
    atom.label_asym = nullptr;
    atom.label_asym_len = 0;
}

void pdb_lines::keep_record(annotations& notes) const {
    const columns c{text_, len_};
    const bool kept = c.has_tag("CONECT") || c.has_tag("HELIX ") || c.has_tag("SHEET ") || c.has_tag("COMPND") ||
                      c.has_tag("MODRES") || (c.has_tag("REMARK") && len_ >= 10 && std::memcmp(text_ + 6, " 350", 4) == 0);
    if (!kept) return;
    std::size_t n = len_;
    while (n > 0 && (text_[n - 1] == '\n' || text_[n - 1] == '\r')) --n;
    notes.pdb_records.emplace_back(text_, n);
}

fault pdb_lines::status() const { return ts_error(&in_) ? structure_read_error(in_) : fault{}; }

void pdb_lines::set_line(const char* text, std::size_t len) {
    std::memcpy(buf_, text, len);
    buf_[len] = '\0';
    text_ = buf_;
    len_ = len;
}
