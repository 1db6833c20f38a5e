#include "assets/image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/model_fixtures.h"
#include "support/png_io.h"
#include "support/nonregular_files.h"

namespace {

using assets::Image;
using fixtures::ScratchDir;

// Reads the index-th 4-byte word through memcpy, because pixels is a byte vector that may not be
// aligned for uint32_t.
uint32_t wordAt(const Image& image, size_t index) {
    uint32_t word;
    std::memcpy(&word, image.pixels.data() + 4 * index, sizeof word);
    return word;
}

// Loads with the console captured; the printed text lands in `printed`.
int loadCaptured(Image& image, const std::string& path, std::string& printed,
                 int (*loader)(Image&, const char*) = assets::loadImage) {
    // The loaders print their messages to stdout, so capturing stdout collects every message text.
    testing::internal::CaptureStdout();
    const int result = loader(image, path.c_str());
    printed = testing::internal::GetCapturedStdout();
    return result;
}

// A PNG that ends right after the start of its image data: enough for the header checks.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height, uint8_t depth,
                                   uint8_t colourType) {
    // Starts with the PNG signature. Each chunk is a big-endian length, then the type and data,
    // then zlib's crc32 over type and data.
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto putChunk = [&out](const char* type, const std::vector<uint8_t>& data) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(data.size() >> shift));
        }
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), body.size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(crc >> shift));
    };
    std::vector<uint8_t> ihdr;
    for (uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(static_cast<uint8_t>(value >> shift));
    }
    // After depth and colour type come three zero bytes for compression, filter and interlace.
    ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
    putChunk("IHDR", ihdr);
    // IDAT holds only a two-byte zlib header and no IEND follows, so decoding fails if the loader
    // gets past the header checks.
    putChunk("IDAT", {0x78, 0x9C});
    return out;
}

// ---- which reader ----

TEST(LoadImage, ChoosesTheReaderByExtensionInAnyCase) {
    ScratchDir dir;
    // Mixed case and extra dots: only the text after the last dot decides.
    for (const char* name : {"a.png", "b.PNG", "c.PnG", "archive.v2.png"}) {
        ASSERT_TRUE(fixtures::writeGreyPng(dir.file(name), 1, 1, {9}));
        Image image;
        EXPECT_EQ(assets::loadImage(image, dir.file(name).c_str()), 1) << name;
        EXPECT_EQ(image.pixels, std::vector<uint8_t>{9}) << name;
    }
}

TEST(LoadImage, LeavesTheImageUntouchedForOtherNames) {
    ScratchDir dir;
    // A real PNG behind each name: only the extension decides.
    for (const char* name : {"a.gif", "noextension", "a.png.bak", "a.", "a.pngx"}) {
        ASSERT_TRUE(fixtures::writeGreyPng(dir.file(name), 1, 1, {9}));
        Image image;
        // Prefilled fields show that a refusal leaves the record as it was, not merely empty.
        image.width = 77;
        image.palette.assign(3, 5);
        std::string printed;
        EXPECT_EQ(loadCaptured(image, dir.file(name), printed), 0) << name;
        EXPECT_EQ(image.width, 77) << name;
        EXPECT_EQ(image.palette.size(), 3u) << name;
        EXPECT_TRUE(image.pixels.empty()) << name;
        EXPECT_EQ(printed, "") << name;
    }
}

// ---- PNG ----

TEST(LoadPng, TrueColourBecomesFrameWords) {
    ScratchDir dir;
    ASSERT_TRUE(fixtures::writeTruecolourPng(dir.file("rb.png"), 2, 1, {0xFF0000, 0x0000FF}));
    Image image;
    ASSERT_EQ(assets::loadImage(image, dir.file("rb.png").c_str()), 1);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.bitsPerPixel, 8);
    EXPECT_TRUE(image.palette.empty());
    // Two pixels of 4 bytes each. bitsPerPixel is still expected to be 8.
    ASSERT_EQ(image.pixels.size(), 8u);
    EXPECT_EQ(wordAt(image, 0), 0x00FF0000u);
    EXPECT_EQ(wordAt(image, 1), 0x000000FFu);
}

