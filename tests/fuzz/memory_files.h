// Files in memory for the fuzz targets: named inputs are served from memfds
// through the text streams' system-call seam, so a run touches no disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scene/scene_style.h"

// Serves `name` from a new memfd holding the bytes; replaces an earlier one.
void serve_file(const std::string& name, const std::uint8_t* data, std::size_t size);
// Opening `name` for writing gives a new empty memfd; scene_text() reads it back.
void serve_scene(const std::string& name);
std::string scene_text();
// Reads come in pieces of at most `piece` bytes (0: no limit), to move the
// block boundaries of the reader around.
void set_read_piece(std::size_t piece);
// True when `name` reads through a text stream to its end without an error.
// In memory only bad compressed data fail, and they end a run by exit, so
// the targets that run the readers whole pass such inputs over.
bool reads_cleanly(const std::string& name);

class scene_style;
// Aborts unless every atom line of `scene` names an object declared before it.
void check_object_names(const std::string& scene, const scene_style& style = pov1_style());
