// The mesh2 writer: numbers in the digits asked and no more, vertices that
// round to one written once, faces that lose their area left out, and a
// texture a vertex; the text is what POV-Ray reads without a warning.
#include "scene/mesh_writer.h"

#include "harness.h"
#include "io/textio.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string written(const triangle_mesh& m, const mesh_digits& digits, const vertex_textures& per_vertex = {},
                    mesh_written* counts = nullptr) {
    const std::string path = fresh_dir() + "/mesh.pov";
    text_stream* out = ts_open(path.c_str(), "w");
    const mesh_written w = write_mesh2(*out, m, "T", digits, per_vertex);
    EXPECT_EQ(ts_close(out), 0);
    if (counts != nullptr) *counts = w;
    return read_file(path);
}

// Two triangles that share an edge, given as six vertices (as a strip of
// rings hands them over), all facing -z.
triangle_mesh two_triangles(float x0, float y0) {
    triangle_mesh m;
    const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        m.vertices.insert(m.vertices.end(), {x0 + c[0], y0 + c[1], 0});
        m.normals.insert(m.normals.end(), {0, 0, -1});
    }
    m.faces = {0, 1, 2, 3, 4, 5};
    return m;
}

// The items of a list, each from its '<' to the next (line ends dropped):
// "<0,1,2>" in a list of vectors, "<0,1,2>,0,0,1," with texture indices.
std::vector<std::string> list_items(const std::string& text, const std::string& open) {
    std::vector<std::string> items;
    std::size_t at = text.find(open);
    if (at == std::string::npos) return items;
    const std::size_t end = text.find('}', at);
    std::string body;
    for (std::size_t k = text.find('\n', at) + 1; k < end; ++k)
        if (text[k] != '\r' && text[k] != '\n') body += text[k];
    for (std::size_t k = 0; k < body.size();) {
        const std::size_t next = body.find('<', k + 1);
        const std::size_t stop = next == std::string::npos ? body.size() : next;
        if (body[k] == '<') items.push_back(body.substr(k, stop - k));
        k = stop;
    }
    if (!items.empty() && items.back().back() == ' ') items.back().pop_back();
    return items;
}

} // namespace

// Numbers in the fewest characters that read back as the rounded value:
// no leading zero, no trailing zeros, no "-0", whole numbers without a point.
TEST(MeshWriter, NumbersAreRoundedToTheDigitsAsked) {
    struct {
        float value;
        int decimals;
        const char* text;
    } cases[] = {
        {1.5f, 1, "1.5"},   {-0.5f, 1, "-.5"},   {0.25f, 2, ".25"},  {0.04f, 1, "0"},
        {-0.04f, 1, "0"},   {2.0f, 3, "2"},      {-3.1f, 0, "-3"},   {100.0f, 6, "100"},
        {-12.3456f, 2, "-12.35"}, {7.06f, 1, "7.1"}, {0.996f, 2, "1"},
    };
    for (const auto& c : cases) {
        triangle_mesh m = two_triangles(0, 0);
        m.normals[0] = c.value; // numbers of either sign stand in the normals
        const std::vector<std::string> normals = list_items(written(m, {3, c.decimals}), "normal_vectors");
        ASSERT_EQ(normals.size(), 4u) << c.value;
        EXPECT_EQ(normals[0], std::string("<") + c.text + ",0,-1>") << c.value << " at " << c.decimals;
    }
}

// Positions are written from the mesh's lowest corner in whole Ångströms,
// which a translate puts back (before the texture, which stays where the
// scene's other textures are).
TEST(MeshWriter, PositionsAreWrittenFromTheLowestCorner) {
    triangle_mesh m = two_triangles(10.25f, -3.5f);
    for (std::size_t v = 0; v < m.vertex_count(); ++v) m.vertices[3 * v + 2] = 7.75f;
    const std::string text = written(m, {2, 1});
    const std::vector<std::string> vertices = list_items(text, "vertex_vectors");
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_EQ(vertices[0], "<.25,.5,.75>");
    EXPECT_EQ(vertices[3], "<1.25,1.5,.75>");
    EXPECT_NE(text.find(" }\r\n translate <10,-4,7>\r\n texture { T }\r\n}"), std::string::npos) << text;
}