TEST(LoadPng, PaletteImageSetsOnlyTheFilesEntries) {
    ScratchDir dir;
    std::vector<uint32_t> palette;
    // Entry i is i * 0x102030 + 0x010203. Entry 1 is 0x112233 and entry 15 is 0xF2E4D3.
    for (uint32_t i = 0; i < 16; ++i) palette.push_back(0x102030u * i + 0x010203u);
    const std::vector<uint8_t> indices = {0, 15, 7, 3, 1, 2};
    ASSERT_TRUE(fixtures::writePalettePng(dir.file("p.png"), 3, 2, indices, palette));
    Image image;
    ASSERT_EQ(assets::loadImage(image, dir.file("p.png").c_str()), 1);
    EXPECT_EQ(image.bitsPerPixel, 8);
    EXPECT_EQ(image.pixels, indices);
    ASSERT_EQ(image.palette.size(), 256u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(image.palette[i], palette[i]) << i;
    // Entries past the file's 16 are zero.
    for (uint32_t i = 16; i < 256; ++i) EXPECT_EQ(image.palette[i], 0u) << i;
}

TEST(LoadPng, GreyHasPixelsAndNoPalette) {
    ScratchDir dir;
    ASSERT_TRUE(fixtures::writeGreyPng(dir.file("g.png"), 2, 2, {0, 80, 160, 255}));
    Image image;
    ASSERT_EQ(assets::loadImage(image, dir.file("g.png").c_str()), 1);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 80, 160, 255}));
    EXPECT_TRUE(image.palette.empty());
    EXPECT_EQ(image.bitsPerPixel, 8);
}

TEST(LoadPng, InterlacedFilesGiveTheSameRows) {
    ScratchDir dir;
    // The sizes 13 x 9 are not multiples of 8, so the interlace passes cover partial blocks.
    // Values are i * 7 truncated to a byte.
    std::vector<uint8_t> grey(13 * 9);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(
        fixtures::writePng(dir.file("i.png"), 13, 9, PNG_COLOR_TYPE_GRAY, 8, grey, {}, true));
    std::vector<uint8_t> rgb;
    for (uint8_t v : grey) rgb.insert(rgb.end(), {v, static_cast<uint8_t>(v ^ 0x55), 3});
    ASSERT_TRUE(fixtures::writePng(dir.file("c.png"), 13, 9, PNG_COLOR_TYPE_RGB, 8, rgb, {}, true));

    Image image, colour;
    ASSERT_EQ(assets::loadImage(image, dir.file("i.png").c_str()), 1);
    EXPECT_EQ(image.pixels, grey);
    ASSERT_EQ(assets::loadImage(colour, dir.file("c.png").c_str()), 1);
    for (size_t i = 0; i < grey.size(); ++i) {
        ASSERT_EQ(wordAt(colour, i), uint32_t{grey[i]} << 16 | uint32_t(grey[i] ^ 0x55) << 8 | 3u);
    }
}

struct RefusedKind {
    int colourType, bitDepth, channels;
    const char* why;
};

const RefusedKind kRefusedKinds[] = {
    {PNG_COLOR_TYPE_PALETTE, 4, 1, "4-bit palette"},
    {PNG_COLOR_TYPE_PALETTE, 1, 1, "1-bit palette"},
    {PNG_COLOR_TYPE_GRAY, 16, 1, "16-bit grey"},
    {PNG_COLOR_TYPE_RGB, 16, 3, "16-bit true colour"},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, "grey with alpha"},
    {PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, "true colour with alpha"},
};

