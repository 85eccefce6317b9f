#include "scene/scene.h"

#include "io/numbers.h"
#include "io/textio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Before any atom is placed: each maximum below and each minimum above every
// coordinate, so that the first atom placed sets all six.
constexpr float no_coordinate = std::numeric_limits<float>::infinity();
constexpr extent_values extent_start = {-no_coordinate, no_coordinate, -no_coordinate,
                                        no_coordinate,  -no_coordinate, no_coordinate};

// The colours of chains, in the order chains first appear, again from the
// first when there are more chains: the twelve of the safe palette, as the
// POV-Ray 1.0 scene has always drawn them.
constexpr const rgb* chain_palette = safe_palette;
constexpr std::uint32_t palette_size = sizeof safe_palette / sizeof safe_palette[0];

// A chain id as the end of an identifier: letters and digits as they are,
// every other byte as '_' and two lower-case hex digits, so that different
// ids give different names ("A" A, "a" a, " " _20, "A-2" A_2d2).
std::string identifier_part(const std::string& chain) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : chain) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            out += c;
        } else {
            out += '_';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// POV-Ray takes identifiers of up to 40 characters: a longer name is made
// from the slot's number instead, after "_X", which no chain id gives.
constexpr std::size_t longest_identifier = 40;

std::string object_name(const char* symbol, std::uint32_t slot, const std::string& chain) {
    std::string name = "ATOM_";
    if (symbol[0] != ' ') name += symbol[0];
    name += symbol[1];
    if (slot == 0) return name;
    const std::string whole = name + "_" + identifier_part(chain);
    return whole.size() <= longest_identifier ? whole : name + "__X" + std::to_string(slot);
}

bool in_bounds(const spooled_atom& atom) {
    return coordinates_in_bounds(atom.xyz) || report_out_of_bounds(atom.serial, atom.name, atom.xyz);
}

// As "if (v > max) max = v", without a branch. From extent_start, the first
// placed value sets both.
void widen(float v, float& max, float& min) {
    max = v > max ? v : max;
    min = v < min ? v : min;
}

void widen(extent_values& e, const float* xyz) {
    widen(xyz[0], e.xmax, e.xmin);
    widen(xyz[1], e.ymax, e.ymin);
    widen(xyz[2], e.zmax, e.zmin);
}

// The extent of the spheres of one object's atoms, taken into `into`.
void take_in(extent_values& into, const extent_values& e, float grow) {
    const float highs[3] = {e.xmax + grow, e.ymax + grow, e.zmax + grow};
    const float lows[3] = {e.xmin - grow, e.ymin - grow, e.zmin - grow};
    widen(into, highs);
    widen(into, lows);
}

line_pieces pieces_of(object_line line) {
    line_pieces p{};
    const auto fill = [&p](char* to, std::size_t room, std::uint8_t* len, const std::string& text) {
        if (text.size() > room) p.padded = false;
        std::memcpy(to, text.data(), std::min(text.size(), room));
        *len = static_cast<std::uint8_t>(std::min(text.size(), room));
    };
    p.padded = true;
    fill(p.before, line_pieces::room, &p.before_len, line.before);
    fill(p.between, line_pieces::between_room, &p.between_len, line.between);
    fill(p.after, line_pieces::room, &p.after_len, line.after);
    p.whole = std::move(line);
    return p;
}

template <std::size_t room>
char* put_piece(char* out, const char (&piece)[room], std::uint8_t len) {
    std::memcpy(out, piece, room);
    return out + len;
}

char* put_piece(char* out, const std::string& text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// put_g of each coordinate, from its digits when it was read as a decimal.
char* put_xyz(char* p, const spooled_atom& atom, int i) {
    if (!atom.as_decimals) return put_g(p, atom.xyz[i]);
    return put_decimal(p, atom.decimals[i].whole, atom.decimals[i].thousandths, std::signbit(atom.xyz[i]));
}

// A line whose pieces do not fit their arrays (an object of a very long name).
[[gnu::noinline]] void write_long_line(text_stream& scene, const object_line& line, const spooled_atom& atom) {
    char* p = ts_line_space(&scene, line.before.size() + line.after.size() + 2 * line.between.size() + 48);
    p = put_piece(p, line.before);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) p = put_piece(p, line.between);
        p = put_xyz(p, atom, i);
    }
    p = put_piece(p, line.after);
    ts_end_line(&scene, p);
}

// Written in place in the scene's buffer: the lines are most of the output.
template <bool as_decimals>
void write_line(text_stream& scene, const line_pieces& line, const spooled_atom& atom) {
    const auto put = [&atom](char* p, int i) {
        if (!as_decimals) return put_g(p, atom.xyz[i]);
        return put_decimal(p, atom.decimals[i].whole, atom.decimals[i].thousandths, std::signbit(atom.xyz[i]));
    };
    char* p = ts_line_space(&scene, 4 * line_pieces::room + 48);
    p = put_piece(p, line.before, line.before_len);
    p = put(p, 0);
    p = put_piece(p, line.between, line.between_len);
    p = put(p, 1);
    p = put_piece(p, line.between, line.between_len);
    p = put(p, 2);
    p = put_piece(p, line.after, line.after_len);
    ts_end_line(&scene, p);
}

void write_line(text_stream& scene, const line_pieces& line, const spooled_atom& atom) {
    if (!line.padded) return write_long_line(scene, line.whole, atom);
    if (atom.as_decimals) return write_line<true>(scene, line, atom);
    write_line<false>(scene, line, atom);
}

} // namespace

