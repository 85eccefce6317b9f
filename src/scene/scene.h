// The streaming scene writer: what a scene holds, in the order a run
// writes it, in the text of a scene style.
//
//   header         the style's header
//   operator()     first pass: each record read as an atom; declares its
//                  object at the first atom of it, puts the atom aside
//   place_atoms    second pass: the atoms comment and one line per atom
//                  placed, the extents of the atoms placed, the count
//   camera         a camera and two lights placed from those extents
//
// An object is declared for each key that the atoms have: the element, or
// with colours by chain the element and chain of an ATOM record (HETATM
// records keep their element's colour).
#pragma once

#include "io/fault.h"
#include "io/spool.h"
#include "model/colouring.h"
#include "model/element_table.h"
#include "read/elements.h"
#include "read/records.h"
#include "scene/scene_style.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

struct text_stream;

// The objects a scene declares, in the order they are declared, and the key
// each stands for: a palette slot (0 for the element's own colour, then one
// for each chain in the order the chains first appear) and an element.
class object_set {
public:
    // The object of an atom of element `number` in `slot`, or no_object when
    // none is declared yet.
    std::uint32_t find(std::uint32_t slot, std::int16_t number) const { return slots_[slot].object[number]; }
    // The slot of a chain's ATOM records, made at its first atom.
    std::uint32_t chain_slot(const char* chain, std::uint32_t len);
    // The slot of a step of the B-factor scale, made at its first atom; its
    // objects are named by the step ("ATOM_C_B07") and take its colour.
    std::uint32_t step_slot(int step);
    // Declares the object of (slot, number); returns its index.
    std::uint32_t add(std::uint32_t slot, std::int16_t number, const char* symbol, const element_table& elements);
    const scene_object& operator[](std::uint32_t index) const { return objects_[index]; }
    std::size_t size() const { return objects_.size(); }

private:
    struct slot {
        std::string chain; // the chain id (or the B-factor step's name); none for slot 0
        std::uint32_t object[el_rows + 1];
        bool own_colour = false; // a B-factor step's, instead of the chain palette's
        rgb colour{};
    };
    std::vector<slot> slots_ = {new_slot("")};
    std::vector<std::int32_t> step_slots_;
    std::unordered_map<std::string, std::uint32_t> slot_of_chain_;
    // The chain of the last ATOM record, whose slot the next one nearly always shares.
    bool has_last_ = false;
    std::string last_chain_;
    std::uint32_t last_slot_ = 0;
    std::vector<scene_object> objects_;

    static slot new_slot(std::string chain);
};

// An object's atom line as the second pass writes it: each piece in a
// padded array, so that it goes out in copies of one fixed size.
struct line_pieces {
    static constexpr std::size_t room = 32;
    static constexpr std::size_t between_room = 16;
    char before[room];
    char between[between_room];
    char after[room];
    std::uint8_t before_len;
    std::uint8_t between_len;
    std::uint8_t after_len;
    bool padded;       // every piece fits its array
    object_line whole; // the pieces as the style gave them
};

// The streaming scene writer: the POV-Ray 1.0 scene, written as the
// records come, with the memory of a few objects and the spool whatever the
// structure's size. It owns what the scene declares, the atoms between the
// passes, and the extents the camera is placed from.
class scene_writer {
public:
    scene_writer(const scene_style& style, colour_by colouring, const element_table& elements, text_stream& out);

    void header() { style_.header(out_); }

    // The first pass's sink: declares the object of each atom at the first
    // atom that has it (an unknown element is reported, once per record) and
    // puts the atom aside for the second pass. Inline, as each reader's loop
    // calls it for every atom.
    void operator()(const atom_rec& atom) {
        models_.note(atom.model);
        const std::int16_t number = el_lookup(atom.element);
        spooled_atom& s = spool_.put();
        spooled(atom, number == 0 ? report_unknown(atom) : by_bfactor_ ? deferred(atom, number, s) : object_of(atom, number),
                s);
    }

    // The second pass: the atoms comment, then an atom line for each atom of
    // a known element whose coordinates are numbers of magnitude at most
    // 10000 (beyond anything a PDB coordinate field holds); the others are
    // dropped, those out of bounds with a message. Fails when the spool
    // cannot be read.
    fault place_atoms();

    // A camera and two lights placed from the extents of the atoms placed.
    void camera() const { style_.camera_and_lights(out_, frame_); }

    std::int64_t atom_count() const { return atom_count_; } // records read as atoms, placed or not
    const model_tally& models() const { return models_; }
    const object_set& objects() const { return objects_; }

private:
    std::uint32_t object_of(const atom_rec& atom, std::int16_t number) {
        const std::uint32_t slot = by_chain_ && !atom.hetatm ? objects_.chain_slot(atom.chain, atom.chain_len) : 0;
        const std::uint32_t object = objects_.find(slot, number);
        return object != no_object ? object : declare(slot, number, atom.element);
    }
    static void spooled(const atom_rec& atom, std::uint32_t object, spooled_atom& s) {
        s.object = object;
        s.serial = atom.serial;
        std::memcpy(s.name, atom.name, 4);
        s.as_decimals = atom.as_decimals;
        s.xyz[0] = atom.x;
        s.xyz[1] = atom.y;
        s.xyz[2] = atom.z;
        std::memcpy(s.decimals, atom.decimals, sizeof s.decimals);
    }
    // Colours by B-factor: the scale's range is known only once every atom
    // is read, so the atom keeps its element's number and its object is
    // declared, where it is first drawn, in the second pass.
    // Only these atoms' B-factors are spooled: the others' are never read.
    std::uint32_t deferred(const atom_rec& atom, std::int16_t number, spooled_atom& s) {
        s.bfactor = atom.bfactor_given ? atom.bfactor : std::numeric_limits<float>::quiet_NaN();
        if (atom.bfactor_given) {
            range_.low = range_.any ? std::min(range_.low, atom.bfactor) : atom.bfactor;
            range_.high = range_.any ? std::max(range_.high, atom.bfactor) : atom.bfactor;
            range_.any = true;
        }
        return static_cast<std::uint32_t>(number);
    }
    std::uint32_t bfactor_object(const spooled_atom& atom);
    static std::uint32_t report_unknown(const atom_rec& atom);
    std::uint32_t declare(std::uint32_t slot, std::int16_t number, const char* symbol);

    const scene_style& style_;
    const element_table& elements_;
    text_stream& out_;
    bool by_chain_;
    bool by_bfactor_;
    bfactor_range range_{0, 0, false};
    object_set objects_;
    std::vector<line_pieces> lines_; // the atom line of each object
    atom_spool spool_;
    framing frame_{};
    std::int64_t atom_count_ = 0;
    model_tally models_; // of the records read as atoms
};
