// The README's two set-up commands, taken from the README itself so that a
// change there that breaks them breaks this test: the example's conversion
// and its rendering are run as written; the command that runs every test is
// too slow to run inside the tests, so it is held to naming scripts/test.
#include "harness.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string source_top = std::string(EXAMPLE_DIR) + "/..";

// The lines of the README's `n`th sh block (from 0), in order.
std::vector<std::string> sh_block(const std::string& readme, int n) {
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = readme.find("```sh\n", at);
        if (at == std::string::npos) return {};
        at += 6;
    }
    const std::string block = readme.substr(at, readme.find("```", at) - at);
    std::vector<std::string> lines;
    std::istringstream in(block);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> split(const std::string& text, const std::string& by) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t next; (next = text.find(by, at)) != std::string::npos; at = next + by.size())
        parts.push_back(text.substr(at, next - at));
    parts.push_back(text.substr(at));
    return parts;
}

bool executable(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// The file an option of POV-Ray's names ("+Iexamples/1a1p.pov": "examples/1a1p.pov").
std::string povray_file(const std::vector<std::string>& words, const std::string& option) {
    for (const std::string& w : words)
        if (w.rfind(option, 0) == 0) return w.substr(option.size());
    return "";
}

} // namespace

// The first block: install, build, and the example's conversion on one line,
// then the command that renders the scene it wrote. The build is this tree's
// own; the conversion and the render run as written, from a copy of the
// repository's top that holds the files they name.
TEST(Readme, TheExampleCommandMakesAPicture) {
    const std::string readme = read_file(source_top + "/README.md");
    const std::vector<std::string> block = sh_block(readme, 0);
    ASSERT_EQ(block.size(), 2u) << "the first sh block: the set-up and the render command";
    const std::vector<std::string> steps = split(block[0], " && ");
    ASSERT_EQ(steps.size(), 4u) << block[0];
    EXPECT_EQ(steps[0], "scripts/install-deps");
    EXPECT_TRUE(executable(source_top + "/scripts/install-deps"));
    EXPECT_EQ(steps[1], "cmake -S . -B build") << "the build is build/, where the converter is run from";
    EXPECT_EQ(steps[2].rfind("cmake --build build", 0), 0u) << steps[2];
    std::vector<std::string> convert = split(steps[3], " ");
    ASSERT_EQ(convert[0], "build/pdbscene");

    const std::string top = fresh_dir();
    for (std::size_t i = 1; i < convert.size(); ++i) {
        ASSERT_TRUE(fs::is_regular_file(source_top + "/" + convert[i])) << convert[i] << ": a file of the tree";
        fs::create_directories(fs::path(top + "/" + convert[i]).parent_path());
        fs::copy_file(source_top + "/" + convert[i], top + "/" + convert[i]);
    }
    convert[0] = PDBSCENE_EXE;
    const run_result converted = run_in(top, convert, PDBSCENE_EXE);
    ASSERT_EQ(converted.status, 0) << converted.err;

    const std::vector<std::string> render = split(block[1], " ");
    ASSERT_EQ(render[0], "povray");
    const std::string scene = povray_file(render, "+I");
    const std::string picture = povray_file(render, "+O");
    EXPECT_TRUE(file_exists(top + "/" + scene)) << scene << ": the render command reads what the conversion wrote";
    const bool pov1 = read_file(top + "/" + scene).rfind("#version", 0) != 0;
    EXPECT_EQ(pov1, block[1].find("+MV1.0") != std::string::npos) << "a POV-Ray 1.0 scene is rendered with +MV1.0";
    const run_result rendered = run_in(top, render, "povray");
    ASSERT_EQ(rendered.status, 0) << rendered.err.substr(0, 2000);
    ASSERT_TRUE(file_exists(top + "/" + picture)) << picture;

    // The picture holds the molecule: a good share of its pixels are lit.
    const run_result to_ppm = run_in(top, {"convert", picture, "out.ppm"}, "convert");
    ASSERT_EQ(to_ppm.status, 0) << "ImageMagick's convert: " << to_ppm.err;
    const image img = read_ppm(top + "/out.ppm");
    ASSERT_GT(img.width, 0);
    long lit = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) lit += img.lit(x, y);
    EXPECT_GT(lit, static_cast<long>(img.width) * img.height / 10) << "the molecule fills a tenth of the picture";
}

// The second block: the command that builds everything and runs every test.
TEST(Readme, TheTestCommandIsTheTestScript) {
    const std::string readme = read_file(source_top + "/README.md");
    const std::vector<std::string> block = sh_block(readme, 1);
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0], "scripts/install-deps && scripts/test");
    EXPECT_TRUE(executable(source_top + "/scripts/test"));
    const std::string script = read_file(source_top + "/scripts/test");
    EXPECT_NE(script.find("ctest --test-dir"), std::string::npos) << "it runs the tests";
    EXPECT_NE(script.find("passed, {failed} failed, {skipped} skipped"), std::string::npos)
        << "it ends with the summary line the README shows";
}
