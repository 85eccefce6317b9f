#include "model/colouring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

namespace {

// The secondary structure's colours (helix, strand, other), as the field
// has long drawn them.
constexpr rgb helix_colour = {240.0f / 255, 0.0f, 128.0f / 255};
constexpr rgb strand_colour = {1.0f, 1.0f, 0.0f};
constexpr rgb other_colour = {96.0f / 255, 128.0f / 255, 1.0f};
// Nucleic acids have no helix or strand of a protein's: their own colour,
// an orange far from the other three.
constexpr rgb nucleic_colour = {1.0f, 140.0f / 255, 0.0f};

// The B-factor scale: blue (low) through white to red (high), in an odd
// number of steps so that the middle one is white.
constexpr int bfactor_steps = 17;
constexpr rgb bfactor_low = {0.23f, 0.30f, 0.75f};
constexpr rgb bfactor_high = {0.71f, 0.02f, 0.15f};
constexpr rgb white = {1.0f, 1.0f, 1.0f};

rgb mix(const rgb& a, const rgb& b, float t) {
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

struct lab {
    double l, a, b;
};

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double lab_f(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }

lab lab_of(const rgb& c) {
    const double r = linear(c.red), g = linear(c.green), b = linear(c.blue);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    return {116 * lab_f(y) - 16, 500 * (lab_f(x) - lab_f(y)), 200 * (lab_f(y) - lab_f(z))};
}

rgb from_hsv(double h, double s, double v) {
    const double c = v * s;
    const double hp = std::fmod(h, 360.0) / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) r = c, g = x;
    else if (hp < 2) r = x, g = c;
    else if (hp < 3) g = c, b = x;
    else if (hp < 4) g = x, b = c;
    else if (hp < 5) r = x, b = c;
    else r = c, b = x;
    const double m = v - c;
    return {static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m)};
}

// The palette: the twelve, then colours taken in turn from hues a golden
// angle apart at three saturations and values, each kept only when it
// stands at least palette_min_distance (CIE76) from every colour before it
// and from the light and the white backgrounds, and neither dark nor pale
// (their weighted sum of sRGB values). Made once, the same on
// every run.
// Occlusion and shadow take a colour to half its value, where a dark one
// reads as black; a pale one fades into the background.
constexpr double palette_luma_low = 0.30;
constexpr double palette_luma_high = 0.78;
std::vector<rgb> make_palette() {
    std::vector<rgb> colours(std::begin(chain_palette_37), std::end(chain_palette_37));
    std::vector<lab> seen = {lab_of(default_background), lab_of(white)};
    for (const rgb& c : colours) seen.push_back(lab_of(c));
    constexpr double saturation[] = {0.80, 0.55, 0.95};
    constexpr double value[] = {0.80, 0.62, 0.95, 0.55};
    for (int k = 0; colours.size() < chain_palette_distinct && k < 20000; ++k) {
        const rgb c = from_hsv(k * 137.508, saturation[k % 3], value[k % 4]);
        const lab l = lab_of(c);
        const double luma = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
        if (luma < palette_luma_low || luma > palette_luma_high) continue;
        bool apart = true;
        for (const lab& o : seen)
            apart = apart && colour_distance_lab(l.l, l.a, l.b, o.l, o.a, o.b) >= palette_min_distance;
        if (!apart) continue;
        colours.push_back(c);
        seen.push_back(l);
    }
    return colours;
}

// The index of each id in order of first appearance.
class first_seen {
public:
    std::uint32_t operator()(const std::string& id) {
        const auto found = index_.find(id);
        if (found != index_.end()) return found->second;
        const auto k = static_cast<std::uint32_t>(index_.size());
        index_.emplace(id, k);
        return k;
    }
    std::size_t size() const { return index_.size(); }

private:
    std::unordered_map<std::string, std::uint32_t> index_;
};

// Chains in contact (their backbone atoms, CA and P, within contact_reach)
// should not take alike colours: a palette slot is given only where it
// stands at least touching_distance (CIE76) from the colours of the ids
// already coloured that touch it, where the palette allows.
constexpr float contact_reach = 8.0f;
constexpr double touching_distance = 20.0;

