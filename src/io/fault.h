// How a step of a run says that the run must end: with the line to print on
// standard error and the exit status. Steps return one; only the driver's
// pdbscene_main prints it and ends the run.
#pragma once

#include <string>

struct fault {
    int status = 0;      // 0: nothing is wrong, the run goes on
    std::string message; // without its LF; may be empty (the status alone)
    explicit operator bool() const { return status != 0; }
};

inline fault failure(int status, std::string message) { return fault{status, std::move(message)}; }
