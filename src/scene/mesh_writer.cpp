#include "scene/mesh_writer.h"

#include "io/textio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

constexpr std::int64_t powers_of_ten[mesh_max_decimals + 1] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// A number as an integer count of 10^-decimals (the largest float is far
// inside an int64 at six decimals only below 9e12: coordinates are).
inline std::int64_t scaled(double v, int decimals) {
    const double s = v * static_cast<double>(powers_of_ten[decimals]);
    return static_cast<std::int64_t>(std::llround(std::clamp(s, -9e15, 9e15)));
}

// The shortest text of n * 10^-decimals that POV-Ray reads back as it:
// "-1.5", ".25", "-.5", "3", "0".
char* put_scaled(char* p, std::int64_t n, int decimals) {
    if (n < 0) {
        *p++ = '-';
        n = -n;
    }
    const std::int64_t unit = powers_of_ten[decimals];
    std::int64_t whole = n / unit, part = n % unit;
    char digits[24];
    int k = 0;
    if (whole > 0 || part == 0) {
        do digits[k++] = static_cast<char>('0' + whole % 10);
        while ((whole /= 10) > 0);
        while (k > 0) *p++ = digits[--k];
    }
    if (part == 0) return p;
    *p++ = '.';
    int shown = decimals;
    while (part % 10 == 0) part /= 10, --shown;
    for (int d = shown - 1; d >= 0; --d) {
        p[d] = static_cast<char>('0' + part % 10);
        part /= 10;
    }
    return p + shown;
}

// A vertex as written: its rounded position and normal, and its texture.
struct written_vertex {
    std::array<std::int64_t, 6> q;
    std::uint32_t texture;
    bool operator==(const written_vertex& o) const { return q == o.q && texture == o.texture; }
};

