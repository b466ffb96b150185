// Sampling until the estimate settles: the path antialiasing and the
// adaptive gatherer add samples one at a time and stop once the brightest
// channel varies little enough, or at their largest number of samples.
#ifndef PELLAR_SHADING_VARIANCESTOP_H
#define PELLAR_SHADING_VARIANCESTOP_H

#include "geometry/vectoraxis.h"

class variancestop {
public:
    // Takes `least` samples, one more, and then one at a time while
    // more(*this) holds. take() answers the next sample.
    template <class Take, class More> void run(int least, Take take, More more)
    {
        for (int i = 0; i < least; i++) add(take());
        add(take());
        while (more(*this)) add(take());
    }

    int count() const { return n; }

    // (largest channel of the sum of squares)/n - ((largest channel of the
    // sum)/n)^2. The two largest channels may belong to different channels;
    // samples too large to square give NaN.
    float spread() const
    {
        float m = sum.chmax() / (float)n;
        return squares.chmax() / (float)n - m * m;
    }
    // Whether the spread is at most `limit`; a NaN spread is not.
    bool within(float limit) const { return spread() <= limit; }
    // Whether the spread exceeds `limit`; a NaN spread does not.
    bool above(float limit) const { return spread() > limit; }

    // The mean of the samples.
    rgb mean() const
    {
        rgb m = sum;
        m /= (float)n;
        return m;
    }

private:
    void add(rgb c)
    {
        sum += c;
        c.square();
        squares += c;
        n++;
    }

    rgb sum{0, 0, 0}, squares{0, 0, 0};
    int n = 0;
};

#endif
