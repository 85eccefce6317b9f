// Where a scene is written: standard output, or a file that is whole or
// absent. The scene file is written to a temporary file and put in its place
// only once it is complete and closed without an error, so a failed or
// interrupted run leaves whatever stood under the scene's name as it was.
// The temporary file stands beside the scene (".pdbscene-" and six random
// characters, a name that fits whatever the scene's is) and is renamed over
// it; when the scene's folder takes no new file, it is made under $TMPDIR
// (else /tmp) and copied over the scene, which must then exist and be
// writable: the copy reserves the scene's size first (a full disk leaves the
// old scene whole), locks the scene against another run's copy (flock), and
// holds the signals, so a run ends with the old bytes and a failure status
// or the new bytes and success. Every signal that ends the process by
// default, and that was not ignored when the run started, removes the
// temporary file first; one that comes while the scene is put in place is
// taken as coming after the run.
//
// A scene name that is a symbolic link has the file it points to replaced
// (the link stays), unless the link stands in a sticky folder that everyone
// may write in and neither the runner nor the folder's owner owns it (the
// kernel's own rule for such links); one that names something other than a
// regular file (a device, a FIFO) is written directly; a link loop or a
// folder is refused. An existing scene keeps its permission bits; a new one
// gets 0666 less the umask.
#pragma once

#include "io/fault.h"

#include <string>

struct text_stream;

class scene_file {
public:
    scene_file() = default;
    scene_file(const scene_file&) = delete;
    scene_file& operator=(const scene_file&) = delete;
    ~scene_file(); // discards what has not been put in place

    // Opens the scene `name` for writing, or standard output when `name` is
    // "-". When that cannot be done: "Error opening NAME", then a line with
    // the system's reason and -o as the way to write elsewhere (`named`: the
    // name was given with -o, and the line says what is wrong with it);
    // status 2.
    fault open(const std::string& name, bool named = false);
    text_stream& stream() { return *stream_; }
    bool to_standard_output() const { return name_ == "-"; }
    // Flushes and closes the stream and puts the scene in place: "Error
    // writing NAME", status 255, when a write, the close or the copy failed.
    fault put_in_place();

private:
    void discard();
    bool copy_over_target() const;

    std::string name_; // as messages call the scene
    std::string target_; // the file the scene ends up in, links followed
    std::string temporary_; // empty when the scene is written directly
    bool beside_ = true; // the temporary file is renamed, not copied
    text_stream* stream_ = nullptr;
};

// The name messages give standard output.
extern const char* const standard_output_name;
