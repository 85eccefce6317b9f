// The state of one conversion: what the command line asks for and the
// element table. Made by the driver, which hands the scene writers what
// they need of it; nothing of a run lives anywhere else, so a process may
// convert any number of times.
#pragma once

#include "model/element_table.h"
#include "read/records.h"
#include "scene/model_scene.h"
#include "scene/scene.h"
#include "scene/scene_style.h"

struct run_options {
    record_filter filter{false, false, 0};
    bool model_given = false; // --model: no warning about the models
    colour_by colour = colour_by::element;
    const scene_style* style = &pov1_style();
    // --povray 3.7: the scene of the whole structure model, with what it
    // draws and how; the POV-Ray 1.0 scene streams.
    bool whole_model = false;
    model_scene_options model;
    // An option only the 3.7 scene has, as given, for the refusal of the
    // POV-Ray 1.0 scene's (empty when none was given).
    std::string needs_pov37;
};

struct run_state {
    run_options options;
    element_table elements{};
};
