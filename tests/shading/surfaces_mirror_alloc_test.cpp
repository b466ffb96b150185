// Shading runs for every sample and secondary ray, so the mirror, glass,
// composite and gathering kinds allocate nothing while they shade or pass a
// photon on. The test binary's allocation functions count every allocation.
#include <cstdlib>
#include <memory>
#include <new>

#include "shading/surfaces_gather.h"
#include "shading/surfaces_mirror.h"
#include "shading/surfaces_multi.h"
#include "shading_probes.h"

// This file's own releases pair with the replacements below, which the
// compiler cannot see when it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
long allocations = 0;

void *counted(std::size_t n)
{
    allocations++;
    void *p = std::malloc(n ? n : 1);
    return p;
}
} // namespace

// Every plain form is replaced, so that each allocation is counted and each
// release pairs with its own allocation.
void *operator new(std::size_t n)
{
    void *p = counted(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void *operator new[](std::size_t n)
{
    void *p = counted(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void *operator new(std::size_t n, std::nothrow_t const &) noexcept { return counted(n); }
void *operator new[](std::size_t n, std::nothrow_t const &) noexcept { return counted(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, std::nothrow_t const &) noexcept { std::free(p); }
void operator delete[](void *p, std::nothrow_t const &) noexcept { std::free(p); }

using namespace glass_testing;

namespace {

class ShadingAllocations : public glass_test {};

TEST_F(ShadingAllocations, NoKindAllocatesWhileShading)
{
    logging_texture tint(rgb(0.5f, 0.7f, 0.9f));
    tint.points.reserve(1 << 16);
    recorder a, b;
    a.rays.reserve(1 << 16), a.photons.reserve(1 << 16);
    b.rays.reserve(1 << 16), b.photons.reserve(1 << 16);
    sky.seen.reserve(1 << 20);
    rgb absorption(50, 60, 70);
    lghts.add(new fixed_light(rgb(1, 1, 1), 0.5f, 0.9f));
    ray_avg = 16;
    s_hybrid *hy = new s_hybrid(2);
    hy->surfs()[0] = &a, hy->surfs()[1] = &b;
    hy->percs()[0] = 0.5f, hy->percs()[1] = 0.7f;
    hy->init();
    std::unique_ptr<surface> kinds[] = {
        std::unique_ptr<surface>(new s_metalic),
        std::unique_ptr<surface>(new s_mblur(0.4f, 3)),
        std::unique_ptr<surface>(new s_glass(1.4f)),
        std::unique_ptr<surface>(new s_dispglass(1.2f, 0.4f, 3)),
        std::unique_ptr<surface>(new s_glasstransparent(1.4f, absorption)),
        std::unique_ptr<surface>(new s_glasstransparent2(1.4f, absorption)),
        std::unique_ptr<surface>(new s_transparent(absorption)),
        std::unique_ptr<surface>(new s_zerotransparent2),
        std::unique_ptr<surface>(new s_all(0.2f, 0.2f, 0.2f, 0.2f, &tint, 1.3f, absorption, 10)),
        std::unique_ptr<surface>(hy),
        std::unique_ptr<surface>(new s_hybrid_rgb(&a, &b, &a, &tint)),
        std::unique_ptr<surface>(new s_dside(&a)),
        std::unique_ptr<surface>(new s_blur(&a, 0.5f, 3)),
        std::unique_ptr<surface>(new s_stat(&tint)),
        std::unique_ptr<surface>(new s_qstat(&tint)),
        std::unique_ptr<surface>(new s_astat(&tint, 4, 32, 0.01f)),
        std::unique_ptr<surface>(new s_statreflect(0.3f, 8)),
        std::unique_ptr<surface>(new s_qstatreflect(0.3f, 8)),
    };
    for (auto &s : kinds) {
        objs.delall();
        oct_tree.oct_exit();
        put(new sh_sphere(vec(0, 0, 0), 2), s.get());
        build();
        ray r;
        hit(r, vec(0.3f, 5, 0.2f), vec(0, -1, 0));
        // Once to settle anything the first use sets up.
        rgb col, power(1, 1, 1);
        s->getcol(r, col);
        s->putcol(r, power);
        long before = allocations;
        for (int i = 0; i < 20; i++) {
            for (int flags = 0; flags < 2; flags++) {
                ray q(r);
                q.copyall(r);
                if (flags) q.mode_aprox();
                power = rgb(1, 1, 1);
                s->getcol(q, col);
                s->putcol(q, power);
            }
        }
        EXPECT_EQ(allocations - before, 0) << typeid(*s).name();
    }
}

} // namespace
