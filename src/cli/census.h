// What a pass tells of a structure besides its atoms, and what a run that
// drew no atom says of it: the models the atoms belong to (for --model N),
// the HETATM records the options left out, and the structure's first bytes.
#pragma once

#include "read/records.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

struct text_stream;

// The models the records read as atoms belong to, for the message about a
// model the file lacks.
class model_list {
public:
    void note(std::int64_t model) {
        if (any_ && model == last_) return;
        any_ = true;
        last_ = model;
        seen_.insert(model);
    }
    bool holds(std::int64_t model) const { return seen_.count(model) != 0; }
    bool empty() const { return seen_.empty(); }
    std::size_t count() const { return seen_.size(); }
    // "model 1", "models 1-20", "models 1-3, 5, 9-12", the first few runs.
    std::string text() const;

private:
    bool any_ = false;
    std::int64_t last_ = 0;
    std::set<std::int64_t> seen_;
};

struct pass_census {
    model_list models;       // noted only when --model is given
    skipped_records skipped; // the HETATM records left out (and the 3.7 scene's waters set apart)
    std::string start;       // the first bytes, up to start_kept

    // The models of the records left out are models the file holds: a model
    // of HETATM records alone is drawn with --hetatm.
    void note_skipped_models();
};

// The first bytes a structure's messages may need, kept before the pass.
constexpr std::size_t start_kept = 4096;
std::string start_of(text_stream& structure);

// Why a run read no record as an atom (of model `model`, or of any for 0),
// in one line: the records the options left out, else what the file is
// (empty, not text, text of no PDB record, records but no atom).
std::string why_nothing(const pass_census& census, std::int64_t model, const std::string& name);
