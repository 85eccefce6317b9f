// The structure model read from a structure file: the readers' one pass
// with a sink that keeps every atom of a known element with its details,
// and the records the steps over the whole structure read.
#pragma once

#include "io/fault.h"
#include "io/textio.h"
#include "model/model.h"
#include "read/cif_reader.h"
#include "read/pdb_reader.h"
#include "read/records.h"

#include <cstdint>

struct text_stream;

class model_sink {
public:
    static constexpr bool keeps_details = true;
    explicit model_sink(structure_model& model) : model_(model) {}
    void operator()(const atom_rec& atom);
    annotations& notes() { return model_.notes; }
    structure_model& model() { return model_; }
    std::int64_t atom_count() const { return atom_count_; } // records read as atoms, known or not
    std::int64_t unknown_count() const { return unknown_count_; } // of them, of no element the table knows
    const model_tally& models() const { return models_; }

private:
    structure_model& model_;
    std::int64_t atom_count_ = 0;
    std::int64_t unknown_count_ = 0;
    model_tally models_;
};

// One pass over a structure stream of any format the program reads, into
// any sink that keeps details (a model_sink, or one wrapping it); the
// entities of PDB text from its COMPND records.
template <class Sink>
fault read_structure(text_stream& in, const char* name, const record_filter& filter, Sink& sink);

fault read_model_stream(text_stream& in, const char* name, const record_filter& filter, model_sink& sink);

// read_model_stream of a file (gzip or not) by its name.
fault read_model(const char* path, const record_filter& filter, structure_model& model);

// The entity of each chain of PDB text, from COMPND's MOL_ID and CHAIN
// tokens; chains that already have one keep it.
void entities_from_compnd(structure_model& model);

bool starts_as_cif(text_stream& in);

template <class Sink>
fault read_structure(text_stream& in, const char* name, const record_filter& filter, Sink& sink) {
    const bool cif = starts_as_cif(in);
    if (ts_error(&in)) return structure_read_error(in);
    if (cif) return read_cif(in, name, filter, sink);
    fault failed = read_pdb(in, name, filter, sink);
    if (!failed) entities_from_compnd(sink.model());
    return failed;
}