TEST(LoadPng, RefusesOtherDepthsAndAlphaSilentlyKeepingTheSize) {
    ScratchDir dir;
    for (const RefusedKind& kind : kRefusedKinds) {
        const int width = 5, height = 3;
        // Rounded up to whole bytes. A 4-bit palette row of width 5 takes (5 * 1 * 4 + 7) / 8 = 3
        // bytes; a 16-bit RGB row takes 5 * 3 * 16 / 8 = 30.
        const size_t rowBytes = (width * kind.channels * kind.bitDepth + 7) / 8;
        const std::vector<uint8_t> rows(rowBytes * height, 0);
        const std::string path = dir.file("refused.png");
        ASSERT_TRUE(fixtures::writePng(path, width, height, kind.colourType, kind.bitDepth, rows,
                                       {0x000000, 0xFFFFFF}))
            << kind.why;
        Image image;
        std::string printed;
        EXPECT_EQ(loadCaptured(image, path, printed), 0) << kind.why;
        EXPECT_EQ(printed, "") << kind.why;
        // The header was read before the refusal, so width and height hold the file's values even
        // though pixels and palette stay empty.
        EXPECT_EQ(image.width, width) << kind.why;
        EXPECT_EQ(image.height, height) << kind.why;
        EXPECT_TRUE(image.pixels.empty()) << kind.why;
        EXPECT_TRUE(image.palette.empty()) << kind.why;
    }
}

TEST(LoadPng, MissingFileSaysFileNotFound) {
    ScratchDir dir;
    Image image;
    std::string printed;
    EXPECT_EQ(loadCaptured(image, dir.file("absent.png"), printed), 0);
    EXPECT_EQ(printed, "file not found\n");
}

TEST(LoadImage, SpecialFilesAreRefusedAtOnceNamingTheFile) {
    ScratchDir dir;
    for (const char* extension : {".png", ".bmp"}) {
        for (const fixtures::SpecialFile& special : fixtures::specialFiles()) {
            const std::string path = dir.file(special.name + std::string(extension));
            ASSERT_TRUE(special.make(path)) << special.name;
            Image image;
            std::string printed;
            EXPECT_EQ(loadCaptured(image, path, printed), 0) << path;
            // Each special file is refused under both extensions, and the message names the path
            // followed by its description.
            EXPECT_EQ(printed, path + ": " + special.described + "\n");
            EXPECT_TRUE(image.pixels.empty() && image.palette.empty()) << path;
        }
    }
}

struct CorruptCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>& bytes);
    const char* message;  // after "<file>: "; nullptr: zlib's own words
};

// Returns the first match, or 0 when the tag is absent. The damage cases rely on the tag being
// found.
size_t findTag(const std::vector<uint8_t>& bytes, const char* tag) {
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, tag, 4) == 0) return i;
    }
    return 0;
}

const CorruptCase kCorruptCases[] = {
    {"cut in the image data", [](std::vector<uint8_t>& b) { b.resize(findTag(b, "IDAT") + 30); },
     "Read Error\n"},
    {"a flipped bit in the image data's check sum",
     [](std::vector<uint8_t>& b) {
         const size_t tag = findTag(b, "IDAT");
         // The chunk length is the big-endian word just before the tag. The CRC starts right after
         // the data, at tag + 4 + length.
         const size_t length = size_t{b[tag - 4]} << 24 | size_t{b[tag - 3]} << 16 |
                               size_t{b[tag - 2]} << 8 | b[tag - 1];
         b[tag + 4 + length] ^= 0x10;
     },
     "IDAT: CRC error\n"},
    {"garbage in the compressed stream",
     [](std::vector<uint8_t>& b) {
         const size_t tag = findTag(b, "IDAT");
         // Bytes 6 to 39 of the data are overwritten. Only the message prefix is checked, because
         // the rest is zlib's own text.
         for (size_t i = 6; i < 40; ++i) b[tag + 4 + i] = 0xFF;
     },
     nullptr},
    {"a flipped byte in the header",
     [](std::vector<uint8_t>& b) { b[findTag(b, "IHDR") + 6] ^= 0x01; }, "IHDR: CRC error\n"},
    {"not a PNG at all",
     [](std::vector<uint8_t>& b) {
         b.assign({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0});
     },
     "Not a PNG file\n"},
    {"an empty file", [](std::vector<uint8_t>& b) { b.clear(); }, "Read Error\n"},
    {"no image end", [](std::vector<uint8_t>& b) { b.resize(findTag(b, "IEND") - 4); },
     "Read Error\n"},
};

