/// @file
/// @brief For the GL tests: a picture compared with its baseline in tests/data/pictures, within a tolerance.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "kv248/texture/Picture.h"

namespace kv248::test {

/// Compares an RGB picture with its baseline in tests/data/pictures: at most 0.5% of the pixels may
/// differ by more than 24 in a channel (what another rasteriser's rounding
/// moves). A failing comparison keeps the picture and an image of where it
/// differs (red) in KV248_PICTURE_OUTPUT_DIR and says where;
/// KV248_UPDATE_PICTURES=1 writes the baseline instead.
inline void expectLikeBaseline(const std::string& name, const kv248::Picture& actual)
{
    const std::string baseline = std::string(KV248_TEST_DATA_DIR) + "/pictures/" + name + ".png";
    std::string error;
    if (const char* update = std::getenv("KV248_UPDATE_PICTURES"); update && std::string(update) == "1") {
        ASSERT_TRUE(actual.savePng(baseline, error)) << error;
        return;
    }
    kv248::Picture expected;
    std::string readError;
    const bool read = expected.read(baseline, &readError);
    const bool sameSize = read && expected.channels == 3 && actual.channels == 3 && expected.width == actual.width &&
                          expected.height == actual.height;
    kv248::Picture difference = actual;
    int differing = 0;
    if (sameSize) {
        for (std::size_t i = 0; i < actual.bytes.size(); i += 3) {
            int most = 0;
            for (std::size_t c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(actual.bytes[i + c]) - int(expected.bytes[i + c])));
            // Red where they differ, the baseline dimmed where they agree.
            const bool differs = most > 24;
            differing += differs;
            for (std::size_t c = 0; c < 3; ++c)
                difference.bytes[i + c] = differs ? (c == 0 ? 255 : 0) : std::uint8_t(expected.bytes[i + c] / 3);
        }
    }
    const bool like = sameSize && differing * 200 <= actual.width * actual.height;
    const std::filesystem::path out(KV248_PICTURE_OUTPUT_DIR);
    const std::string kept = (out / (name + ".png")).string();
    const std::string diff = (out / (name + ".diff.png")).string();
    std::error_code ignored;
    if (like) {
        // What an earlier failure kept is no longer the news.
        std::filesystem::remove(kept, ignored);
        std::filesystem::remove(diff, ignored);
        return;
    }
    std::filesystem::create_directories(out, ignored);
    EXPECT_TRUE(actual.savePng(kept, error)) << error;
    if (sameSize) {
        EXPECT_TRUE(difference.savePng(diff, error)) << error;
    }
    ADD_FAILURE() << name << ": the picture is not its baseline " << baseline << " ("
                  << (read ? std::to_string(differing) + " pixels differ" : "unreadable: " + readError)
                  << "); it is kept as " << kept << (sameSize ? ", where it differs in red in " + diff : "");
}

} // namespace kv248::test
