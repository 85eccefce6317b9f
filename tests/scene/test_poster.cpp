// Posters and movies from the render command: a picture in bands of rows
// rendered at once is the one-piece picture pixel for pixel; a turntable is
// an H.264 MP4 of as many frames as asked, the first the still picture.
#include "harness.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

run_result render_in(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"render"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_in(dir, argv, RENDER_SCRIPT, {"PDBSCENE=" PDBSCENE_EXE});
}

// A folder holding the example structure (a protein with DNA: a cartoon
// of thin tubes and edges, where anti-aliasing has the most to do).
std::string folder_with_structure() {
    const std::string dir = fresh_dir();
    write_file(dir + "/s.pdb", read_file(std::string(EXAMPLE_DIR) + "/3mht.pdb"));
    return dir;
}

// A PNG or a movie's frame, read through ImageMagick or ffmpeg as PPM.
image png_pixels(const std::string& dir, const std::string& png) {
    const run_result r = run_in(dir, {"convert", png, "ppm:" + png + ".ppm"}, "convert");
    EXPECT_EQ(r.status, 0) << r.err;
    return read_ppm(dir + "/" + png + ".ppm");
}

image movie_frame(const std::string& dir, const std::string& movie, int frame) {
    const std::string out = movie + "." + std::to_string(frame) + ".ppm";
    const run_result r = run_in(dir,
                                {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", movie, "-vf",
                                 "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v", "1", out},
                                "ffmpeg");
    EXPECT_EQ(r.status, 0) << r.err;
    return read_ppm(dir + "/" + out);
}

// The mean difference of two pictures of one size, in levels of 255.
double mean_difference(const image& a, const image& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
    return sum / static_cast<double>(a.rgb.size());
}

std::string ffprobe(const std::string& dir, const std::string& movie, const std::string& entries) {
    const run_result r = run_in(dir,
                                {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                 "stream=" + entries, "-of", "default=nw=1", movie},
                                "ffprobe");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

} // namespace

// Bands start and end where POV-Ray's blocks of 32 rows do, so each band's
// anti-aliasing is the one-piece render's: the joined picture, outlined
// from one depth pass as the one-piece picture is, has every pixel of it, for bands of one block and of several, a last band of a
// part of a block, and more bands asked than the picture has blocks.
TEST(Poster, StripsJoinIntoTheOnePiecePicture) {
    struct {
        const char* intent;
        const char* size;
        const char* strips;
    } cases[] = {
        {"4 strips of 160 rows: five blocks, the last strip two", "160x160", "4"},
        {"3 strips of 100 rows: the last block a part of one", "160x100", "3"},
        {"6 strips of 40 rows: two blocks, two strips", "120x40", "6"},
        {"1 strip", "80x60", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intent);
        const std::string dir = folder_with_structure();
        const run_result one = render_in(dir, {"--size", c.size, "-o", "one.pov", "s.pdb"});
        ASSERT_EQ(one.status, 0) << one.err;
        const run_result strips = render_in(dir, {"--size", c.size, "--strips", c.strips, "-o", "strips.pov", "s.pdb"});
        ASSERT_EQ(strips.status, 0) << strips.err;
        EXPECT_NE(strips.out.find("Picture written to strips.png\n"), std::string::npos) << strips.out;
        const image a = png_pixels(dir, "one.png"), b = png_pixels(dir, "strips.png");
        ASSERT_GT(a.width, 0);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_TRUE(a.rgb == b.rgb) << "mean difference " << mean_difference(a, b);
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"one.png", "one.png.ppm", "one.pov", "s.pdb",
                                                              "strips.png", "strips.png.ppm", "strips.pov"}));
    }
    // One band alone, as a workflow's job renders it: the second of four
    // bands of 160 rows is the one-piece picture's rows 33 to 64 (without
    // outlines, which a band alone cannot draw: its neighbours' depth is
    // not rendered).
    const std::string dir = folder_with_structure();
    ASSERT_EQ(render_in(dir, {"--size", "160x160", "--outline", "off", "-o", "one.pov", "s.pdb"}).status, 0);
    const run_result band = render_in(dir, {"--size", "160x160", "--strips", "4", "--strip", "2", "-o", "band.pov", "s.pdb"});
    ASSERT_EQ(band.status, 0) << band.err;
    const image whole = png_pixels(dir, "one.png"), rows = png_pixels(dir, "band.png");
    ASSERT_EQ(rows.width, 160);
    ASSERT_EQ(rows.height, 32);
    EXPECT_TRUE(std::equal(rows.rgb.begin(), rows.rgb.end(), whole.rgb.begin() + 3 * 160 * 32));
}