TEST(LoadPng, RefusesDamagedDataWithAMessageNamingTheFile) {
    ScratchDir dir;
    const std::string good = dir.file("good.png");
    std::vector<uint32_t> words(40 * 30);
    // Spread-out values keep the compressed data well beyond the 40 bytes the damage cases touch.
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(i * 2654435761u);
    ASSERT_TRUE(fixtures::writeTruecolourPng(good, 40, 30, words));
    const std::vector<uint8_t> bytes = fixtures::readFileBytes(good);

    for (const CorruptCase& c : kCorruptCases) {
        std::vector<uint8_t> damaged = bytes;
        c.damage(damaged);
        const std::string path = dir.file("damaged.png");
        ASSERT_TRUE(fixtures::writeFile(path, damaged));
        Image image;
        std::string printed;
        EXPECT_EQ(loadCaptured(image, path, printed), 0) << c.name;
        if (c.message != nullptr) {
            EXPECT_EQ(printed, path + ": " + c.message) << c.name;
        } else {
            EXPECT_EQ(printed.rfind(path + ": IDAT: ", 0), 0u) << c.name << ": " << printed;
        }
        EXPECT_TRUE(image.pixels.empty()) << c.name;
        EXPECT_TRUE(image.palette.empty()) << c.name;
        // Unlike the refused kinds, damaged files leave width at 0.
        EXPECT_EQ(image.width, 0) << c.name;
    }
}

TEST(LoadPng, RefusesPicturesTooLargeToHold) {
    ScratchDir dir;
    struct {
        uint32_t width, height;
        const char* message;
    } const cases[] = {
        {20000, 1, ": a picture of 20000 x 1 pixels is too large\n"},
        {1, 0x7FFFFFFF, ": Invalid IHDR data\n"},  // beyond what libpng itself accepts
        {16384, 16384, ": a picture of 16384 x 16384 pixels is too large\n"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("huge.png");
        // Colour type 2 (true colour) at 8 bits.
        ASSERT_TRUE(fixtures::writeFile(path, pngHeaderOnly(c.width, c.height, 8, 2)));
        Image image;
        std::string printed;
        EXPECT_EQ(loadCaptured(image, path, printed), 0);
        EXPECT_EQ(printed, path + c.message);
        EXPECT_TRUE(image.pixels.empty());
    }
}

// ---- BMP ----

struct BmpSpec {
    int32_t width = 3;
    int32_t height = 2;
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    uint32_t headerSize = 40;
    std::vector<uint32_t> palette;               // written as blue, green, red, 0
    std::vector<std::vector<uint8_t>> fileRows;  // in file order, padded by the writer
};

std::vector<uint8_t> bmpBytes(const BmpSpec& spec) {
    // A coloursUsed of 0 writes a full 256-entry palette.
    const size_t paletteEntries = spec.coloursUsed == 0 ? 256 : spec.coloursUsed;
    // A 14-byte file header, a 40-byte info header and 4 bytes per entry: 14 + 40 + 1024 = 1078 by
    // default.
    const uint32_t dataOffset = 14 + 40 + 4 * static_cast<uint32_t>(paletteEntries);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    fixtures::putU32(out, 0);  // file size, filled below
    fixtures::putU16(out, 0);
    fixtures::putU16(out, 0);
    fixtures::putU32(out, dataOffset);
    fixtures::putU32(out, spec.headerSize);
    fixtures::putU32(out, static_cast<uint32_t>(spec.width));
    fixtures::putU32(out, static_cast<uint32_t>(spec.height));
    fixtures::putU16(out, 1);
    fixtures::putU16(out, spec.bitCount);
    fixtures::putU32(out, spec.compression);
    fixtures::putU32(out, 0);
    fixtures::putU32(out, 2835);
    fixtures::putU32(out, 2835);
    fixtures::putU32(out, spec.coloursUsed);
    fixtures::putU32(out, 0);
    for (size_t i = 0; i < paletteEntries; ++i) {
        // Unlisted entries get 0x00ABCDEF, so a test can tell that entry 255 came from the file.
        // The fourth byte is written as 0x99.
        const uint32_t c = i < spec.palette.size() ? spec.palette[i] : 0x00ABCDEF;
        out.insert(out.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c >> 16), 0x99});
    }
    for (const auto& row : spec.fileRows) {
        out.insert(out.end(), row.begin(), row.end());
        while ((out.size() - dataOffset) % 4 != 0) out.push_back(0xEE);
    }
    const uint32_t size = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + 2, &size, 4);
    return out;
}

