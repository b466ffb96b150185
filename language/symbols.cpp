#include "language/symbols.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <string_view>

#include "geometry/bigbuffer.h"
#include "geometry/bitmap.h"
#include "geometry/console.h"
#include "geometry/shapes.h"
#include "language/Parser.h"
#include "shading/blends.h"
#include "shading/lights.h"
#include "shading/mapping.h"
#include "shading/shadowmap.h"
#include "shading/surfaces.h"
#include "shading/texture.h"

// ---- name index -----------------------------------------------------------
// Scenes refer to names far more often than they define them, and a scene may
// hold hundreds of thousands of names, so lookups go through a hash index from
// name to the first symbol of that name: an open-addressed table of symbol
// entries (linear probing, at most half full), which costs 16 to 32 bytes a
// name where a node per entry would cost three times that. The names are read
// from the symbols themselves, so a lookup by text and length allocates
// nothing.
//
// The symbols remove themselves from the index as they are deleted; the
// table is the world's, which is never destroyed, so the index outlives it.
namespace {

std::size_t name_hash(std::string_view key)
{
    // FNV-1a, 64 bits.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : key) {
        h ^= (unsigned char)c;
        h *= 1099511628211ull;
    }
    return (std::size_t)(h ^ (h >> 29));
}

// The stored name equals the key exactly: same characters, same length.
bool same_name(const char *name, std::string_view key)
{
    for (std::size_t k = 0; k < key.size(); k++)
        if (name[k] == 0 || name[k] != key[k]) return false;
    return name[key.size()] == 0;
}

// An entry is a symbol's address with three bits of its name's hash in the
// low bits the symbol's alignment leaves clear: a probe passes over most
// entries of other names without reading their symbols, which in a large
// table lie anywhere in memory.
using entry = std::uintptr_t;
constexpr entry tag_bits = 7;
static_assert(alignof(symbol) > tag_bits, "a symbol's address leaves the tag bits clear");

entry tag_of(std::size_t h) { return (entry)(h >> (sizeof(std::size_t) * 8 - 3)); }
symbol *symbol_of(entry e) { return reinterpret_cast<symbol *>(e & ~tag_bits); }

class name_table {
public:
    name_table() : slots(nullptr), mask(0), count(0) {}
    name_table(name_table const &) = delete;
    name_table &operator=(name_table const &) = delete;
    ~name_table() { clear(); }

    symbol *find(std::string_view key) const { return find(key, name_hash(key)); }

    // Enters s, named key, unless its name is there already; answers
    // whether it did.
    bool insert(symbol *s, std::string_view key)
    {
        std::size_t h = name_hash(key);
        if (find(key, h)) return false;
        if ((count + 1) * 2 > capacity()) grow();
        place(s, h);
        count++;
        return true;
    }

    // Takes s out if it is the entry of its name; answers whether it was.
    bool erase(symbol *s)
    {
        if (!slots) return false;
        std::size_t i = name_hash(std::string_view(s->name)) & mask;
        for (;; i = (i + 1) & mask) {
            if (!slots[i]) return false;
            if (symbol_of(slots[i]) == s) break;
        }
        // Backward shift: move up every later entry of the probe run that
        // may sit at the freed slot, so that no lookup stops short.
        std::size_t hole = i;
        for (std::size_t j = (i + 1) & mask; slots[j]; j = (j + 1) & mask) {
            std::size_t home = name_hash(std::string_view(symbol_of(slots[j])->name)) & mask;
            // j may move to hole when home is not cyclically in (hole, j].
            bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (!stays) {
                slots[hole] = slots[j];
                hole = j;
            }
        }
        slots[hole] = 0;
        count--;
        return true;
    }

