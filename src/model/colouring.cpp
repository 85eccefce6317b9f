#include "model/colouring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace {

// The secondary structure's colours (helix, strand, other), as the field
// has long drawn them.
constexpr rgb helix_colour = {240.0f / 255, 0.0f, 128.0f / 255};
constexpr rgb strand_colour = {1.0f, 1.0f, 0.0f};
constexpr rgb other_colour = {96.0f / 255, 128.0f / 255, 1.0f};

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
// and from the light and the white backgrounds. Made once, the same on
// every run.
std::vector<rgb> make_palette() {
    std::vector<rgb> colours(std::begin(safe_palette), std::end(safe_palette));
    std::vector<lab> seen = {lab_of(default_background), lab_of(white)};
    for (const rgb& c : colours) seen.push_back(lab_of(c));
    constexpr double saturation[] = {0.80, 0.55, 0.95};
    constexpr double value[] = {0.80, 0.60, 0.95, 0.45};
    for (int k = 0; colours.size() < chain_palette_distinct && k < 20000; ++k) {
        const rgb c = from_hsv(k * 137.508, saturation[k % 3], value[k % 4]);
        const lab l = lab_of(c);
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

private:
    std::unordered_map<std::string, std::uint32_t> index_;
};

// The scene colour of each id: the palette's, by the order the ids first
// come (ids beyond its distinct colours share theirs), added to the scene's
// colours where first needed.
class palette_slots {
public:
    std::uint16_t operator()(const std::string& id, scene_colours& colours) {
        const std::uint32_t k = order_(id) % chain_palette_distinct;
        if (added_.size() <= k) added_.resize(k + 1, -1);
        if (added_[k] < 0) added_[k] = colours.add(palette_colour(k));
        return static_cast<std::uint16_t>(added_[k]);
    }

private:
    first_seen order_;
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
template <class Id>
void categorical(structure_model& m, scene_colours& colours, Id id_of) {
    palette_slots slot_of;
    std::vector<std::int32_t> colour_of_chain(m.chains.size(), -1);
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m.is_hetatm(i)) continue;
        const std::uint32_t c = m.residues[m.residue[i]].chain;
        if (colour_of_chain[c] < 0) colour_of_chain[c] = slot_of(id_of(m.chains[c]), colours);
        m.colour[i] = static_cast<std::uint16_t>(colour_of_chain[c]);
    }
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
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m.is_hetatm(i)) continue;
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
    palette_slots slot_of;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m.is_hetatm(i) || !(m.is_named(i, "CA") || m.is_named(i, "P") || m.is_named(i, "C4'"))) continue;
        m.colour[i] = slot_of(m.chain_of(i).id, colours);
    }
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
