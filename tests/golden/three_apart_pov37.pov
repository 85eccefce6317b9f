#version 3.7;
global_settings { assumed_gamma 1.0 }
#include "textures.inc"
// pdbscene: 3 atoms, spacefill, colour by element
#ifndef (Outline_depth) #declare Outline_depth = 0; #end
#if (Outline_depth)
background { rgb 1 }
#declare Matte = finish { ambient 0 diffuse 0 specular 0 }
#else
background { srgb <0.96, 0.96, 0.94> }
#declare Matte = finish { ambient 0.35 diffuse 0.65 specular 0.15 roughness 0.05 }
#end

// Atoms
union {
#declare L0 = texture { pigment { srgb <0.5, 0.5, 0.5> } finish { Matte } }
sphere { <-2, 3.5, 1>, 1.7 texture { L0 } }
#declare L1 = texture { pigment { srgb <0.25, 1, 0> } finish { Matte } }
sphere { <4, -1, 0.5>, 2.5 texture { L1 } }
#declare L2 = texture { pigment { srgb <0, 0, 0> } finish { Matte } }
sphere { <10, 8, -3>, 0 texture { L2 } no_shadow }

#declare Frame_aspect = image_width / image_height;
#declare Frame_view = transform { matrix <-1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0> }
#declare Frame_u = -3.15;
#declare Frame_v = 0;
#declare Frame_half_u = 6.85;
#declare Frame_half_v = 3;
#declare Frame_top = -8;
#declare Frame_distance = max(Frame_half_u * sqrt(1 + 400 / (Frame_aspect * Frame_aspect)), Frame_half_v * sqrt(401), 1) / 0.92;
#declare Frame_camera = <Frame_u, Frame_v, Frame_top - Frame_distance>;
#declare Frame_middle = <Frame_u, 0, -2.25>;
#declare Frame_spin = transform { translate -Frame_middle rotate 360 * clock * y translate Frame_middle }
#if (Outline_depth)
#debug concat("Outline_distance ", str(Frame_distance, 0, 6), "\n")
#else
light_source { Frame_camera + Frame_distance * <-0.5, 0.5, 0> color rgb 0.9 transform { Frame_spin inverse } transform { Frame_view inverse } }
light_source { Frame_camera + Frame_distance * <0.5, -0.3, 0> color rgb 0.45 shadowless transform { Frame_spin inverse } transform { Frame_view inverse } }
#end
transform { Frame_view }
transform { Frame_spin }
}
#if (Outline_depth) fog { distance Frame_distance color rgb 1 } #end
camera {
 location Frame_camera
 direction <0, 0, 10>
 up <0, 1, 0>
 right <Frame_aspect, 0, 0>
 look_at <Frame_u, Frame_v, Frame_top>
}