    void clear()
    {
        bigbuffer_free(slots, capacity() * sizeof(entry));
        slots = nullptr;
        mask = 0;
        count = 0;
    }

private:
    symbol *find(std::string_view key, std::size_t h) const
    {
        if (!slots) return nullptr;
        entry tag = tag_of(h);
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            entry e = slots[i];
            if (!e) return nullptr;
            if ((e & tag_bits) == tag && same_name(symbol_of(e)->name, key)) return symbol_of(e);
        }
    }
    std::size_t capacity() const { return slots ? mask + 1 : 0; }
    void place(symbol *s, std::size_t h)
    {
        std::size_t i = h & mask;
        while (slots[i]) i = (i + 1) & mask;
        slots[i] = reinterpret_cast<entry>(s) | tag_of(h);
    }
    void grow()
    {
        std::size_t cap = slots ? (mask + 1) * 2 : 64;
        // Zeroed by the system, not by hand; a large table lies on large
        // pages, which a lookup at a random slot needs (a scene of a million
        // names makes one of 16 MB). The entries are placed at once, so the
        // pages come in in one go.
        entry *fresh = static_cast<entry *>(bigbuffer_alloc(cap * sizeof(entry)));
        if (!fresh) throw std::bad_alloc();
        prefault(fresh, cap * sizeof(entry));
        entry *old = slots;
        std::size_t oldcap = capacity();
        slots = fresh;
        mask = cap - 1;
        for (std::size_t i = 0; i < oldcap; i++)
            if (old[i]) place(symbol_of(old[i]), name_hash(std::string_view(symbol_of(old[i])->name)));
        bigbuffer_free(old, oldcap * sizeof(entry));
    }

    entry *slots;
    std::size_t mask, count;
};

name_table name_index;
// Symbols whose name was already indexed when they were added; when an
// indexed symbol goes while such shadows may exist, the index is rebuilt
// from the table before the next lookup.
std::size_t shadowed_names = 0;
bool index_stale = false;

void rebuild_index()
{
    name_index.clear();
    shadowed_names = 0;
    for (dlisterel<symbol> *l = symbols.firstl(); l; l = symbols.nextl()) {
        symbol *s = l->element;
        if (!s) continue;
        if (!name_index.insert(s, std::string_view(s->name))) shadowed_names++;
    }
    index_stale = false;
}

symbol *lookup(std::string_view key)
{
    if (index_stale) rebuild_index();
    return name_index.find(key);
}
} // namespace

// ---- symbolel: every operation a kind lacks is a type mismatch -------------
int symbolel::id() { return 0; }
void symbolel::setvalue(float) { throw error(err_type); }
float symbolel::getvalue() { throw error(err_type); }
float *symbolel::get3() { throw error(err_type); }
void symbolel::set3(float, float, float) { throw error(err_type); }
axis *symbolel::get9() { throw error(err_type); }
void symbolel::set9(axis const &) { throw error(err_type); }
void symbolel::setdata(void *) { throw error(err_type); }
shape *symbolel::getshape() { throw error(err_type); }
blend *symbolel::getblend() { throw error(err_type); }
bitmap *symbolel::getbitmap() { throw error(err_type); }
texture *symbolel::gettexture() { throw error(err_type); }
mapping *symbolel::getmapping() { throw error(err_type); }
surface *symbolel::getsurface() { throw error(err_type); }
shadowmap *symbolel::getshadowmap() { throw error(err_type); }
shadowmap *symbolel::askshadowmap() { return nullptr; }
light *symbolel::getlight() { throw error(err_type); }
void symbolel::setalias(char *) { throw error(err_type); }
void symbolel::print() { throw error(err_type); }
void symbolel::scale(float) { throw error(err_type); }

// ---- value kinds ----------------------------------------------------------
void sl_varible::print()
{
    std::cout << "[" << value << "]";
    endline();
}

float sl_color::getvalue() { return (col.red + col.green + col.blue) / 3.0f; }

void sl_color::print()
{
    std::cout << "[" << col.red << "r " << col.green << "g " << col.blue << "b]";
    endline();
}

