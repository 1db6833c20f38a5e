#include "assets/image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/data_file.h"

namespace assets {

namespace {

// The show's largest picture is 256 x 2048; these limits only stop a damaged header from making
// the loader allocate gigabytes.
constexpr int32_t kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{16} << 20;
constexpr size_t kMaxBmpFileBytes = size_t{64} << 20;

bool sizeAllowed(int64_t width, int64_t height) {
    return width <= kMaxImageSide && height <= kMaxImageSide && width * height <= kMaxImagePixels;
}

bool extensionIs(const char* extension, const char* lowerCase) {
    for (; *extension != 0 && *lowerCase != 0; ++extension, ++lowerCase) {
        char c = *extension;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *lowerCase) return false;
    }
    return *extension == 0 && *lowerCase == 0;
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// ---- PNG ----

// libpng reports a fatal decoding error here and must not return: the jump goes back to the
// recovery point in decodePng. Only plain C data lives on the frames it leaves.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    const char* fileName = static_cast<const char*>(png_get_error_ptr(png));
    std::printf("%s: %s\n", fileName, message);
    png_longjmp(png, 1);
}

// A warning means libpng recovered (a damaged ancillary chunk, say); the picture still loads.
void onPngWarning(png_structp, png_const_charp) {}

// Runs between the recovery point and the end of decoding. Kept free of objects with destructors,
// so that the jump back from onPngError skips nothing that needs running; the row table and the
// image are owned by the caller's frame.
int decodePng(png_structp png, png_infop info, png_infop endInfo, Image& image,
              std::vector<png_bytep>& rows, const char* fileName) {
    if (setjmp(png_jmpbuf(png)) != 0) return -1;

    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    if (bitDepth != 8) return 0;
    if (!sizeAllowed(width, height)) {
        std::printf("%s: a picture of %u x %u pixels is too large\n", fileName,
                    static_cast<unsigned>(width), static_cast<unsigned>(height));
        return -1;
    }

    size_t bytesPerPixel = 1;
    switch (colourType) {
        case PNG_COLOR_TYPE_PALETTE: {
            image.palette.assign(256, 0);
            png_colorp entries = nullptr;
            int count = 0;
            if (png_get_PLTE(png, info, &entries, &count) != 0) {
                for (int i = 0; i < count && i < 256; ++i) {
                    image.palette[i] = uint32_t{entries[i].red} << 16 |
                                       uint32_t{entries[i].green} << 8 | entries[i].blue;
                }
            }
            break;
        }
        case PNG_COLOR_TYPE_GRAY:
            break;
        case PNG_COLOR_TYPE_RGB:
            // Blue, green, red, 0 in memory: the little-endian word 0x00RRGGBB of the frame.
            png_set_bgr(png);
            png_set_filler(png, 0, PNG_FILLER_AFTER);
            bytesPerPixel = 4;
            break;
        default:
            return 0;
    }
    image.bitsPerPixel = 8;
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = size_t{width} * bytesPerPixel;
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");

    image.pixels.assign(rowBytes * height, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, endInfo);
    return 1;
}

}  // namespace

int loadImage(Image& image, const char* fileName) {
    const char* dot = std::strrchr(fileName, '.');
    if (dot == nullptr) return 0;
    if (extensionIs(dot + 1, "bmp")) return loadBmp(image, fileName);
    if (extensionIs(dot + 1, "png")) return loadPng(image, fileName);
    return 0;
}

int loadPng(Image& image, const char* fileName) {
    base::DataFile opened;
    std::string why;
    switch (base::openDataFile(fileName, opened, why)) {
        case base::FileStatus::Ok:
            break;
        case base::FileStatus::NotRegular:
            std::printf("%s: %s\n", fileName, why.c_str());
            return 0;
        default:
            std::printf("file not found\n");
            return 0;
    }
    std::FILE* file = fdopen(opened.fd, "rb");
    if (file == nullptr) {
        std::printf("%s: not enough memory to read it\n", fileName);
        return 0;
    }
    opened.release();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(fileName),
                                             onPngError, onPngWarning);
    if (png == nullptr) {
        std::printf("png read structure cannot be created\n");
        std::fclose(file);
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        std::printf("png info structure cannot be created\n");
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(file);
        return 0;
    }
    png_infop endInfo = png_create_info_struct(png);
    if (endInfo == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return 0;
    }
    png_init_io(png, file);

    std::vector<png_bytep> rows;
    int result = -1;
    try {
        result = decodePng(png, info, endInfo, image, rows, fileName);
    } catch (const std::bad_alloc&) {
        std::printf("%s: not enough memory for the picture\n", fileName);
    }
    png_destroy_read_struct(&png, &info, &endInfo);
    std::fclose(file);
    if (result < 0) {
        // Damaged data: whatever was decoded before the fault is not a picture.
        freeImage(image);
        clearImage(image);
        return 0;
    }
    if (result == 0) {
        // Refused by depth or colour type: the size stays known, the planes stay empty.
        freeImage(image);
    }
    return result;
}

