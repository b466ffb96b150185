// The symbol table of the scene language: named numbers, colours, vectors,
// axes, aliases and the resources the commands build.
#ifndef PELLAR_LANGUAGE_SYMBOLS_H
#define PELLAR_LANGUAGE_SYMBOLS_H

#include <cstddef>

#include "geometry/lister_d.h"
#include "geometry/smallpool.h"
#include "geometry/vectoraxis.h"

class shape;
class blend;
class bitmap;
class texture;
class mapping;
class surface;
class shadowmap;
class light;

// The typed value behind a name. Every operation a kind does not have raises
// "Type mismatch" (code 5); id() answers 0 and askshadowmap() null.
class symbolel {
public:
    // Most values are a resource pointer behind the vtable: pooled.
    PELLAR_SMALLPOOL_ALLOC(16)
    virtual ~symbolel() {}
    virtual int id();
    virtual void setvalue(float v);
    virtual float getvalue();
    virtual float *get3();
    virtual void set3(float a, float b, float c);
    virtual axis *get9();
    virtual void set9(axis const &a);
    // Resource holders take their resource as a pointer to its base class
    // (shape*, blend*, ...) converted to void*.
    virtual void setdata(void *d);
    virtual shape *getshape();
    virtual blend *getblend();
    virtual bitmap *getbitmap();
    virtual texture *gettexture();
    virtual mapping *getmapping();
    virtual surface *getsurface();
    virtual shadowmap *getshadowmap();
    virtual shadowmap *askshadowmap();
    virtual light *getlight();
    virtual void setalias(char *name);
    virtual void print();
    virtual void scale(float f);
};

class sl_varible : public symbolel {
public:
    explicit sl_varible(float v = 0.0f) : value(v) {}
    int id() override { return 2; }
    void setvalue(float v) override { value = v; }
    float getvalue() override { return value; }
    void print() override;
    void scale(float f) override { value *= f; }
    float value;
};

class sl_color : public symbolel {
public:
    sl_color() : col(0, 0, 0) {}
    int id() override { return 3; }
    float getvalue() override;
    float *get3() override { return &col.red; }
    void set3(float r, float g, float b) override { col = rgb(r, g, b); }
    void print() override;
    void scale(float f) override { col *= f; }
    rgb col;
};

class sl_vector : public symbolel {
public:
    sl_vector() : v(0, 0, 0) {}
    int id() override { return 4; }
    float getvalue() override;
    float *get3() override { return &v.x; }
    void set3(float x, float y, float z) override { v = vec(x, y, z); }
    void print() override;
    void scale(float f) override { v *= f; }
    vec v;
};

class sl_matrix : public symbolel {
public:
    int id() override { return 5; }
    axis *get9() override { return &a; }
    void set9(axis const &m) override { a = m; }
    void print() override;
    void scale(float f) override { a *= f; }
    axis a;
};

// Another symbol's value under a second name. The target is resolved at every
// use, through any chain of aliases; an alias owns nothing.
class sl_alias : public symbolel {
public:
    sl_alias() : target(nullptr), referrers(0) {}
    int id() override;
    void setvalue(float v) override { resolve()->setvalue(v); }
    float getvalue() override { return resolve()->getvalue(); }
    float *get3() override { return resolve()->get3(); }
    void set3(float a, float b, float c) override { resolve()->set3(a, b, c); }
    axis *get9() override { return resolve()->get9(); }
    void set9(axis const &a) override { resolve()->set9(a); }
    void setdata(void *d) override { resolve()->setdata(d); }
    shape *getshape() override { return resolve()->getshape(); }
    blend *getblend() override { return resolve()->getblend(); }
    bitmap *getbitmap() override { return resolve()->getbitmap(); }
    texture *gettexture() override { return resolve()->gettexture(); }
    mapping *getmapping() override { return resolve()->getmapping(); }
    surface *getsurface() override { return resolve()->getsurface(); }
    shadowmap *getshadowmap() override { return resolve()->getshadowmap(); }
    shadowmap *askshadowmap() override;
    light *getlight() override { return resolve()->getlight(); }
    // Re-targets to the value of the symbol `name`. An unknown name, or a
    // target whose alias chain leads back to this alias, raises code 5.
    void setalias(char *name) override;
    void print() override { resolve()->print(); }
    void scale(float f) override { resolve()->scale(f); }

