// The radiosity solution: patches of the radiosity objects, merged where
// they coincide, a dense system of energetic coefficients with octree
// visibility, and Gauss-Seidel sweeps. The solved colours live in the world
// (world.energy.colors, rendering/world.h).
#ifndef PELLAR_RENDERING_RADIOSITY_H
#define PELLAR_RENDERING_RADIOSITY_H

#include <cstdint>
#include <vector>

#include "geometry/shape.h"
#include "geometry/vectoraxis.h"

// The linear system of n patch powers: the n x n coefficients row-major, the
// solution right behind them, in one block of n (n + 1) colours (not owned).
class gs_matrix {
public:
    int64_t dim;
    rgb *coef;
    rgb *solution;

    gs_matrix(rgb *m, int64_t n) : dim(n), coef(m), solution(m + n * n) {}
    rgb &at(int64_t i, int64_t j) { return coef[i * dim + j]; }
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

// Fills both triangles of the coefficients of n patches whose emission and
// reflectance are already scaled by their areas; `row` (may be null) is
// called before each row with its index and answers false to stop.
bool fill_coefficients(gs_matrix &m, e_subfacedata const *patches, bool (*row)(int64_t i, int64_t n));

// The coefficient of patch j's power seen by patch i, before reflectance
// and visibility; 0 when they do not face each other.
float form_factor(e_subfacedata const &pi, e_subfacedata const &pj);

#endif
