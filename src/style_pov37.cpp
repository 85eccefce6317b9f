// The scene in POV-Ray 3.7's language. (A first form; framed on the
// centres, as the default scene is.)
#include "numbers.h"
#include "scene_style.h"
#include "textio.h"

namespace {

class pov37 final : public scene_style {
public:
    void header(text_stream& out) const override {
        ts_puts(&out, "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n#include \"colors.inc\"\n"
                      "#include \"textures.inc\"\n\n");
    }
    void declaration(text_stream& out, const scene_object& o) const override {
        char number[32];
        std::string text = "#declare " + o.name + " = sphere { <0, 0, 0>, ";
        text.append(number, put_g(number, o.look.radius));
        text += " texture { pigment { srgb <";
        text.append(number, put_g(number, o.look.red));
        text += ", ";
        text.append(number, put_g(number, o.look.green));
        text += ", ";
        text.append(number, put_g(number, o.look.blue));
        text += "> } finish { ";
        text += o.look.texture;
        text += " } } }\n";
        ts_write(&out, text.data(), text.size());
    }
    object_line line_of(const scene_object& o) const override {
        return {"object { " + o.name + " translate <", ", ", "> }"};
    }
    void atoms_comment(text_stream& out) const override { ts_puts(&out, "\n// Atoms\n"); }
    void camera_and_lights(text_stream& out, const framing& frame) const override {
        (void)frame;
        ts_puts(&out, "camera { location <0, 100, 0> look_at <0, 0, 0> sky <0, 0, 1> up <0, 0, 1> }\n");
    }
    bool frames_spheres() const override { return true; }
    const char* declaration_lead() const override { return "#declare "; }
    const char* line_lead() const override { return "object { "; }
};

} // namespace

const scene_style& pov37_style() {
    static const pov37 style;
    return style;
}