// ---- BMP ----

int loadBmp(Image& image, const char* fileName) {
    std::vector<uint8_t> file;
    std::string why;
    switch (base::readDataFile(fileName, kMaxBmpFileBytes, file, why)) {
        case base::FileStatus::Ok:
            break;
        case base::FileStatus::CannotOpen:
            return 0;
        case base::FileStatus::TooLarge:
            std::printf("%s: file is too large for a picture\n", fileName);
            return 0;
        default:
            std::printf("%s: %s\n", fileName, why.c_str());
            return 0;
    }
    if (file.size() < 2 || le16(file.data()) != 0x4D42) return 0;  // "BM"
    constexpr size_t kHeadersBytes = 14 + 40;
    if (file.size() < kHeadersBytes) {
        std::printf("%s: file is shorter than its BMP headers\n", fileName);
        return 0;
    }

    const uint8_t* p = file.data();
    BmpFileHeader fileHeader{le16(p), le32(p + 2), le16(p + 6), le16(p + 8), le32(p + 10)};
    p += 14;
    BmpInfoHeader info{le32(p),
                       static_cast<int32_t>(le32(p + 4)),
                       static_cast<int32_t>(le32(p + 8)),
                       le16(p + 12),
                       le16(p + 14),
                       le32(p + 16),
                       le32(p + 20),
                       static_cast<int32_t>(le32(p + 24)),
                       static_cast<int32_t>(le32(p + 28)),
                       le32(p + 32),
                       le32(p + 36)};

    // The palette is read straight after a 40-byte info header, so other header forms would
    // give wrong colours; other depths and run-length data have no decoder here.
    if (info.headerSize != 40) {
        std::printf("%s: BMP info header of %u bytes is not supported (only the 40-byte form)\n",
                    fileName, static_cast<unsigned>(info.headerSize));
        return 0;
    }
    if (info.bitCount != 8) {
        std::printf("%s: %u-bit BMP pictures are not supported (only 8-bit)\n", fileName,
                    static_cast<unsigned>(info.bitCount));
        return 0;
    }
    if (info.compression != 0) {
        std::printf("%s: compressed BMP pictures are not supported\n", fileName);
        return 0;
    }
    // A negative height marks rows stored top row first.
    const bool topDown = info.height < 0;
    const int64_t width = info.width;
    const int64_t height = topDown ? -int64_t{info.height} : int64_t{info.height};
    if (width <= 0 || height <= 0) {
        std::printf("%s: BMP picture of %d x %d pixels holds no pixels\n", fileName, info.width,
                    info.height);
        return 0;
    }
    if (!sizeAllowed(width, height)) {
        std::printf("%s: a picture of %lld x %lld pixels is too large\n", fileName,
                    static_cast<long long>(width), static_cast<long long>(height));
        return 0;
    }
    const size_t colours = info.coloursUsed == 0 || info.coloursUsed > 256 ? 256 : info.coloursUsed;
    const int64_t stride = (width + 3) & ~int64_t{3};
    // The last row needs no padding after it: only its pixels are read.
    const int64_t dataEnd = int64_t{fileHeader.dataOffset} + stride * (height - 1) + width;
    if (kHeadersBytes + 4 * colours > file.size() || dataEnd > static_cast<int64_t>(file.size())) {
        std::printf("%s: file is shorter than its header and data claim\n", fileName);
        return 0;
    }

    image.fileHeader = fileHeader;
    image.infoHeader = info;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.bitsPerPixel = 8;
    image.palette.assign(256, 0);
    const uint8_t* entry = file.data() + kHeadersBytes;
    for (size_t i = 0; i < colours; ++i, entry += 4) {
        image.palette[i] = uint32_t{entry[0]} | uint32_t{entry[1]} << 8 | uint32_t{entry[2]} << 16;
    }
    image.pixels.assign(static_cast<size_t>(width * height), 0);
    const uint8_t* fileRow = file.data() + fileHeader.dataOffset;
    for (int64_t k = 0; k < height; ++k, fileRow += stride) {
        const int64_t row = topDown ? k : height - 1 - k;
        std::memcpy(image.pixels.data() + row * width, fileRow, static_cast<size_t>(width));
    }
    return 1;
}

void clearImage(Image& image) {
    image.palette.clear();
    image.pixels.clear();
    image.width = 0;
    image.height = 0;
}

void freeImage(Image& image) {
    std::vector<uint32_t>().swap(image.palette);
    std::vector<uint8_t>().swap(image.pixels);
}

}  // namespace assets
