// The 3.7 scene from the structure model: the steps over the whole
// structure in their order, then the representation drawn into the scene.
//
//   read       the model (model_reader)
//   assembly   the copies of the chains an assembly lists, each moved
//   style      the representation: as asked, or chosen by the structure's size
//   secondary  for cartoons and colours by secondary structure
//   colour     each atom's colour
//   bonds      for the styles that draw sticks
//   view       the camera's axes
//   occlusion  each atom's shade
//   culling    the atoms no ray from the camera or the key light reaches
//   draw       the representation's primitives into the scene style
//
// A new step is a file pair and a line here; a new representation a file
// pair and a row of representation.cpp's table.
#pragma once

#include "draw/representation.h"
#include "io/fault.h"
#include "model/colouring.h"
#include "model/element_table.h"
#include "model/model.h"
#include "scene/style_pov37.h"
#include "steps/view.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct text_stream;

struct model_scene_options {
    colour_by colour = colour_by::element;
    bool colour_given = false; // else the style's: by chain for cartoons and large assemblies
    view_kind view = view_kind::automatic;
    bool occlusion = true;
    bool cull = true;
    bool auto_style = true;
    draw_style style = draw_style::spacefill; // when not auto_style
    pov37_look look;
    std::string assembly; // --assembly N; empty (or "0") for the deposited coordinates
    // The picture's size in pixels (--size), which meshes are made fine
    // enough for; 0 when not given: detail for any size.
    std::uint32_t picture_width = 0;
    std::uint32_t picture_height = 0;
};

// The style --style auto takes for a model: ball-and-stick without a
// polymer chain, a cartoon up to auto_cartoon_chains polymer chains and
// auto_cartoon_atoms atoms, spheres beyond.
constexpr std::size_t auto_cartoon_chains = 250;
constexpr std::size_t auto_cartoon_atoms = 100000;
draw_style automatic_style(const structure_model& model);

// Each atom's sphere as space-filling draws it: the surface occlusion and
// culling look at.
std::vector<float> spacefill_radii(const structure_model& model, const element_table& elements);

// The model of the assembly `id` names, in place of the deposited one; none
// for an empty id or "0".
fault take_assembly(structure_model& model, const std::string& id, const char* structure_name);

// Writes the scene of a model.
fault write_model_scene(structure_model& model, const model_scene_options& options, const element_table& elements,
                        text_stream& scene);
