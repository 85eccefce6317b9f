#include "scene/style_pov37.h"

#include "io/numbers.h"
#include "io/textio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The names of the table that are finishes in the include files. They give
// way to the scene's matte finish: a highlight a few pixels wide on every
// atom reads as noise in a picture of thousands. Any other name is taken for
// a texture identifier (textures.inc), whose pigment the colour replaces.
constexpr const char* known_finishes[] = {"Shiny", "Metal", "Dull", "Glossy", "Mirror"};

bool is_finish(const char* name) {
    for (const char* finish : known_finishes)
        if (std::strcmp(name, finish) == 0) return true;
    return false;
}

// The names colors.inc declares, which --background may name.
constexpr const char* colors_inc_names[] = {
    "Red", "Green", "Blue", "Yellow", "Cyan", "Magenta", "White", "Black", "DimGray", "DimGrey", "Gray", "Grey",
    "LightGray", "LightGrey", "VLightGray", "VLightGrey", "Aquamarine", "BlueViolet", "Brown", "CadetBlue", "Coral",
    "CornflowerBlue", "DarkGreen", "DarkOliveGreen", "DarkOrchid", "DarkSlateBlue", "DarkSlateGray", "DarkSlateGrey",
    "DarkTurquoise", "Firebrick", "ForestGreen", "Gold", "Goldenrod", "GreenYellow", "IndianRed", "Khaki",
    "LightBlue", "LightSteelBlue", "LimeGreen", "Maroon", "MediumAquamarine", "MediumBlue", "MediumForestGreen",
    "MediumGoldenrod", "MediumOrchid", "MediumSeaGreen", "MediumSlateBlue", "MediumSpringGreen", "MediumTurquoise",
    "MediumVioletRed", "MidnightBlue", "Navy", "NavyBlue", "Orange", "OrangeRed", "Orchid", "PaleGreen", "Pink",
    "Plum", "Salmon", "SeaGreen", "Sienna", "SkyBlue", "SlateBlue", "SpringGreen", "SteelBlue", "Tan", "Thistle",
    "Turquoise", "Violet", "VioletRed", "Wheat", "YellowGreen", "SummerSky", "RichBlue", "Brass", "Copper", "Bronze",
    "Bronze2", "Silver", "BrightGold", "OldGold", "Feldspar", "Quartz", "Mica", "NeonPink", "DarkPurple", "NeonBlue",
    "CoolCopper", "MandarinOrange", "LightWood", "MediumWood", "DarkWood", "SpicyPink", "SemiSweetChoc",
    "BakersChoc", "Flesh", "NewTan", "NewMidnightBlue", "VeryDarkBrown", "DarkBrown", "DarkTan", "GreenCopper",
    "DkGreenCopper", "DustyRose", "HuntersGreen", "Scarlet", "Med_Purple", "Light_Purple", "Very_Light_Purple",
};

// The matte finish every look shares, and the lights: a key light from the
// upper left and a fill light from the lower right at half its strength,
// both from the viewer's side, with an ambient term, as molecular viewers
// light a molecule. Only the key light casts shadows.
constexpr const char* finish_text =
    "#declare Matte = finish { ambient 0.35 diffuse 0.65 specular 0.15 roughness 0.05 }\n";
// The depth pass that outlines are drawn from (Outline_depth=1 declared on
// POV-Ray's command line): every surface black and unlit, seen through a
// white fog whose distance is the camera's, so that a pixel's grey is
// 1 - exp(-d / D) of its distance d along the ray; the #debug line tells D.
constexpr const char* depth_pass_text = "#ifndef (Outline_depth) #declare Outline_depth = 0; #end\n";
constexpr const char* key_light = "color rgb 0.9";
constexpr const char* fill_light = "color rgb 0.45 shadowless";

// Thin shapes cast no shadow: the key light's shadow across a tube or a
// stick reads as a break in it. Cylinders, sticks, meshes and spheres below
// this radius (balls of ball-and-stick) are thin; atoms at their size cast.
constexpr float shadow_radius = 1.0f;

// How much darker the most occluded shade is than full light.
constexpr double shade_depth = 0.45;

// The spheres' extent fills this share of the picture's tighter side.
constexpr const char* fill = "0.92";

// A -0 is written as 0: the same number, and the text a reader expects.
void append_g(std::string& text, double v) {
    char number[32];
    text.append(number, put_g(number, static_cast<float>(v) + 0.0f));
}

