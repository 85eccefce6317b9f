/*
 * Turns argv into a command_line record without printing or stopping. take_arguments walks the
 * arguments once, sorting names from options; take_option handles the plain switches and passes
 * the rest to take_valued, which looks them up in a table of names, handlers and messages. Errors
 * do not end the walk: note_problem keeps the first one, and reading goes on. Checks that depend
 * on several options wait until the walk is over, because options may come in any order.
 */
#include "cli/options.h"

#include "draw/representation.h"
#include "steps/view.h"

#include <cstdint>
#include <cstring>

namespace {

// A model number: a whole number from 1 to 99999, digits only; or "all"
// (0: every model).
bool parse_model(const char* text, std::int32_t* model) {
    // The comma operator stores 0 and then returns true. A typed 0 is refused below, so 0 in the
    // filter can only mean every model.
    if (std::strcmp(text, "all") == 0) return *model = 0, true;
    // Refuses an empty value, a sign or a leading space before the number is scanned.
    if (*text < '0' || *text > '9') return false;
    const char* end = text + std::strlen(text);
    const scanned_int number = scan_d(text, end, overflow::saturate);
    // The scan must stop exactly at the end of the text, so "5a" is refused while "007" is taken
    // as 7. On failure *model keeps its earlier value.
    if (number.end != end || number.value < 1 || number.value > last_model) return false;
    *model = static_cast<std::int32_t>(number.value);
    return true;
}

// Notes an option that only the 3.7 scene has; true, so that the value is
// still checked.
bool needs_pov37(command_line& cl, const char* option) {
    // Only the first such option is kept, to be named in the refusal. It cannot be refused here,
    // since --povray 3.7 may still follow; take_arguments decides after the last argument.
    if (cl.options.needs_pov37.empty()) cl.options.needs_pov37 = option;
    return true;
}

// A word that is neither on nor off leaves *value false and returns false, which the caller turns
// into a noted problem.
bool on_off(const char* v, bool* value) {
    *value = std::strcmp(v, "on") == 0;
    return *value || std::strcmp(v, "off") == 0;
}

bool take_colour(const char* v, command_line& cl) {
    constexpr std::pair<const char*, colour_by> colourings[] = {
        {"element", colour_by::element}, {"chain", colour_by::chain},     {"entity", colour_by::entity},
        {"bfactor", colour_by::bfactor}, {"ss", colour_by::ss},
    };
    for (const auto& c : colourings)
        if (std::strcmp(v, c.first) == 0) {
            // The choice is stored twice, in the run's options and in the 3.7 scene's own.
            cl.options.colour = c.second;
            cl.options.model.colour = c.second;
            cl.options.model.colour_given = true;
            // Assigned rather than merely switched on, so that "--color bfactor --color chain"
            // ends with it false again.
            cl.options.filter.bfactor = c.second == colour_by::bfactor;
            if (c.second == colour_by::entity || c.second == colour_by::ss) needs_pov37(cl, "--color");
            return true;
        }
    return false;
}

bool take_style(const char* v, command_line& cl) {
    // Assigned each time, so a later "--style sticks" cancels an earlier "--style auto", and the
    // other way round.
    cl.options.model.auto_style = std::strcmp(v, "auto") == 0;
    if (cl.options.model.auto_style) return true;
    const representation* r = find_representation(v);
    if (r == nullptr) return false;
    cl.options.model.style = r->style;
    // Spacefill and auto pass without --povray 3.7; any other style marks the command line as
    // needing it.
    if (r->style != draw_style::spacefill) needs_pov37(cl, "--style");
    return true;
}

// A picture's size, WIDTHxHEIGHT: two whole numbers from 1 to 100000. The
// POV-Ray 1.0 scene is the same for any size, and takes it too, so
// that a render command may give it whatever the language.
bool take_size(const char* v, command_line& cl) {
    // Splits at the first x: "800x600" gives the sides "800" and "600". In "800x600x2" the second
    // side is "600x2", whose scan does not reach the end, so it is refused.
    const char* x = std::strchr(v, 'x');
    if (x == nullptr) return false;
    const auto side = [](const char* from, const char* to, std::uint32_t* n) {
        // Requiring a first digit from 1 to 9 shuts out an empty side, a sign, zero and leading
        // zeros, which leaves only the upper limit to test below.
        if (from == to || *from < '1' || *from > '9') return false;
        const scanned_int number = scan_d(from, to, overflow::saturate);
        if (number.end != to || number.value > 100000) return false;
        *n = static_cast<std::uint32_t>(number.value);
        return true;
    };
    model_scene_options& o = cl.options.model;
    return side(v, x, &o.picture_width) && side(x + 1, v + std::strlen(v), &o.picture_height);
}

// The options that take a value: what each does with it, and what a bad or
// missing value is told.
struct valued_option {
    const char* long_name;
    const char* short_name;
    // Returns false for a value it does not accept, and take_valued then reports `bad`. The
    // handlers in the table are lambdas without captures or plain functions, so they fit a
    // function pointer and everything they change goes through cl.
    bool (*take)(const char* value, command_line& cl);
    const char* bad;     // after: --model: "x"
    const char* missing; // after: --model
};

// The order of the rows does not matter: a long name must be followed by '=' or the end of the
// argument, so "--models" does not match --model.
constexpr valued_option valued_options[] = {
    {"--model", nullptr,
     [](const char* v, command_line& cl) { return cl.options.model_given = parse_model(v, &cl.options.filter.model); },
     "is not a model number from 1 to 99999", "needs a model number from 1 to 99999"},
    {"--output", "-o", [](const char* v, command_line& cl) { return *v != '\0' && (cl.output = v); },
     "is not a file name", "needs a file name"},
    {"--color", nullptr, take_colour, "is not element, chain, entity, bfactor or ss",
     "needs element, chain, entity, bfactor or ss"},
    {"--povray", nullptr,
     [](const char* v, command_line& cl) {
         const bool pov1 = std::strcmp(v, "1.0") == 0;
         // Assigned on every use, so the last --povray given decides which scene is written.
         cl.options.whole_model = std::strcmp(v, "3.7") == 0;
         return pov1 || cl.options.whole_model;
     },
     "is not 1.0 or 3.7", "needs a version: 1.0 or 3.7"},
    {"--view", nullptr,
     [](const char* v, command_line& cl) { return needs_pov37(cl, "--view") && view_of_name(v, &cl.options.model.view); },
     "is not auto, front, side, top, file, +x, -x, +y, -y, +z or -z", "needs a view: auto, front, side, top, file or an axis"},
    {"--occlusion", nullptr,
     [](const char* v, command_line& cl) { return needs_pov37(cl, "--occlusion") && on_off(v, &cl.options.model.occlusion); },
     "is not on or off", "needs on or off"},
    {"--cull", nullptr,
     [](const char* v, command_line& cl) { return needs_pov37(cl, "--cull") && on_off(v, &cl.options.model.cull); },
     "is not on or off", "needs on or off"},
    {"--background", nullptr,
     [](const char* v, command_line& cl) { return needs_pov37(cl, "--background") && background_of(v, &cl.options.model.look); },
     "is not a colour of colors.inc, #rrggbb, black or white", "needs a colour"},
    {"--size", nullptr, take_size, "is not WIDTHxHEIGHT (pixels, each 1 to 100000)",
     "needs the picture's size: WIDTHxHEIGHT"},
    {"--assembly", nullptr,
     [](const char* v, command_line& cl) {
         cl.options.model.assembly = v;
         // 0 asks for the deposited coordinates and is therefore accepted with the 1.0 scene too;
         // any other id needs 3.7.
         if (std::strcmp(v, "0") != 0) needs_pov37(cl, "--assembly");
         return *v != '\0';
     },
     "is not an assembly id", "needs an assembly id (0: the deposited coordinates)"},
    {"--style", nullptr, take_style, "is not a style (auto, spacefill, ball-and-stick, sticks, cartoon)",
     "needs a style: auto, spacefill, ball-and-stick, sticks or cartoon"},
};

void note_problem(command_line& cl, const std::string& problem) {
    // Later problems are dropped, so the user is told of the first mistake and not of one that may
    // follow from it.
    if (cl.problem.empty()) cl.problem = problem;
}

// An option that takes a value, as the next argument or joined to it
// ("--model=2", "-o scene.pov", "-oscene.pov"). False when `arg` is none.
bool take_valued(int argc, char** argv, int& i, command_line& cl) {
    // Fetched before i can move, since taking the next argument as the value advances i.
    const char* arg = argv[i];
    for (const valued_option& o : valued_options) {
        const std::size_t long_len = std::strlen(o.long_name);
        const char* value = nullptr;
        const char* name = o.long_name;
        if (std::strncmp(arg, o.long_name, long_len) == 0 && (arg[long_len] == '=' || arg[long_len] == '\0')) {
            // With '=' the value is whatever follows, even nothing: "--model=" hands an empty
            // string to the handler and gets the `bad` message. Without it the next argument is
            // consumed, even one starting with '-', which is how "--output -" works. The ++i moves
            // the caller's loop index, so the value is not read again as a file name. Null is left
            // for an option that ends the line.
            value = arg[long_len] == '=' ? arg + long_len + 1 : (i + 1 < argc ? argv[++i] : nullptr);
        } else if (o.short_name != nullptr && std::strncmp(arg, o.short_name, 2) == 0) {
            name = o.short_name;
            // "-oscene.pov" yields "scene.pov"; a bare "-o" takes the next argument.
            value = arg[2] != '\0' ? arg + 2 : (i + 1 < argc ? argv[++i] : nullptr);
        } else {
            continue;
        }
        // For example, "--model" at the end gives: --model needs a model number from 1 to 99999.
        // "--model 0" gives: --model: "0" is not a model number from 1 to 99999.
        if (value == nullptr)
            note_problem(cl, std::string(name) + " " + o.missing);
        else if (!o.take(value, cl))
            note_problem(cl, std::string(name) + ": \"" + value + "\" " + o.bad);
        // True even when the value was refused, because the option itself was recognised and must
        // not be reported as unknown.
        return true;
    }
    return false;
}

// One option, whatever it is; one that is none of the program's is noted.
void take_option(int argc, char** argv, int& i, command_line& cl) {
    const char* arg = argv[i];
    // The switches are compared whole, so "--fog=on" matches none of them, is not in the table
    // either, and ends as an unknown option.
    if (std::strcmp(arg, "--hetatm") == 0) {
        cl.options.filter.hetatm = true;
    } else if (std::strcmp(arg, "--water") == 0) {
        cl.options.filter.water = true;
    } else if (std::strcmp(arg, "--print-name") == 0) {
        cl.print_name = true;
    } else if (std::strcmp(arg, "--fog") == 0) {
        // needs_pov37 always returns true, so this notes the option and switches the fog on in one
        // step.
        cl.options.model.look.fog = needs_pov37(cl, "--fog");
    } else if (std::strcmp(arg, "--list-assemblies") == 0) {
        cl.report = model_report::assemblies;
    } else if (std::strcmp(arg, "--print-ss") == 0) {
        cl.report = model_report::secondary;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        // The first of --help and --version wins; the report options above instead overwrite each
        // other, so the last one counts.
        if (cl.show == answer::none) cl.show = answer::help;
    } else if (std::strcmp(arg, "--version") == 0) {
        if (cl.show == answer::none) cl.show = answer::version;
    } else if (!take_valued(argc, argv, i, cl)) {
        note_problem(cl, std::string("unknown option \"") + arg + "\"");
    }
}

} // namespace