// Vertices are one when their rounded place and normal are: the two
// triangles' shared edge is written once; a normal that differs keeps a
// vertex apart (a crease); a face whose corners round onto one place is
// left out, and a mesh of such faces only is not written at all.
TEST(MeshWriter, RoundedVerticesAreSharedAndFlatFacesLeftOut) {
    struct {
        const char* intent;
        float scale;           // the triangles' size
        int decimals;
        bool crease;           // vertex 3 given another normal
        std::size_t vertices;  // written
        std::size_t faces;
    } cases[] = {
        {"a shared edge", 1, 3, false, 4, 2},
        {"a crease along it", 1, 3, true, 5, 2},
        {"smaller than the digits show", 0.01f, 1, false, 0, 0},
        {"just large enough", 0.2f, 1, false, 4, 2},
    };
    for (const auto& c : cases) {
        triangle_mesh m = two_triangles(10, 20);
        for (std::size_t v = 0; v < m.vertex_count(); ++v) {
            m.vertices[3 * v] = 10 + (m.vertices[3 * v] - 10) * c.scale;
            m.vertices[3 * v + 1] = 20 + (m.vertices[3 * v + 1] - 20) * c.scale;
        }
        if (c.crease) m.normals[3 * 3 + 2] = 1;
        mesh_written counts;
        const std::string text = written(m, {c.decimals, 2}, {}, &counts);
        SCOPED_TRACE(c.intent);
        EXPECT_EQ(counts.vertices, c.vertices);
        EXPECT_EQ(counts.faces, c.faces);
        if (c.faces == 0) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_EQ(list_items(text, "vertex_vectors").size(), c.vertices);
        EXPECT_EQ(list_items(text, "normal_vectors").size(), c.vertices);
        EXPECT_EQ(list_items(text, "face_indices").size(), c.faces);
        EXPECT_NE(text.find(" texture { T }\r\n}"), std::string::npos);
    }
    // The shared edge: the second face names the first face's vertices 1 and 2.
    const std::vector<std::string> faces = list_items(written(two_triangles(0, 0), {3, 2}), "face_indices");
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0], "<0,1,2>");
    EXPECT_EQ(faces[1], "<1,3,2>");
}

// A texture a vertex: the list names the textures used, in the order of
// first use; each face is followed by its corners' indices in that list;
// a vertex of another texture in the same place stays a vertex of its own.
TEST(MeshWriter, ATextureAVertexIsListedAndIndexed) {
    const std::vector<std::string> names = {"L0", "L1", "L2"};
    const std::vector<std::uint32_t> of_vertex = {2, 2, 0, 0, 2, 0}; // vertex 3 on vertex 1's place
    mesh_written counts;
    const std::string text = written(two_triangles(0, 0), {3, 2}, {&names, &of_vertex}, &counts);
    EXPECT_EQ(counts.vertices, 5u);
    EXPECT_NE(text.find(" texture_list { 2 texture { L2 } texture { L0 } }\r\n face_indices"), std::string::npos) << text;
    const std::vector<std::string> faces = list_items(text, "face_indices");
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0], "<0,1,2>,0,0,1,");
    EXPECT_EQ(faces[1], "<3,4,2>,1,0,1");
    EXPECT_EQ(text.find(" texture { T }"), std::string::npos);
}

// POV-Ray reads the compact text, in one texture and in a texture a vertex,
// without a warning, and draws it.
TEST(MeshWriter, PovRayReadsWhatIsWritten) {
    const std::vector<std::string> names = {"Red", "Blue"};
    const std::vector<std::uint32_t> of_vertex = {0, 1, 1, 1, 0, 1};
    const std::string dir = fresh_dir();
    const std::string scene =
        "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n"
        "#declare T = texture { pigment { rgb <0.9, 0.8, 0.2> } }\n"
        "#declare Red = texture { pigment { rgb <1, 0, 0> } }\n#declare Blue = texture { pigment { rgb <0, 0, 1> } }\n"
        "camera { location <0, 0, -6> look_at <0, 0, 0> }\nlight_source { <0, 0, -10> rgb 1 }\n" +
        written(two_triangles(-2.5f, -0.5f), {2, 2}) + written(two_triangles(1.5f, -0.5f), {1, 1}, {&names, &of_vertex});
    write_file(dir + "/mesh.pov", scene);
    const run_result run = render_scene(dir, "mesh.pov", 80, 40);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(povray_warnings(run), "");
    const image img = read_ppm(dir + "/out.ppm");
    ASSERT_EQ(img.width, 80);
    EXPECT_GT(img.at(20, 20)[1], 100); // the yellow mesh on the left
    const unsigned char* right = img.at(60, 20);
    EXPECT_GT(right[0] + right[2], 100); // red and blue blended on the right
    EXPECT_LT(right[1], 30);
}
