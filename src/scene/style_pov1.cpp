// The POV-Ray 1.0 scene, in that version's language: each object a sphere at the origin
// in a texture with its colour, each atom a copy of it moved to its place, a
// camera on the far side of the largest y and two lights.
#include "io/numbers.h"
#include "io/textio.h"
#include "scene/scene_style.h"

#include <limits>

namespace {

// The camera's numbers are worked in the 80-bit extended format (64-bit
// significand, rounding to nearest) and stored as floats at each step; with
// any other long double the last digit of a camera number could change.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 80-bit format, or the camera's digits change");

// The extent a scene without accepted atoms is placed from: the camera then
// stands far below the origin, looking at it.
constexpr extent_values empty_extent = {-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 100.0f};
// The camera stands this many spans beyond the largest y, where a direction
// of length 10 and a right vector of 1.33 fit the span into the picture.
constexpr double distance_factor = 10.722534560122817;

// Stores an extended-precision result as the 32-bit value the scene shows.
float stored(long double v) { return static_cast<float>(v); }

void write_range(text_stream& out, const char* begin, const char* end) {
    ts_write(&out, begin, static_cast<std::size_t>(end - begin));
}

char* put_vector(char* out, float x, float y, float z) {
    *out++ = '<';
    out = put_g(out, x);
    *out++ = ' ';
    out = put_g(out, y);
    *out++ = ' ';
    out = put_g(out, z);
    *out++ = '>';
    return out;
}

void write_light(text_stream& out, float x, float y, float z) {
    char line[96];
    char* p = put_text(line, "object {light_source { ");
    p = put_vector(p, x, y, z);
    p = put_text(p, " colour White}}\n");
    write_range(out, line, p);
}

void write_g_line(text_stream& out, const char* head, float v) {
    char line[48];
    char* p = put_text(line, head);
    p = put_g(p, v);
    *p++ = '\n';
    write_range(out, line, p);
}

void write_vector_line(text_stream& out, const char* head, float x, float y, float z) {
    char line[96];
    char* p = put_text(line, head);
    p = put_vector(p, x, y, z);
    *p++ = '\n';
    write_range(out, line, p);
}

class pov1 final : public scene_style {
public:
    void header(text_stream& out) const override {
        ts_puts(&out, "/* Converted from PDB */\n#include \"colors.inc\"\n#include \"textures.inc\"\n\n");
    }

    void comment(text_stream& out, const std::string& text) const override {
        const std::string line = "/* " + text + " */\n";
        ts_write(&out, line.data(), line.size());
    }

    void declaration(text_stream& out, const scene_object& o) const override {
        std::string text = "#declare " + o.name;
        // The two-letter head ends in a blank, so its sphere line starts one further in.
        text += o.element[0] == ' ' ? " =\nobject {\n" : " =\nobject {\n ";
        char number[32];
        text += "   sphere {<0.0 0.0 0.0> ";
        text.append(number, put_g(number, o.look.radius));
        text += "\n          texture { ";
        text += o.look.texture;
        text += "\n                  colour red ";
        text.append(number, put_g(number, o.look.red));
        text += " green ";
        text.append(number, put_g(number, o.look.green));
        text += " blue ";
        text.append(number, put_g(number, o.look.blue));
        text += "\n                  }\n          }\n}\n\n";
        ts_write(&out, text.data(), text.size());
    }

    object_line line_of(const scene_object& o) const override {
        return {"object { " + o.name + " translate <", " ", ">}"};
    }

    void atoms_comment(text_stream& out) const override { ts_puts(&out, "// Atoms\n"); }

    // The camera looks along -y at the centre of the atoms, z up; the right
    // vector points along -x, as a right-handed system is seen from +y.
    void camera_and_lights(text_stream& out, const framing& frame) const override {
        const extent_values& e = frame.placed ? frame.centres : empty_extent;
        using ld = long double;
        const float centre_x = stored((ld(e.xmax) + e.xmin) / 2.0);
        const float centre_y = stored((ld(e.ymax) + e.ymin) / 2.0);
        const float centre_z = stored((ld(e.zmax) + e.zmin) / 2.0);
        const ld x_extent = ld(e.xmax) - e.xmin;
        const ld z_extent = ld(e.zmax) - e.zmin;
        const ld span = x_extent > z_extent ? x_extent : z_extent;
        const float camera_y = stored(span * distance_factor + e.ymax);
        const float hither = stored((ld(e.ymax) - camera_y) * 0.25);
        const float yon = stored((ld(e.ymin) - camera_y) * 2.0);
        const float light_y = stored((ld(camera_y) + centre_y) / 2.0);

        ts_puts(&out, "camera {\n location <0 0 0>\n");
        write_vector_line(out, " translate ", centre_x, camera_y, centre_z);
        ts_puts(&out, " direction <0 10 0>\n");
        write_vector_line(out, " look_at ", centre_x, centre_y, centre_z);
        ts_puts(&out, " up <0 0 1>\n sky <0 0 1>\n right <-1.33 0 0>\n");
        write_g_line(out, " // hither ", hither);
        write_g_line(out, " // yon ", yon);
        ts_puts(&out, "}\n\n");
        write_light(out, -centre_x, light_y, centre_z);
        write_light(out, centre_x, light_y, centre_z);
    }

    bool frames_spheres() const override { return false; }
    const char* declaration_lead() const override { return "#declare "; }
    const char* line_lead() const override { return "object { "; }
    const char* line_name_lead() const override { return "object { "; }
};

} // namespace

const scene_style& pov1_style() {
    static const pov1 style;
    return style;
}
