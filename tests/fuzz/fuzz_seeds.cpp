// Writes the seed corpus of the fuzz targets: small valid files of every kind the loaders read,
// made by the tests' own fixture writers. Usage: fuzz_seeds <directory>; it fills the
// subdirectories image/, 3ds/, camera/, light/ and module/.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/model_fixtures.h"
#include "support/png_io.h"
#include "support/xm_fixture.h"

namespace {

namespace fs = std::filesystem;

// Cleared by any failed write. main turns it into the exit status, and the remaining seeds are
// still attempted after a failure.
bool ok = true;

void expect(bool written, const std::string& what) {
    if (!written) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", what.c_str());
        ok = false;
    }
}

// Builds an 8-bit indexed BMP in memory: a 14-byte file header, a 40-byte info header, the
// palette, then the rows. A negative height means the rows run top-down, and the size fields use
// its magnitude. A coloursUsed of 0 means a full 256-entry palette.
std::vector<uint8_t> bmp(int width, int height, uint32_t coloursUsed) {
    const uint32_t entries = coloursUsed == 0 ? 256 : coloursUsed;
    // Rows are padded to a multiple of four bytes, so width 3 gives stride 4 and width 5 gives
    // stride 8.
    const uint32_t stride = (static_cast<uint32_t>(width) + 3) & ~3u;
    // Pixel data follows both headers (14 + 40 = 54) and the palette. With coloursUsed 4, the
    // pixels start at 54 + 16 = 70.
    const uint32_t offset = 54 + 4 * entries;
    std::vector<uint8_t> out = {'B', 'M'};
    // File size field. For bmp(5, -3, 4) it is 70 + 8 * 3 = 94.
    fixtures::putU32(out, offset + stride * static_cast<uint32_t>(height < 0 ? -height : height));
    fixtures::putU32(out, 0);
    fixtures::putU32(out, offset);
    // Info header size, width, and the signed height, stored as its two's-complement bits.
    for (uint32_t value : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) {
        fixtures::putU32(out, value);
    }
    // One plane, 8 bits per pixel.
    fixtures::putU16(out, 1);
    fixtures::putU16(out, 8);
    // No compression, an image size of 0, equal horizontal and vertical resolution, the
    // colours-used count as given, and 0 important colours.
    for (uint32_t value : {0u, 0u, 2835u, 2835u, coloursUsed, 0u}) fixtures::putU32(out, value);
    for (uint32_t i = 0; i < entries; ++i)
        out.insert(out.end(), {uint8_t(i), uint8_t(i * 3), 9, 0});
    for (int y = 0; y < (height < 0 ? -height : height); ++y) {
        // Every byte of the stride gets a value, padding included, so the pixel data exactly fills
        // the size written at the top.
        for (uint32_t x = 0; x < stride; ++x) out.push_back(static_cast<uint8_t>(x * 7 + y));
    }
    return out;
}

// Seeds each PNG layout the fixtures can write (palette, grey, truecolour, interlaced grey, 4-bit
// palette) and both BMP row orders.
void writeImages(const fs::path& dir) {
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 16; ++i) palette.push_back(i * 0x0F0D0B);
    std::vector<uint8_t> indices(8 * 4);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 16);
    const auto file = [&dir](const char* name) { return (dir / name).string(); };
    expect(fixtures::writePalettePng(file("palette.png"), 8, 4, indices, palette), "palette.png");
    expect(fixtures::writeGreyPng(file("grey.png"), 8, 4, indices), "grey.png");
    expect(fixtures::writeTruecolourPng(file("colour.png"), 3, 2,
                                        {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0, 0xFFFFFF}),
           "colour.png");
    expect(
        fixtures::writePng(file("interlaced.png"), 8, 4, PNG_COLOR_TYPE_GRAY, 8, indices, {}, true),
        "interlaced.png");
    // At 4 bits per pixel, 8 by 4 pixels pack into 16 bytes, two indices per byte.
    expect(fixtures::writePng(file("four-bit.png"), 8, 4, PNG_COLOR_TYPE_PALETTE, 4,
                              std::vector<uint8_t>(16, 0x12), palette),
           "four-bit.png");
    expect(fixtures::writeFile(file("bottom-up.bmp"), bmp(3, 2, 0)), "bottom-up.bmp");
    expect(fixtures::writeFile(file("top-down.bmp"), bmp(5, -3, 4)), "top-down.bmp");
}

