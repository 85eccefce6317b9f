// The scene in POV-Ray 3.7's language, from the structure model: the
// primitives the representations hand over, each in a declared texture,
// all in one union that the view turns, and a camera and two lights that
// frame them for a picture of any shape.
//
//   header    the version, the background, the finishes, the comments
//   sphere, cylinder, mesh   the primitives (primitive_sink)
//   finish    the view's transform, the lights and the camera
//
// A look (colour, element, shade) is declared as a texture where it is
// first drawn, so the scene's declarations are bounded by the colours and
// the elements whatever the structure.
#pragma once

#include "draw/primitives.h"
#include "model/colouring.h"
#include "model/element_table.h"
#include "scene/mesh_writer.h"
#include "steps/view.h"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

struct text_stream;

// What the picture looks like around the molecule.
struct pov37_look {
    // What stands in `background { }`: "srgb <0.96, 0.96, 0.94>", "color Navy".
    std::string background = "srgb <0.96, 0.96, 0.94>";
    bool colors_inc = false; // the background is a name of colors.inc
    rgb background_colour = default_background; // for fog; approximate for a colors.inc name
    bool fog = false;        // farther atoms fade toward the background
    // With fog: the largest and smallest w (view axes) of the drawn atoms.
    double fog_near = 0;
    double fog_far = 0;
};

// How many steps of fading a scene with fog has.
constexpr int fog_levels = 8;

// The --background word as the scene writes it: a name of colors.inc,
// #rrggbb, black or white. False for anything else.
bool background_of(const char* word, pov37_look* look);

// The pixels an Ångström spans, near the middle of the molecule's depth,
// in a picture of width by height whose primitives reach half_u across and
// half_v up from their middle (view axes): the camera finish() places.
double pov37_pixels_per_angstrom(double half_u, double half_v, std::uint32_t width, std::uint32_t height,
                                 bool upright_in_portrait);

class pov37_scene final : public primitive_sink {
public:
    pov37_scene(text_stream& out, const element_table& elements, const scene_colours& colours,
                const view_frame& view, bool upright_in_portrait, const pov37_look& look);
    // `comments`: whole lines, each starting with "//".
    void header(const std::vector<std::string>& comments);
    void sphere(const float centre[3], float radius, look_key look) override;
    void cylinder(const float a[3], const float b[3], float radius, look_key look) override;
    void mesh(const triangle_mesh& mesh, look_key look) override;
    void stick(const float a[3], const float b[3], float radius, look_key at_a, look_key at_b) override;
    void finish();
    // Widens the frame by a sphere that may not be drawn.
    void frame_sphere(const float centre[3], float radius) { take_in(centre, radius); }
    std::uint64_t primitives() const { return primitives_; }
    // The digits of the meshes' numbers, for the picture's size.
    void set_mesh_digits(const mesh_digits& digits) { mesh_digits_ = digits; }

private:
    const std::string& texture_of(look_key look, const float at[3]);
    // The slot of a look, declared as a texture where it is first drawn.
    std::uint32_t look_slot(look_key look, const float at[3]);
    int fade_at(const float at[3]) const;
    void take_in(const float p[3], float radius);
    void put_point(std::string& text, const float p[3]) const;

    text_stream& out_;
    const element_table& elements_;
    const scene_colours& colours_;
    view_frame view_;
    bool upright_;
    pov37_look look_;
    std::vector<std::string> textures_; // the declared name of each look, by its slot
    std::unordered_map<std::uint64_t, std::string> pair_textures_; // two looks' slots -> a gradient's name
    std::vector<std::int32_t> slot_of_; // (colour, element, shade, fade) -> slot, or -1
    std::uint64_t primitives_ = 0;
    mesh_digits mesh_digits_{};
    // The extent of the primitives in the view's axes: of their spheres, and
    // the largest w of the centres (where the camera's distance is measured from).
    double low_[3];
    double high_[3];
    double top_centre_;
};
