/*
 * Turns a structure stream into atoms of a model, and gives chains of PDB text an entity.
 * read_model opens the file and passes the stream through read_model_stream to the shared
 * template, which calls the sink once per wanted atom. The entity step reads the model's notes and
 * chains, so it has to run after the pass that fills them.
 */
#include "model/model_reader.h"

#include "io/textio.h"
#include "read/cif_reader.h"
#include "read/elements.h"
#include "read/pdb_reader.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

void model_sink::operator()(const atom_rec& atom) {
    ++atom_count_;
    // Noted before the element test, so a model whose atoms are all of unknown elements still
    // counts.
    models_.note(atom.model);
    const std::int16_t number = el_lookup(atom.element);
    if (number == 0) {
        std::fprintf(stderr, "Couldn't find element entry for %s\n", atom.name);
        ++unknown_count_;
        return;
    }
    const float xyz[3] = {atom.x, atom.y, atom.z};
    // The report runs only for an atom out of bounds, and its result decides whether that atom is
    // kept.
    if (coordinates_in_bounds(xyz) || report_out_of_bounds(atom.serial, atom.name, xyz)) add_atom(model_, atom, number);
}

bool starts_as_cif(text_stream& in) {
    std::size_t avail = 0;
    const char* start = ts_peek(&in, &avail);
    return is_cif_start(start, avail);
}

fault read_model_stream(text_stream& in, const char* name, const record_filter& filter, model_sink& sink) {
    return read_structure(in, name, filter, sink);
}

fault read_model(const char* path, const record_filter& filter, structure_model& model) {
    fault failed;
    // On failure fsetup leaves the reason in failed, and there is no stream to close.
    text_stream* in = fsetup(path, "r", &failed);
    if (in == nullptr) return failed;
    model_sink sink(model);
    failed = read_model_stream(*in, path, filter, sink);
    ts_close(in);
    return failed;
}

namespace {

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The chains of each MOL_ID, from the COMPND text (columns 11-80 of every
// record, joined), whose tokens end at ';'.
std::map<std::string, std::string> molecule_of_chain(const annotations& notes) {
    std::string text;
    notes.each_record("COMPND", [&text](const std::string& line) {
        if (line.size() > 10) text += line.substr(10);
        // The blank keeps the last word of one record apart from the first of the next.
        text += ' ';
    });
    std::map<std::string, std::string> of_chain;
    std::string molecule;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string token = trimmed(text.substr(at, end - at));
        at = end + 1;
        const std::size_t colon = token.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = trimmed(token.substr(0, colon));
        const std::string value = trimmed(token.substr(colon + 1));
        // The number holds for the CHAIN tokens after it, until the next MOL_ID.
        if (key == "MOL_ID") molecule = value;
        if (key != "CHAIN" || molecule.empty()) continue;
        std::size_t from = 0;
        // For "A, B" from goes 0, 2, 5 and stops past size 4, giving A and B.
        while (from <= value.size()) {
            std::size_t comma = value.find(',', from);
            if (comma == std::string::npos) comma = value.size();
            const std::string chain = trimmed(value.substr(from, comma - from));
            // emplace keeps the first molecule when a chain is listed twice.
            if (!chain.empty()) of_chain.emplace(chain, molecule);
            from = comma + 1;
        }
    }
    return of_chain;
}

} // namespace

void entities_from_compnd(structure_model& model) {
    const std::map<std::string, std::string> of_chain = molecule_of_chain(model.notes);
    for (chain_row& c : model.chains) {
        if (!c.entity.empty()) continue;
        const auto found = of_chain.find(c.id);
        // A chain COMPND does not list becomes an entity of its own, named by its id.
        c.entity = found != of_chain.end() ? found->second : c.id;
    }
}
