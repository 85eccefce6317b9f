// Rendering scenes in the real POV-Ray and reading the pictures it writes.
#pragma once

#include "harness.h"

#include <string>
#include <vector>

// A picture as POV-Ray writes it in PPM: 8-bit RGB, rows from the top.
struct image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[3 * (static_cast<std::size_t>(y) * width + x)]; }
    // The background is black.
    bool lit(int x, int y) const {
        const unsigned char* p = at(x, y);
        return p[0] | p[1] | p[2];
    }
};

// A binary PPM; an empty image when the file is not one.
image read_ppm(const std::string& path);

// The smallest box holding every lit pixel; empty (right < left) when none.
struct lit_box {
    int left;
    int top;
    int right;
    int bottom;
    bool empty() const { return right < left; }
};
lit_box lit_box_of(const image& img);

// Renders `scene` (in `dir`) with POV-Ray to out.ppm there: -D, the size,
// and `options` before the scene. A missing POV-Ray fails the test.
run_result render_scene(const std::string& dir, const std::string& scene, int width, int height,
                        const std::vector<std::string>& options = {});

// A structure converted in a fresh folder to a 3.7 scene, on a black
// background and without occlusion unless `options` say otherwise (so that
// every lit pixel is the molecule's and an atom's colour its element's),
// with `table` (the shipped one when empty), and rendered at width by height.
struct rendered {
    run_result conversion;
    run_result render;
    std::string scene;
    image picture;
};
rendered render_37(const std::string& name, const std::string& text, const std::vector<std::string>& options,
                   int width, int height, const std::string& table = "");

// The lines of POV-Ray's output that tell of a warning ("Parse Warning: ...",
// "Possible Parse Error: ..."), one a line.
std::string povray_warnings(const run_result& r);
