#pragma once
// Decoded pictures: 8-bit palette indices (or grey values) with a 256-colour palette, or, for
// true-colour PNG files, 32-bit pixels 0x00RRGGBB in the frame surface's layout.
#include <cstdint>
#include <vector>

namespace assets {

struct BmpFileHeader {
    uint16_t type;
    uint32_t fileSize;
    uint16_t reserved1;
    uint16_t reserved2;
    uint32_t dataOffset;
};

struct BmpInfoHeader {
    uint32_t headerSize;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    int32_t horizontalResolution;
    int32_t verticalResolution;
    uint32_t coloursUsed;
    uint32_t coloursImportant;
};

struct Image {
    BmpFileHeader fileHeader;       // copied from a BMP file; the PNG reader leaves it alone
    BmpInfoHeader infoHeader;
    std::vector<uint32_t> palette;  // 256 colours 0x00RRGGBB, or empty ("none")
    // Top row first, no padding: width bytes per row for index and grey images, 4 * width
    // bytes per row (words 0x00RRGGBB) for true-colour PNG images. Empty: none.
    std::vector<uint8_t> pixels;
    int32_t height;
    int32_t width;
    int16_t bitsPerPixel;           // 8 after every successful load, true colour included
};

// 1 on success, 0 on failure. The extension (after the last '.', any case) picks the reader;
// any other extension returns 0 and leaves the image unchanged.
int loadImage(Image& image, const char* fileName);
int loadPng(Image& image, const char* fileName);
int loadBmp(Image& image, const char* fileName);
// No palette, no pixels, width and height 0.
void clearImage(Image& image);
// Releases palette and pixels (the record itself is the caller's).
void freeImage(Image& image);

}  // namespace assets