void append_rgb(std::string& text, const rgb& c, double scale) {
    text += '<';
    append_g(text, c.red * scale);
    text += ", ";
    append_g(text, c.green * scale);
    text += ", ";
    append_g(text, c.blue * scale);
    text += '>';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool hex_colour(const char* word, rgb* colour) {
    if (word[0] != '#' || std::strlen(word) != 7) return false;
    float v[3];
    for (int k = 0; k < 3; ++k) {
        const int hi = hex_digit(word[1 + 2 * k]);
        const int lo = hex_digit(word[2 + 2 * k]);
        if (hi < 0 || lo < 0) return false;
        v[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    *colour = {v[0], v[1], v[2]};
    return true;
}

constexpr double no_extent = std::numeric_limits<double>::infinity();

} // namespace

bool background_of(const char* word, pov37_look* look) {
    rgb colour{};
    if (std::strcmp(word, "black") == 0 || std::strcmp(word, "white") == 0) {
        const float v = word[0] == 'w' ? 1.0f : 0.0f;
        colour = {v, v, v};
    } else if (!hex_colour(word, &colour)) {
        for (const char* name : colors_inc_names)
            if (std::strcmp(word, name) == 0) {
                look->background = std::string("color ") + name;
                look->colors_inc = true;
                look->background_colour = {0.5f, 0.5f, 0.5f};
                return true;
            }
        return false;
    }
    look->background = "srgb ";
    append_rgb(look->background, colour, 1.0);
    look->colors_inc = false;
    look->background_colour = colour;
    return true;
}

pov37_scene::pov37_scene(text_stream& out, const element_table& elements, const scene_colours& colours,
                         const view_frame& view, bool upright_in_portrait, const pov37_look& look)
    : out_(out), elements_(elements), colours_(colours), view_(view), upright_(upright_in_portrait), look_(look),
      slot_of_(colours.list.size() * (el_rows + 1) * shade_levels * (look.fog ? fog_levels : 1), -1), low_{no_extent, no_extent, no_extent},
      high_{-no_extent, -no_extent, -no_extent}, top_centre_(-no_extent) {}

void pov37_scene::header(const std::vector<std::string>& comments) {
    std::string text = "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n#include \"textures.inc\"\n";
    if (look_.colors_inc) text += "#include \"colors.inc\"\n";
    for (const std::string& c : comments) text += c + "\n";
    text += depth_pass_text;
    text += "#if (Outline_depth)\nbackground { rgb 1 }\n#declare Matte = finish { ambient 0 diffuse 0 specular 0 }\n#else\n";
    text += "background { " + look_.background + " }\n";
    text += finish_text;
    text += "#end\n";
    text += "\n// Atoms\nunion {\n";
    ts_write(&out_, text.data(), text.size());
}

// The table's colours are those of the POV-Ray 1.0 scene, which
// POV-Ray shows without gamma correction: as sRGB values they keep that
// look in a scene whose light is worked in linear values. Occlusion darkens
// the colour, so the ambient and the diffuse light alike.
// The depth cue: from the middle of the molecule's depth to its far side,
// the colour fades toward the background, by up to three quarters, as
// molecular viewers cue depth. POV-Ray's own fog cannot: its camera stands
// some twenty times the molecule's size away, so the fog that fades the far
// side would hide the near one too.
int pov37_scene::fade_at(const float at[3]) const {
    if (!look_.fog || !(look_.fog_near > look_.fog_far)) return 0;
    double q[3];
    view_.apply(at, q);
    const double t = (look_.fog_near - q[2]) / (look_.fog_near - look_.fog_far);
    const double f = std::clamp((t - 0.5) / 0.5, 0.0, 1.0);
    return static_cast<int>(std::lround(f * (fog_levels - 1)));
}

constexpr double fog_strength = 0.75;

const std::string& pov37_scene::texture_of(look_key look, const float at[3]) {
    return textures_[look_slot(look, at)];
}

std::uint32_t pov37_scene::look_slot(look_key look, const float at[3]) {
    // Elements whose table texture is a finish all look alike in one colour.
    if (look.element > 0 && is_finish(elements_.rows[look.element - 1].texture)) look.element = 0;
    const int fade = fade_at(at);
    const std::size_t index =
        ((static_cast<std::size_t>(look.colour) * (el_rows + 1) + static_cast<std::size_t>(look.element)) *
             shade_levels + look.shade) * (look_.fog ? fog_levels : 1) + static_cast<std::size_t>(fade);
    if (slot_of_[index] >= 0) return static_cast<std::uint32_t>(slot_of_[index]);
    slot_of_[index] = static_cast<std::int32_t>(textures_.size());
    textures_.push_back("L" + std::to_string(textures_.size()));
    const char* table_texture = look.element > 0 ? elements_.rows[look.element - 1].texture : "";
    const bool named = table_texture[0] != '\0' && !is_finish(table_texture);
    std::string text = "#declare " + textures_.back() + " = texture { ";
    if (named) text += std::string(table_texture) + " ";
    text += "pigment { srgb ";
    const rgb& c = colours_.list[look.colour];
    const double lit = 1.0 - shade_depth * look.shade / (shade_levels - 1);
    const double f = fog_strength * fade / (fog_levels - 1);
    const rgb& b = look_.background_colour;
    const rgb seen = {static_cast<float>(c.red * lit * (1 - f) + b.red * f),
                      static_cast<float>(c.green * lit * (1 - f) + b.green * f),
                      static_cast<float>(c.blue * lit * (1 - f) + b.blue * f)};
    append_rgb(text, seen, 1.0);
    text += " }";
    if (!named) text += " finish { Matte }";
    else text += " #if (Outline_depth) finish { Matte } #end";
    text += " }\n";
    ts_write(&out_, text.data(), text.size());
    return static_cast<std::uint32_t>(textures_.size() - 1);
}

void pov37_scene::take_in(const float p[3], float radius) {
    double q[3];
    view_.apply(p, q);
    for (int k = 0; k < 3; ++k) {
        low_[k] = std::min(low_[k], q[k] - radius);
        high_[k] = std::max(high_[k], q[k] + radius);
    }
    top_centre_ = std::max(top_centre_, q[2]);
}

void pov37_scene::put_point(std::string& text, const float p[3]) const {
    char number[32];
    text += '<';
    for (int k = 0; k < 3; ++k) {
        if (k > 0) text += ", ";
        text.append(number, put_g(number, p[k]));
    }
    text += '>';
}

void pov37_scene::sphere(const float centre[3], float radius, look_key look) {
    const std::string& texture = texture_of(look, centre);
    char* p = ts_line_space(&out_, 160);
    std::memcpy(p, "sphere { <", 10);
    p += 10;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) *p++ = ',', *p++ = ' ';
        p = put_g(p, centre[k]);
    }
    std::memcpy(p, ">, ", 3);
    p = put_g(p + 3, radius);
    std::memcpy(p, " texture { ", 11);
    p += 11;
    std::memcpy(p, texture.data(), texture.size());
    p += texture.size();
    std::memcpy(p, " }", 2);
    p += 2;
    if (radius < shadow_radius) {
        std::memcpy(p, " no_shadow", 10);
        p += 10;
    }
    std::memcpy(p, " }", 2);
    ts_end_line(&out_, p + 2);
    take_in(centre, radius);
    ++primitives_;
}

