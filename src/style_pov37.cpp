// The scene in POV-Ray 3.7's language: each object a texture, each atom a
// sphere of its element's radius in it, all in one union with two lights,
// and a camera that frames the spheres for a picture of any shape.
#include "numbers.h"
#include "scene_style.h"
#include "textio.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// The names of the table that are finishes in the include files: Shiny in
// finish.inc, Metal in textures.inc (which includes finish.inc), and the
// others of theirs that fit a texture name of the table (seven characters).
// Any other name is taken for a texture identifier, whose pigment the
// element's colour replaces, as the colour does in the first language.
constexpr const char* known_finishes[] = {"Shiny", "Metal", "Dull", "Glossy", "Mirror"};

bool is_finish(const char* name) {
    for (const char* finish : known_finishes)
        if (std::strcmp(name, finish) == 0) return true;
    return false;
}

// The box the camera is placed from when no atom is placed: any box will do,
// as the picture is black.
constexpr extent_values empty_box = {1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};

// The spheres' extent fills this share of the picture's tighter side, which
// leaves an even margin of 4% on either side of it.
constexpr const char* fill = "0.92";

void append_g(std::string& text, float v) {
    char number[32];
    text.append(number, put_g(number, v));
}

// "<x, y, z>", with y as text, as it may be an expression of the scene's.
void append_vector(std::string& text, float x, const std::string& y, float z) {
    text += '<';
    append_g(text, x);
    text += ", ";
    text += y;
    text += ", ";
    append_g(text, z);
    text += '>';
}

std::string g_text(float v) {
    std::string text;
    append_g(text, v);
    return text;
}

class pov37 final : public scene_style {
public:
    void header(text_stream& out) const override {
        ts_puts(&out, "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n#include \"textures.inc\"\n\n");
    }

    // The table's colours are those of the first language's scene, which
    // POV-Ray shows without gamma correction: as sRGB values they keep that
    // look in a scene whose light is worked in linear values.
    void declaration(text_stream& out, const scene_object& o) const override {
        std::string text = "#declare " + o.name + " = texture { ";
        const bool finish = is_finish(o.look.texture);
        if (!finish && o.look.texture[0] != '\0') {
            text += o.look.texture;
            text += ' ';
        }
        text += "pigment { srgb <";
        append_g(text, o.look.red);
        text += ", ";
        append_g(text, o.look.green);
        text += ", ";
        append_g(text, o.look.blue);
        text += "> }";
        if (finish) {
            text += " finish { ";
            text += o.look.texture;
            text += " }";
        }
        text += " }\n";
        ts_write(&out, text.data(), text.size());
    }

    // Bare spheres in declared textures, all in one union: POV-Ray parses
    // them faster and holds them in less memory than copies of declared
    // spheres moved into place, or than the same spheres on their own.
    object_line line_of(const scene_object& o) const override {
        std::string after = ">, " + g_text(o.look.radius) + " texture { " + o.name + " } }";
        return {"sphere { <", ", ", after};
    }

    // The union is closed after the lights (see camera_and_lights).
    void atoms_comment(text_stream& out) const override { ts_puts(&out, "\n// Atoms\nunion {\n"); }

    // The camera looks along -y at the middle of the spheres' extent, z up,
    // its right vector along -x: a right-handed system seen from +y, as the
    // first language's scene shows it. Its narrow view (direction 10, up 1,
    // right as wide as the picture's shape) keeps the perspective mild.
    //
    // Its distance is worked out by POV-Ray from image_width / image_height,
    // so that one scene fits pictures of any shape. The view's half-angle
    // has the tangent t = aspect / 20 across and 1 / 20 up. A sphere of
    // radius r whose centre stands u off the axis and d in front of the
    // camera is inside the view when u + r * sqrt(1 + t^2) <= t * d. Every
    // sphere lies within the extent, of half-width h, so u + r * sec is at
    // most h * sec (r is at most h), and d is at least the camera's height
    // above the largest y of the centres: standing h * sqrt(1 + 1 / t^2)
    // above that y, for the axis that needs the more, the camera sees every
    // sphere whole, and it stands further back by the margin. It stands 1
    // away at least, so that spheres of radius 0 at one point still leave
    // it a place apart from the point it looks at.
    //
    // The lights close the atoms' union: with them it always has the two
    // members POV-Ray warns about a union without, in a scene of one atom or
    // none too, and lights in a union light the scene as any others do.
    // They stand at the camera's height, a third of its distance beside it:
    // one above and to the left of it in the picture (+x is to the left),
    // one below and to the right. The spheres are lit nearly from the front,
    // as in the first language's scene, which keeps its colours' brightness,
    // yet far enough off the axis to show their roundness; and from so far
    // that the near and the far side of the molecule are lit alike.
    void camera_and_lights(text_stream& out, const framing& frame) const override {
        const extent_values& s = frame.placed ? frame.spheres : empty_box;
        const float top = frame.placed ? frame.centres.ymax : empty_box.ymax;
        const float x = static_cast<float>((double(s.xmax) + s.xmin) / 2);
        const float z = static_cast<float>((double(s.zmax) + s.zmin) / 2);
        const float half_x = static_cast<float>((double(s.xmax) - s.xmin) / 2);
        const float half_z = static_cast<float>((double(s.zmax) - s.zmin) / 2);
        const std::string y = g_text(top);

        std::string text = "\n#declare Frame_aspect = image_width / image_height;\n#declare Frame_distance = max(";
        append_g(text, half_x);
        text += " * sqrt(1 + 400 / (Frame_aspect * Frame_aspect)), ";
        append_g(text, half_z);
        text += " * sqrt(401), 1) / ";
        text += fill;
        text += ";\n";
        // One light up and to the left, one down and to the right.
        for (const char* side : {" + ", " - "}) {
            text += "light_source { <";
            append_g(text, x);
            text += std::string(side) + "Frame_distance / 3, " + y + " + Frame_distance, ";
            append_g(text, z);
            text += std::string(side) + "Frame_distance / 3> color rgb 1 }\n";
        }
        text += "}\ncamera {\n location ";
        append_vector(text, x, y + " + Frame_distance", z);
        text += "\n direction <0, -10, 0>\n up <0, 0, 1>\n sky <0, 0, 1>\n right <-Frame_aspect, 0, 0>\n look_at ";
        append_vector(text, x, y, z);
        text += "\n}\n";
        ts_write(&out, text.data(), text.size());
    }

    bool frames_spheres() const override { return true; }
    const char* declaration_lead() const override { return "#declare "; }
    const char* line_lead() const override { return "sphere { <"; }
    const char* line_name_lead() const override { return " texture { "; }
};

} // namespace

const scene_style& pov37_style() {
    static const pov37 style;
    return style;
}
