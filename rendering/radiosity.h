// The radiosity solution: patches of the radiosity objects, merged where
// they coincide, a dense system of energetic coefficients with octree
// visibility, and Gauss-Seidel sweeps. The solved colours and the patch
// table live in the world (scene_energy below).
#ifndef PELLAR_RENDERING_RADIOSITY_H
#define PELLAR_RENDERING_RADIOSITY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geometry/shape.h"
#include "geometry/vectoraxis.h"
#include "shading/mapping_base.h"
#include "shading/surfaces_energetic.h"

// Where the energetic surfaces find the solved colours: for every cut shape
// its first colour, for every grid owner the mappings of its grids. A shape
// cut again keeps the mapping of a grid its first cut made unless the grid
// is renewed; its colours are those of its last cut.
class patch_table : public patch_reader {
public:
    patch_table() {}
    patch_table(patch_table const &) = delete;
    patch_table &operator=(patch_table const &) = delete;

    rgb const *colours(shape const *s) const override;
    mapping *grid(patch_grid_ref const &g) const override;
    // Records one cut shape: its colours from `first` (null when it holds
    // no patch) and the n grids it laid out.
    void add(shape const *s, rgb const *first, patch_grid_frame const *grids, int n);
    void clear();

private:
    std::unordered_map<shape const *, rgb const *> firsts;
    std::unordered_map<shape const *, std::array<std::unique_ptr<mapping>, 3>> grids;
    // The answers for the shape and the grid asked last: hits come in runs
    // on one shape, so a pixel's look-ups are mostly answered here, not in
    // the maps. add() and clear() forget them.
    mutable bool colours_known = false, grid_known = false;
    mutable shape const *colours_of = nullptr;
    mutable rgb const *known_colours = nullptr;
    mutable patch_grid_ref grid_of{nullptr, 0};
    mutable mapping *known_grid = nullptr;
};

// The linear system of n patch powers. Both coefficients of a pair share one
// factor, the pair's visibility times the negated form factor; each side's
// reflectance (already scaled by its area) multiplies it in the sweep, so a
// pair costs one float, kept once for the upper triangle. The few
// coefficients that one factor cannot carry (both of a pair with a tinted
// visibility, the cleared ones of a pair that does not face itself seen
// from a patch whose reflectance would not keep a zero, and the diagonal)
// are kept whole, per row in column order.
//
// The upper triangle lies in panels of 16 columns, each row's 16 factors of
// a panel in one cache line: a sweep reads row i right of the diagonal
// along its panels, a whole line per panel, and beside it row i - 1's line
// next to each, which holds the later rows' factors of column i - 1.
class gs_matrix {
public:
    struct whole {
        int64_t col;
        rgb c;
    };
    int64_t dim;
    float *shared; // factors() floats, by panel (not owned)
    std::vector<rgb> solution;
    std::vector<whole> wholes;     // by row, then column
    std::vector<int64_t> rowfirst; // row i's wholes: [rowfirst[i], rowfirst[i + 1])

    gs_matrix(float *m, int64_t n) : dim(n), shared(m), solution((size_t)n), rowfirst((size_t)n + 1, 0) {}
    // Panel q holds rows 0 .. 16 q + 15 of columns 16 q .. 16 q + 15.
    static int64_t panel(int64_t q) { return 128 * q * (q + 1); }
    static int64_t factors(int64_t n) { return panel((n + 15) / 16); }
    // Where the factor of the pair i < j lies.
    static int64_t at(int64_t i, int64_t j) { return panel(j >> 4) + 16 * i + (j & 15); }
    // The coefficient of row i, column j as the sweep applies it.
    rgb coefficient(int64_t i, int64_t j, e_subfacedata const *patches) const;
    // solution = every patch's emission.
    void firstsolve(e_subfacedata const *patches);
    // One sweep in patch order, each row using the values already updated.
    void solve(e_subfacedata const *patches);
};

// For each patch: -1 when it stays, else the first earlier kept patch it
// duplicates (closer than `distance`, normals within 0.9, emission and
// reflectance within 0.005 in every channel). The scan is the plain
// definition; the hashed search gives the same answer in expected linear
// time.
void find_doublets_scan(e_subfacedata const *patches, int64_t n, float distance, std::vector<int64_t> &map);
void find_doublets(e_subfacedata const *patches, int64_t n, float distance, std::vector<int64_t> &map);

// Bytes a patch costs before its coefficients: its record, its colour, the
// doublet search's tables and its number among the kept patches. A list
// whose patches together outgrow the memory budget is refused before any
// of it is allocated.
extern const std::size_t radiosity_patch_bytes;

// Bytes per patch (rounded up) the coefficients of n kept patches take
// while they are made and swept: the factors, the solution, the pairs'
// bits, the sight lines' sides and the sweep's copies. The tinted pairs
// and the whole coefficients, whose numbers are known only as the factors
// are found, are held to the budget as they are found and counted.
uint64_t radiosity_coefficient_bytes(e_subfacedata const *patches, int64_t n);

// Fills the coefficients of n patches whose emission and reflectance are
// already scaled by their areas; `row` (may be null) is called before each
// row with its index and answers false to stop. Each coefficient is the
// product of the pair's factor and the row's reflectance, or zero for a
// pair that does not face itself, exactly as computing it directly. False
// too, with the count and bytes on standard error, when the tinted pairs
// would pass what the budget leaves beside radiosity_coefficient_bytes per
// patch, or the coefficients that must be kept whole the budget.
bool fill_coefficients(gs_matrix &m, e_subfacedata const *patches, bool (*row)(int64_t i, int64_t n));

// The coefficient of patch j's power seen by patch i, before reflectance
// and visibility; 0 when they do not face each other.
float form_factor(e_subfacedata const &pi, e_subfacedata const &pj);

// energy_init fills it, energy_exit empties it: one solved colour per patch
// in the order the shapes cut them, and the table that finds each cut
// shape's colours and grids.
struct radiosity_solution {
    rgb *colors = nullptr;
    patch_table patches;
    void clear()
    {
        patches.clear();
        delete[] colors;
        colors = nullptr;
    }
};
// The solution in force (the world's), for the stage and the tests.
extern radiosity_solution &scene_energy;

#endif