float sl_vector::getvalue() { return (float)std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void sl_vector::print()
{
    std::cout << "[" << v.x << " " << v.y << " " << v.z << "]";
    endline();
}

void sl_matrix::print()
{
    std::cout << "Ax [" << a.X.x << " " << a.X.y << " " << a.X.z << "]";
    endline();
    std::cout << "Ay [" << a.Y.x << " " << a.Y.y << " " << a.Y.z << "]";
    endline();
    std::cout << "Az [" << a.Z.x << " " << a.Z.y << " " << a.Z.z << "]";
    endline();
}

// ---- alias ----------------------------------------------------------------
symbolel *sl_alias::resolve()
{
    symbolel *v = target;
    while (v) {
        sl_alias *next = dynamic_cast<sl_alias *>(v);
        if (!next) return v;
        v = next->target;
    }
    throw error(err_type);
}

int sl_alias::id()
{
    if (!target) return 0;
    return resolve()->id();
}

shadowmap *sl_alias::askshadowmap()
{
    // The shadow-map stage asks every symbol; an alias left without a target
    // by a failed command holds no map.
    if (!target) return nullptr;
    return resolve()->askshadowmap();
}

void sl_alias::setalias(char *name)
{
    symbol *s = symbol::find(name);
    if (!s) throw error(err_type);
    // Re-targeting must not close a loop: follow the new target's chain and
    // refuse it when it comes back here, as resolving it would never end.
    // Chains are acyclic before this call, so the walk terminates.
    if (s->value == this) throw error(err_type);
    if (referrers) {
        for (symbolel *v = s->value; v;) {
            if (v == this) throw error(err_type);
            sl_alias *next = dynamic_cast<sl_alias *>(v);
            if (!next) break;
            v = next->target;
        }
    }
    if (sl_alias *old = dynamic_cast<sl_alias *>(target)) old->referrers--;
    target = s->value;
    if (sl_alias *now = dynamic_cast<sl_alias *>(target)) now->referrers++;
}

// ---- resource holders -----------------------------------------------------
void holder_empty() { throw error(err_symbol); }

#define PELLAR_HOLDER(kind, type)                                                                  \
    kind::~kind() { delete data; }                                                                 \
    void kind::setdata(void *d)                                                                    \
    {                                                                                              \
        if (!d) throw error(err_memory);                                                           \
        data = static_cast<type *>(d);                                                             \
    }

PELLAR_HOLDER(sl_shape, shape)
PELLAR_HOLDER(sl_blend, blend)
PELLAR_HOLDER(sl_bitmap, bitmap)
PELLAR_HOLDER(sl_texture, texture)
PELLAR_HOLDER(sl_mapping, mapping)
PELLAR_HOLDER(sl_shadowmap, shadowmap)

#undef PELLAR_HOLDER

// The surface releases its own bump: the holder deletes only the surface, so
// the bump has exactly one owner.
sl_surface::~sl_surface() { delete data; }

void sl_surface::setdata(void *d)
{
    if (!d) throw error(err_memory);
    data = static_cast<surface *>(d);
}

// ---- symbol ---------------------------------------------------------------
symbol::~symbol()
{
    // A later symbol of the same name may now be the first one.
    if (name_index.erase(this) && shadowed_names) index_stale = true;
    delete value;
}

void symbol::operator delete(void *p)
{
    if (!p) return;
    const char *stored = static_cast<const char *>(p) + sizeof(symbol);
    if (std::strlen(stored) <= shortname) smallpool<sizeof(symbol) + shortname + 1>::give(p);
    else ::operator delete(p);
}

symbol *symbol::add(const char *name, symbolel *value)
{
    std::size_t len = std::strlen(name);
    if (len > maxsymbname - 1) len = maxsymbname - 1;
    void *mem;
    if (len <= shortname) {
        mem = smallpool<sizeof(symbol) + shortname + 1>::take();
        if (!mem) throw std::bad_alloc();
    } else {
        mem = ::operator new(sizeof(symbol) + len + 1);
    }
    char *stored = static_cast<char *>(mem) + sizeof(symbol);
    std::memcpy(stored, name, len);
    stored[len] = 0;
    symbol *s = new (mem) symbol(stored, value);
    symbols.add(s);
    if (index_stale) rebuild_index(); // includes s
    else if (!name_index.insert(s, std::string_view(stored, len))) shadowed_names++;
    return s;
}

symbol *symbol::find(const char *name) { return lookup(std::string_view(name)); }

symbol *symbol::find(const char *text, std::size_t length)
{
    if (length > maxsymbname - 1) return nullptr;
    return lookup(std::string_view(text, length));
}

void clear_symbols()
{
    symbols.delall();
    name_index.clear();
    shadowed_names = 0;
    index_stale = false;
}
