// Scene texts run through the interpreter from a fresh world, for the tests
// that really parse: the only probes that need the language layer.
#ifndef PELLAR_TESTS_LANGUAGE_PROBES_H
#define PELLAR_TESTS_LANGUAGE_PROBES_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "language/Parser.h"
#include "language/parsescene.h"
#include "language/symbols.h"
#include "program/world.h"

struct scene_run {
    std::string out;          // everything written to standard output
    bool failed = false;      // a scene error was thrown
    int code = -1;            // its code
    long offset = -1;         // offset of pc into the text at the error
    std::shared_ptr<std::vector<char>> text; // the parsed buffer, kept alive
};

// Parses `scene` from a fresh world. The buffer stays alive as long
// as the result, since settings may point into it.
// `setup`, when given, runs after the reset and before parsing.
inline scene_run run_scene(std::string const &scene, std::function<void()> const &setup = nullptr)
{
    reset_world();
    if (setup) setup();
    scene_run r;
    r.text = std::make_shared<std::vector<char>>(scene.begin(), scene.end());
    r.text->push_back(0);
    char *base = r.text->data();
    testing::internal::CaptureStdout();
    try {
        parsescene(base);
    } catch (error &) {
        r.failed = true;
        r.code = code;
        r.offset = pc - base;
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// One row of a table of scenes: the text, what it prints, and for a scene
// that fails the error code and where the cursor stands (code -1: no error).
struct scene_case {
    const char *scene;
    const char *out;
    int code;
    long offset;
};

inline std::ostream &operator<<(std::ostream &o, scene_case const &c) { return o << "scene \"" << c.scene << "\""; }

// The run ended in a scene error of `code` with the cursor at `offset`.
inline void expect_error(scene_run const &r, int code, long offset, std::string const &label)
{
    EXPECT_TRUE(r.failed) << label;
    EXPECT_EQ(r.code, code) << label;
    EXPECT_EQ(r.offset, offset) << label;
}

inline void expect_scene(scene_case const &c)
{
    scene_run r = run_scene(c.scene);
    EXPECT_EQ(r.out, c.out) << c;
    if (c.code < 0) {
        EXPECT_FALSE(r.failed) << c << " failed with code " << r.code << " at " << r.offset;
    } else {
        std::ostringstream label;
        label << c;
        expect_error(r, c.code, c.offset, label.str());
    }
}

// A writable, NUL-terminated copy of a text for the argument readers, which
// write terminators into what they read.
struct writable_text {
    explicit writable_text(const char *s) : buf(s, s + std::string(s).size() + 1) {}
    char *at(long i) { return buf.data() + i; }
    long off(const char *p) const { return p - buf.data(); }
    std::vector<char> buf;
};

// The value of the symbol of that name, or null.
inline symbolel *value(const char *name)
{
    symbol *s = symbol::find(name);
    return s ? s->value : nullptr;
}

// Offset just past the first occurrence of `mark` in `text`: where a cursor
// that stopped after it stands.
inline long after(std::string const &text, std::string const &mark) { return (long)(text.find(mark) + mark.size()); }

// The scene error code a call raises, or -1.
template <class F> int code_of(F f)
{
    try {
        f();
    } catch (error &) {
        return code;
    }
    return -1;
}

#endif
