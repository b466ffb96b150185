// The octree that answers nearest-hit and shadow-transmission queries.
#ifndef PELLAR_GEOMETRY_OCTREE_H
#define PELLAR_GEOMETRY_OCTREE_H

class oct_root {
public:
    oct_root() : maxdepth(5), maxobjs(14) {}
    // Build limits, effective at the next oct_init.
    void setparams(int depth, int objs)
    {
        maxdepth = depth;
        maxobjs = objs;
    }
    int oct_init();
    void oct_exit();

    int maxdepth, maxobjs;
};

extern oct_root oct_tree;

#endif