command_line take_arguments(int argc, char** argv) {
    // The names and the output path are stored as pointers into argv, so argv must outlive this
    // record.
    command_line cl;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" and an empty argument both count as names. Once "--" has been seen, this
        // first test also takes names that begin with '-', and a second "--" is a name too.
        if (options_ended || arg[0] != '-' || arg[1] == '\0')
            cl.names.push_back(arg);
        else if (std::strcmp(arg, "--") == 0)
            options_ended = true;
        else
            take_option(argc, argv, i, cl);
    }
    // Runs after the loop so that "--fog --povray 3.7" is accepted just like the reverse order. An
    // earlier problem keeps its place, since note_problem does not replace it.
    if (!cl.options.whole_model && !cl.options.needs_pov37.empty())
        note_problem(cl, cl.options.needs_pov37 + " is an option of the 3.7 scene: add --povray 3.7");
    // A cartoon draws the ligands and ions beside the fold, as --style auto
    // may choose a cartoon, or ball-and-stick for a file of HETATM records alone.
    const model_scene_options& m = cl.options.model;
    // Also left until every option is known. With "--povray 3.7 --style sticks" the condition
    // fails, and HETATM records are read only if --hetatm asked for them.
    if (cl.options.whole_model && (m.auto_style || m.style == draw_style::cartoon)) cl.options.filter.hetatm = true;
    return cl;
}
