#ifndef PELLAR_RENDERING_SIGHTLINES_H
#define PELLAR_RENDERING_SIGHTLINES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/vectoraxis.h"

class object;
class shape;
struct e_subfacedata;

// The sight lines of the pairs, answered as shadow::blend() answers them.
// The shadow walk hands each crossing of the line, in order, to its
// object's blend; when every object is a plain one whose blend stops the
// light outright, the answer is all or nothing: a line is blocked when any
// one object's first crossing beyond outsidesize lies strictly between 0
// and the end (the tree's walk counting it only while still in the tree).
// Which object blocks makes no difference, and a crossing depends on the
// line alone, so the objects may be asked in any order and the first
// blocker found ends the test: the one that blocked the last line, which
// usually stands in the way of the next too, is asked first.
//
// A blocking crossing lies on the line beyond 0 and short of the end, and
// near the shape: the flat kinds accept a point whose plane distance and
// edge coordinates are each right to a few roundings, the sphere's formula
// near a tangent one off by about the square root of the rounding unit
// (both relative to the largest coordinate involved). So a square, a box or
// a sphere cannot block a line that stays a margin far beyond those errors
// (at the scale of every coordinate a line test meets) away from it, and
// the line lies within a few roundings of the segment between its patches.
// Each patch knows on which side of each such margin it lies: beyond the
// grown box of the shape on each axis, and beyond the plane of each flat
// face on either side. A segment whose two ends lie beyond one same side
// stays beyond it: the shape (or the face of a box) is not asked. A box is
// not asked either when both ends lie beyond the plane of one face, on the
// side away from its centre; the box and the sphere, whose own tests cost
// more, are tested against the line in double precision first. The faces
// of a box are asked one by one: with crossings only beyond a non-negative
// outsidesize, the box blocks when any face does.
class sightlines {
public:
    sightlines(e_subfacedata const *p, int64_t n) : sightlines(p, n, true) {}
    // Bytes each patch keeps for its sides, 0 to 8 words: what the stage
    // counts into the coefficients' budget before any side is laid.
    static std::size_t side_bytes(e_subfacedata const *p, int64_t n);
    // False when some object does not stop light outright: then the pairs
    // ask shadow::blend().
    bool usable() const { return plain; }
    // The line from patch `from` to patch `to`.
    bool blocked(int64_t from, int64_t to);

private:
    // Without `lay` the objects are sorted and the words counted, and no
    // side is laid: the sides are the only table the patches' count sizes.
    sightlines(e_subfacedata const *p, int64_t n, bool lay);
    enum kind : unsigned char { other, square, box, sphere };
    struct item {
        shape *s;
        kind k;
        bool bounded;
        bool sided; // the patches keep its sides
        // The object's sides among the patches' bits: word, first bit, and
        // for a box the bits of the sides away from its centre.
        unsigned word, shift;
        uint64_t outer;
        double lo[3], hi[3];
    };
    // One line in double precision for the box tests.
    struct probe {
        double o[3], d[3], inv[3];
        double end;
    };
    static bool misses(item const &b, probe const &q);
    // The object (of those sides shared by both ends) blocks the line.
    bool crosses(item const &b, uint64_t shared, line const &l, float tmin, float end) const;
    // Whether an object is a plain one whose blend stops light outright.
    static bool take(object *o);

    e_subfacedata const *patches;
    std::vector<item> items;
    size_t words = 0;
    // The patches keep the sides of the first objects only, as many as fit
    // in a few words: a list of thousands would cost each patch kilobytes.
    static constexpr size_t most_words = 8;
    // Per patch, `words` words of sides. A square: its plane's two sides
    // (bits 0 and 1), then below and above its grown box on each axis (2 to
    // 7); a box: both sides of each face's plane (bits 2f and 2f + 1); a
    // sphere: below and above its grown box (0 to 5).
    std::vector<uint64_t> sides;
    size_t last = 0;
    bool plain = false;
    bool tree = false;
};

#endif
