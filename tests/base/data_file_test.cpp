// Reading data files: regular files only, never waiting on one, and never more than the limit.
#include "base/data_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/model_fixtures.h"
#include "support/nonregular_files.h"

namespace {

using base::FileStatus;

// Fills byte i with i*7 kept to its low eight bits (byte 37 holds 259 - 256 = 3), so neighbouring
// bytes differ and a misplaced block shows up as a mismatch.
std::vector<uint8_t> counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

TEST(DataFile, WholeFilesUpToTheLimit) {
    fixtures::ScratchDir dir;
    struct Case {
        const char* name;
        size_t size;
        off_t sparseSize;  // 0: the file holds `size` bytes; else extended to this, sparse
        size_t limit;
        FileStatus want;
    } const cases[] = {
        {"empty", 0, 0, 100, FileStatus::Ok},
        {"below the limit", 99, 0, 100, FileStatus::Ok},
        {"at the limit", 100, 0, 100, FileStatus::Ok},
        {"one byte past it", 101, 0, 100, FileStatus::TooLarge},
        {"several read blocks", 200000, 0, 200000, FileStatus::Ok},
        {"gigabytes, refused by size before a byte is read", 16, off_t{3} << 30, 1 << 20,
         FileStatus::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::vector<uint8_t> written = counting(c.size);
        ASSERT_TRUE(fixtures::writeFile(path, written));
        if (c.sparseSize != 0) {
            // Extending with truncate adds no written blocks, so the file's size reads as 3 GiB
            // while only 16 bytes were written; a read refused by size never touches them.
            ASSERT_EQ(truncate(path.c_str(), c.sparseSize), 0);
        }
        // Seeded with junk so that an Ok result must replace it, not append to it, and a refusal
        // must leave the vector empty.
        std::vector<uint8_t> bytes = {1, 2, 3};
        std::string why;
        EXPECT_EQ(base::readDataFile(path.c_str(), c.limit, bytes, why), c.want);
        if (c.want == FileStatus::Ok) {
            EXPECT_EQ(bytes, written);
        } else {
            EXPECT_TRUE(bytes.empty());
            // With limit 100 this is "it is larger than 100 bytes".
            EXPECT_EQ(why, "it is larger than " + std::to_string(c.limit) + " bytes");
        }
        unlink(path.c_str());
    }
}

TEST(DataFile, WhatCannotBeReadSaysWhy) {
    fixtures::ScratchDir dir;
    std::vector<uint8_t> bytes;
    std::string why;
    EXPECT_EQ(base::readDataFile(dir.file("absent").c_str(), 100, bytes, why),
              FileStatus::CannotOpen);
    // The reason is the system's message for the failed open.
    EXPECT_EQ(why, "No such file or directory");
    // A FIFO without a writer would hold a plain open() for ever: the call returning at all is
    // half of this case.
    for (const fixtures::SpecialFile& special : fixtures::specialFiles()) {
        const std::string path = dir.file(special.name);
        // bytes and why carry over from the case before, so each check sees a freshly written
        // reason.
        ASSERT_TRUE(special.make(path)) << special.name;
        EXPECT_EQ(base::readDataFile(path.c_str(), 100, bytes, why), FileStatus::NotRegular)
            << special.name;
        EXPECT_EQ(why, special.described);
    }
}

TEST(DataFile, ReadUpToAppendsAndStopsAtTheEnd) {
    fixtures::ScratchDir dir;
    const std::string path = dir.file("data");
    const std::vector<uint8_t> written = counting(100000);
    ASSERT_TRUE(fixtures::writeFile(path, written));
    base::DataFile file;
    std::string why;
    ASSERT_EQ(base::openDataFile(path.c_str(), file, why), FileStatus::Ok);
    // The size is known once the file is open, before anything is read.
    EXPECT_EQ(file.size, written.size());
    std::vector<uint8_t> bytes;
    ASSERT_EQ(base::readUpTo(file, 80, bytes, why), FileStatus::Ok);
    EXPECT_EQ(bytes, std::vector<uint8_t>(written.begin(), written.begin() + 80));
    // Asks for 1 GiB but gets only the 99920 bytes left after the first 80, appended to them.
    ASSERT_EQ(base::readUpTo(file, size_t{1} << 30, bytes, why), FileStatus::Ok);
    EXPECT_EQ(bytes, written) << "the rest, however much was asked for";
    // A capacity under 1 MiB shows the buffer grows with the data read, not with the amount asked
    // for.
    EXPECT_LT(bytes.capacity(), size_t{1} << 20) << "nothing is allocated before data arrives";
}

}  // namespace
