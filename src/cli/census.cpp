/*
 * Words the messages about the models a structure holds and about a run that found no atom. The
 * first bytes are copied before the pass reads on, and the pass fills the counts of records left
 * out; the explanation looks at those counts first and at the bytes only when the counts are zero.
 * Models known only from records left out must be added to the list before it is searched or
 * printed.
 */
#include "cli/census.h"

#include "io/textio.h"
#include "read/cif_reader.h"

#include <cstring>
#include <iterator>

std::string model_list::text() const {
    std::string out = seen_.size() == 1 ? "model " : "models ";
    int runs = 0;
    for (auto it = seen_.begin(); it != seen_.end();) {
        // Stays on the last model of the run: 1, 2, 3, 5 gives "1-3, 5".
        auto end = it;
        while (std::next(end) != seen_.end() && *std::next(end) == *end + 1) ++end;
        // Tested once a ninth run is found, so exactly eight runs end without the dots.
        if (runs == 8) return out + ", ...";
        if (runs++ > 0) out += ", ";
        out += std::to_string(*it);
        if (end != it) out += "-" + std::to_string(*end);
        it = std::next(end);
    }
    return out;
}

void pass_census::note_skipped_models() {
    // The list is a set, so a model already noted from its atoms is not counted twice.
    skipped.each_model([this](std::int64_t model) { models.note(model); });
}

std::string start_of(text_stream& structure) {
    std::size_t avail = 0;
    const char* start = ts_peek(&structure, &avail);
    return std::string(start, avail < start_kept ? avail : start_kept);
}

namespace {

// Record names of PDB text, for telling a text file that holds none.
constexpr const char* pdb_record_names[] = {
    "HEADER", "TITLE ", "COMPND", "SOURCE", "KEYWDS", "EXPDTA", "AUTHOR", "REVDAT", "JRNL  ", "REMARK", "SEQRES",
    "HELIX ", "SHEET ", "CRYST1", "ORIGX", "SCALE", "MTRIX", "MODEL ", "ENDMDL", "ATOM  ", "HETATM", "TER",
    "END",    "CONECT", "MASTER", "ANISOU", "HET   ", "HETNAM", "FORMUL", "LINK  ", "SSBOND", "SITE  ", "DBREF",
    "SEQADV", "NUMMDL", "CISPEP", "MODRES", "SPRSDE", "OBSLTE", "CAVEAT", "SPLIT ", "HETSYN", "MDLTYP",
};

// Whether a line of the first bytes starts with a record name; the lines
// are at most start_kept bytes in all.
bool holds_pdb_record(const std::string& start) {
    // Compares at line starts only; a last line without a newline, perhaps cut short, is still
    // tested before the loop ends.
    for (std::size_t at = 0; at < start.size();) {
        for (const char* name : pdb_record_names)
            if (start.compare(at, std::strlen(name), name) == 0) return true;
        const std::size_t lf = start.find('\n', at);
        if (lf == std::string::npos) break;
        at = lf + 1;
    }
    return false;
}

// Bytes that no text file holds: a NUL, or many control characters. A
// picture, an archive or a program, whatever its name says.
bool looks_binary(const std::string& start) {
    std::size_t control = 0;
    for (const char c : start) {
        // Where char is signed, bytes above 127 would be negative and count as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u == 0) return true;
        if (u < 32 && u != '\n' && u != '\r' && u != '\t' && u != '\f' && u != 26) ++control;
    }
    // More than one byte in twenty: of 4096 bytes, 204 control characters still pass as text and
    // 205 do not.
    return control * 20 > start.size();
}

// What a binary file is, for the kinds users meet, by its first bytes.
const char* binary_kind(const std::string& start) {
    const struct {
        const char* magic;
        std::size_t len;
        const char* kind;
    } kinds[] = {
        {"\x89PNG", 4, "a PNG picture"},    {"\xFF\xD8\xFF", 3, "a JPEG picture"}, {"%PDF", 4, "a PDF document"},
        {"PK\x03\x04", 4, "a zip archive"}, {"\x7F" "ELF", 4, "a program"},       {"BZh", 3, "bzip2 data"},
        {"\xFD" "7zXZ", 5, "xz data"},
    };
    // A start shorter than the magic compares unequal, so short input is harmless here.
    for (const auto& k : kinds)
        if (start.compare(0, k.len, k.magic, k.len) == 0) return k.kind;
    return nullptr;
}

// Needs at least one count above zero, as the caller checks. The two counts are disjoint: 5 and 3
// waters read as 8 records, 3 of them water.
std::string left_out(const skipped_records& skipped, std::int64_t model, const std::string& name) {
    const std::int64_t hetatm = skipped.hetatm(model);
    const std::int64_t water = skipped.water(model);
    const std::string of = model != 0 ? "model " + std::to_string(model) + " of " + name : name;
    const auto records = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " HETATM record" : " HETATM records"); };
    if (water == 0) return of + " holds only " + records(hetatm) + ", which --hetatm draws";
    if (hetatm == 0) return of + " holds only waters (" + records(water) + "), which --water draws";
    return of + " holds only " + records(hetatm + water) + ", " + std::to_string(water) +
           " of them water: --hetatm --water draws them";
}

} // namespace

std::string why_nothing(const pass_census& census, std::int64_t model, const std::string& name) {
    if (census.skipped.hetatm(model) > 0 || census.skipped.water(model) > 0) return left_out(census.skipped, model, name);
    const std::string& start = census.start;
    if (start.empty()) return name + " is empty";
    if (looks_binary(start)) {
        const char* kind = binary_kind(start);
        return name + " is not a structure file: " + (kind != nullptr ? "it is " + std::string(kind) : "its bytes are not text");
    }
    // Comes before the PDB test, since a CIF file need not have any line that starts with a PDB
    // record name.
    if (is_cif_start(start.data(), start.size())) return name + " holds no _atom_site rows";
    if (!holds_pdb_record(start)) return name + " is not a structure file: none of its lines is a PDB record";
    return name + " holds no ATOM or HETATM records";
}
