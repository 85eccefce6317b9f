// Cartoons: the polymer chains drawn as their backbones. A protein chain
// becomes a smooth ribbon through its Cα atoms (wide flat ribbons for
// helices, arrows for strands, a round tube elsewhere), oriented by the
// carbonyl oxygens; a nucleic-acid chain becomes a tube through its
// phosphates with one stick per nucleotide to its base.
//
// A chain piece is a run of linked residues of one chain row: each of them
// has its guide atom (Cα for protein; P, else C4', for nucleic acids), the
// next one's number is the same or one more, and its guide lies within
// reach (4.2 Å Cα-Cα, 8 Å between nucleic guides). A piece of one residue
// is not drawn. Each piece becomes triangle meshes, one per run of residues
// of one colour (the guide atom's), split further every
// cartoon_mesh_residues so that no mesh grows with the size of the chain.
//
// Every mesh is a strip of cross-sections (rings) of cartoon_ring_size
// vertices (for a picture of known scale, as many as its size in pixels
// needs: from six on), each ring centred on the backbone's curve and joined to the next;
// the ends are closed by flat caps, themselves rings (one shrunk to the
// centre). Triangles of no area are left out.
#pragma once

#include "draw/drawing.h"

#include <cstdint>
#include <vector>

constexpr int cartoon_ring_size = 10;
constexpr int cartoon_samples_per_residue = 6;
// A structure of more residues than this is swept at the fewest samples a
// smooth ribbon takes: POV-Ray's parse of the meshes grows with them.
constexpr std::size_t cartoon_fine_residues = 4000;
constexpr int cartoon_coarse_samples = 4;
constexpr int cartoon_mesh_residues = 128;
// For a picture of known scale (drawing_input::pixels_per_angstrom): the
// rings and the samples of each residue are as few as keep the mesh's edges
// within this much of the smooth surface's, up to these bounds.
constexpr double cartoon_tolerance_pixels = 0.5;
constexpr int cartoon_max_samples = 12;
constexpr int cartoon_max_edge_steps = 8;
// Meshes of a few residues each: POV-Ray tests a ray against the bounding
// boxes of every mesh it crosses, and long chains' boxes are large
// (6ZU5 at 800 pixels: 10.2 CPU-seconds of tracing with 8, 14.9 with 32).
constexpr int cartoon_scaled_mesh_residues = 8;

// The sizes of the cartoon (Å): half-widths and half-thicknesses of the
// cross-sections, and the nucleic-acid tube and base sticks.
struct cartoon_sizes {
    float tube_radius = 0.3f;
    float helix_half_width = 1.2f;
    float helix_half_thickness = 0.2f;
    float strand_half_width = 1.0f;
    float strand_half_thickness = 0.2f;
    float arrow_half_width = 1.5f;
    float nucleic_radius = 0.5f;
    float base_radius = 0.3f;
};

// The cartoon of every chain piece of the model (drawn residues only: a
// residue whose guide atom is not drawn breaks its chain).
void draw_cartoon(const drawing_input& in, primitive_sink& out);

// The points of each ring of a protein's or a nucleic acid's meshes at that
// scale (0: unknown, cartoon_ring_size).
int cartoon_ring_points(double pixels_per_angstrom, bool nucleic);

// 1 for each drawn atom the cartoon does not show: waters, ligands and ions
// (residues outside every chain piece) and residues of a polymer chain
// without their guide atom. The atoms of the pieces' residues, and atoms not
// drawn, are 0.
std::vector<std::uint8_t> cartoon_leftovers(const structure_model& m);
