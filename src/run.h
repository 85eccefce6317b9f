// The state of one conversion: what the command line asks for, the element
// table, and what the scene writer has gathered. One object, made by the
// driver and handed to the readers' sink and the scene writer; nothing of a
// run lives anywhere else, so a process may convert any number of times.
#pragma once

#include "elements.h"
#include "records.h"
#include "scene.h"
#include "scene_style.h"


struct run_options {
    record_filter filter{false, false, 0};
    bool model_given = false; // --model: no warning about the models
    colour_by colour = colour_by::element;
    const scene_style* style = &pov1_style();
};

struct run_state {
    run_options options;
    element_table elements{};
    scene_state scene;
};
