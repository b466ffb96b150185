// Storage for the small objects a large scene makes by the hundred thousand
// (the holders behind names, the placed objects): slots of one size carved
// from blocks, so that each costs its own bytes and not the allocator's
// per-block overhead on top. A freed slot is reused by the next object; the
// blocks go back to the system as soon as no slot is in use, so emptying the
// scene frees everything.
#ifndef PELLAR_GEOMETRY_SMALLPOOL_H
#define PELLAR_GEOMETRY_SMALLPOOL_H

#include <cstddef>
#include <mutex>
#include <new>

#include "geometry/bigbuffer.h"

template <std::size_t Size> class smallpool {
public:
    static_assert(Size >= sizeof(void *) && Size % alignof(void *) == 0, "slot size");

    // Null when memory runs out.
    static void *take() noexcept
    {
        std::lock_guard<std::mutex> hold(state().lock);
        pool &p = state();
        if (!p.freed) {
            block *b = static_cast<block *>(::operator new(sizeof(block), std::nothrow));
            if (!b) return nullptr;
            // Every slot is written just below: its pages come in at once.
            prefault(b, sizeof(block));
            b->older = p.blocks;
            p.blocks = b;
            for (std::size_t i = slots; i-- > 0;) {
                *reinterpret_cast<void **>(b->slot[i]) = p.freed;
                p.freed = b->slot[i];
            }
        }
        void *s = p.freed;
        p.freed = *reinterpret_cast<void **>(s);
        p.live++;
        return s;
    }

    static void give(void *s) noexcept
    {
        if (!s) return;
        std::lock_guard<std::mutex> hold(state().lock);
        pool &p = state();
        *reinterpret_cast<void **>(s) = p.freed;
        p.freed = s;
        if (--p.live == 0) {
            while (p.blocks) {
                block *b = p.blocks;
                p.blocks = b->older;
                ::operator delete(b);
            }
            p.freed = nullptr;
        }
    }

    // Whether s is a slot of the pool (a slow walk, for the rare paths that
    // are not told the size).
    static bool owns(void const *s)
    {
        std::lock_guard<std::mutex> hold(state().lock);
        for (block *b = state().blocks; b; b = b->older)
            if (s >= (void const *)b->slot && s < (void const *)(b->slot + slots)) return true;
        return false;
    }

    // Slots in use (for tests).
    static std::size_t inuse()
    {
        std::lock_guard<std::mutex> hold(state().lock);
        return state().live;
    }

private:
    static constexpr std::size_t slots = 1024;
    struct block {
        alignas(void *) unsigned char slot[slots][Size];
        block *older;
    };
    struct pool {
        std::mutex lock;
        block *blocks = nullptr;
        void *freed = nullptr;
        std::size_t live = 0;
    };
    // Built at first use, never destroyed: objects may outlive static
    // destruction order.
    static pool &state()
    {
        static pool *p = new pool;
        return *p;
    }
};

// Class-level allocation through the pool for objects of exactly Size bytes;
// any other size (a larger derived kind) goes to the global heap.
#define PELLAR_SMALLPOOL_ALLOC(Size)                                                               \
    static void *operator new(std::size_t n)                                                       \
    {                                                                                              \
        if (n != Size) return ::operator new(n);                                                   \
        void *p = smallpool<Size>::take();                                                         \
        if (!p) throw std::bad_alloc();                                                            \
        return p;                                                                                  \
    }                                                                                              \
    static void *operator new(std::size_t n, std::nothrow_t const &t) noexcept                     \
    {                                                                                              \
        return n == Size ? smallpool<Size>::take() : ::operator new(n, t);                         \
    }                                                                                              \
    static void operator delete(void *p, std::size_t n) noexcept                                   \
    {                                                                                              \
        if (n == Size) smallpool<Size>::give(p);                                                   \
        else ::operator delete(p);                                                                 \
    }                                                                                              \
    /* Only when a constructor throws after a nothrow new. */                                      \
    static void operator delete(void *p, std::nothrow_t const &) noexcept                          \
    {                                                                                              \
        if (smallpool<Size>::owns(p)) smallpool<Size>::give(p);                                    \
        else ::operator delete(p);                                                                 \
    }

#endif
