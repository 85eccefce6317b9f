#version 3.7;
global_settings { assumed_gamma 1.0 }
#include "textures.inc"

#declare ATOM_C = texture { pigment { srgb <0.5, 0.5, 0.5> } finish { Shiny } }
#declare ATOM_CA = texture { pigment { srgb <0.25, 1, 0> } finish { Metal } }
#declare ATOM_FE = texture { pigment { srgb <0, 0, 0> } }

// Atoms
union {
sphere { <-2, 3.5, 1>, 1.7 texture { ATOM_C } }
sphere { <4, -1, 0.5>, 2.5 texture { ATOM_CA } }
sphere { <10, 8, -3>, 0 texture { ATOM_FE } }

#declare Frame_aspect = image_width / image_height;
#declare Frame_distance = max(6.85 * sqrt(1 + 400 / (Frame_aspect * Frame_aspect)), 3 * sqrt(401), 1) / 0.92;
light_source { <3.15 + Frame_distance / 3, 8 + Frame_distance, 0 + Frame_distance / 3> color rgb 1 }
light_source { <3.15 - Frame_distance / 3, 8 + Frame_distance, 0 - Frame_distance / 3> color rgb 1 }
}
camera {
 location <3.15, 8 + Frame_distance, 0>
 direction <0, -10, 0>
 up <0, 0, 1>
 sky <0, 0, 1>
 right <-Frame_aspect, 0, 0>
 look_at <3.15, 8, 0>
}
