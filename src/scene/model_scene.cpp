#include "scene/model_scene.h"

#include "steps/assembly.h"
#include "steps/bonds.h"
#include "steps/culling.h"
#include "steps/occlusion.h"
#include "steps/pocket.h"
#include "draw/sticks.h"
#include "steps/secondary.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace {

constexpr const char* style_names[] = {"spacefill", "ball-and-stick", "sticks", "cartoon"};

const char* name_of(draw_style s) { return style_names[static_cast<int>(s)]; }

const char* colour_name(colour_by c) {
    constexpr const char* names[] = {"element", "chain", "entity", "bfactor", "ss"};
    return names[static_cast<int>(c)];
}

// Occlusion and culling look at the spheres space-filling draws. The
// picture is framed on every sphere before any is left out, so that culling
// changes nothing of the camera it reasons about.
void shade_and_cull(structure_model& m, const element_table& elements, const model_scene_options& o,
                    const view_frame& view, pov37_scene& out, std::vector<std::string>& comments) {
    const std::vector<float> radii = spacefill_radii(m, elements);
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!m.drawn[i]) continue;
        const float p[3] = {m.x[i], m.y[i], m.z[i]};
        out.frame_sphere(p, radii[i]);
    }
    if (o.occlusion) shade_by_occlusion(m, radii);
    if (!o.cull) return;
    // A picture of known size is seen from one place, with its light in one.
    const picture_shape shape{o.picture_height > 0 ? static_cast<double>(o.picture_width) / o.picture_height : 0,
                              turns_upright(o.view)};
    const std::size_t left_out = cull_hidden(m, radii, view, o.picture_height > 0 ? &shape : nullptr);
    comments.push_back("// Culled: " + std::to_string(left_out) + " of " + std::to_string(m.size()) +
                       " atoms left out, which no ray from the camera or the key light reaches");
}

std::string header_comment(const structure_model& m, draw_style style, const model_scene_options& o) {
    return "// pdbscene: " + std::to_string(m.size()) + " atoms, " + name_of(style) + ", colour by " +
           colour_name(o.colour) + (o.occlusion ? ", occlusion" : "");
}

// Each drawn atom's centre in the view's frame, handed to `take`.
template <class Take>
void each_drawn_in_view(const structure_model& m, const view_frame& view, Take take) {
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!m.drawn[i]) continue;
        const float p[3] = {m.x[i], m.y[i], m.z[i]};
        double q[3];
        view.apply(p, q);
        take(q);
    }
}

// The depth the fog fades over: the drawn atoms' centres along w.
pov37_look with_fog_range(pov37_look look, const structure_model& m, const view_frame& view) {
    if (!look.fog) return look;
    bool any = false;
    each_drawn_in_view(m, view, [&](const double q[3]) {
        look.fog_near = any ? std::max(look.fog_near, q[2]) : q[2];
        look.fog_far = any ? std::min(look.fog_far, q[2]) : q[2];
        any = true;
    });
    return look;
}

// The picture's scale from the drawn atoms' extent, which the primitives'
// differs from by a few Ångströms; a twentieth more for the near side,
// which stands closer to the camera.
double picture_scale(const structure_model& m, const model_scene_options& o, const view_frame& view) {
    if (o.picture_width == 0 || o.picture_height == 0) return 0;
    double low[2] = {0, 0}, high[2] = {0, 0};
    bool any = false;
    each_drawn_in_view(m, view, [&](const double q[3]) {
        for (int k = 0; k < 2; ++k) {
            low[k] = any ? std::min(low[k], q[k]) : q[k];
            high[k] = any ? std::max(high[k], q[k]) : q[k];
        }
        any = true;
    });
    const double scale = pov37_pixels_per_angstrom((high[0] - low[0]) / 2, (high[1] - low[1]) / 2, o.picture_width,
                                                   o.picture_height, turns_upright(o.view));
    return 1.05 * scale;
}

} // namespace

std::vector<float> spacefill_radii(const structure_model& m, const element_table& elements) {
    std::vector<float> radii(m.size());
    for (std::size_t i = 0; i < m.size(); ++i) radii[i] = elements.rows[m.element[i] - 1].radius;
    return radii;
}