// A room with one fully described material and one bare name, a mapped mesh whose two faces fall
// in one group each, two lights and a camera. A lone triangle with nothing else covers the
// smallest model.
void write3ds(const fs::path& dir) {
    fixtures::ModelDesc model;
    model.materials = {{"floor", std::array<uint8_t, 3>{255, 128, 0}, "floor.png", uint16_t{50}},
                       {"wall", std::nullopt, std::nullopt, std::nullopt}};
    fixtures::MeshDesc mesh;
    mesh.name = "Floor";
    mesh.points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    mesh.faces = {{0, 1, 2}, {0, 2, 3}};
    mesh.groups = {{"floor", {0}}, {"wall", {1}}};
    mesh.mapping = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh.hasMapping = true;
    model.meshes = {mesh};
    model.lights = {{"Lamp", {1, 2, 3}, {0.5f, 0.25f, 1.0f}, false},
                    {"Off", {4, 5, 6}, {1, 1, 1}, true}};
    model.cameras = {"Camera"};
    expect(fixtures::writeFile((dir / "room.3ds").string(), fixtures::modelBytes(model)),
           "room.3ds");

    fixtures::ModelDesc bare;
    fixtures::MeshDesc triangle;
    triangle.name = "T";
    triangle.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.faces = {{0, 1, 2}};
    bare.meshes = {triangle};
    expect(fixtures::writeFile((dir / "triangle.3ds").string(), fixtures::modelBytes(bare)),
           "triangle.3ds");
}

// The same camera keys are written both compressed and plain, so each seed differs only in the
// file wrapping. Matrix and light tracks follow.
void writeTracks(const fs::path& cameraDir, const fs::path& lightDir) {
    std::vector<fixtures::CameraKey> keys(3);
    for (int k = 0; k < 3; ++k) {
        keys[k].eye = {10.0 * k, 1, 2};
        keys[k].target = {0, 0, 0.5 * k};
        keys[k].roll = 350.0 - 20 * k;
    }
    const auto camera = fixtures::cameraTrackBytes(keys);
    expect(fixtures::writeTrackFile((cameraDir / "target.3pz").string(), camera, true),
           "target.3pz");
    expect(fixtures::writeTrackFile((cameraDir / "plain.3pz").string(), camera, false),
           "plain.3pz");
    std::vector<fixtures::MatrixKey> matrix(2);
    // Only the second matrix key is filled (14 values); the first keeps its default.
    matrix[1].values = {1, 2, 3, 1, 0, 0, 0, 0, -1, 0, 1, 0, 1.2f, 0.9f};
    expect(fixtures::writeTrackFile((cameraDir / "matrix.3pz").string(),
                                    fixtures::matrixTrackBytes(matrix), true),
           "matrix.3pz");

    const std::vector<fixtures::LightRecord> records = {{{1, 2, 3}, {0.5, 0.25, 0}},
                                                        {{-4, 5.5, 6}, {1, 1, 1}},
                                                        {{2, 2, 3}, {0.5, 0.25, 0}},
                                                        {{-3, 5.5, 6}, {1, 1, 1}}};
    const auto light = fixtures::lightTrackBytes(0, 2, records);
    expect(fixtures::writeTrackFile((lightDir / "lamps.3lz").string(), light, true), "lamps.3lz");
    expect(fixtures::writeTrackFile((lightDir / "plain.3lz").string(), light, false), "plain.3lz");
}

// Small modules in each layout the player reads, with W commands, an empty instrument and a
// pattern of the largest row count.
void writeModules(const fs::path& dir) {
    // One module per listed version; only 0x0104 gets the second pattern at 256 rows.
    for (uint16_t version : {0x0104, 0x0103, 0x0102}) {
        xmfixture::Song song = xmfixture::makeSong(2, 3, 125);
        song.version = version;
        song.instruments.push_back(xmfixture::squareInstrument(8, 60));
        song.instruments.push_back(xmfixture::Instrument{});
        xmfixture::Pattern& first = song.addPattern(4);
        first.at(0, 0) = {xmfixture::note(4, 0), 1};
        // The W command: a sync effect with parameter 0x12 on row 1, channel 1.
        first.at(1, 1).effect = xmfixture::kSync;
        first.at(1, 1).parameter = 0x12;
        xmfixture::Pattern& second = song.addPattern(version == 0x0104 ? 256 : 2);
        second.at(1, 0).effect = xmfixture::kPatternBreak;
        // The order list plays pattern 0, then 1, then 0 again.
        song.orders = {0, 1, 0};
        char name[32];
        // Gives names such as v0104.xm.
        std::snprintf(name, sizeof name, "v%04x.xm", version);
        expect(xmfixture::saveXm(song, (dir / name).string()), name);
    }
}

}  // namespace

// Exits 2 on wrong usage, 1 if any seed could not be written, and 0 otherwise. create_directories
// throws if a directory cannot be made.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <directory>\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* sub : {"image", "3ds", "camera", "light", "module"})
        fs::create_directories(root / sub);
    writeImages(root / "image");
    write3ds(root / "3ds");
    writeTracks(root / "camera", root / "light");
    writeModules(root / "module");
    return ok ? 0 : 1;
}
