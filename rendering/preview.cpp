#include "rendering/preview.h"

#include "rendering/Multip_Base.h"

preview pre;

void preview::open() { MultViewMode(vm5); }

void preview::close() {}

static long long ceil_div(long long a, long long b) { return a > 0 ? (a + b - 1) / b : 0; }

void preview::set(int w, int h)
{
    long long sw = ceil_div(w, 640), sh = ceil_div(h, 480);
    long long s = sw > sh ? sw : sh;
    scale = s == 0 ? 1 : (int)s;
}

void previewplot(int x, int y)
{
    int s = pre.scale > 0 ? pre.scale : 1;
    // Pictures up to 640 x 480 are shown at scale 1; the two divisions
    // would otherwise cost more than the plot itself.
    if (s == 1) MultPlot(x, y, 0);
    else MultPlot(x / s, y / s, 0);
}

void key()
{
    for (;;) {
        int k = MultKeys();
        MultWaitVBL();
        if (k == 'w' || k == 'u') return;
    }
}

void keysec()
{
    for (int i = 0; i < 50; i++) {
        int k = MultKeys();
        MultWaitVBL();
        if (k == 'w' || k == 'u') return;
    }
}
