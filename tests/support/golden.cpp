/*
 * Checks rendered frames against a CSV table of SHA-256 hashes. check hashes the frame's raw
 * bytes, then either hands them to store, which rewrites the row and the reference PNG, or
 * compares them with the row and, on a mismatch, writes the actual and expected PNGs and adds a
 * gtest failure. checkReferences decodes each reference PNG and checks it against its row.
 * readTable is shared by all three and reads the file again on each call.
 */
#include "support/golden.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/png_io.h"

namespace golden {

namespace fs = std::filesystem;

bool updating() {
    const char* flag = std::getenv("LOCKSTEP_UPDATE_GOLDEN");
    // Only the exact string "1" enables updating; "true" or "yes" do not.
    return flag != nullptr && std::string(flag) == "1";
}

std::string sha256Hex(const void* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // On a digest failure the result is an empty string instead of 64 digits.
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble goes first, so byte 0xA3 becomes "a3".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0xF];
    }
    return hex;
}

std::vector<std::pair<std::string, std::string>> readTable(const Table& table) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::ifstream in(table.csv);
    std::string line;
    // The first line is dropped unread; a missing file fails this getline and the loop, leaving
    // rows empty.
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        // Each line is split at its first comma, and lines without one are skipped.
        if (comma != std::string::npos) rows.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    }
    return rows;
}

namespace {

std::string referencePath(const Table& table, const std::string& key) {
    return table.references + "/" + key + ".png";
}

void store(const Table& table, const std::string& key, const std::string& hash,
           const uint32_t* pixels, int width, int height) {
    // Read, modify, write: the order of the rows is kept, a new key is appended, and the header
    // comes from Table rather than from the old file.
    auto rows = readTable(table);
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&key](const auto& r) { return r.first == key; });
    if (row != rows.end()) {
        row->second = hash;
    } else {
        rows.emplace_back(key, hash);
    }
    std::ofstream out(table.csv);
    out << table.header << '\n';
    for (const auto& [name, value] : rows) out << name << ',' << value << '\n';
    out.close();
    // ASSERT_TRUE in this void helper returns only from store, so check also returns afterwards.
    ASSERT_TRUE(out) << "cannot write " << table.csv;
    fs::create_directories(table.references);
    ASSERT_TRUE(fixtures::writeFramePng(referencePath(table, key), pixels, width, height))
        << referencePath(table, key);
}

}  // namespace

void check(const Table& table, const std::string& key, const uint32_t* pixels, int width,
           int height) {
    // Four bytes per pixel, exactly as the words lie in memory: a 320 by 200 frame hashes 256000
    // bytes.
    const std::string hash =
        sha256Hex(pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (updating()) {
        store(table, key, hash, pixels, width, height);
        return;
    }
    const auto rows = readTable(table);
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&key](const auto& r) { return r.first == key; });
    // The check passes only when a row exists and holds the same hash.
    if (row != rows.end() && row->second == hash) return;
    const std::string actual = key + ".actual.png";
    const std::string expected = key + ".expected.png";
    // Both files go to the working directory; a failed copy of the reference is ignored, so a
    // missing PNG still leads to the failure message.
    fixtures::writeFramePng(actual, pixels, width, height);
    std::error_code ignored;
    fs::copy_file(referencePath(table, key), expected, fs::copy_options::overwrite_existing,
                  ignored);
    ADD_FAILURE() << key << ": the frame hashes to " << hash << ", " << table.csv << " holds "
                  << (row == rows.end() ? "no row for it" : row->second) << "; see "
                  << fs::absolute(actual).string() << " and " << fs::absolute(expected).string();
}

void checkReferences(const Table& table) {
    for (const auto& [key, hash] : readTable(table)) {
        fixtures::PngPicture picture;
        std::string error;
        if (!fixtures::readPng(referencePath(table, key), picture, &error)) {
            ADD_FAILURE() << error;
            continue;
        }
        // The decoded pixels are hashed with the same four bytes per word as check uses, so a PNG
        // agrees only if it decodes to the very words that were hashed.
        EXPECT_EQ(sha256Hex(picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t)),
                  hash)
            << referencePath(table, key) << " does not show the frame of its row";
    }
}

}  // namespace golden
