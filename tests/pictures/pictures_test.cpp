// The generated pictures, read back with the program's own loader: their forms, the
// constraints the scenes rely on, and byte-for-byte repeatability.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/image.h"
#include "content/content.h"
#include "content/pictures/pictures.h"

namespace {

namespace fs = std::filesystem;

// The three forms the loader can return a picture in: palette indices, grey bytes, or four bytes
// per pixel.
enum class Kind { Palette, Grey, Truecolour };

// What one generated file must look like; a height of -1 leaves the height unchecked here, for a
// picture whose height has a test of its own.
struct Form {
    const char* file;
    int width, height;
    Kind kind;
};

// Every file writePictures makes; WritesNothingButThePictures checks the directory against this
// list and counts it, so a new picture needs an entry here.
const Form kForms[] = {
    {"load.png", 320, 240, Kind::Palette},        {"ksicht.png", 320, 240, Kind::Truecolour},
    {"pozadie1.png", 320, 240, Kind::Truecolour}, {"fleer1.png", 120, 180, Kind::Truecolour},
    {"fleer2.png", 120, 180, Kind::Truecolour},   {"whot.png", 512, 422, Kind::Truecolour},
    {"mapa0.png", 320, 240, Kind::Grey},          {"mapa1.png", 320, 240, Kind::Grey},
    {"mapa2.png", 320, 240, Kind::Grey},          {"mapa3.png", 320, 240, Kind::Grey},
    {"mapa4.png", 320, 240, Kind::Grey},          {"mask.png", 320, 240, Kind::Grey},
    {"flare.png", 256, 256, Kind::Grey},          {"greets2.png", 256, -1, Kind::Palette},
    {"txtra2.png", 256, 256, Kind::Grey},         {"k1.png", 256, 256, Kind::Palette},
    {"k2.png", 256, 256, Kind::Palette},          {"otvorene.png", 256, 256, Kind::Palette},
    {"konec.png", 320, 240, Kind::Truecolour},
};

// ctest runs every test in its own process: tests of one picture make only that picture, and
// only the tests of the whole set pay for generating all of it.
class Pictures : public ::testing::Test {
protected:
    // The root, named by process id, is shared by every test of the suite in this process and held
    // through a pointer set here and deleted in TearDownTestSuite, so it is valid only between the
    // two; "one" holds the pictures made singly by load.
    static void SetUpTestSuite() {
        root_ = new fs::path(fs::temp_directory_path() /
                             ("lockstep-pictures-" + std::to_string(::getpid())));
        fs::create_directories(*root_ / "one");
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing.
        fs::remove_all(*root_, ignored);
        delete root_;
    }

    // Writes every picture into a fresh subdirectory and returns it.
    static fs::path writeAll(const char* sub) {
        // Each call writes the whole set again, so the tests that compare two runs get them in
        // separate directories.
        const fs::path dir = *root_ / sub;
        fs::create_directories(dir);
        EXPECT_TRUE(gen::writePictures(dir.string()));
        return dir;
    }
    static assets::Image loadFrom(const fs::path& dir, const char* file) {
        assets::Image image{};
        assets::clearImage(image);
        EXPECT_EQ(assets::loadImage(image, (dir / file).string().c_str()), 1) << file;
        return image;
    }
    // Makes just this picture and reads it back.
    static assets::Image load(const char* file) {
        const fs::path dir = *root_ / "one";
        // A picture already made in this process is read again, not generated a second time.
        if (!fs::exists(dir / file)) {
            EXPECT_TRUE(gen::pictures::writePicture(dir.string(), file));
        }
        return loadFrom(dir, file);
    }

