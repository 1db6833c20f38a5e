// sites: every value the show's extended-precision formulas with sin, cos, exp and sqrt can
// produce, over every input they can see, as the integers and floats the show keeps of them.
//
//   sites [--dump FILE]
//
// Each formula runs with `long double` and, where Ext80 has the functions it needs, with
// Ext80. Built natively, `long double` is the x87 80-bit format with glibc's sinl, cosl and
// expl; built with em++ it is IEEE binary128 with musl's. A line's hash equal to the native
// build's means that form gives the show's values on that platform. --dump writes every
// value, one per line, to find the ones that differ.
#include <cinttypes>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using x87test::Emu;
using std::cos;
using std::sin;
using std::sqrt;
using std::trunc;

struct Site {
    explicit Site(const char* siteName) : name(siteName) {}

    const char* name;
    std::string values;  // one value per line
    uint64_t count = 0;

    void addInt(long long value) {
        values += std::to_string(value);
        values += '\n';
        ++count;
    }
    void addFloat(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        char text[16];
        std::snprintf(text, sizeof text, "%08" PRIx32 "\n", bits);
        values += text;
        ++count;
    }
};

uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

template <typename T>
int truncInt(T v) {
    return static_cast<int>(v);
}

// The flares' and discs' places for every tick up to 65535 (the scene runs near 3000..3700)
// and the discs' sizes for every base radius the scene can have (50 down to 0).
template <typename T>
void driftPlaces(Site& places, Site& discs) {
    const T kPi = 3.14159265358979323846;  // the C library's M_PI, a double
    for (uint32_t u = 0; u < 65536; ++u) {
        float s = static_cast<float>(2 * u);
        for (int k = 0; k < 10; ++k) {
            const T angle = 3.14 * static_cast<T>(s);
            const T beat = angle / 560;
            places.addInt(truncInt(sin(angle / 350) * 45 + 160));
            places.addInt(truncInt(cos(angle / 440) * 45 + 120));
            places.addInt(truncInt(cos(beat) * 80 + 150));
            places.addInt(truncInt(cos(beat) * 50 + 120));
            s = static_cast<float>(s + 120.0f);
        }
        s = static_cast<float>(4 * u);
        for (int k = 0; k < 12; ++k) {
            const T angle = -(static_cast<T>(s) * kPi);
            const T beat = angle / 160;
            places.addInt(truncInt(sin(angle / 150) * 45 + 160));
            places.addInt(truncInt(cos(angle / 140) * 45 + 120));
            places.addInt(truncInt(cos(beat) * 80 + 150));
            places.addInt(truncInt(cos(beat) * 50 + 120));
            s = static_cast<float>(s + 96.0f);
        }
        s = static_cast<float>(u);
        for (int k = 0; k < 7; ++k) {
            const T angle = -(static_cast<T>(s) * kPi);
            const T beat = angle / 160;
            places.addInt(truncInt(sin(angle / 350) * 100 + 160));
            places.addInt(truncInt(cos(angle / 240) * 100 + 120));
            for (int size = 0; size <= 50; ++size) discs.addInt(truncInt(size + (size >> 1) * cos(beat)));
            s = static_cast<float>(s + 96.0f);
        }
    }
}

// Half-widths of disc rows, for every radius a disc can have (at most 50 + 25) and far beyond.
template <typename T>
void discRows(Site& rows) {
    for (int radius = 2; radius <= 1000; ++radius)
        for (int n = radius; n >= 1; --n)
            rows.addInt(truncInt(sqrt(static_cast<T>(radius * radius - n * n))));
}

// Where a sprite cut by the left or top edge starts: texel and 1/256 fraction, for every cut
// and size the flares can have (sizes 1..400, so beyond the 70..230 they reach).
template <typename T>
void spriteCuts(Site& cuts) {
    for (const int texels : {120, 88}) {
        for (int w = 1; w <= 400; ++w) {
            for (int cut = 1; cut <= w; ++cut) {
                const T o = static_cast<T>(cut) * texels / w;
                cuts.addInt(static_cast<long long>(static_cast<uint64_t>(o)));
                cuts.addInt(static_cast<long long>(static_cast<uint32_t>((o - trunc(o)) * 256)));
            }
        }
    }
}

using Ext = long double;
constexpr Ext kPi = 3.14159265358979323846;  // the C library's M_PI, a double

void rippleRamps(Site& ramps) {
    for (int i = 0; i < 256; ++i) {
        const Ext a = 2.0L * i * kPi / 255;
        const Ext w = std::sin(a) * (1 - std::cos(a));
        ramps.addInt(static_cast<int8_t>(static_cast<int>(w * 0.5L * 65)));
        ramps.addInt(std::abs(static_cast<int>(w * 0.5L * 255)));
    }
}

// The distance and scale of every sum of squares on the screen, and the factors of every
// quadrant point, for both falloffs the show uses.
void rippleTable(Site& distances, Site& factors) {
    constexpr int kMostRows = 120, kMostColumns = 160;
    for (const Ext falloff : {Ext(60), Ext(160)}) {
        std::vector<float> distanceOf(kMostRows * kMostRows + kMostColumns * kMostColumns + 1, -1.0f);
        std::vector<float> scaleOf(distanceOf.size());
        for (int a = 0; a <= kMostRows; ++a) {
            for (int b = 0; b <= kMostColumns; ++b) {
                const int q = a * a + b * b;
                if (distanceOf[q] < 0.0f) {
                    const float d = static_cast<float>(std::sqrt(static_cast<Ext>(q)));
                    distanceOf[q] = d;
                    scaleOf[q] = static_cast<float>(std::exp(d / falloff + 0.1) / 1.5L);
                    distances.addFloat(d);
                    distances.addFloat(scaleOf[q]);
                }
                const Ext f = scaleOf[q];
                factors.addInt(static_cast<int>(a / f));
                factors.addInt(static_cast<int>(b / f));
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* dumpPath = argc == 3 && std::strcmp(argv[1], "--dump") == 0 ? argv[2] : nullptr;
    std::vector<Site> sites;
    sites.reserve(16);
    auto site = [&sites](const char* name) -> Site& { return sites.emplace_back(name); };
    Site& places = site("drift places, long double");
    Site& discs = site("drift disc sizes, long double");
    driftPlaces<long double>(places, discs);
    Site& placesEmu = site("drift places, Ext80");
    Site& discsEmu = site("drift disc sizes, Ext80");
    driftPlaces<Emu>(placesEmu, discsEmu);
    discRows<long double>(site("disc rows (sqrt), long double"));
    discRows<Emu>(site("disc rows (sqrt), Ext80"));
    spriteCuts<long double>(site("sprite cuts, long double"));
    spriteCuts<Emu>(site("sprite cuts, Ext80"));
    rippleRamps(site("ripple ramps, long double"));
    Site& distances = site("ripple distance, scale, long double");
    rippleTable(distances, site("ripple factors, long double"));

    std::printf("long double: %zu bytes, %d significand bits\n", sizeof(long double), LDBL_MANT_DIG);
    FILE* dump = dumpPath ? std::fopen(dumpPath, "w") : nullptr;
    for (const Site& s : sites) {
        std::printf("%-38s %10" PRIu64 " values  %016" PRIx64 "\n", s.name, s.count, fnv1a(s.values));
        if (dump) std::fprintf(dump, "# %s\n%s", s.name, s.values.c_str());
    }
    if (dump) std::fclose(dump);
    return 0;
}
