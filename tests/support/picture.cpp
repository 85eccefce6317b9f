/*
 * Takes a structure through the converter and POV-Ray to a picture in memory that tests can
 * measure. render_37 runs the whole chain: it converts in a fresh folder, has render_scene draw
 * the scene to out.ppm there, and loads that with read_ppm. Both programs run through the
 * harness's run_in, so their status and output come back too. The remaining functions examine the
 * results: the extent of the lit pixels, and the warnings among the renderer's messages.
 */
#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The next header token of a PPM file, past white space and "#" comments.
std::string ppm_token(std::istream& in) {
    std::string token;
    // At the end of the file this leaves an empty token or the last comment's start; atoi makes 0
    // of either, which read_ppm turns down as a size.
    while (in >> token && token[0] == '#') {
        std::string rest;
        std::getline(in, rest);
    }
    return token;
}

std::string lower(std::string text) {
    // tolower is undefined for negative values other than EOF, hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// "P6", width, height, 255 and one white space character, with comment
// lines between them, then the pixels.
image read_ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    image img;
    const std::string magic = ppm_token(in);
    img.width = std::atoi(ppm_token(in).c_str());
    img.height = std::atoi(ppm_token(in).c_str());
    const int max = std::atoi(ppm_token(in).c_str());
    // Takes exactly one character: skipping white space here could swallow pixel bytes that happen
    // to have such values.
    in.get();
    // Checked before the resize, where a negative size would turn into a huge one.
    if (img.width <= 0 || img.height <= 0) return image{};
    // The cast comes first so that the product is not computed in int; 640 by 480 needs 921600
    // bytes.
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    // A file with too few pixel bytes leaves the stream failed and so gives an empty image, too.
    if (magic != "P6" || max != 255 || !in) img = image{};
    return img;
}

lit_box lit_box_of(const image& img) {
    // Starts inside out, so that the first lit pixel sets all four edges and a picture without one
    // stays empty. The edges are inclusive: a single pixel at (5, 7) gives left = right = 5 and
    // top = bottom = 7.
    lit_box box{img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.lit(x, y)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

run_result render_scene(const std::string& dir, const std::string& scene, int width, int height,
                        const std::vector<std::string>& options) {
    std::vector<std::string> argv{"povray", "-D", "+W" + std::to_string(width), "+H" + std::to_string(height)};
    argv.insert(argv.end(), options.begin(), options.end());
    // +FP asks for PPM, the format read_ppm takes. The output name is relative and lands in `dir`,
    // where run_in starts the program.
    argv.insert(argv.end(), {"+FP", "+I" + scene, "+Oout.ppm"});
    const run_result r = run_in(dir, argv, "povray");
    EXPECT_NE(r.status, 127) << "POV-Ray is missing: apt-get install povray povray-includes";
    return r;
}

std::string povray_warnings(const run_result& r) {
    std::istringstream lines(r.out + r.err);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        // The lower-case copy serves only the search; the line is returned as printed.
        const std::string l = lower(line);
        if (l.find("warning:") != std::string::npos || l.find("possible ") != std::string::npos) found += line + "\n";
    }
    return found;
}

rendered render_37(const std::string& name, const std::string& text, const std::vector<std::string>& options,
                   int width, int height, const std::string& table) {
    const std::string dir = fresh_dir();
    write_file(dir + "/" + name, text);
    std::vector<std::string> args{"--povray", "3.7", "--background", "black", "--occlusion", "off"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {name, table.empty() ? shipped_table() : table});
    rendered r;
    r.conversion = run_pdbscene(dir, args);
    EXPECT_EQ(r.conversion.status, 0) << r.conversion.err;
    // The name is cut at its first dot, so "x.pdb" and "x.pdb.gz" both lead to "x.pov"; the stem
    // itself must hold no dot.
    const std::string scene = name.substr(0, name.find('.')) + ".pov";
    // Throws if the conversion left no scene; its messages have been reported by the check above
    // by then.
    r.scene = read_file(dir + "/" + scene);
    r.render = render_scene(dir, scene, width, height);
    // If the render wrote no file, the picture is empty. The folder stays until the test program
    // ends.
    r.picture = read_ppm(dir + "/out.ppm");
    return r;
}