// The field's viewers draw a structure with no polymer as ball-and-stick,
// one of up to a few hundred chains as a cartoon, and the largest
// assemblies as spheres by chain. The bound in atoms too: beyond some
// 100,000 atoms (a ribosome, a large virus's asymmetric unit) a cartoon's
// fold is a tangle in a picture of 800 pixels and its meshes cost POV-Ray
// more than the spheres (the ribosome 6ZU5: 4.1 s against 2.6 s), while
// the chains' surfaces, shaded by occlusion, show how the assembly is built.
draw_style automatic_style(const structure_model& m) {
    std::set<std::string> polymer_chains;
    for (const residue_row& r : m.residues) {
        if (m.is_hetatm(r.first_atom)) continue;
        polymer_chains.insert(m.chains[r.chain].id);
    }
    if (polymer_chains.empty()) return draw_style::ball_and_stick;
    if (polymer_chains.size() <= auto_cartoon_chains && m.size() <= auto_cartoon_atoms) return draw_style::cartoon;
    return draw_style::spacefill;
}

fault take_assembly(structure_model& m, const std::string& id, const char* structure_name) {
    if (id.empty() || id == "0") return {};
    std::vector<assembly_copy> copies;
    if (fault failed = assembly_copies(m, id, structure_name, &copies)) return failed;
    m = build_assembly(m, copies);
    return {};
}

fault write_model_scene(structure_model& m, const model_scene_options& o, const element_table& elements,
                        text_stream& scene) {
    // A ligand's close-up shows the fold around its pocket as a cartoon.
    const bool close = o.view == view_kind::ligand;
    const draw_style style = close && o.auto_style ? draw_style::cartoon : o.auto_style ? automatic_style(m) : o.style;
    close_up pocket;
    if (close && !find_close_up(m, o.view_ligand, &pocket))
        return failure(2, "Error: no ligand " + (o.view_ligand.empty() ? std::string("of ") + std::to_string(ligand_least_atoms) +
                                                                          " atoms or more to frame"
                                                                    : o.view_ligand) +
                              " (--view ligand)");
    if (o.auto_style) std::fprintf(stderr, "pdbscene: style auto chose %s\n", name_of(style));
    const representation& rep = representation_of(style);
    model_scene_options chosen = o;
    if (!o.colour_given && (style == draw_style::cartoon || (o.auto_style && style == draw_style::spacefill)))
        chosen.colour = colour_by::chain;
    const residue_letters secondary =
        rep.needs_secondary || chosen.colour == colour_by::ss ? find_secondary(m).letters : residue_letters{};
    scene_colours colours = colour_atoms(m, chosen.colour, elements, secondary);
    // A cartoon in element colours is drawn in its chains' colours.
    if (style == draw_style::cartoon && chosen.colour == colour_by::element) backbone_by_chain(m, colours);
    bond_census census{0, 0};
    const std::vector<bond> bonds = rep.needs_bonds ? find_bonds(m, &census) : std::vector<bond>{};
    const view_frame view = close ? pocket.view : view_for(m, o.view);
    std::vector<std::string> comments = {header_comment(m, style, chosen)};
    if (rep.needs_bonds) comments.push_back(bonds_comment(census));
    const std::string colouring = colouring_comment(m, chosen.colour);
    if (!colouring.empty()) comments.push_back(colouring.substr(0, colouring.size() - 1));
    pov37_scene out(scene, elements, colours, view, turns_upright(o.view), with_fog_range(o.look, m, view));
    if (style == draw_style::spacefill) shade_and_cull(m, elements, o, view, out, comments);
    // The other styles darken by the same atoms' occlusion: sticks at their
    // atoms, a cartoon along its guide atoms, vertex by vertex.
    else if (o.occlusion) shade_by_occlusion(m, spacefill_radii(m, elements));
    if (close) {
        // Framed on the ligand and its pocket, with what stands in front of them left out.
        clip_in_front(m, pocket);
        for (std::uint32_t i = 0; i < m.size(); ++i)
            if (pocket.pocket[i] || std::binary_search(pocket.ligand.begin(), pocket.ligand.end(), i)) {
                const float p[3] = {m.x[i], m.y[i], m.z[i]};
                out.frame_sphere(p, 1.0f);
            }
        out.fix_frame();
    }
    const double scale = picture_scale(m, o, view);
    out.set_mesh_digits({position_decimals(scale), normal_decimals(scale)});
    out.header(comments);
    rep.draw(drawing_input{m, elements, bonds, secondary, scale}, out);
    // The pocket's residues in ball-and-stick over the cartoon.
    if (close) draw_ball_and_stick_of(drawing_input{m, elements, bonds, secondary, scale}, pocket.pocket, out);
    out.finish();
    return {};
}
