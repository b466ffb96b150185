// The shadow-map stage: renders every map a symbol holds before the picture.
#include <iostream>
#include <string>

#include "language/symbols.h"
#include "rendering/stages.h"
#include "rendering/world.h"
#include "shading/membudget.h"
#include "shading/shadowmap.h"

int shadowmapsrender()
{
    for (symbol *s = symbols.firsto(); s; s = symbols.nexto()) {
        shadowmap *m = s->value ? s->value->askshadowmap() : nullptr;
        if (!m) continue;
        std::cout << "*** Rendering shadowmap " << s->name << "." << "\n" << std::flush;
        if (!m->render()) {
            if (m->wanted) membudget_refusal(std::string("shadowmap ") + s->name, m->wanted, "distances", sizeof(float));
            return 0;
        }
        world.shadowmaps.rendered++;
    }
    return 1;
}