// A turntable of 8 frames: an H.264 MP4 in yuv420p of 8 frames beside the
// scene, in place of the picture; its first frame is the still picture of
// the default view (within what the encoding changes, far less than a
// quarter turn does); an odd size is padded to an even one.
TEST(Poster, ATurntableIsAMovieOfTheFramesAsked) {
    const std::string dir = folder_with_structure();
    const run_result movie = render_in(dir, {"--size", "160x120", "--turntable", "8", "-o", "turn.pov", "s.pdb"});
    ASSERT_EQ(movie.status, 0) << movie.err;
    EXPECT_NE(movie.out.find("Movie written to turn.mp4\n"), std::string::npos) << movie.out;
    EXPECT_EQ(ffprobe(dir, "turn.mp4", "codec_name,pix_fmt,width,height,nb_read_frames"),
              "codec_name=h264\nwidth=160\nheight=120\npix_fmt=yuv420p\nnb_read_frames=8\n");
    // The still is rendered without culling, as the turntable's scene is,
    // and without outlines, which a turntable's frames do not have.
    const run_result still =
        render_in(dir, {"--size", "160x120", "--cull", "off", "--outline", "off", "-o", "still.pov", "s.pdb"});
    ASSERT_EQ(still.status, 0) << still.err;
    // H.264 changes a picture by a few levels (thin lines lose colour in
    // yuv420p): the still, encoded alike, is what the first frame must be.
    const run_result encoded = run_in(dir,
                                      {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", "still.png", "-c:v", "libx264",
                                       "-pix_fmt", "yuv420p", "still.mp4"},
                                      "ffmpeg");
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    const image picture = movie_frame(dir, "still.mp4", 0);
    const image first_frame = movie_frame(dir, "turn.mp4", 0);
    const double first = mean_difference(first_frame, picture);
    const double quarter = mean_difference(movie_frame(dir, "turn.mp4", 2), picture);
    EXPECT_LT(first, 4.0);
    EXPECT_GT(quarter, 4 * first);
    EXPECT_LT(mean_difference(first_frame, png_pixels(dir, "still.png")), 8.0);

    const run_result odd = render_in(dir, {"--size", "81x61", "--turntable", "2", "-o", "odd.pov", "s.pdb"});
    ASSERT_EQ(odd.status, 0) << odd.err;
    EXPECT_EQ(ffprobe(dir, "odd.mp4", "width,height,nb_read_frames"), "width=82\nheight=62\nnb_read_frames=2\n");
}

// What cannot be made is refused before anything is converted: a number of
// strips or frames that is not a whole number above 0, both at once, and a
// turntable of the POV-Ray 1.0 scene, which does not turn.
TEST(Poster, RefusesWhatItCannotMake) {
    struct {
        std::vector<std::string> args;
        int status;
        const char* message; // in the error output
    } cases[] = {
        {{"--strips", "0", "s.pdb"}, 2, "--strips: \"0\" is not a whole number above 0"},
        {{"--strips=x", "s.pdb"}, 2, "--strips: \"x\" is not a whole number above 0"},
        {{"--turntable", "-1", "s.pdb"}, 2, "--turntable: \"-1\" is not a whole number above 0"},
        {{"s.pdb", "--turntable"}, 2, "--turntable needs a number of frames"},
        {{"--strips", "2", "--turntable", "4", "s.pdb"}, 2, "--strips and --turntable make different things"},
        {{"--strip", "1", "s.pdb"}, 2, "--strip K needs --strips N"},
        {{"--strips", "4", "--strip", "5", "s.pdb"}, 2, "--strip: \"5\" is not a band from 1 to 4"},
        {{"--turntable", "4", "--povray", "1.0", "s.pdb"}, 2, "a turntable needs the 3.7 scene"},
        {{"--povray=1.0", "s.pdb", "--turntable=4"}, 2, "a turntable needs the 3.7 scene"},
    };
    for (const auto& c : cases) {
        const std::string dir = folder_with_structure();
        const run_result r = render_in(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"s.pdb"}) << c.message;
    }
}
