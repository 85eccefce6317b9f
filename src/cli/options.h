// The command line read into a plain record: what the run is asked to do,
// its file names and its options. Reading it runs nothing and prints nothing;
// the driver acts on the record.
#pragma once

#include "cli/run.h"

#include <string>
#include <cstdint>
#include <vector>

// The highest model number --model takes.
constexpr std::int64_t last_model = 99999;

// What a run prints instead of converting, when asked: the first one given.
enum class answer { none, help, version };

// What a run prints of the structure model instead of a scene.
enum class model_report { none, assemblies, secondary };

// What the command line asks for.
struct command_line {
    answer show = answer::none;
    std::string problem; // the first thing wrong with it, if any
    std::vector<const char*> names;
    const char* output = nullptr; // -o FILE
    bool print_name = false;      // --print-name
    model_report report = model_report::none;
    run_options options;
};

// As GNU programs read their arguments: one that starts with '-' (but for
// "-" alone, standard input) is an option wherever it stands, until "--",
// after which every argument is a file name. The first problem met is kept
// in `problem`.
command_line take_arguments(int argc, char** argv);

