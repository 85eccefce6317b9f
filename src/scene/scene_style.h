// Scene styles: all the text of a scene, in one of the languages POV-Ray
// reads. The scene writer decides what the scene holds (which objects, which
// atoms, where the camera looks); a style says how that is written.
//
//   header            what stands before the declarations
//   declaration       one object, declared once, that atoms are copies of
//   line_of           the text of an object's atom lines around the coordinates
//   atoms_comment     what opens the atom lines
//   camera_and_lights the last text, from the extents of the atoms placed
#pragma once

#include "model/element_table.h"
#include "read/elements.h"

#include <string>

struct text_stream;

// One declared object: what the atoms of one key are drawn as.
struct scene_object {
    std::string name; // a POV-Ray identifier: "ATOM_C", "ATOM_C_A"
    char element[2];  // its element's symbol as name_list spells it
    el_entry look;    // radius, colour and texture
};

// The text of an atom line: `before`, then x, `between`, y, `between`, z,
// then `after`.
struct object_line {
    std::string before;
    std::string between;
    std::string after;
};

// The bounds of the atoms placed, on each axis.
struct extent_values {
    float xmax;
    float xmin;
    float ymax;
    float ymin;
    float zmax;
    float zmin;
};

// What the camera is placed from: the bounds of the atoms' centres and of
// their spheres (each centre grown by its radius). `placed` is false when no
// atom was placed, and the bounds then hold nothing.
struct framing {
    bool placed;
    extent_values centres;
    extent_values spheres;
};

class scene_style {
public:
    virtual ~scene_style() = default;
    virtual void header(text_stream& out) const = 0;
    virtual void declaration(text_stream& out, const scene_object& object) const = 0;
    virtual object_line line_of(const scene_object& object) const = 0;
    virtual void atoms_comment(text_stream& out) const = 0;
    // A comment line of the writer's, e.g. the B-factor scale's range.
    virtual void comment(text_stream& out, const std::string& text) const = 0;
    virtual void camera_and_lights(text_stream& out, const framing& frame) const = 0;
    // Whether the camera is placed from the spheres' extent (which costs the
    // second pass a little for every atom), not only the centres'.
    virtual bool frames_spheres() const = 0;
    // What tests find declarations and atom lines by: the text before the
    // object's name in a declaration, the text an atom line starts with, and
    // the text before the object's name in an atom line.
    virtual const char* declaration_lead() const = 0;
    virtual const char* line_lead() const = 0;
    virtual const char* line_name_lead() const = 0;
};

// The POV-Ray 1.0 scene, which POV-Ray 3.7 parses with +MV1.0.
const scene_style& pov1_style();
