// Singly linked lists of pointers with one built-in cursor. A walk restarts
// the shared cursor, so no code nests two walks of the same list.
#ifndef PELLAR_GEOMETRY_LISTER_D_H
#define PELLAR_GEOMETRY_LISTER_D_H

#include "geometry/lister_m.h"

template <class T> class dlister : public lister<T> {
public:
    typedef dlisterel<T> node;

    dlister() : cursor(nullptr), first(nullptr), last(nullptr) {}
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
        node *n = new node(e);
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
        node *l = first;
        while (l) {
            node *n = l->next;
            delete l;
            l = n;
        }
        first = last = cursor = nullptr;
    }

protected:
    node *cursor, *first, *last;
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
            delete l;
            l = n;
        }
        this->first = this->last = this->cursor = nullptr;
    }
};

#endif
