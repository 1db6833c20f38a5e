#include "assets/track_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/model_fixtures.h"
#include "support/nonregular_files.h"

namespace {

using fixtures::ScratchDir;

class Tracks : public ::testing::Test {
protected:
    // Writes the stream and reads it back with the diagnostics captured.
    std::vector<uint8_t> read(bool light, const std::vector<uint8_t>& stream, bool compressed,
                              std::string* printed = nullptr) {
        // The extension follows the loader: .3lz for light tracks and .3pz for camera tracks.
        const std::string path = dir.file(light ? "track.3lz" : "track.3pz");
        EXPECT_TRUE(fixtures::writeTrackFile(path, stream, compressed));
        return readPath(light, path, printed);
    }

    std::vector<uint8_t> readPath(bool light, const std::string& path,
                                  std::string* printed = nullptr) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Both loaders write their results into the fixture's keyCount and kind.
        std::vector<uint8_t> track = light ? assets::loadLightTrack(path.c_str(), keyCount, kind)
                                           : assets::loadCameraTrack(path.c_str(), keyCount, kind);
        const std::string text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "")
            << "standard output holds only the show's own messages";
        if (printed != nullptr) *printed = text;
        return track;
    }

    ScratchDir dir;
    // These start at values that no test expects, so a test can tell whether the loader wrote
    // them.
    uint32_t keyCount = 12345;
    uint8_t kind = 77;
};

std::vector<fixtures::CameraKey> someKeys(int count) {
    std::vector<fixtures::CameraKey> keys(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // Key k has eye x = 10k, target z = k / 8 and roll = -30k, so any field can be checked
        // from its key number.
        keys[k].eye = {10.0 * k, -2.5, 0.75};
        keys[k].target = {0, 1, k * 0.125};
        keys[k].roll = -30.0 * k;
    }
    return keys;
}

TEST_F(Tracks, CameraTrackIsItsKeysAsStoredCompressedOrPlain) {
    const std::vector<uint8_t> stream = fixtures::cameraTrackBytes(someKeys(3));
    for (bool compressed : {true, false}) {
        std::string printed;
        const std::vector<uint8_t> track = read(false, stream, compressed, &printed);
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(keyCount, 3u);
        // The returned track is the stream minus its 5-byte header, whether or not the file was
        // compressed.
        EXPECT_EQ(track, std::vector<uint8_t>(stream.begin() + 5, stream.end()));
        EXPECT_EQ(printed, "");
        // Key 2 starts 128 bytes in, and its first value is its eye x: 10 x 2 = 20.
        EXPECT_DOUBLE_EQ(model::readFixedPair(track.data() + 64 * 2), 20.0) << "key 2's eye x";
        // The roll sits 48 bytes into a 64-byte key, so this reads key 1's roll of -30.
        EXPECT_NEAR(model::readFixedPair(track.data() + 64 * 1 + 48), -30.0, 1e-9);
    }
}

TEST_F(Tracks, MatrixTrackKeysAre56Bytes) {
    std::vector<fixtures::MatrixKey> keys(2);
    keys[1].values[13] = 0.5f;
    const std::vector<uint8_t> stream = fixtures::matrixTrackBytes(keys, 1);
    const std::vector<uint8_t> track = read(false, stream, true);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(keyCount, 2u);
    // Two keys of 56 bytes each make 112 bytes.
    EXPECT_EQ(track.size(), 112u);

    // Any kind other than 0 has float keys.
    const std::vector<uint8_t> other = read(false, fixtures::matrixTrackBytes(keys, 9), false);
    EXPECT_EQ(kind, 9);
    EXPECT_EQ(other.size(), 112u);
}

struct ShortCase {
    const char* name;
    std::vector<uint8_t> stream;
    uint32_t wantKeys;
    size_t wantBytes;
    // An empty string means no line is expected. Otherwise each '\n'-ended line is expected with
    // the file prefix.
    const char* message;  // after "<file>: "; "" for none
};

