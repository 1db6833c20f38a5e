/*
 * Writes and reads PNG files through libpng for tests. Each public call opens a FILE, creates a
 * libpng struct whose error pointer is a local PngFailure, and runs the libpng work inside encode
 * or decode. On a fatal error, libpng calls onError, which records the text and longjmps back to
 * the setjmp in those helpers, so they return false. The caller then destroys the structs, closes
 * the file and, on a failed write, deletes it. The truecolour and frame writers pack 0x00RRGGBB
 * words into 8-bit RGB rows for writePng, and readPng converts any PNG back into such words.
 */
#include "support/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace fixtures {

namespace {

// Holds libpng's last error text in a fixed array, so recording it needs no allocation and the
// jump back skips no destructor. Zero-initialised, so the message is empty when no error was
// raised.
struct PngFailure {
    char message[256];
};

// libpng's error callback, which must not return. It copies the message, truncated to 255
// characters, into the PngFailure given as the error pointer, then jumps to the recovery point set
// in encode or decode.
[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped: nothing is recorded, and the write or read carries on.
void onWarning(png_structp, png_const_charp) {}

// The functions holding a recovery point keep no objects with destructors on their frames:
// libpng's error path jumps straight back to them.
bool encode(png_structp png, png_infop info, std::FILE* file, int width, int height, int colourType,
            int bitDepth, const std::vector<png_bytep>& rowPointers, const png_color* palette,
            int paletteSize, bool interlaced) {
    // setjmp returns nonzero only when onError jumps back here, and the call then reports failure.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A palette is attached only to palette images; for other colour types the entries passed in
    // are ignored.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, paletteSize);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rowPointers.data()));
    png_write_end(png, info);
    return true;
}

bool decode(png_structp png, png_infop info, std::FILE* file, PngPicture& picture,
            std::vector<uint8_t>& bytes, std::vector<png_bytep>& rowPointers) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.colourType = png_get_color_type(png, info);
    // Colour type and bit depth are taken before the transforms below, so they describe the file
    // rather than the expanded output.
    picture.bitDepth = png_get_bit_depth(png, info);
    // Plain sample expansion only: no gamma or colour-space handling, so bytes compare exactly.
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    // With interlace handling on, png_read_image runs all Adam7 passes, so interlaced files fill
    // the rows the same way as plain ones.
    png_set_interlace_handling(png);
    // Updates the info so the row size reflects the transforms: after them every row is 8-bit RGB,
    // for example 30 bytes for a 10-pixel-wide image.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    bytes.assign(rowBytes * static_cast<size_t>(picture.height), 0);
    rowPointers.resize(static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) rowPointers[y] = bytes.data() + rowBytes * y;
    png_read_image(png, rowPointers.data());
    // Passing nullptr reads to the end of the file without keeping any chunks that come after the
    // image.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool writePng(const std::string& path, int width, int height, int colourType, int bitDepth,
              const std::vector<uint8_t>& rows, const std::vector<uint32_t>& palette,
              bool interlaced) {
    // Only divisibility is checked. For example, 30 bytes with height 4 fails, while 30 with
    // height 3 gives 10-byte rows. The caller must size each row for the width, colour type and
    // depth.
    if (width <= 0 || height <= 0 || rows.size() % static_cast<size_t>(height) != 0) return false;
    const size_t rowBytes = rows.size() / static_cast<size_t>(height);
    std::vector<png_bytep> rowPointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rowPointers[y] = const_cast<png_bytep>(rows.data()) + rowBytes * y;
    }
    std::vector<png_color> entries;
    for (uint32_t colour : palette) {
        // Splits each 0x00RRGGBB entry into red, green and blue bytes; the casts drop the top
        // byte.
        entries.push_back({static_cast<png_byte>(colour >> 16), static_cast<png_byte>(colour >> 8),
                           static_cast<png_byte>(colour)});
    }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    PngFailure failure{};
    // The local PngFailure becomes libpng's error pointer, which is how onError finds where to
    // write the message.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Short-circuits past encode when either struct could not be created, so the write fails
    // without touching the file.
    bool ok =
        info != nullptr && encode(png, info, file, width, height, colourType, bitDepth, rowPointers,
                                  entries.data(), static_cast<int>(entries.size()), interlaced);
    png_destroy_write_struct(&png, &info);
    // fclose is always called, and its result counts, because flushing buffered bytes can fail
    // after libpng has finished.
    ok = std::fclose(file) == 0 && ok;
    // On any failure the partly written file is deleted, so no truncated PNG is left at the path.
    if (!ok) std::remove(path.c_str());
    return ok;
}

bool writePalettePng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& indices, const std::vector<uint32_t>& palette) {
    return writePng(path, width, height, PNG_COLOR_TYPE_PALETTE, 8, indices, palette);
}

bool writeGreyPng(const std::string& path, int width, int height,
                  const std::vector<uint8_t>& grey) {
    return writePng(path, width, height, PNG_COLOR_TYPE_GRAY, 8, grey);
}

bool writeTruecolourPng(const std::string& path, int width, int height,
                        const std::vector<uint32_t>& words) {
    // The words are packed row after row, so the stride equals the width.
    return writeFramePng(path, words.data(), width, height, width);
}

bool writeFramePng(const std::string& path, const uint32_t* frame, int width, int height,
                   int stride) {
    if (frame == nullptr || width <= 0 || height <= 0) return false;
    // A stride of 0 means rows are packed. A larger stride, such as 640 for a 320-wide view into a
    // wider buffer, skips the rest of each source row.
    if (stride == 0) stride = width;
    std::vector<uint8_t> rows;
    rows.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = frame + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // Writes the bytes in file order: bits 23–16 as red, 15–8 as green, 7–0 as blue. The
            // top byte is never read.
            rows.push_back(static_cast<uint8_t>(row[x] >> 16));
            rows.push_back(static_cast<uint8_t>(row[x] >> 8));
            rows.push_back(static_cast<uint8_t>(row[x]));
        }
    }
    return writePng(path, width, height, PNG_COLOR_TYPE_RGB, 8, rows);
}

bool readPng(const std::string& path, PngPicture& picture, std::string* error) {
    // The picture is reset first, so on any failure the caller is left with an empty picture
    // rather than stale data.
    picture = PngPicture{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (error != nullptr) *error = path + ": cannot be opened";
        return false;
    }
    PngFailure failure{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> bytes;
    std::vector<png_bytep> rowPointers;
    const bool ok = info != nullptr && decode(png, info, file, picture, bytes, rowPointers);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!ok) {
        // When the file opened but a libpng struct could not be created, failure.message is still
        // empty, and the error is just the path and a colon.
        if (error != nullptr) *error = path + ": " + failure.message;
        picture = PngPicture{};
        return false;
    }
    // After the transforms each pixel is exactly three bytes. For example, bytes 0x12 0x34 0x56
    // become 0x00123456.
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint8_t* p = bytes.data() + i * 3;
        picture.pixels[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    return true;
}

}  // namespace fixtures
