// The LightWave files of the Debian package assimp-testmodels (installed by
// .ci/run), found by their FORM type or their extension. Empty when the
// package is absent.
#ifndef PELLAR_TESTS_LIGHTWAVE_SAMPLES_H
#define PELLAR_TESTS_LIGHTWAVE_SAMPLES_H

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lightwave_samples_dir {

inline char const *const models = "/usr/share/assimp/models";

// Whether the package is there at all: installed, it must yield files.
inline bool installed()
{
    std::error_code ec;
    return std::filesystem::is_directory(models, ec);
}

// The FORM type of a file ("LWO2", "LWOB", "LXOB", ...), or "" for none.
inline std::string form_type(std::filesystem::path const &p)
{
    std::ifstream f(p, std::ios::binary);
    char head[12];
    if (!f.read(head, sizeof head) || std::memcmp(head, "FORM", 4) != 0) return "";
    return std::string(head + 8, 4);
}

struct sample {
    std::filesystem::path path;
    std::string type;
};

inline std::vector<sample> lightwave_samples()
{
    namespace fs = std::filesystem;
    std::vector<sample> r;
    std::error_code ec;
    if (!installed()) return r;
    for (auto const &e : fs::recursive_directory_iterator(models, ec)) {
        if (!e.is_regular_file(ec)) continue;
        std::string type = form_type(e.path());
        std::string ext = e.path().extension().string();
        for (char &c : ext) c = (char)std::tolower((unsigned char)c);
        if (type.rfind("LW", 0) == 0 || type.rfind("LX", 0) == 0 || ext == ".lwo") r.push_back({e.path(), type});
    }
    // A fixed order, whatever the directory walk gives.
    std::sort(r.begin(), r.end(), [](sample const &a, sample const &b) { return a.path < b.path; });
    return r;
}

} // namespace lightwave_samples_dir

#endif
