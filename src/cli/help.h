// What the program says of itself: the usage line, the help text and the
// version, and the answer to a command line that asks for them or is wrong.
#pragma once

#include "cli/options.h"

#include <cstdio>

void usage_line(std::FILE* out, const char* self);

// Help, the version or a bad command line: what the run prints before it
// stops. Returns the exit status, or -1 when the run goes on.
int answer_options(const command_line& cl, const char* self);