// The ids that touch each id (each id an index from first_seen), found over
// a grid of contact_reach cells, so that each atom is held to those of its
// own and the 26 cells around it.
std::vector<std::vector<std::uint32_t>> touching_ids(const structure_model& m, const std::vector<std::int32_t>& id_of_atom,
                                                     std::size_t ids) {
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;
    auto cell_of = [](float v) { return static_cast<std::int64_t>(std::floor(v / contact_reach)) & 0x1FFFFF; };
    auto key = [](std::int64_t a, std::int64_t b, std::int64_t c) {
        return static_cast<std::uint64_t>(a) << 42 | static_cast<std::uint64_t>(b) << 21 | static_cast<std::uint64_t>(c);
    };
    std::vector<std::uint32_t> backbone;
    for (std::size_t i = 0; i < m.size(); ++i)
        if (id_of_atom[i] >= 0 && (m.is_named(i, "CA") || m.is_named(i, "P"))) {
            backbone.push_back(static_cast<std::uint32_t>(i));
            cells[key(cell_of(m.x[i]), cell_of(m.y[i]), cell_of(m.z[i]))].push_back(static_cast<std::uint32_t>(i));
        }
    std::vector<std::vector<std::uint32_t>> touching(ids);
    std::unordered_map<std::uint64_t, bool> seen_pair;
    constexpr float reach2 = contact_reach * contact_reach;
    for (const std::uint32_t i : backbone) {
        const std::int64_t cx = cell_of(m.x[i]), cy = cell_of(m.y[i]), cz = cell_of(m.z[i]);
        const auto a = static_cast<std::uint32_t>(id_of_atom[i]);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    const auto found = cells.find(key((cx + dx) & 0x1FFFFF, (cy + dy) & 0x1FFFFF, (cz + dz) & 0x1FFFFF));
                    if (found == cells.end()) continue;
                    for (const std::uint32_t j : found->second) {
                        const auto b = static_cast<std::uint32_t>(id_of_atom[j]);
                        if (b <= a) continue;
                        const float ex = m.x[i] - m.x[j], ey = m.y[i] - m.y[j], ez = m.z[i] - m.z[j];
                        if (ex * ex + ey * ey + ez * ez > reach2) continue;
                        if (!seen_pair.emplace(std::uint64_t{a} << 32 | b, true).second) continue;
                        touching[a].push_back(b);
                        touching[b].push_back(a);
                    }
                }
    }
    return touching;
}

// The palette slot of each id, in the order the ids come: the next unused
// slot when it stands apart from the touching ids' colours, else the first
// unused one that does, else a used one that does, else the one farthest
// from them.
std::vector<std::uint32_t> choose_slots(const std::vector<std::vector<std::uint32_t>>& touching) {
    std::vector<lab> palette;
    for (std::uint32_t k = 0; k < chain_palette_distinct; ++k) palette.push_back(lab_of(palette_colour(k)));
    std::vector<std::uint32_t> slot(touching.size(), 0);
    std::vector<bool> used(chain_palette_distinct, false);
    std::uint32_t next = 0;
    for (std::size_t id = 0; id < touching.size(); ++id) {
        auto nearest = [&](std::uint32_t k) {
            double d = 1e9;
            for (const std::uint32_t t : touching[id]) {
                if (t >= id) continue;
                const lab& a = palette[k];
                const lab& b = palette[slot[t]];
                d = std::min(d, colour_distance_lab(a.l, a.a, a.b, b.l, b.a, b.b));
            }
            return d;
        };
        while (next < chain_palette_distinct && used[next]) ++next;
        std::int64_t pick = -1;
        if (next < chain_palette_distinct && nearest(next) >= touching_distance) pick = next;
        for (std::uint32_t k = 0; pick < 0 && k < chain_palette_distinct; ++k)
            if (!used[k] && nearest(k) >= touching_distance) pick = k;
        for (std::uint32_t k = 0; pick < 0 && k < chain_palette_distinct; ++k)
            if (nearest(k) >= touching_distance) pick = k;
        if (pick < 0) {
            double best = -1;
            for (std::uint32_t k = 0; k < chain_palette_distinct; ++k)
                if (nearest(k) > best) best = nearest(k), pick = k;
        }
        slot[id] = static_cast<std::uint32_t>(pick);
        used[static_cast<std::size_t>(pick)] = true;
    }
    return slot;
}

