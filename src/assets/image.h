#pragma once
// Decoded pictures: 8-bit palette indices (or grey values) with a 256-colour palette, or, for
// true-colour PNG files, 32-bit pixels 0x00RRGGBB in the frame surface's layout.
#include <cstdint>
#include <vector>

namespace assets {

struct BmpFileHeader {
    uint16_t type = 0;
    uint32_t fileSize = 0;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint32_t dataOffset = 0;
};

struct BmpInfoHeader {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;  // negative: rows stored top row first
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    int32_t horizontalResolution = 0;
    int32_t verticalResolution = 0;
    uint32_t coloursUsed = 0;
    uint32_t coloursImportant = 0;
};

struct Image {
    BmpFileHeader fileHeader;  // copied from a BMP file; the PNG reader leaves it alone
    BmpInfoHeader infoHeader;
    std::vector<uint32_t> palette;  // 256 colours 0x00RRGGBB, or empty ("none")
    // Top row first, no padding: width bytes per row for index and grey images, 4 * width
    // bytes per row (words 0x00RRGGBB) for true-colour PNG images. Empty: none.
    std::vector<uint8_t> pixels;
    int32_t height = 0;  // rows (positive, also for a top-down BMP)
    int32_t width = 0;
    int16_t bitsPerPixel = 0;  // 8 after every successful load, true colour included
};

// 1 on success, 0 on failure. The extension (after the last '.', any case) picks the reader;
// any other extension returns 0 and leaves the image unchanged.
int loadImage(Image& image, const char* fileName);
// 8-bit palette, grey or true-colour PNG. Other bit depths and colour types are refused without
// a message, keeping width and height from the header; damaged data, or a picture too large to
// hold, is refused with a message naming the file and leaves the image empty.
int loadPng(Image& image, const char* fileName);
// Uncompressed 8-bit BMP with the 40-byte info header, bottom-up or top-down. Anything else, or
// a file shorter than its headers and rows claim, is refused with a message naming the file and
// leaves the image untouched (a file that is missing or not "BM" is refused silently).
int loadBmp(Image& image, const char* fileName);
// No palette, no pixels, width and height 0.
void clearImage(Image& image);
// Releases palette and pixels (the record itself is the caller's).
void freeImage(Image& image);

}  // namespace assets
