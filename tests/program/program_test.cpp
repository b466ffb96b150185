// The stage chain: which stages and exits run, in which order, for every
// way a stage can fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "language/variant.h"
#include "program/program.h"

namespace {

// Each stage appends its name and a space, so the string records call order; every run clears it
// first.
std::string calls;
int failing; // which stage answers 0: 1 octree, 2 shadow maps, 3 photons, 4 radiosity, 5 render

void no_parse(char *) {}
// Only oct, smap, photon, energy and render read failing. plannar and ilum always answer 0, yet
// the expected calls show the chain going on past them, so their result does not stop it.
int s_oct() { calls += "oct "; return failing != 1; }
void s_oct_exit() { calls += "oct_exit "; }
int s_plannar() { calls += "plannar "; return 0; }
int s_ilum() { calls += "ilum "; return 0; }
void s_ilum_exit() { calls += "ilum_exit "; }
int s_smap() { calls += "smap "; return failing != 2; }
int s_photon() { calls += "photon "; return failing != 3; }
void s_photon_exit() { calls += "photon_exit "; }
int s_energy() { calls += "energy "; return failing != 4; }
void s_energy_exit() { calls += "energy_exit "; }
int s_render() { calls += "render "; return failing != 5; }

// The aggregate fills the stage table by position, so each function must sit in the slot of the
// stage whose name it records.
const build_variant recording = {
    "$VER: Pellar 1.3",
    &common_language,
    {no_parse, s_oct, s_oct_exit, s_plannar, s_ilum, s_ilum_exit, s_smap, s_photon, s_photon_exit, s_energy,
     s_energy_exit, s_render},
};

struct chain_case {
    int failing;
    const char *message;
    const char *calls;
    int status;
};

TEST(StageChain, FailuresStopTheChainAndRunEarlierExits)
{
    // Exits run in reverse order, and only for stages that finished before the failure. With
    // failing 4, energy fails and photon_exit, ilum_exit and oct_exit run, but not energy_exit. A
    // failed octree runs no exit at all. A render failure still prints the total time and runs
    // every exit, but the status is 1.
    const chain_case cases[] = {
        {1, "!!! Cannot create octree.\n", "oct ", 1},
        {2, "!!! Cannot render shadow maps\n", "oct plannar ilum smap ilum_exit oct_exit ", 1},
        {3, "!!! Cannot render photon maps\n", "oct plannar ilum smap photon ilum_exit oct_exit ", 1},
        {4, "!!! Cannot compute energetic coefficients\n",
         "oct plannar ilum smap photon energy photon_exit ilum_exit oct_exit ", 1},
        {5, "*** Total time ",
         "oct plannar ilum smap photon energy render energy_exit photon_exit ilum_exit oct_exit ", 1},
        {0, "*** Total time ",
         "oct plannar ilum smap photon energy render energy_exit photon_exit ilum_exit oct_exit ", 0},
    };
    const char *path = "pellar-chain-test.scn";
    {
        std::ofstream f(path);
        f << "rem nothing\n";
    }
    for (auto const &c : cases) {
        calls.clear();
        failing = c.failing;
        char a0[] = "Pellar", a1[] = "pellar-chain-test.scn";
        char *argv[] = {a0, a1, nullptr};
        testing::internal::CaptureStdout();
        int status = pellar_main(2, argv, recording);
        std::string out = testing::internal::GetCapturedStdout();
        // The banner comes before any stage. The message is matched right after it, so nothing may
        // print between the two.
        std::string head = "\n*** Input  : pellar-chain-test.scn\n*** Output : rend.bmp\n";
        EXPECT_EQ(out.substr(0, head.size()), head);
        EXPECT_EQ(out.substr(head.size(), strlen(c.message)), c.message) << "failing stage " << c.failing;
        EXPECT_EQ(calls, c.calls) << "failing stage " << c.failing;
        EXPECT_EQ(status, c.status);
    }
    std::remove(path);
}

// An int is thrown, which is not a standard exception, so the run's handler falls to its catch-all
// case.
int s_throw_oct() { throw 42; }

TEST(StageChain, ForeignExceptionIsADataTypeErrorAndRunsNoExit)
{
    build_variant p = recording;
    p.stages.oct_init = s_throw_oct;
    const char *path = "pellar-chain-test2.scn";
    {
        std::ofstream f(path);
        f << " ";
    }
    calls.clear();
    char a0[] = "Pellar", a1[] = "pellar-chain-test2.scn";
    char *argv[] = {a0, a1, nullptr};
    testing::internal::CaptureStdout();
    int status = pellar_main(2, argv, p);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n*** Input  : pellar-chain-test2.scn\n*** Output : rend.bmp\n!!! Data type error\n");
    // Nothing is recorded, so no exit runs after the throw, not even oct_exit.
    EXPECT_EQ(calls, "");
    EXPECT_EQ(status, 1);
    std::remove(path);
}

int s_nomem_photons() { throw std::bad_alloc(); }

TEST(StageChain, MemoryRunningOutIsReportedAsSuchAndRunsNoExit)
{
    build_variant p = recording;
    // Only photon_init is replaced; the other stages keep recording.
    p.stages.photon_init = s_nomem_photons;
    const char *path = "pellar-chain-test3.scn";
    {
        std::ofstream f(path);
        f << " ";
    }
    calls.clear();
    // Resetting failing lets smap succeed, so the chain reaches the throwing photon stage.
    failing = 0;
    char a0[] = "Pellar", a1[] = "pellar-chain-test3.scn";
    char *argv[] = {a0, a1, nullptr};
    testing::internal::CaptureStdout();
    int status = pellar_main(2, argv, p);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n*** Input  : pellar-chain-test3.scn\n*** Output : rend.bmp\n!!! No memory\n");
    // The stages before photons ran, but their exits (ilum_exit, oct_exit) are skipped once memory
    // runs out.
    EXPECT_EQ(calls, "oct plannar ilum smap ");
    EXPECT_EQ(status, 1);
    std::remove(path);
}

} // namespace