    static fs::path* root_;
};

fs::path* Pictures::root_ = nullptr;

std::vector<char> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every kind loads with 8 bits per pixel; truecolour holds four bytes a pixel, so a 320 x 240
// picture gives 307200 bytes.
TEST_F(Pictures, EveryFileHasItsSizeAndKind) {
    const fs::path dir = writeAll("all");
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.file);
        const assets::Image image = loadFrom(dir, form.file);
        EXPECT_EQ(image.width, form.width);
        // Only greets2.png has -1 here, and its height is bounded by its own test.
        if (form.height > 0) {
            EXPECT_EQ(image.height, form.height);
        }
        EXPECT_EQ(image.bitsPerPixel, 8);
        const size_t pixels = static_cast<size_t>(image.width) * image.height;
        switch (form.kind) {
            case Kind::Palette:
                EXPECT_EQ(image.palette.size(), 256u);
                EXPECT_EQ(image.pixels.size(), pixels);
                break;
            case Kind::Grey:
                EXPECT_TRUE(image.palette.empty());
                EXPECT_EQ(image.pixels.size(), pixels);
                break;
            case Kind::Truecolour:
                EXPECT_TRUE(image.palette.empty());
                EXPECT_EQ(image.pixels.size(), pixels * 4);
                break;
        }
    }
}

TEST_F(Pictures, GreetingsScrollIsBetween1024And2048RowsTall) {
    const assets::Image image = load("greets2.png");
    EXPECT_GE(image.height, 1024);
    EXPECT_LE(image.height, 2048);
}

// The mask may use only the levels 0 to 6, and each of them at least once.
TEST_F(Pictures, MaskHoldsEveryRevealLevelAndNothingElse) {
    const assets::Image image = load("mask.png");
    std::vector<int> count(256, 0);
    for (uint8_t v : image.pixels) ++count[v];
    for (int level = 0; level <= 6; ++level) EXPECT_GT(count[level], 0) << "level " << level;
    for (int level = 7; level < 256; ++level) EXPECT_EQ(count[level], 0) << "level " << level;
}

TEST_F(Pictures, FlareIsBlackAlongTheBorderAndBrightInTheMiddle) {
    const assets::Image image = load("flare.png");
    // 256 x 256 gives 65536 bytes; the loop checks all four edges in one pass, then the centre
    // must be at 255.
    ASSERT_EQ(image.pixels.size(), 65536u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(image.pixels[i], 0) << "top " << i;
        EXPECT_EQ(image.pixels[255 * 256 + i], 0) << "bottom " << i;
        EXPECT_EQ(image.pixels[i * 256], 0) << "left " << i;
        EXPECT_EQ(image.pixels[i * 256 + 255], 0) << "right " << i;
    }
    EXPECT_EQ(image.pixels[128 * 256 + 128], 255);
}

TEST_F(Pictures, WaveHeightsTileWithoutASeam) {
    // Opposite edges must differ no more than neighbouring rows and columns do inside.
    const assets::Image image = load("txtra2.png");
    ASSERT_EQ(image.pixels.size(), 65536u);
    // The step across each wrap, column 255 to 0 and row 255 to 0, is compared with the largest
    // step between neighbours inside; a seam larger than any inside step would show where the tile
    // repeats.
    auto px = [&](int x, int y) { return static_cast<int>(image.pixels[y * 256 + x]); };
    int insideStep = 0, seamStep = 0;
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 255; ++k) {
            insideStep = std::max(
                {insideStep, std::abs(px(k, i) - px(k + 1, i)), std::abs(px(i, k) - px(i, k + 1))});
        }
        seamStep =
            std::max({seamStep, std::abs(px(255, i) - px(0, i)), std::abs(px(i, 255) - px(i, 0))});
    }
    EXPECT_LE(seamStep, insideStep);
    EXPECT_LE(insideStep, 4) << "the height field should be smooth";
}

TEST_F(Pictures, ContourMapsStayInsideTheWaveTablesAndAreSmooth) {
    // A distance byte indexes 255-entry tables, and a jump between neighbours would tear a
    // wave front apart.
    for (int m = 0; m < 5; ++m) {
        const std::string name = "mapa" + std::to_string(m) + ".png";
        SCOPED_TRACE(name);
        const assets::Image image = load(name.c_str());
        // 320 x 240 gives 76800; values up to 254 keep each byte an index into the 255 entries 0
        // to 254.
        ASSERT_EQ(image.pixels.size(), 76800u);
        int largestStep = 0, lowest = 255;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                const int v = image.pixels[y * 320 + x];
                EXPECT_LE(v, 254);
                lowest = std::min(lowest, v);
                if (x > 0)
                    largestStep =
                        std::max(largestStep, std::abs(v - image.pixels[y * 320 + x - 1]));
                if (y > 0)
                    largestStep =
                        std::max(largestStep, std::abs(v - image.pixels[(y - 1) * 320 + x]));
            }
        }
        // No two neighbours may differ by more than 3, and somewhere the map must fall to 10 or
        // less.
        EXPECT_LE(largestStep, 3);
        EXPECT_LE(lowest, 10) << "waves need a place to start";
    }
}