void pov37_scene::cylinder(const float a[3], const float b[3], float radius, look_key look) {
    const float middle[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    const std::string& texture = texture_of(look, middle);
    std::string text = "cylinder { ";
    put_point(text, a);
    text += ", ";
    put_point(text, b);
    text += ", ";
    append_g(text, radius);
    text += " open texture { " + texture + " } no_shadow }\n";
    ts_write(&out_, text.data(), text.size());
    take_in(a, radius);
    take_in(b, radius);
    ++primitives_;
}

// A stick of two looks as one cylinder whose texture changes halfway: a
// unit cylinder along y in a gradient of the two, turned and stretched onto
// the bond. POV-Ray parses, bounds and holds it in less time and memory
// than two half cylinders, or copies of declared sticks (measured at a
// million bonds: 2.3 times the spheres' time alone, against 5.6 for halves).
void pov37_scene::stick(const float a[3], const float b[3], float radius, look_key at_a, look_key at_b) {
    const std::uint32_t first = look_slot(at_a, a);
    const std::uint32_t second = look_slot(at_b, b);
    if (first == second) return cylinder(a, b, radius, at_a);
    const double axis[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (!(length > 0)) return;
    // Two unit vectors across the axis, which carry the radius unchanged.
    const double n[3] = {axis[0] / length, axis[1] / length, axis[2] / length};
    const double pick[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    double u[3] = {n[1] * pick[2] - n[2] * pick[1], n[2] * pick[0] - n[0] * pick[2], n[0] * pick[1] - n[1] * pick[0]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& c : u) c /= ul;
    const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    const std::uint64_t key = std::uint64_t{first} << 32 | second;
    auto found = pair_textures_.find(key);
    std::string text;
    if (found == pair_textures_.end()) {
        const std::string name = "S" + std::to_string(pair_textures_.size());
        text += "#declare " + name + " = texture { gradient y texture_map { [0.5 " + textures_[first] + "] [0.5 " +
                textures_[second] + "] } }\n";
        found = pair_textures_.emplace(key, name).first;
    }
    text += "cylinder { <0, 0, 0>, <0, 1, 0>, ";
    append_g(text, radius);
    text += " open texture { " + found->second + " } no_shadow matrix <";
    const double* rows[3] = {u, axis, w};
    for (const double* r : rows)
        for (int k = 0; k < 3; ++k) {
            append_g(text, r[k]);
            text += ", ";
        }
    for (int k = 0; k < 3; ++k) {
        append_g(text, a[k]);
        text += k < 2 ? ", " : "> }\n";
    }
    ts_write(&out_, text.data(), text.size());
    take_in(a, radius);
    take_in(b, radius);
    ++primitives_;
}

void pov37_scene::mesh(const triangle_mesh& m, look_key look) {
    if (m.faces.empty()) return;
    float middle[3] = {0, 0, 0};
    for (std::size_t v = 0; v < m.vertex_count(); ++v)
        for (int k = 0; k < 3; ++k) middle[k] += m.vertices[3 * v + k] / static_cast<float>(m.vertex_count());
    const std::string texture = texture_of(look, middle);
    // Shaded vertex by vertex: a texture for each shade, which POV-Ray blends
    // across each face.
    std::vector<std::string> names;
    std::vector<std::uint32_t> of_vertex;
    if (m.shades.size() == m.vertex_count() &&
        std::any_of(m.shades.begin(), m.shades.end(), [&](std::uint8_t s) { return s != m.shades[0]; })) {
        std::int32_t index_of_shade[shade_levels];
        std::fill(std::begin(index_of_shade), std::end(index_of_shade), -1);
        of_vertex.reserve(m.vertex_count());
        for (const std::uint8_t s : m.shades) {
            const std::uint8_t level = std::min<std::uint8_t>(s, shade_levels - 1);
            if (index_of_shade[level] < 0) {
                index_of_shade[level] = static_cast<std::int32_t>(names.size());
                names.push_back(texture_of(look_key{look.colour, look.element, level}, middle));
            }
            of_vertex.push_back(static_cast<std::uint32_t>(index_of_shade[level]));
        }
    }
    const vertex_textures per_vertex = names.empty() ? vertex_textures{} : vertex_textures{&names, &of_vertex};
    if (write_mesh2(out_, m, texture, mesh_digits_, per_vertex, "no_shadow").faces == 0) return;
    for (std::size_t v = 0; v < m.vertex_count(); ++v) take_in(&m.vertices[3 * v], 0.0f);
    ++primitives_;
}

namespace {

// Where the camera stands for one shape of picture: the centre and
// half-widths of the primitives' extent across and up, and the view's rows.
struct frame_text {
    double u, v, half_u, half_v;
    std::array<std::array<double, 3>, 3> rows;
};

// The lines that declare one frame's values; POV-Ray's coordinates are the
// view's with w negated (POV-Ray's z points away from the camera), which
// keeps the picture unmirrored in its left-handed axes.
std::string frame_declarations(const frame_text& f, const char* indent) {
    std::string text;
    text += indent;
    text += "#declare Frame_view = transform { matrix <";
    for (int i = 0; i < 3; ++i) {
        if (i > 0) text += ", ";
        append_g(text, f.rows[0][i]);
        text += ", ";
        append_g(text, f.rows[1][i]);
        text += ", ";
        append_g(text, -f.rows[2][i]);
    }
    text += ", 0, 0, 0> }\n";
    const std::pair<const char*, double> values[] = {
        {"Frame_u", f.u}, {"Frame_v", f.v}, {"Frame_half_u", f.half_u}, {"Frame_half_v", f.half_v}};
    for (const auto& value : values) {
        text += indent;
        text += std::string("#declare ") + value.first + " = ";
        append_g(text, value.second);
        text += ";\n";
    }
    return text;
}

} // namespace

// The camera looks along the view's -w at the middle of the primitives'
// extent, from so far that every sphere is whole in a picture of any shape
// (POV-Ray works the distance out from image_width / image_height). The
// view's half-angle has the tangent t = aspect / 20 across and 1 / 20 up.
// A sphere of radius r whose centre stands s off the axis and d in front of
// the camera is inside the view when s + r * sqrt(1 + t^2) <= t * d. Every
// sphere lies within the extent, of half-width h, so s + r * sec is at most
// h * sec, and d is at least the camera's height above the largest w of the
// centres: standing h * sqrt(1 + 1 / t^2) above that w, for the axis that
// needs the more, the camera sees every sphere whole, and it stands further
// back by the margin. A picture taller than wide turns the view a quarter
// about w first, when the view says so, so the longest axis stands upright.
void pov37_scene::finish() {
    const bool any = primitives_ > 0 && low_[0] <= high_[0];
    const double lo[3] = {any ? low_[0] : -1, any ? low_[1] : -1, any ? low_[2] : -1};
    const double hi[3] = {any ? high_[0] : 1, any ? high_[1] : 1, any ? high_[2] : 1};
    const double top = any ? top_centre_ : 1;
    const auto& a = view_.axes;
    const frame_text landscape{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, a};
    std::string text = "\n#declare Frame_aspect = image_width / image_height;\n";
    if (upright_) {
        const std::array<std::array<double, 3>, 3> turned = {
            std::array<double, 3>{-a[1][0], -a[1][1], -a[1][2]}, a[0], a[2]};
        const frame_text portrait{-landscape.v, landscape.u, landscape.half_v, landscape.half_u, turned};
        text += "#if (Frame_aspect >= 1)\n" + frame_declarations(landscape, " ") + "#else\n" +
                frame_declarations(portrait, " ") + "#end\n";
    } else {
        text += frame_declarations(landscape, "");
    }
    text += "#declare Frame_top = ";
    append_g(text, -top);
    text += ";\n#declare Frame_distance = max(Frame_half_u * sqrt(1 + 400 / (Frame_aspect * Frame_aspect)), "
            "Frame_half_v * sqrt(401), 1) / ";
    text += fill;
    text += ";\n#declare Frame_camera = <Frame_u, Frame_v, Frame_top - Frame_distance>;\n";
    // A turntable's frames turn the molecule about the picture's upright
    // axis through its middle, by POV-Ray's clock in whole turns (0, the
    // identity, for a still).
    text += "#declare Frame_middle = <Frame_u, 0, ";
    append_g(text, -(lo[2] + hi[2]) / 2);
    text += ">;\n#declare Frame_spin = transform { translate -Frame_middle rotate 360 * clock * y translate Frame_middle }\n";
    // The lights stand in the union, so that it has the two members POV-Ray
    // warns about a union without in a scene of one primitive or none; they
    // are placed back where they belong by the inverse of the view's turn
    // (and of a turntable's spin, which leaves them beside the camera).
    text += "#if (Outline_depth)\n#debug concat(\"Outline_distance \", str(Frame_distance, 0, 6), \"\\n\")\n#else\n";
    text += "light_source { Frame_camera + Frame_distance * <-0.5, 0.5, 0> " + std::string(key_light) +
            " transform { Frame_spin inverse } transform { Frame_view inverse } }\n";
    text += "light_source { Frame_camera + Frame_distance * <0.5, -0.3, 0> " + std::string(fill_light) +
            " transform { Frame_spin inverse } transform { Frame_view inverse } }\n";
    text += "#end\n";
    text += "transform { Frame_view }\ntransform { Frame_spin }\n}\n";
    text += "#if (Outline_depth) fog { distance Frame_distance color rgb 1 } #end\n";
    text += "camera {\n location Frame_camera\n direction <0, 0, 10>\n up <0, 1, 0>\n right <Frame_aspect, 0, 0>\n"
            " look_at <Frame_u, Frame_v, Frame_top>\n}\n";
    ts_write(&out_, text.data(), text.size());
}

// The half-height the camera sees at the frame's middle is a twentieth of
// its distance (direction 10, up 1), which finish() sets from the extent.
double pov37_pixels_per_angstrom(double half_u, double half_v, std::uint32_t width, std::uint32_t height,
                                 bool upright_in_portrait) {
    if (width == 0 || height == 0) return 0;
    const double aspect = static_cast<double>(width) / height;
    if (upright_in_portrait && aspect < 1) std::swap(half_u, half_v);
    const double distance =
        std::max({half_u * std::sqrt(1 + 400 / (aspect * aspect)), half_v * std::sqrt(401.0), 1.0}) / std::atof(fill);
    return 10.0 * height / distance;
}
