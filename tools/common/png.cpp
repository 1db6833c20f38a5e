/*
 * Writes 8-bit palette, grey or RGB pixels as PNG through one shared routine. The three public
 * functions differ only in colour type, bytes per pixel and whether a palette is passed. writePng
 * checks the buffer size, writes into path + ".part" and renames it over the target only after
 * libpng finishes and the close succeeds.
 */
#include "common/png.h"

#include <png.h>

#include <cstdio>

namespace gen {

namespace {

bool writePng(const std::string& path, int width, int height, int colourType, int bytesPerPixel,
              const std::vector<uint8_t>& data, const std::vector<uint32_t>* palette) {
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    // The buffer must hold exactly width * bytesPerPixel * height bytes: a 4 x 3 RGB picture needs
    // 36.
    if (width <= 0 || height <= 0 || data.size() != rowBytes * height) {
        std::fprintf(stderr, "%s: %d x %d picture with %zu bytes of pixels\n", path.c_str(), width,
                     height, data.size());
        return false;
    }
    // Written beside the target and renamed when complete, so a failed run never leaves a
    // truncated picture that a later build would take for a good one.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot open for writing\n", temporary.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is only created when the write struct exists, so the one check below handles
    // either failure.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        std::remove(temporary.c_str());
        std::fprintf(stderr, "%s: libpng could not be set up\n", path.c_str());
        return false;
    }
    // libpng reports errors by a longjmp to this point, so it must be set before any call that can
    // fail; every failure after it lands here, closes the file and removes the temporary.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(temporary.c_str());
        std::fprintf(stderr, "%s: libpng failed while writing\n", path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256] = {};
    if (palette) {
        // Colours past the end of the given palette stay zero, which is black; only the low 24
        // bits of each entry are used.
        for (size_t i = 0; i < 256 && i < palette->size(); ++i) {
            const uint32_t c = (*palette)[i];
            entries[i].red = static_cast<png_byte>(c >> 16);
            entries[i].green = static_cast<png_byte>(c >> 8);
            entries[i].blue = static_cast<png_byte>(c);
        }
        png_set_PLTE(png, info, entries, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows go out top to bottom, each rowBytes further into the row-major buffer.
        png_write_row(png, const_cast<png_bytep>(data.data() + rowBytes * y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "%s: write failed\n", path.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "%s: cannot move into place\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool writePngPalette(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& indices, const std::vector<uint32_t>& palette) {
    // More than 256 colours cannot be addressed by one-byte indices, and an empty palette is
    // refused.
    if (palette.empty() || palette.size() > 256) {
        std::fprintf(stderr, "%s: palette of %zu colours\n", path.c_str(), palette.size());
        return false;
    }
    return writePng(path, width, height, PNG_COLOR_TYPE_PALETTE, 1, indices, &palette);
}

bool writePngGrey(const std::string& path, int width, int height,
                  const std::vector<uint8_t>& levels) {
    return writePng(path, width, height, PNG_COLOR_TYPE_GRAY, 1, levels, nullptr);
}

bool writePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    return writePng(path, width, height, PNG_COLOR_TYPE_RGB, 3, rgb, nullptr);
}

}  // namespace gen