struct vertex_hash {
    std::size_t operator()(const written_vertex& v) const {
        std::uint64_t h = 1469598103934665603ull ^ v.texture;
        for (const std::int64_t x : v.q) h = (h ^ static_cast<std::uint64_t>(x)) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// The mesh once rounded: its distinct vertices, each face's three indices
// among them (faces that lost their area left out), and the textures used.
struct rounded_mesh {
    std::array<double, 3> origin{}; // whole Ångströms: the vertices are written from it
    std::vector<written_vertex> vertices;
    std::vector<std::uint32_t> faces;
    std::vector<std::uint32_t> textures; // the per-vertex texture indices used, in order of first use
};

rounded_mesh round_mesh(const triangle_mesh& m, const mesh_digits& digits, const vertex_textures& per_vertex) {
    rounded_mesh r;
    std::unordered_map<written_vertex, std::uint32_t, vertex_hash> index_of;
    std::unordered_map<std::uint32_t, std::uint32_t> local_texture;
    std::vector<std::uint32_t> remap(m.vertex_count());
    index_of.reserve(m.vertex_count());
    // The positions from the mesh's lowest corner, in whole Ångströms, are
    // short numbers without a sign; the rounding is the same.
    for (int k = 0; k < 3; ++k) {
        float low = m.vertices[static_cast<std::size_t>(k)];
        for (std::size_t v = 1; v < m.vertex_count(); ++v) low = std::min(low, m.vertices[3 * v + static_cast<std::size_t>(k)]);
        r.origin[static_cast<std::size_t>(k)] = std::isfinite(low) ? std::floor(static_cast<double>(low)) : 0.0;
    }
    for (std::size_t v = 0; v < m.vertex_count(); ++v) {
        written_vertex w{};
        for (int k = 0; k < 3; ++k) {
            w.q[k] = scaled(m.vertices[3 * v + k] - r.origin[k], digits.position);
            w.q[3 + k] = scaled(m.normals[3 * v + k], digits.normal);
        }
        if (per_vertex.given()) {
            const std::uint32_t t = (*per_vertex.of_vertex)[v];
            auto found = local_texture.emplace(t, static_cast<std::uint32_t>(r.textures.size()));
            if (found.second) r.textures.push_back(t);
            w.texture = found.first->second;
        }
        auto placed = index_of.emplace(w, static_cast<std::uint32_t>(r.vertices.size()));
        if (placed.second) r.vertices.push_back(w);
        remap[v] = placed.first->second;
    }
    // A face whose corners now share a place has no area to show.
    auto same_place = [&](std::uint32_t a, std::uint32_t b) {
        return std::equal(r.vertices[a].q.begin(), r.vertices[a].q.begin() + 3, r.vertices[b].q.begin());
    };
    r.faces.reserve(m.faces.size());
    for (std::size_t f = 0; f + 2 < m.faces.size(); f += 3) {
        const std::uint32_t a = remap[m.faces[f]], b = remap[m.faces[f + 1]], c = remap[m.faces[f + 2]];
        if (same_place(a, b) || same_place(b, c) || same_place(a, c)) continue;
        r.faces.insert(r.faces.end(), {a, b, c});
    }
    return r;
}

// The vectors of one list, a line of a few: POV-Ray needs no separator
// between two vectors, and a line end (CR LF) costs two bytes.
constexpr std::size_t per_line = 8;

void put_vectors(text_stream& out, const rounded_mesh& r, int first, int decimals) {
    for (std::size_t v = 0; v < r.vertices.size(); v += per_line) {
        char* p = ts_line_space(&out, per_line * 80);
        for (std::size_t w = v; w < std::min(v + per_line, r.vertices.size()); ++w) {
            *p++ = '<';
            for (int k = 0; k < 3; ++k) {
                if (k > 0) *p++ = ',';
                p = put_scaled(p, r.vertices[w].q[first + k], decimals);
            }
            *p++ = '>';
        }
        ts_end_line(&out, p);
    }
}

char* put_index(char* p, std::uint32_t n) { return put_scaled(p, n, 0); }

} // namespace

int position_decimals(double pixels_per_angstrom) {
    if (!(pixels_per_angstrom > 0)) return 3;
    // Rounding to 10^-d moves a vertex by half of it at most.
    const int d = static_cast<int>(std::ceil(std::log10(2.0 * pixels_per_angstrom)));
    return std::clamp(d, 0, mesh_max_decimals);
}

int normal_decimals(double pixels_per_angstrom) {
    if (!(pixels_per_angstrom > 0)) return 3;
    return pixels_per_angstrom < 5 ? 1 : 2;
}

mesh_written write_mesh2(text_stream& out, const triangle_mesh& mesh, const std::string& texture,
                         const mesh_digits& digits, const vertex_textures& per_vertex, const char* modifiers) {
    const mesh_digits d{std::clamp(digits.position, 0, mesh_max_decimals), std::clamp(digits.normal, 0, mesh_max_decimals)};
    const rounded_mesh r = round_mesh(mesh, d, per_vertex);
    if (r.faces.empty()) return {};
    std::string text = "mesh2 {\n vertex_vectors { " + std::to_string(r.vertices.size()) + "\n";
    ts_write(&out, text.data(), text.size());
    put_vectors(out, r, 0, d.position);
    text = " }\n normal_vectors { " + std::to_string(r.vertices.size()) + "\n";
    ts_write(&out, text.data(), text.size());
    put_vectors(out, r, 3, d.normal);
    text = " }\n";
    if (per_vertex.given()) {
        text += " texture_list { " + std::to_string(r.textures.size());
        for (const std::uint32_t t : r.textures) text += " texture { " + (*per_vertex.names)[t] + " }";
        text += " }\n";
    }
    text += " face_indices { " + std::to_string(r.faces.size() / 3) + "\n";
    ts_write(&out, text.data(), text.size());
    for (std::size_t f = 0; f < r.faces.size(); f += 3 * per_line) {
        char* p = ts_line_space(&out, per_line * 80);
        for (std::size_t g = f; g < std::min(f + 3 * per_line, r.faces.size()); g += 3) {
            if (per_vertex.given() && g > 0) *p++ = ','; // between a face's last texture index and the next face
            *p++ = '<';
            for (int k = 0; k < 3; ++k) {
                if (k > 0) *p++ = ',';
                p = put_index(p, r.faces[g + k]);
            }
            *p++ = '>';
            if (!per_vertex.given()) continue;
            for (int k = 0; k < 3; ++k) {
                *p++ = ',';
                p = put_index(p, r.vertices[r.faces[g + k]].texture);
            }
        }
        ts_end_line(&out, p);
    }
    text = " }\n translate <";
    for (int k = 0; k < 3; ++k) {
        char number[24];
        text.append(number, put_scaled(number, static_cast<std::int64_t>(r.origin[k]), 0));
        text += k < 2 ? "," : ">\n";
    }
    if (!per_vertex.given()) text += " texture { " + texture + " }\n";
    if (modifiers[0] != '\0') text += std::string(" ") + modifiers + "\n";
    text += "}\n";
    ts_write(&out, text.data(), text.size());
    return {r.vertices.size(), r.faces.size() / 3};
}