TEST(LoadBmp, ReadsPaddedRowsBottomUp) {
    ScratchDir dir;
    BmpSpec spec;
    spec.palette = {0x00112233, 0x00445566, 0x00FF0080};
    // Bottom-up storage, so the picture's top row {1, 2, 3} comes second in the file.
    spec.fileRows = {{4, 5, 6}, {1, 2, 3}};  // bottom row first, each padded to 4 bytes
    const std::string path = dir.file("three.BMP");
    ASSERT_TRUE(fixtures::writeFile(path, bmpBytes(spec)));
    Image image;
    ASSERT_EQ(assets::loadImage(image, path.c_str()), 1);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bitsPerPixel, 8);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(image.palette.size(), 256u);
    EXPECT_EQ(image.palette[0], 0x00112233u);
    EXPECT_EQ(image.palette[2], 0x00FF0080u) << "blue, green, red bytes; the fourth ignored";
    EXPECT_EQ(image.palette[255], 0x00ABCDEFu);
    EXPECT_EQ(image.fileHeader.type, 0x4D42);
    EXPECT_EQ(image.infoHeader.headerSize, 40u);
    EXPECT_EQ(image.infoHeader.horizontalResolution, 2835);
}

TEST(LoadBmp, ColoursUsedLimitsThePalette) {
    ScratchDir dir;
    BmpSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.coloursUsed = 2;
    spec.palette = {0x00010203, 0x00040506};
    spec.fileRows = {{1, 0}};
    const std::string path = dir.file("two.bmp");
    ASSERT_TRUE(fixtures::writeFile(path, bmpBytes(spec)));
    Image image;
    ASSERT_EQ(assets::loadImage(image, path.c_str()), 1);
    EXPECT_EQ(image.palette[0], 0x00010203u);
    EXPECT_EQ(image.palette[1], 0x00040506u);
    // Only 2 entries are in the file, and the loader fills the rest with 0 rather than reading on.
    for (int i = 2; i < 256; ++i) ASSERT_EQ(image.palette[i], 0u) << i;
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 0}));
}

TEST(LoadBmp, TopDownRowsKeepTheirOrder) {
    ScratchDir dir;
    BmpSpec spec;
    spec.width = 1;
    // A negative height marks top-down storage, and the image's height comes out positive.
    spec.height = -3;
    spec.fileRows = {{7}, {8}, {9}};
    const std::string path = dir.file("topdown.bmp");
    ASSERT_TRUE(fixtures::writeFile(path, bmpBytes(spec)));
    Image image;
    ASSERT_EQ(assets::loadImage(image, path.c_str()), 1);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.infoHeader.height, -3) << "the header stays a copy of the file's";
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{7, 8, 9}));
}