TEST_F(Tracks, CameraTracksKeepOnlyTheWholeKeysTheyHold) {
    std::vector<uint8_t> threeAndAHalf = fixtures::cameraTrackBytes(someKeys(4), 5);
    // The header counts 5 keys but the data holds 3 whole keys plus half of the fourth. Only the 3
    // whole keys, 192 bytes, are kept.
    threeAndAHalf.resize(5 + 64 * 3 + 32);
    std::vector<fixtures::MatrixKey> floats(3);
    floats[1].values[4] = std::numeric_limits<float>::infinity();

    const ShortCase cases[] = {
        {"three and a half of five keys", threeAndAHalf, 3, 192,
         "holds 3 of the 5 keys its header counts\n"},
        {"header only", fixtures::trackHeader(0, 176), 0, 0,
         "holds 0 of the 176 keys its header counts\n"},
        {"a count beyond any track", fixtures::cameraTrackBytes(someKeys(2), 0xFFFFFFFF), 0, 0,
         "4294967295 keys are more than a camera track may hold (1048576)\n"},
        {"a large count with little data", fixtures::cameraTrackBytes(someKeys(2), 1000000), 2, 128,
         "holds 2 of the 1000000 keys its header counts\n"},
        {"a float key that is not finite", fixtures::matrixTrackBytes(floats, 1), 1, 56,
         "key 1 holds a number that is not finite\nholds 1 of the 3 keys its header counts\n"},
        {"an empty track", fixtures::trackHeader(0, 0), 0, 0, ""},
        {"longer than its header says", fixtures::cameraTrackBytes(someKeys(3), 2), 2, 128, ""},
    };
    for (const ShortCase& c : cases) {
        std::string printed;
        const std::vector<uint8_t> track = read(false, c.stream, true, &printed);
        EXPECT_EQ(keyCount, c.wantKeys) << c.name;
        EXPECT_EQ(track.size(), c.wantBytes) << c.name;
        // A header count of 1000000 would ask for 64 MB. The buffer must be sized by the keys
        // actually read, so it stays within 4 keys.
        EXPECT_LE(track.capacity(), 64 * 4u) << c.name << ": sized by the data, not the header";
        std::string want;
        // Splits the message at each '\n' and puts the file prefix before every line, since the
        // loader names the file on each line it prints.
        for (const char* line = c.message; *line != 0;) {
            const char* end = std::strchr(line, '\n');
            want += dir.file("track.3pz") + ": " + std::string(line, end + 1);
            line = end + 1;
        }
        EXPECT_EQ(printed, want) << c.name;
    }
}

TEST_F(Tracks, UnreadableOrHeaderlessFilesGiveAnEmptyTrack) {
    for (bool light : {false, true}) {
        const char* extension = light ? ".3lz" : ".3pz";
        std::vector<std::pair<std::string, std::string>> unreadable = {
            {dir.file(std::string("absent") + extension),
             "cannot open it: No such file or directory"}};
        for (const fixtures::SpecialFile& special : fixtures::specialFiles()) {
            const std::string path = dir.file(special.name + std::string(extension));
            ASSERT_TRUE(special.make(path)) << special.name;
            unreadable.emplace_back(path, special.described);
        }
        for (const auto& [path, message] : unreadable) {
            std::string printed;
            kind = 77;
            EXPECT_TRUE(readPath(light, path, &printed).empty()) << path;
            EXPECT_EQ(keyCount, 0u) << path;
            // The file could not be opened, so kind keeps the 77 set just before the read.
            EXPECT_EQ(kind, 77) << "no kind byte was read";
            EXPECT_EQ(printed, path + ": " + message + "\n");
        }

        std::string printed;
        // Three bytes are enough for the kind byte, 1, but not for the 4-byte count, so kind is
        // set while keyCount is 0.
        const std::vector<uint8_t> cut = {1, 9, 0};
        EXPECT_TRUE(read(light, cut, true, &printed).empty());
        EXPECT_EQ(keyCount, 0u);
        EXPECT_EQ(kind, 1);
        // Only the text from the first ": " onward is compared, because the prefix is the file's
        // path.
        EXPECT_EQ(printed.substr(printed.find(": ")), ": file is shorter than its header\n");
    }
}

