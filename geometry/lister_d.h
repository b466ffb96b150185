// Singly linked lists of pointers with one built-in cursor. A walk restarts
// the shared cursor, so no code nests two walks of the same list.
//
// A list owns its nodes and never frees one alone, so it carves them from
// blocks of its own: a scene of a hundred thousand objects would otherwise
// pay the allocator's per-block overhead twice over for every 16-byte node.
// Blocks grow with the list (8 nodes, doubling up to 4096), so a short list
// stays small.
#ifndef PELLAR_GEOMETRY_LISTER_D_H
#define PELLAR_GEOMETRY_LISTER_D_H

#include <cstddef>
#include <new>

#include "geometry/bigbuffer.h"
#include "geometry/lister_m.h"

template <class T> class dlister : public lister<T> {
public:
    typedef dlisterel<T> node;

    dlister() : cursor(nullptr), first(nullptr), last(nullptr), blocks(nullptr), room(0), blocknodes(0) {}
    dlister(dlister const &) = delete;
    dlister &operator=(dlister const &) = delete;
    ~dlister() { suball(); }

    node *firstl() override { return cursor = first; }
    node *nextl() override { return cursor = cursor->next; }
    T *firsto() override
    {
        cursor = first;
        return cursor ? cursor->element : nullptr;
    }
    T *nexto() override
    {
        cursor = cursor->next;
        return cursor ? cursor->element : nullptr;
    }
    int elements() override
    {
        int n = 0;
        for (node *l = firstl(); l; l = nextl()) n++;
        return n;
    }

    node *add(T *e)
    {
        node *n = new (place()) node(e);
        if (last) last->next = n;
        else first = n;
        last = n;
        return n;
    }
    dlister &operator<<(T *e)
    {
        add(e);
        return *this;
    }
    dlister &operator<<(T &e)
    {
        add(&e);
        return *this;
    }

    void suball()
    {
        releasenodes();
        first = last = cursor = nullptr;
    }

protected:
    node *cursor, *first, *last;

    // Frees every node block; the nodes hold nothing to destroy.
    void releasenodes()
    {
        while (blocks) {
            block *b = blocks;
            blocks = b->older;
            ::operator delete(b);
        }
        room = 0;
        blocknodes = 0;
    }

private:
    struct block {
        block *older;
    };
    static constexpr std::size_t maxblocknodes = 4096;
    // Room for the next node: the unused tail of the newest block, or a new
    // block.
    void *place()
    {
        if (room == 0) {
            std::size_t n = blocknodes == 0 ? 8 : blocknodes < maxblocknodes ? blocknodes * 2 : maxblocknodes;
            block *b = static_cast<block *>(::operator new(nodeoffset + n * sizeof(node)));
            // A list this long fills the block it asks for.
            if (n == maxblocknodes) prefault(b, nodeoffset + n * sizeof(node));
            b->older = blocks;
            blocks = b;
            blocknodes = n;
            room = n;
        }
        node *slots = reinterpret_cast<node *>(reinterpret_cast<char *>(blocks) + nodeoffset);
        return slots + (blocknodes - room--);
    }
    static constexpr std::size_t nodeoffset = (sizeof(block) + alignof(node) - 1) / alignof(node) * alignof(node);

    block *blocks;
    std::size_t room, blocknodes;
};

template <class T> class dlisterdel : public dlister<T> {
public:
    dlisterdel() {}
    ~dlisterdel() { delall(); }

    void delall()
    {
        typename dlister<T>::node *l = this->first;
        while (l) {
            typename dlister<T>::node *n = l->next;
            if (l->element) delete l->element;
            l = n;
        }
        this->releasenodes();
        this->first = this->last = this->cursor = nullptr;
    }
};

#endif
