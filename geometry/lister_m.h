// The abstract walking interface of every list of the system.
#ifndef PELLAR_GEOMETRY_LISTER_M_H
#define PELLAR_GEOMETRY_LISTER_M_H

struct listerel {
};

template <class T> struct dlisterel : listerel {
    T *element;
    dlisterel *next;
    explicit dlisterel(T *e) : element(e), next(nullptr) {}
};

template <class T> class lister {
public:
    virtual dlisterel<T> *firstl() = 0;
    virtual dlisterel<T> *nextl() = 0;
    virtual T *firsto() = 0;
    virtual T *nexto() = 0;
    virtual int elements() = 0;

protected:
    // Lists are destroyed as the type they were declared with.
    ~lister() {}
};

#endif