TEST(LoadBmp, TheLastRowNeedsNoPadding) {
    ScratchDir dir;
    BmpSpec spec;
    spec.fileRows = {{1, 2, 3}, {4, 5, 6}};
    std::vector<uint8_t> bytes = bmpBytes(spec);
    // Dropping the final pad byte must still leave a complete picture.
    bytes.pop_back();  // the last row's one padding byte
    const std::string path = dir.file("unpadded.bmp");
    ASSERT_TRUE(fixtures::writeFile(path, bytes));
    Image image;
    EXPECT_EQ(assets::loadImage(image, path.c_str()), 1);
    // The file rows {1, 2, 3} then {4, 5, 6} are bottom-up, so the picture reads 4, 5, 6 then 1,
    // 2, 3.
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

struct BmpRefusal {
    const char* name;
    void (*changeSpec)(BmpSpec& spec);                 // or nullptr
    void (*changeBytes)(std::vector<uint8_t>& bytes);  // or nullptr
    const char* message;  // after "<file>: ", or "" for a silent refusal
};

const BmpRefusal kBmpRefusals[] = {
    {"24-bit", [](BmpSpec& s) { s.bitCount = 24; }, nullptr,
     "24-bit BMP pictures are not supported (only 8-bit)\n"},
    {"4-bit", [](BmpSpec& s) { s.bitCount = 4; }, nullptr,
     "4-bit BMP pictures are not supported (only 8-bit)\n"},
    {"run-length 8-bit", [](BmpSpec& s) { s.compression = 1; }, nullptr,
     "compressed BMP pictures are not supported\n"},
    {"a 108-byte info header", [](BmpSpec& s) { s.headerSize = 108; }, nullptr,
     "BMP info header of 108 bytes is not supported (only the 40-byte form)\n"},
    {"rows cut short", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 5); },
     "file is shorter than its header and data claim\n"},
    {"data offset past the end", nullptr,
     [](std::vector<uint8_t>& b) {
         // Bytes 10 to 13 hold the data offset, set here to 0xFFFFFFFF.
         b[10] = 0xFF;
         b[11] = 0xFF;
         b[12] = 0xFF;
         b[13] = 0xFF;
     },
     "file is shorter than its header and data claim\n"},
    {"palette cut short", nullptr, [](std::vector<uint8_t>& b) { b.resize(54 + 100); },
     "file is shorter than its header and data claim\n"},
    {"headers cut short", nullptr, [](std::vector<uint8_t>& b) { b.resize(30); },
     "file is shorter than its BMP headers\n"},
    {"zero width", [](BmpSpec& s) { s.width = 0; }, nullptr,
     "BMP picture of 0 x 2 pixels holds no pixels\n"},
    {"negative width", [](BmpSpec& s) { s.width = -4; }, nullptr,
     "BMP picture of -4 x 2 pixels holds no pixels\n"},
    {"the most negative height", [](BmpSpec& s) { s.height = INT32_MIN; }, nullptr,
     "a picture of 3 x 2147483648 pixels is too large\n"},
    {"absurd size",
     [](BmpSpec& s) {
         s.width = 100000;
         s.height = 100000;
     },
     nullptr, "a picture of 100000 x 100000 pixels is too large\n"},
    {"not BM", nullptr, [](std::vector<uint8_t>& b) { b[0] = 'X'; }, ""},
    {"one byte", nullptr, [](std::vector<uint8_t>& b) { b.resize(1); }, ""},
};

TEST(LoadBmp, RefusesWhatItCannotDecodeAndLeavesTheImageAlone) {
    ScratchDir dir;
    for (const BmpRefusal& c : kBmpRefusals) {
        BmpSpec spec;
        spec.fileRows = {{1, 2, 3}, {4, 5, 6}};
        if (c.changeSpec != nullptr) c.changeSpec(spec);
        std::vector<uint8_t> bytes = bmpBytes(spec);
        if (c.changeBytes != nullptr) c.changeBytes(bytes);
        const std::string path = dir.file("refused.bmp");
        ASSERT_TRUE(fixtures::writeFile(path, bytes));
        Image image;
        std::string printed;
        EXPECT_EQ(loadCaptured(image, path, printed), 0) << c.name;
        // An empty message means the refusal must print nothing.
        EXPECT_EQ(printed, *c.message ? path + ": " + c.message : "") << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
        EXPECT_TRUE(image.palette.empty()) << c.name;
        EXPECT_EQ(image.width, 0) << c.name;
    }
    Image image;
    std::string printed;
    EXPECT_EQ(loadCaptured(image, dir.file("absent.bmp"), printed), 0);
    EXPECT_EQ(printed, "") << "a missing BMP is refused silently";
}

TEST(ClearAndFreeImage, EmptyTheRecord) {
    Image image;
    image.palette.assign(256, 1);
    image.pixels.assign(16, 2);
    image.width = 4;
    image.height = 4;
    assets::freeImage(image);
    // freeImage releases the storage itself, not just the contents, and calling it a second time
    // on an emptied record is expected to work.
    EXPECT_EQ(image.palette.capacity(), 0u);
    EXPECT_EQ(image.pixels.capacity(), 0u);
    assets::freeImage(image);  // nothing left to release
    assets::clearImage(image);
    // Only clearImage resets the size fields.
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
}

}  // namespace
