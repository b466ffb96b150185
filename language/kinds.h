// What every reader of kinds shares: the table of a kind family (the word the
// scene writes and the reader that makes the kind, in the order of the
// family's enumeration), one allocation helper, and the readers of the
// arguments that name a colour, a picture, a texture or a surface.
//
// A keyword lookup answers the position of the first word that matches, so
// the order of a table is part of the language: the table is the one place
// that order is written, the keyword list for complist is taken from it, and
// kind_family holds the rows to the enumeration at compile time.
#ifndef PELLAR_LANGUAGE_KINDS_H
#define PELLAR_LANGUAGE_KINDS_H

#include <array>
#include <cstddef>
#include <new>

#include "geometry/vectoraxis.h"
#include "language/Parser.h"
#include "language/parsescene.h"
#include "language/symbols.h"

// One kind of a family: its number in the family's enumeration, its word and
// its reader. A null reader marks a kind this build does not make yet.
template <class Reader> struct kind_row {
    int kind;
    const char *word;
    Reader read;
};

// True when row i holds kind first + i and the rows end just before `end`:
// no kind missing, doubled or out of place.
template <class Reader, std::size_t N>
constexpr bool kinds_in_order(kind_row<Reader> const (&table)[N], int first, int end)
{
    if (end - first != (int)N) return false;
    for (std::size_t i = 0; i < N; i++)
        if (table[i].kind != first + (int)i) return false;
    return true;
}

// The words of a table in order, closed by KW_END, for complist.
template <class Row, std::size_t N> constexpr std::array<const char *, N + 1> keywords_of(Row const (&table)[N])
{
    std::array<const char *, N + 1> words{};
    for (std::size_t i = 0; i < N; i++) words[i] = table[i].word;
    words[N] = KW_END;
    return words;
}

// A family's table held to its enumeration, from First to just before End,
// and its words for complist. Naming `words` instantiates the check.
template <auto &Table, int First, int End> struct kind_family {
    static_assert(kinds_in_order(Table, First, End), "one row per kind, in the order of the enumeration");
    static constexpr auto words = keywords_of(Table);
};

// The row of a 1-based kind number as getenumarg answers it; null for 0 (no
// word matched) and for a number past the table.
template <class Row, std::size_t N> Row const *kind_at(Row const (&table)[N], int kind)
{
    return kind >= 1 && (std::size_t)kind <= N ? &table[kind - 1] : nullptr;
}

// Reads kind number `kind` of a family whose readers take no argument and
// answers what it made; a number of no kind, or a kind not made yet, raises
// "Unknown symbol" before anything is read.
template <class T, std::size_t N> T *read_kind(kind_row<T *(*)()> const (&table)[N], int kind)
{
    auto const *row = kind_at(table, kind);
    if (!row || !row->read) throw error(err_symbol);
    return row->read();
}

// Kinds are made without exceptions from the allocator: a failed allocation
// is the scene error "No memory".
template <class T, class... A> T *make(A &&...args)
{
    T *r = new (std::nothrow) T(static_cast<A &&>(args)...);
    if (!r) throw error(err_memory);
    return r;
}

// Arguments read at `pc`: a colour is written as a vector; the others name a
// resource of that kind.
inline rgb colourarg() { return vec2rgb(getvecarg(&pc)); }
inline bitmap *picturearg() { return getsymbolelarg(&pc)->getbitmap(); }
inline texture *texturearg() { return getsymbolelarg(&pc)->gettexture(); }
inline surface *surfacearg() { return getsymbolelarg(&pc)->getsurface(); }

#endif