object_set::slot object_set::new_slot(std::string chain) {
    slot s;
    s.chain = std::move(chain);
    for (std::uint32_t& object : s.object) object = no_object;
    return s;
}

std::uint32_t object_set::chain_slot(const char* chain, std::uint32_t len) {
    if (has_last_ && last_chain_.size() == len && std::memcmp(last_chain_.data(), chain, len) == 0)
        return last_slot_;
    last_chain_.assign(chain, len);
    has_last_ = true;
    const auto found = slot_of_chain_.find(last_chain_);
    if (found != slot_of_chain_.end()) return last_slot_ = found->second;
    last_slot_ = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back(new_slot(last_chain_));
    slot_of_chain_.emplace(last_chain_, last_slot_);
    return last_slot_;
}

std::uint32_t object_set::step_slot(int step) {
    if (step_slots_.size() <= static_cast<std::size_t>(step)) step_slots_.resize(static_cast<std::size_t>(step) + 1, -1);
    if (step_slots_[static_cast<std::size_t>(step)] >= 0) return static_cast<std::uint32_t>(step_slots_[static_cast<std::size_t>(step)]);
    char name[8];
    std::snprintf(name, sizeof name, "B%02d", step);
    slot s = new_slot(name);
    s.own_colour = true;
    s.colour = bfactor_colour(step);
    step_slots_[static_cast<std::size_t>(step)] = static_cast<std::int32_t>(slots_.size());
    slots_.push_back(std::move(s));
    return static_cast<std::uint32_t>(slots_.size() - 1);
}

std::uint32_t object_set::add(std::uint32_t slot_index, std::int16_t number, const char* symbol,
                              const element_table& elements) {
    scene_object o;
    o.name = object_name(symbol, slot_index, slots_[slot_index].chain);
    o.element[0] = symbol[0];
    o.element[1] = symbol[1];
    o.look = elements.rows[number - 1];
    if (slot_index > 0) {
        const rgb& colour =
            slots_[slot_index].own_colour ? slots_[slot_index].colour : chain_palette[(slot_index - 1) % palette_size];
        o.look.red = colour.red;
        o.look.green = colour.green;
        o.look.blue = colour.blue;
    }
    const auto index = static_cast<std::uint32_t>(objects_.size());
    objects_.push_back(std::move(o));
    slots_[slot_index].object[number] = index;
    return index;
}

scene_writer::scene_writer(const scene_style& style, colour_by colouring, const element_table& elements,
                           text_stream& out)
    : style_(style), elements_(elements), out_(out), by_chain_(colouring == colour_by::chain),
      by_bfactor_(colouring == colour_by::bfactor) {}

// The symbol of an element as name_list spells it.
static const char* symbol_of(std::int16_t number) {
    for (const name_entry& e : name_list)
        if (e.number == number) return e.symbol;
    return name_list[name_count].symbol;
}

std::uint32_t scene_writer::bfactor_object(const spooled_atom& atom) {
    const auto number = static_cast<std::int16_t>(atom.object);
    const std::uint32_t slot = objects_.step_slot(bfactor_step(range_, atom.bfactor));
    const std::uint32_t object = objects_.find(slot, number);
    return object != no_object ? object : declare(slot, number, symbol_of(number));
}

std::uint32_t scene_writer::report_unknown(const atom_rec& atom) {
    std::fprintf(stderr, "Couldn't find element entry for %s\n", atom.name);
    return no_object;
}

// The first atom of a key: its object is declared before any atom line.
[[gnu::noinline]] std::uint32_t scene_writer::declare(std::uint32_t slot, std::int16_t number, const char* symbol) {
    const std::uint32_t object = objects_.add(slot, number, symbol, elements_);
    lines_.push_back(pieces_of(style_.line_of(objects_[object])));
    style_.declaration(out_, objects_[object]);
    return object;
}

fault scene_writer::place_atoms() {
    if (by_bfactor_) style_.comment(out_, bfactor_comment(range_));
    style_.atoms_comment(out_);
    if (fault failed = spool_.end_writing()) return failed;
    // The centres' extent is widened in file order, so that of equal values
    // (a -0 and a 0) the first stays; each object's own extent gives that of
    // its spheres.
    extent_values centres = extent_start;
    const bool spheres = style_.frames_spheres();
    std::vector<extent_values> extents(spheres ? objects_.size() : 0, extent_start);
    std::int64_t count = 0;
    std::size_t n = 0;
    while (const spooled_atom* atoms = spool_.next(&n)) {
        for (std::size_t i = 0; i < n; ++i) {
            const spooled_atom& atom = atoms[i];
            ++count;
            // Coordinates read as their digits are below 1000: in bounds.
            if (atom.object == no_object || (!atom.as_decimals && !in_bounds(atom))) continue;
            const std::uint32_t object = by_bfactor_ ? bfactor_object(atom) : atom.object;
            if (spheres && extents.size() < objects_.size()) extents.resize(objects_.size(), extent_start);
            widen(centres, atom.xyz);
            if (spheres) widen(extents[object], atom.xyz);
            write_line(out_, lines_[object], atom);
        }
    }
    if (fault failed = spool_.reading_fault()) return failed;
    atom_count_ = count;
    frame_ = framing{!(centres.xmax < centres.xmin), centres, extent_start};
    for (std::size_t i = 0; i < extents.size(); ++i)
        if (!(extents[i].xmax < extents[i].xmin)) // some of its atoms placed
            take_in(frame_.spheres, extents[i], objects_[static_cast<std::uint32_t>(i)].look.radius);
    return {};
}
