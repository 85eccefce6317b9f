// What a structure file says beside its atoms, kept for the steps over the
// whole structure: bonds, secondary structure, entities, assemblies,
// modified residues. The readers fill it only when a run asks for the
// structure model; the plain scene never holds any of it.
//
//   PDB text   the lines of the records the steps read, whole
//   mmCIF      the tables of the categories the steps read, as text
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The PDB records kept, by their tag (columns 1-6).
constexpr const char* kept_pdb_tags[] = {"CONECT", "HELIX ", "SHEET ", "COMPND", "REMARK", "MODRES"};

// The mmCIF categories kept, without their leading '_', in lower case.
constexpr const char* kept_cif_categories[] = {
    "struct_conn", "struct_conf", "struct_sheet_range", "entity",        "entity_poly",
    "pdbx_struct_assembly", "pdbx_struct_assembly_gen", "pdbx_struct_oper_list", "pdbx_struct_mod_residue",
};

// One category of the file's first data block, a loop or tag-value pairs
// (one row). Values are unquoted; an unquoted ? or . is kept as "?" or ".".
struct cif_table {
    std::string category;            // "struct_conn"
    std::vector<std::string> tags;   // the item names after the dot, lower case: "conn_type_id"
    std::vector<std::string> values; // row after row

    std::size_t rows() const { return tags.empty() ? 0 : values.size() / tags.size(); }
    // The column of an item (lower case), or -1 when the table has none.
    int column(const char* tag) const {
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (tags[i] == tag) return static_cast<int>(i);
        return -1;
    }
    // The value of a row in a column; "?" for a column the table lacks.
    const std::string& value(std::size_t row, int col) const {
        static const std::string none = "?";
        return col < 0 ? none : values[row * tags.size() + static_cast<std::size_t>(col)];
    }
};

// Whether a CIF value says nothing: ? or . (or nothing at all).
inline bool cif_null(const std::string& v) { return v.empty() || v == "?" || v == "."; }

// A CIF value as a whole number, when it is one (and not null).
inline bool cif_int(const std::string& v, std::int32_t& out) {
    if (cif_null(v)) return false;
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (*end != '\0') return false;
    out = static_cast<std::int32_t>(n);
    return true;
}

// An insertion code: the value's first character, ' ' for a null one.
inline char cif_icode(const std::string& v) { return cif_null(v) ? ' ' : v[0]; }

struct annotations {
    std::vector<std::string> pdb_records; // in file order, without the line end
    std::vector<cif_table> cif_tables;

    // The table of a category, or nullptr.
    const cif_table* table(const char* category) const {
        for (const cif_table& t : cif_tables)
            if (t.category == category) return &t;
        return nullptr;
    }
    // Calls f(line) for each kept PDB record of a tag (six characters, blank-padded).
    template <class F>
    void each_record(const char* tag, F&& f) const {
        for (const std::string& line : pdb_records)
            if (line.size() >= 6 && std::memcmp(line.data(), tag, 6) == 0) f(line);
    }
};
