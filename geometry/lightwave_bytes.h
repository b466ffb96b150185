// Big-endian numbers of the LightWave files, assembled byte by byte where
// they lie: no alignment and no host byte order assumed. Callers check that
// the bytes are inside their chunk first.
#ifndef PELLAR_GEOMETRY_LIGHTWAVE_BYTES_H
#define PELLAR_GEOMETRY_LIGHTWAVE_BYTES_H

#include <cstdint>
#include <cstring>

namespace lw {

inline uint32_t getU4(unsigned char const *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
inline uint16_t getU2(unsigned char const *p) { return (uint16_t)(p[0] << 8 | p[1]); }
inline int getI2(unsigned char const *p) { return (int16_t)getU2(p); }
inline float getF4(unsigned char const *p)
{
    uint32_t bits = getU4(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline bool is_id(unsigned char const *p, char const *id) { return std::memcmp(p, id, 4) == 0; }

} // namespace lw

#endif