    symbolel *target;
    // How many aliases target this one; while none does, no re-targeting of
    // this alias can close a loop, and the chain need not be walked.
    int referrers;

private:
    // The first value along the chain that is not an alias. Walked in a loop
    // so that long chains cost no stack; an alias that never got a target
    // raises code 5.
    symbolel *resolve();
};

// Resource holders: created empty, filled once by setdata. setdata with null
// raises "No memory" (code 6), except for the light holder.
//
// A holder is entered into the table before the command that fills it reads
// its arguments, so an argument can name the very symbol being built. Asking
// an empty holder for its resource raises "Unknown symbol" (code 2): the
// name is not usable yet, and no command ever keeps a null resource.
[[noreturn]] void holder_empty();
template <class T> inline T *held(T *d)
{
    if (!d) holder_empty();
    return d;
}

class sl_shape : public symbolel {
public:
    sl_shape() : data(nullptr) {}
    ~sl_shape() override;
    void setdata(void *d) override;
    shape *getshape() override { return held(data); }
    shape *data;
};
static_assert(sizeof(sl_shape) == 16, "a shape holder fills one pooled slot");

class sl_blend : public symbolel {
public:
    sl_blend() : data(nullptr) {}
    ~sl_blend() override;
    void setdata(void *d) override;
    blend *getblend() override { return held(data); }
    blend *data;
};

class sl_bitmap : public symbolel {
public:
    sl_bitmap() : data(nullptr) {}
    ~sl_bitmap() override;
    void setdata(void *d) override;
    bitmap *getbitmap() override { return held(data); }
    bitmap *data;
};

class sl_texture : public symbolel {
public:
    sl_texture() : data(nullptr) {}
    ~sl_texture() override;
    void setdata(void *d) override;
    texture *gettexture() override { return held(data); }
    texture *data;
};

class sl_mapping : public symbolel {
public:
    sl_mapping() : data(nullptr) {}
    ~sl_mapping() override;
    void setdata(void *d) override;
    mapping *getmapping() override { return held(data); }
    mapping *data;
};

class sl_surface : public symbolel {
public:
    sl_surface() : data(nullptr) {}
    ~sl_surface() override;
    void setdata(void *d) override;
    surface *getsurface() override { return held(data); }
    surface *data;
};

class sl_shadowmap : public symbolel {
public:
    sl_shadowmap() : data(nullptr) {}
    ~sl_shadowmap() override;
    void setdata(void *d) override;
    shadowmap *getshadowmap() override { return held(data); }
    shadowmap *askshadowmap() override { return data; }
    shadowmap *data;
};

// Refers to a light it does not own.
class sl_light : public symbolel {
public:
    sl_light() : data(nullptr) {}
    void setdata(void *d) override { data = static_cast<light *>(d); }
    light *getlight() override { return held(data); }
    light *data;
};

const int maxsymbname = 128;

// A named value. The symbol owns its value. Its name is stored right behind
// it, in the same allocation, at its own length: symbols are made only by
// add() and released by delete.
class symbol {
public:
    ~symbol();
    symbol(symbol const &) = delete;
    symbol &operator=(symbol const &) = delete;
    // A name of up to shortname characters shares a pooled 24-byte slot
    // with its symbol; the name's bytes outlive the symbol's destructor, so
    // the release can tell which storage it was.
    static constexpr std::size_t shortname = 7;
    static void operator delete(void *p);

    // Makes a symbol and appends it to `symbols`. Symbols must enter the
    // table this way: it keeps the name index that find() reads.
    static symbol *add(const char *name, symbolel *value);
    // The first symbol in definition order named exactly `name`; null if none.
    static symbol *find(const char *name);
    // The same for the `length` characters at `text`, which need not be
    // NUL-terminated there.
    static symbol *find(const char *text, std::size_t length);

    // NUL-terminated, cut to its first maxsymbname - 1 characters.
    char *name;
    symbolel *value;

private:
    symbol(char *storedname, symbolel *v) : name(storedname), value(v) {}
};

// The symbol table, in order of definition (a member of the world,
// program/world.h).
extern dlisterdel<symbol> &symbols;

// Deletes every symbol (and so every value) and empties the name index.
void clear_symbols();

#endif