TEST_F(Tracks, LightTrackDropsATrailingPartialRecord) {
    std::vector<uint8_t> stream = fixtures::trackHeader(0, 2);
    for (int i = 0; i < 100; ++i) stream.push_back(static_cast<uint8_t>(i));
    for (bool compressed : {true, false}) {
        std::string printed;
        const std::vector<uint8_t> track = read(true, stream, compressed, &printed);
        // The 100 data bytes hold two whole 48-byte records; the trailing 4 bytes are dropped.
        EXPECT_EQ(track, std::vector<uint8_t>(stream.begin() + 5, stream.begin() + 5 + 96));
        EXPECT_EQ(keyCount, 2u) << "the header's count is handed over as read";
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(printed, "");
    }
}

TEST_F(Tracks, LightTrackReadsRecordsWhateverTheCountSays) {
    const std::vector<fixtures::LightRecord> records = {
        {{1, 2, 3}, {0.5, 0.25, 0}}, {{-4, 5.5, 6}, {1, 1, 1}}, {{7, 8, 9}, {0, 0, 0.125}}};
    // The header counts 1 record but the file holds 3. All three are returned, and keyCount still
    // reports 1.
    const std::vector<uint8_t> track = read(true, fixtures::lightTrackBytes(0, 1, records), true);
    ASSERT_EQ(track.size(), 3u * 48);
    EXPECT_EQ(keyCount, 1u);
    // Record 1's first value sits 48 bytes in and its second 8 bytes later; record 0's value at 24
    // is the first of its colour.
    EXPECT_DOUBLE_EQ(model::readFixedPair(track.data() + 48), -4.0);
    EXPECT_NEAR(model::readFixedPair(track.data() + 48 + 8), 5.5, 1e-5);
    EXPECT_NEAR(model::readFixedPair(track.data() + 24), 0.5, 1e-5);

    std::string printed;
    // A header with no records gives an empty track. keyCount is 0 despite the header's 4.
    EXPECT_TRUE(read(true, fixtures::trackHeader(0, 4), true, &printed).empty());
    EXPECT_EQ(keyCount, 0u) << "nothing usable";
    EXPECT_EQ(printed, dir.file("track.3lz") + ": holds no light records\n");
}

TEST_F(Tracks, LightTrackStopsAtTheStagingLimit) {
    std::vector<uint8_t> stream = fixtures::trackHeader(0, 10001);
    // The 480000-byte limit holds exactly 10000 records of 48 bytes. The 3 records beyond it are
    // dropped, though keyCount keeps the header's 10001.
    stream.resize(5 + 480000 + 48 * 3, 0x11);
    std::string printed;
    const std::vector<uint8_t> track = read(true, stream, true, &printed);
    EXPECT_EQ(track.size(), 480000u);
    EXPECT_EQ(keyCount, 10001u);
    EXPECT_EQ(printed, dir.file("track.3lz") +
                           ": light records beyond the first 480000 bytes are ignored\n");

    // A file that ends exactly at the limit is read whole and prints no message.
    stream.resize(5 + 480000);
    EXPECT_EQ(read(true, stream, false, &printed).size(), 480000u);
    EXPECT_EQ(printed, "") << "exactly the limit is a whole track";
}

TEST_F(Tracks, DamagedCompressedDataKeepsWhatCameBeforeIt) {
    const std::vector<uint8_t> stream = fixtures::cameraTrackBytes(someKeys(40));
    const std::string path = dir.file("track.3pz");
    ASSERT_TRUE(fixtures::writeTrackFile(path, stream, true));
    std::vector<uint8_t> bytes = fixtures::readFileBytes(path);
    // Overwrites everything from the middle of the compressed file up to its last 8 bytes.
    for (size_t i = bytes.size() / 2; i < bytes.size() - 8; ++i) bytes[i] = 0xFF;
    ASSERT_TRUE(fixtures::writeFile(path, bytes));

    std::string printed;
    const std::vector<uint8_t> track = readPath(false, path, &printed);
    EXPECT_LT(keyCount, 40u);
    EXPECT_EQ(track.size(), keyCount * 64u);
    // rfind with start position 0 tests for a prefix: the message must begin with the file and
    // "damaged data (".
    EXPECT_EQ(printed.rfind(path + ": damaged data (", 0), 0u) << printed;
    // Every key kept matches the start of the original stream, so the keys that decoded before the
    // damage are intact.
    EXPECT_TRUE(std::equal(track.begin(), track.end(), stream.begin() + 5))
        << "the keys read are intact";
}

}  // namespace
