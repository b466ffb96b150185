/*
 * Renders the listed shadow maps in order, printing a progress line before each and stopping at
 * the first map that fails.
 */
#include "rendering/shadowmap_stage.h"

#include <iostream>
#include <string>

#include "shading/membudget.h"
#include "shading/shadowmap.h"

int shadowmapsrender(std::vector<named_shadowmap> const &maps, int &rendered)
{
    for (named_shadowmap const &n : maps) {
        std::cout << "*** Rendering shadowmap " << n.name << "." << "\n" << std::flush;
        if (!n.map->render()) {
            // Only a failure with a nonzero wanted size is reported as a refusal, counted in
            // floats.
            if (n.map->wanted)
                membudget_refusal(std::string("shadowmap ") + n.name, n.map->wanted, "distances", sizeof(float));
            return 0;
        }
        rendered++;
    }
    return 1;
}