TEST_F(Pictures, SpritesAreBlackBelowTheirDrawnRowsAndAtTheirEdges) {
    for (const char* file : {"fleer1.png", "fleer2.png"}) {
        SCOPED_TRACE(file);
        const assets::Image image = load(file);
        // Pixels are read as 32-bit words and masked to their low 24 bits, the colour, so whatever
        // the top byte holds does not count.
        const auto* words = reinterpret_cast<const uint32_t*>(image.pixels.data());
        for (int y = 0; y < 180; ++y) {
            for (int x = 0; x < 120; ++x) {
                // The border and every row from 87 down must be black.
                const bool edge = y == 0 || y >= 87 || x == 0 || x == 119;
                if (edge) {
                    ASSERT_EQ(words[y * 120 + x] & 0xFFFFFF, 0u) << x << "," << y;
                }
            }
        }
        // Pixel (60, 44) is checked as the lit centre.
        EXPECT_NE(words[44 * 120 + 60] & 0xFFFFFF, 0u) << "the light's centre is lit";
    }
}

TEST_F(Pictures, LoadingScreenHasAMarkerAndSixEmptySlotsUnderIt) {
    // The program copies rows 1..9, columns 309..317 down six times, 14 rows apart from row 15:
    // the marker must differ from the empty slots it fills, and the ground around both must
    // match so the copies fit.
    const assets::Image image = load("load.png");
    // Collects the palette colours of the 9 x 9 block whose top row is `top`, over columns 309 to
    // 317, row by row.
    auto block = [&](int top) {
        std::vector<uint32_t> colours;
        for (int y = top; y < top + 9; ++y) {
            for (int x = 309; x < 318; ++x)
                colours.push_back(image.palette[image.pixels[y * 320 + x]]);
        }
        return colours;
    };
    const std::vector<uint32_t> marker = block(1);
    for (int i = 0; i < 6; ++i) {
        // The slots begin at rows 15, 29, 43, 57, 71 and 85; each must differ from the marker,
        // share its top-left corner colour, and equal the first slot.
        const std::vector<uint32_t> slot = block(15 + 14 * i);
        EXPECT_NE(slot, marker) << "slot " << i;
        EXPECT_EQ(slot.front(), marker.front()) << "corner ground of slot " << i;
        EXPECT_EQ(slot, block(15)) << "slots look alike";
    }
}

TEST_F(Pictures, TwoRunsWriteIdenticalBytes) {
    // Two full writes into directories a and b must match byte for byte, and no file may be empty.
    const fs::path first = writeAll("a"), second = writeAll("b");
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.file);
        const std::vector<char> a = readBytes(first / form.file);
        const std::vector<char> b = readBytes(second / form.file);
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == b);
    }
}

TEST_F(Pictures, WritesNothingButThePictures) {
    size_t files = 0;
    // Every file written must be named in kForms, and their number must equal its 19 entries.
    for (const auto& entry : fs::directory_iterator(writeAll("all"))) {
        const std::string name = entry.path().filename().string();
        bool known = false;
        for (const Form& form : kForms) known = known || name == form.file;
        EXPECT_TRUE(known) << name;
        ++files;
    }
    EXPECT_EQ(files, std::size(kForms));
}

TEST(PicturesFailure, ReportsAnUnwritableDirectoryAndAnUnknownName) {
    // A directory whose parent does not exist fails the whole set; an unknown name fails
    // writePicture, including mapa5.png, past the five maps numbered 0 to 4.
    EXPECT_FALSE(gen::writePictures("/nonexistent-lockstep-dir/sub"));
    EXPECT_FALSE(gen::pictures::writePicture(fs::temp_directory_path().string(), "nothing.png"));
    EXPECT_FALSE(gen::pictures::writePicture(fs::temp_directory_path().string(), "mapa5.png"));
}

}  // namespace