// The scene colour of each palette slot, added to the scene's colours
// where first needed.
class palette_slots {
public:
    std::uint16_t operator()(std::uint32_t k, scene_colours& colours) {
        k %= chain_palette_distinct;
        if (added_.size() <= k) added_.resize(k + 1, -1);
        if (added_[k] < 0) added_[k] = colours.add(palette_colour(k));
        return static_cast<std::uint16_t>(added_[k]);
    }

private:
    std::vector<std::int32_t> added_;
};

void element_colours(scene_colours& colours, const element_table& elements) {
    colours.list.assign(el_rows + 1, rgb{0, 0, 0});
    for (int n = 1; n <= el_rows; ++n) {
        const el_entry& e = elements.rows[n - 1];
        colours.list[static_cast<std::size_t>(n)] = {e.red, e.green, e.blue};
    }
}

// Chain or entity colours: the palette's, by the order the ids first come;
// HETATM atoms keep their element's colour.
// A nucleotide: a sugar's C4' and a base's N1.
bool nucleotide(const structure_model& m, const residue_row& r) {
    bool sugar = false, base = false;
    for (std::uint32_t i = r.first_atom; i < r.first_atom + r.atom_count; ++i) {
        sugar = sugar || m.is_named(i, "C4'");
        base = base || m.is_named(i, "N1");
    }
    return sugar && base;
}

// Whether an atom takes its chain's colour: of an ATOM record, or of a
// modified residue of the polymer.
bool polymer_atom(const structure_model& m, const std::vector<std::uint8_t>& modified, std::size_t i) {
    return !m.is_hetatm(i) || modified[m.residue[i]] != 0;
}

template <class Id>
void categorical(structure_model& m, scene_colours& colours, Id id_of) {
    first_seen order;
    const std::vector<std::uint8_t> modified = modified_residues(m);
    std::vector<std::int32_t> id_of_chain(m.chains.size(), -1);
    std::vector<std::int32_t> id_of_atom(m.size(), -1);
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!polymer_atom(m, modified, i)) continue;
        const std::uint32_t c = m.residues[m.residue[i]].chain;
        if (id_of_chain[c] < 0) id_of_chain[c] = static_cast<std::int32_t>(order(id_of(m.chains[c])));
        id_of_atom[i] = id_of_chain[c];
    }
    const std::size_t ids = order.size();
    const std::vector<std::uint32_t> slot = choose_slots(touching_ids(m, id_of_atom, ids));
    palette_slots colour_of;
    for (std::size_t i = 0; i < m.size(); ++i)
        if (id_of_atom[i] >= 0) m.colour[i] = colour_of(slot[static_cast<std::size_t>(id_of_atom[i])], colours);
}

void by_bfactor(structure_model& m, scene_colours& colours) {
    const bfactor_range range = bfactor_range_of(m);
    std::uint16_t step[bfactor_steps];
    for (int k = 0; k < bfactor_steps; ++k) step[k] = colours.add(bfactor_colour(k));
    for (std::size_t i = 0; i < m.size(); ++i) m.colour[i] = step[bfactor_step(range, m.bfactor[i])];
}

