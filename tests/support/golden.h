#pragma once
// Golden frames: a table in the source tree of `key,sha256` rows (the SHA-256 of a frame's
// 0x00RRGGBB words, little-endian, as the frame lies in memory) with a reference PNG per row
// beside it for looking at. The table decides; the PNGs must agree with it.
//
// Setting LOCKSTEP_UPDATE_GOLDEN=1 turns every check into a write: the row takes the frame's
// hash (replaced where the key stands, appended otherwise) and the reference PNG is rewritten.
// On a mismatch the frame goes to <key>.actual.png and the reference to <key>.expected.png in
// the working directory, and the failure names both.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace golden {

struct Table {
    std::string csv;         // the table file
    std::string header;      // its first line, the names of the two columns
    std::string references;  // the folder of the reference PNGs, <key>.png
};

// True when LOCKSTEP_UPDATE_GOLDEN is 1.
bool updating();

// SHA-256 of `size` bytes as 64 lowercase hex digits.
std::string sha256Hex(const void* data, size_t size);

// The rows in file order; empty when the file is missing.
std::vector<std::pair<std::string, std::string>> readTable(const Table& table);

// Compares the frame with the row `key` (a gtest failure when it differs or is missing), or
// stores it there when updating.
void check(const Table& table, const std::string& key, const uint32_t* pixels, int width,
           int height);

// Every reference PNG decodes to the hash of its row (gtest failures name those that do not).
void checkReferences(const Table& table);

}  // namespace golden
