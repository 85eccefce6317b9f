// Where a scene is written: standard output, or a file that is whole or
// absent. The scene file is written to a temporary file beside it and
// renamed over it only once it is complete and closed without an error, so
// a failed or interrupted run leaves whatever stood under the scene's name
// as it was. SIGINT, SIGTERM and SIGHUP remove the temporary file before the
// process ends.
//
// A scene name that is a symbolic link has the file it points to replaced
// (the link stays); one that names something other than a regular file (a
// device, a FIFO) is written directly. An existing scene keeps its
// permission bits; a new one gets 0666 less the umask.
#pragma once

#include "fault.h"

#include <string>

struct text_stream;

class scene_file {
public:
    scene_file() = default;
    scene_file(const scene_file&) = delete;
    scene_file& operator=(const scene_file&) = delete;
    ~scene_file(); // discards what has not been put in place

    // Opens the scene `name` for writing ("Error opening NAME" when that
    // cannot be done), or standard output when `name` is "-".
    fault open(const std::string& name);
    text_stream& stream() { return *stream_; }
    bool to_standard_output() const { return name_ == "-"; }
    // Flushes and closes the stream and puts the scene in place: "Error
    // writing NAME", status 255, when a write or the close failed.
    fault put_in_place();

private:
    void discard();

    std::string name_; // as messages call the scene
    std::string target_; // the file the scene ends up in, links followed
    std::string temporary_; // empty when the scene is written directly
    text_stream* stream_ = nullptr;
};

// The name messages give standard output.
extern const char* const standard_output_name;