void by_secondary(structure_model& m, scene_colours& colours, const residue_letters& letters) {
    const std::uint16_t helix = colours.add(helix_colour);
    const std::uint16_t strand = colours.add(strand_colour);
    const std::uint16_t other = colours.add(other_colour);
    const std::uint16_t nucleic = colours.add(nucleic_colour);
    const std::vector<std::uint8_t> modified = modified_residues(m);
    std::vector<std::int8_t> is_nucleotide(m.residues.size(), -1);
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!polymer_atom(m, modified, i)) continue;
        std::int8_t& nt = is_nucleotide[m.residue[i]];
        if (nt < 0) nt = nucleotide(m, m.residues[m.residue[i]]);
        if (nt > 0) {
            m.colour[i] = nucleic;
            continue;
        }
        const char letter = m.residue[i] < letters.size() ? letters[m.residue[i]] : '-';
        m.colour[i] = letter == 'H' ? helix : letter == 'E' ? strand : other;
    }
}

} // namespace

double colour_distance_lab(double l1, double a1, double b1, double l2, double a2, double b2) {
    return std::sqrt((l1 - l2) * (l1 - l2) + (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2));
}

double colour_distance(const rgb& x, const rgb& y) {
    const lab a = lab_of(x);
    const lab b = lab_of(y);
    return colour_distance_lab(a.l, a.a, a.b, b.l, b.a, b.b);
}

rgb palette_colour(std::uint32_t k) {
    static const std::vector<rgb> palette = make_palette();
    return palette[k % palette.size()];
}

bfactor_range bfactor_range_of(const structure_model& m) {
    bfactor_range r{0, 0, false};
    for (std::size_t i = 0; i < m.size(); ++i) {
        const float b = m.bfactor[i];
        if (std::isnan(b) || !m.drawn[i]) continue;
        if (!r.any || b < r.low) r.low = b;
        if (!r.any || b > r.high) r.high = b;
        r.any = true;
    }
    return r;
}

int bfactor_step(const bfactor_range& r, float b) {
    constexpr int middle = bfactor_steps / 2;
    if (std::isnan(b) || !r.any || !(r.high > r.low)) return middle;
    const double t = (static_cast<double>(b) - r.low) / (static_cast<double>(r.high) - r.low);
    return std::clamp(static_cast<int>(std::lround(t * (bfactor_steps - 1))), 0, bfactor_steps - 1);
}

rgb bfactor_colour(int step) {
    constexpr int middle = bfactor_steps / 2;
    if (step <= middle) return mix(bfactor_low, white, static_cast<float>(step) / middle);
    return mix(white, bfactor_high, static_cast<float>(step - middle) / middle);
}

scene_colours colour_atoms(structure_model& m, colour_by by, const element_table& elements,
                           const residue_letters& secondary) {
    scene_colours colours;
    element_colours(colours, elements);
    for (std::size_t i = 0; i < m.size(); ++i) m.colour[i] = static_cast<std::uint16_t>(m.element[i]);
    switch (by) {
    case colour_by::element: break;
    case colour_by::chain: categorical(m, colours, [](const chain_row& c) { return c.id; }); break;
    case colour_by::entity:
        categorical(m, colours, [](const chain_row& c) { return c.entity.empty() ? "chain " + c.id : c.entity; });
        break;
    case colour_by::bfactor: by_bfactor(m, colours); break;
    case colour_by::ss: by_secondary(m, colours, secondary); break;
    }
    return colours;
}

void backbone_by_chain(structure_model& m, scene_colours& colours) {
    first_seen order;
    palette_slots slot_of;
    const std::vector<std::uint8_t> modified = modified_residues(m);
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!polymer_atom(m, modified, i) || !(m.is_named(i, "CA") || m.is_named(i, "P") || m.is_named(i, "C4'")))
            continue;
        m.colour[i] = slot_of(order(m.chain_of(i).id), colours);
    }
}

