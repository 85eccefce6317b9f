/*
 * Builds the structure model one record at a time and answers questions about atom names. Each
 * record is compared with the last chain and residue rows only, so records must arrive in file
 * order; a chain that returns after another gets a second row. Every call adds one entry to each
 * per-atom column, which keeps one index valid across them all.
 */
#include "model/model.h"

#include <cstring>

std::string structure_model::atom_name(std::size_t atom) const {
    std::string n;
    for (const char c : name[atom])
        if (c != ' ' && c != '\0') n += c;
    return n;
}

bool structure_model::is_named(std::size_t atom, const char* n) const {
    std::size_t k = 0;
    for (const char c : name[atom]) {
        if (c == ' ' || c == '\0') continue;
        // Also stops at the end of a shorter n: for "CA" against "C", the A meets the terminator,
        // so nothing past it is read.
        if (n[k] != c) return false;
        ++k;
    }
    return n[k] == '\0';
}

namespace {

// The length test comes first so that memcmp never gets a null pointer for an empty field.
bool same_text(const std::string& s, const char* text, std::uint32_t len) {
    return s.size() == len && (len == 0 || std::memcmp(s.data(), text, len) == 0);
}

// A record without a label_asym matches on the other fields, since its row holds the chain id
// there instead.
bool same_chain(const chain_row& c, const atom_rec& atom) {
    return c.model == atom.model && c.id.size() == atom.chain_len && std::memcmp(c.id.data(), atom.chain, atom.chain_len) == 0 &&
           same_text(c.entity, atom.entity, atom.entity_len) && (atom.label_asym_len == 0 || same_text(c.label_asym, atom.label_asym, atom.label_asym_len));
}

// The insertion code counts, so 52 and 52A are separate residues.
bool same_residue(const residue_row& r, const atom_rec& atom) {
    return r.seq == atom.seq && r.icode == atom.icode && std::strncmp(r.name, atom.res_name, sizeof r.name) == 0;
}

} // namespace

void add_atom(structure_model& m, const atom_rec& atom, std::int16_t number) {
    const auto index = static_cast<std::uint32_t>(m.x.size());
    if (m.chains.empty() || !same_chain(m.chains.back(), atom)) {
        chain_row c;
        c.id.assign(atom.chain, atom.chain_len);
        c.entity.assign(atom.entity == nullptr ? "" : atom.entity, atom.entity_len);
        if (atom.label_asym_len > 0)
            c.label_asym.assign(atom.label_asym, atom.label_asym_len);
        else
            c.label_asym = c.id;
        c.model = atom.model;
        c.first_residue = static_cast<std::uint32_t>(m.residues.size());
        c.residue_count = 0;
        m.chains.push_back(std::move(c));
    }
    chain_row& chain = m.chains.back();
    // A new chain has no residues yet, so residues.back() would be the previous chain's, or absent
    // for the first atom.
    if (chain.residue_count == 0 || !same_residue(m.residues.back(), atom)) {
        residue_row r{};
        std::memcpy(r.name, atom.res_name, sizeof r.name);
        r.name[sizeof r.name - 1] = '\0';
        r.seq = atom.seq;
        r.icode = atom.icode;
        r.chain = static_cast<std::uint32_t>(m.chains.size() - 1);
        r.first_atom = index;
        r.atom_count = 0;
        m.residues.push_back(r);
        ++chain.residue_count;
    }
    ++m.residues.back().atom_count;
    m.x.push_back(atom.x);
    m.y.push_back(atom.y);
    m.z.push_back(atom.z);
    m.element.push_back(number);
    m.residue.push_back(static_cast<std::uint32_t>(m.residues.size() - 1));
    std::array<char, 4> n;
    std::memcpy(n.data(), atom.name, 4);
    m.name.push_back(n);
    m.altloc.push_back(atom.altloc);
    m.serial.push_back(atom.serial_number);
    // NaN keeps a missing B-factor distinct from a given 0.
    m.bfactor.push_back(atom.bfactor_given ? atom.bfactor : std::nanf(""));
    m.flags.push_back(static_cast<std::uint8_t>((atom.hetatm ? atom_hetatm : 0) | (is_water(atom.res_name) ? atom_water : 0)));
    m.colour.push_back(0);
    m.shade.push_back(0);
    m.drawn.push_back(1);
}