namespace {

// The first atom of a residue named `name`, or -1.
std::int64_t atom_named(const structure_model& m, const residue_row& r, const char* name) {
    for (std::uint32_t i = r.first_atom; i < r.first_atom + r.atom_count; ++i)
        if (m.is_named(i, name)) return i;
    return -1;
}

bool within_link(const structure_model& m, std::int64_t a, std::int64_t b) {
    if (a < 0 || b < 0) return false;
    const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
    const float dx = m.x[i] - m.x[j], dy = m.y[i] - m.y[j], dz = m.z[i] - m.z[j];
    return dx * dx + dy * dy + dz * dz <= polymer_link_reach * polymer_link_reach;
}

// Whether residues a and b (a before b) are joined as a polymer's are.
bool linked_residues(const structure_model& m, const residue_row& a, const residue_row& b) {
    return within_link(m, atom_named(m, a, "C"), atom_named(m, b, "N")) ||
           within_link(m, atom_named(m, a, "O3'"), atom_named(m, b, "P"));
}

// A residue as a file's records name it. Names are held to the four
// characters the readers keep of a residue's name.
using residue_key = std::tuple<std::string, std::string, std::int32_t, char>;

std::string trimmed(std::string text, std::size_t most) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    return text.substr(0, most);
}

constexpr std::size_t kept_name_chars = 4;

// MODRES: the residue's name in columns 13-15, its chain in 17, its
// number in 19-22 and its insertion code in 23.
void pdb_declared(const annotations& notes, std::set<residue_key>& out) {
    notes.each_record("MODRES", [&out](const std::string& line) {
        if (line.size() < 22) return;
        const std::string number = trimmed(line.substr(18, 4), 4);
        std::int32_t seq = 0;
        if (!cif_int(number, seq)) return;
        const char icode = line.size() > 22 ? line[22] : ' ';
        out.emplace(line.substr(16, 1), trimmed(line.substr(12, 3), kept_name_chars), seq, icode);
    });
}

// A row's value of one item, else of the other, as the reader names
// chains and numbers (auth_ first) and residues (label_ first).
const std::string& either(const cif_table& t, std::size_t row, const char* first, const char* second) {
    const std::string& v = t.value(row, t.column(first));
    return cif_null(v) ? t.value(row, t.column(second)) : v;
}

void cif_declared(const annotations& notes, std::set<residue_key>& out) {
    const cif_table* t = notes.table("pdbx_struct_mod_residue");
    if (t == nullptr) return;
    const int icode = t->column("pdb_ins_code");
    for (std::size_t row = 0; row < t->rows(); ++row) {
        std::int32_t seq = 0;
        if (!cif_int(either(*t, row, "auth_seq_id", "label_seq_id"), seq)) continue;
        const std::string& name = either(*t, row, "label_comp_id", "auth_comp_id");
        out.emplace(either(*t, row, "auth_asym_id", "label_asym_id"), name.substr(0, kept_name_chars), seq,
                    cif_icode(t->value(row, icode)));
    }
}

} // namespace

std::vector<std::uint8_t> modified_residues(const structure_model& m) {
    std::vector<std::uint8_t> modified(m.residues.size(), 0);
    std::set<residue_key> declared;
    pdb_declared(m.notes, declared);
    cif_declared(m.notes, declared);
    for (std::uint32_t r = 0; r < m.residues.size(); ++r) {
        const residue_row& row = m.residues[r];
        if (row.atom_count == 0 || !m.is_hetatm(row.first_atom) || m.is_water(row.first_atom)) continue;
        if (!declared.empty() && declared.count({m.chains[row.chain].id, row.name, row.seq, row.icode}) != 0) {
            modified[r] = 1;
            continue;
        }
        const chain_row& chain = m.chains[row.chain];
        const bool before = r > chain.first_residue && linked_residues(m, m.residues[r - 1], row);
        const bool after = r + 1 < chain.first_residue + chain.residue_count && linked_residues(m, row, m.residues[r + 1]);
        modified[r] = before || after;
    }
    return modified;
}

std::string bfactor_comment(const bfactor_range& r) {
    if (!r.any) return "B-factors: none given; every atom in the scale's middle (white)";
    char text[160];
    std::snprintf(text, sizeof text, "B-factors: %g (blue) to %g (red), white at %g, in %d steps",
                  static_cast<double>(r.low), static_cast<double>(r.high), (static_cast<double>(r.low) + r.high) / 2,
                  bfactor_steps);
    return text;
}

std::string colouring_comment(const structure_model& m, colour_by by) {
    if (by != colour_by::bfactor) return "";
    return "// " + bfactor_comment(bfactor_range_of(m)) + "\n";
}
