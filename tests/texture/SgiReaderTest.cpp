// SGI images through Picture::read: the samples other encoders wrote
// (tests/data/texture, made by make_sgi_samples.py) against the picture they
// were given, the kinds no encoder here writes (grey and alpha, 16-bit
// run-length encoded) built in the test, and damaged files, which load
// nothing and allocate nothing for the picture their header claims.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "TextureFiles.h"
#include "kv248/texture/ImageFileReader.h"
#include "kv248/texture/Picture.h"
#include "kv248/texture/SgiReader.h"

namespace kv248::test {
namespace {

const std::string dataDir = std::string(KV248_TEST_DATA_DIR) + "/texture/";

// --- The encoders' samples ---------------------------------------------------

// What make_sgi_samples.py gave the encoders: channel `channel` at column x
// of row y, row 0 the bottom one.
int sgiSampleValue(int x, int y, int channel)
{
    if (x < 20)
        return (40 * y + 50 * channel + 7) & 0xff;
    return (13 * x + 29 * y + 71 * channel + 3) & 0xff;
}

constexpr int sampleWidth = 37;
constexpr int sampleHeight = 5;

struct Sample {
    const char* name;
    const char* file;
    int fileChannels; // grey 1, RGB 3, RGBA 4
};

class SgiSampleTest : public ::testing::TestWithParam<Sample> {};

// The picture as the encoder was given it: grey as grey red, green and blue.
void expectSamplePixels(const Picture& picture, int fileChannels)
{
    ASSERT_EQ(picture.width, sampleWidth);
    ASSERT_EQ(picture.height, sampleHeight);
    ASSERT_EQ(picture.channels, fileChannels == 4 ? 4 : 3);
    for (int y = 0; y < sampleHeight; ++y)
        for (int x = 0; x < sampleWidth; ++x)
            for (int c = 0; c < picture.channels; ++c) {
                const int expected = sgiSampleValue(x, y, fileChannels == 1 ? 0 : c);
                ASSERT_EQ(picture.pixel(x, y)[c], expected) << "x " << x << ", y " << y << ", channel " << c;
            }
}

TEST_P(SgiSampleTest, decodesWhatTheEncoderWasGivenFromAFileAndFromBytesWhateverTheName)
{
    const std::string path = dataDir + GetParam().file;
    Picture fromFile;
    std::string why;
    ASSERT_TRUE(fromFile.read(path, &why)) << why;
    expectSamplePixels(fromFile, GetParam().fileChannels);

    // The magic number tells the reader, not the name: a map named .png or
    // .tga that holds an SGI image is read as one.
    const Bytes bytes = readFile(path);
    for (const char* name : {"sky.rgb", "SKY.BW", "map.png", "map.tga", "noextension"}) {
        Picture fromBytes;
        ASSERT_TRUE(fromBytes.read(bytes.data(), bytes.size(), name, &why)) << name << ": " << why;
        EXPECT_EQ(fromBytes.bytes, fromFile.bytes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, SgiSampleTest,
    ::testing::Values(Sample{"pillowGreyVerbatim", "pillow-grey.sgi", 1},
                      Sample{"pillowRgbVerbatim", "pillow-rgb.sgi", 3},
                      Sample{"pillowRgbaVerbatim", "pillow-rgba.sgi", 4},
                      Sample{"magickGreyRunLength", "magick-grey-rle.sgi", 1},
                      Sample{"magickRgbRunLength", "magick-rgb-rle.sgi", 3},
                      Sample{"magickRgbaRunLength", "magick-rgba-rle.sgi", 4},
                      // Each 8-bit value v written as v × 257: rounded back to v.
                      Sample{"magickRgb16BitVerbatim", "magick-rgb-16.sgi", 3}),
    [](const ::testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

// --- Files built here ----------------------------------------------------------

void putBig16(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    bytes[offset] = std::uint8_t(value >> 8);
    bytes[offset + 1] = std::uint8_t(value);
}

void putBig32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    putBig16(bytes, offset, value >> 16);
    putBig16(bytes, offset + 2, value & 0xffff);
}

std::uint32_t big32At(const Bytes& bytes, std::size_t offset)
{
    return std::uint32_t(bytes[offset]) << 24 | std::uint32_t(bytes[offset + 1]) << 16
           | std::uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

void appendValue(Bytes& out, std::uint32_t value, int bytesPerValue)
{
    if (bytesPerValue == 2)
        out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

// An SGI image's values, as a file stores them: channel by channel, each
// bottom row first.
struct SgiImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    int bytesPerValue = 1;
    int dimension = 3;
    std::vector<std::uint32_t> values; // [(channel × height + y) × width + x]

    std::uint32_t at(int x, int y, int c) const { return values[(std::size_t(c) * height + y) * width + x]; }
};

SgiImage image(int width, int height, int channels, int bytesPerValue, std::uint32_t (*value)(int, int, int))
{
    SgiImage made{width, height, channels, bytesPerValue, 3, {}};
    for (int c = 0; c < channels; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                made.values.push_back(value(x, y, c));
    return made;
}

Bytes header(const SgiImage& image, bool compressed)
{
    Bytes bytes(detail::sgiHeaderSize, 0);
    putBig16(bytes, 0, 474);
    bytes[2] = compressed ? 1 : 0;
    bytes[3] = std::uint8_t(image.bytesPerValue);
    putBig16(bytes, 4, std::uint32_t(image.dimension));
    putBig16(bytes, 6, std::uint32_t(image.width));
    putBig16(bytes, 8, std::uint32_t(image.height));
    putBig16(bytes, 10, std::uint32_t(image.channels));
    putBig32(bytes, 16, image.bytesPerValue == 2 ? 65535 : 255);
    return bytes;
}

Bytes verbatim(const SgiImage& image)
{
    Bytes bytes = header(image, false);
    for (std::uint32_t value : image.values)
        appendValue(bytes, value, image.bytesPerValue);
    return bytes;
}

// One row's runs: a value seen three times or more in a row is repeated,
// the others are copied; at most 127 values a run; a count of 0 ends it.
Bytes runs(const std::uint32_t* row, int width, int bytesPerValue)
{
    Bytes out;
    int x = 0;
    const auto repeats = [&](int from) {
        int n = 1;
        while (from + n < width && n < 127 && row[from + n] == row[from])
            ++n;
        return n;
    };
    while (x < width) {
        const int same = repeats(x);
        if (same >= 3) {
            appendValue(out, std::uint32_t(same), bytesPerValue);
            appendValue(out, row[x], bytesPerValue);
            x += same;
            continue;
        }
        int literal = 0;
        while (x + literal < width && literal < 127 && repeats(x + literal) < 3)
            ++literal;
        appendValue(out, 0x80u | std::uint32_t(literal), bytesPerValue);
        for (int i = 0; i < literal; ++i)
            appendValue(out, row[x + i], bytesPerValue);
        x += literal;
    }
    appendValue(out, 0, bytesPerValue);
    return out;
}

// A run-length encoded file: the header, the start and length tables, then
// every row's runs in table order.
Bytes runLength(const SgiImage& image)
{
    Bytes bytes = header(image, true);
    const std::size_t rows = std::size_t(image.height) * std::size_t(image.channels);
    const std::size_t tables = bytes.size();
    bytes.resize(tables + 8 * rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const Bytes row = runs(&image.values[i * std::size_t(image.width)], image.width, image.bytesPerValue);
        putBig32(bytes, tables + 4 * i, std::uint32_t(bytes.size()));
        putBig32(bytes, tables + 4 * (rows + i), std::uint32_t(row.size()));
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

// The 8-bit value Picture should hold for a stored one.
int eightBits(std::uint32_t value, int bytesPerValue)
{
    return bytesPerValue == 1 ? int(value) : int((value * 255 + 32767) / 65535);
}

void expectPixels(const Picture& picture, const SgiImage& image)
{
    ASSERT_EQ(picture.width, image.width);
    ASSERT_EQ(picture.height, image.height);
    const bool alpha = image.channels == 2 || image.channels == 4;
    ASSERT_EQ(picture.channels, alpha ? 4 : 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < picture.channels; ++c) {
                // Grey fills red, green and blue; with alpha, alpha is its second channel.
                const int from = image.channels >= 3 ? c : (c == 3 ? 1 : 0);
                ASSERT_EQ(picture.pixel(x, y)[c], eightBits(image.at(x, y, from), image.bytesPerValue))
                    << "x " << x << ", y " << y << ", channel " << c;
            }
}

Picture readBytes(const Bytes& bytes, std::string* why = nullptr)
{
    Picture picture;
    picture.read(bytes.data(), bytes.size(), "map.rgb", why);
    return picture;
}

// Runs and single values alike, distinct in every channel.
std::uint32_t eightBitValue(int x, int y, int c)
{
    return x < 9 ? std::uint32_t(30 * y + 60 * c + 1) & 0xff : std::uint32_t(7 * x + 11 * y + 97 * c) & 0xff;
}

// Values where rounding and the high byte part, and each boundary of the rounding.
std::uint32_t sixteenBitValue(int x, int y, int c)
{
    static const std::uint32_t edges[] = {0x0000, 0x0080, 0x0081, 0x00ff, 0x7fff, 0x8000,
                                          0x807f, 0xff00, 0xff7f, 0xff80, 0xffff, 0x1234};
    return x < 5 ? 0x4242 + std::uint32_t(y + c) : edges[(x + 3 * y + 5 * c) % 12];
}

struct BuiltCase {
    const char* name;
    int channels;
    int bytesPerValue;
    bool compressed;
};

class SgiBuiltTest : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(SgiBuiltTest, decodesEveryPixelOfTheValuesItWasBuiltFrom)
{
    const BuiltCase& kind = GetParam();
    const SgiImage built = image(23, 4, kind.channels, kind.bytesPerValue,
                                 kind.bytesPerValue == 1 ? eightBitValue : sixteenBitValue);
    std::string why;
    const Picture picture = readBytes(kind.compressed ? runLength(built) : verbatim(built), &why);
    ASSERT_FALSE(picture.empty()) << why;
    expectPixels(picture, built);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SgiBuiltTest,
                         ::testing::Values(BuiltCase{"greyAlphaVerbatim", 2, 1, false},
                                           BuiltCase{"greyAlphaRunLength", 2, 1, true},
                                           BuiltCase{"grey16BitRunLength", 1, 2, true},
                                           BuiltCase{"greyAlpha16BitRunLength", 2, 2, true},
                                           BuiltCase{"rgb16BitRunLength", 3, 2, true},
                                           BuiltCase{"rgba16BitRunLength", 4, 2, true},
                                           BuiltCase{"rgba16BitVerbatim", 4, 2, false}),
                         [](const ::testing::TestParamInfo<BuiltCase>& info) { return std::string(info.param.name); });

TEST(SgiReaderTest, sixteenBitValuesAreRoundedNotCut)
{
    SgiImage grey = image(6, 1, 1, 2, [](int, int, int) { return 0u; });
    grey.values = {0x00ff, 0x0080, 0x0081, 0x7fff, 0x8000, 0xff00};
    const Picture picture = readBytes(runLength(grey));
    ASSERT_EQ(picture.width, 6);
    const int expected[] = {1, 0, 1, 127, 128, 254}; // the high byte would give 0, 0, 0, 127, 128, 255
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(picture.pixel(x, 0)[0], expected[x]) << "x " << x;
}

TEST(SgiReaderTest, oneDimensionalImagesAreOneRowOfGreyWhateverTheirOtherSizes)
{
    SgiImage row = image(9, 1, 1, 1, eightBitValue);
    row.dimension = 1;
    Bytes bytes = verbatim(row);
    putBig16(bytes, 8, 7); // a height and channels the dimension overrides
    putBig16(bytes, 10, 3);
    const Picture picture = readBytes(bytes);
    ASSERT_FALSE(picture.empty());
    expectPixels(picture, row);
}

TEST(SgiReaderTest, rowsMaySharePaddedOrUnendedBytes)
{
    // Every row of every channel points at one row's bytes, as encoders
    // that merge equal rows write.
    SgiImage flat = image(40, 6, 3, 1, [](int x, int, int c) { return std::uint32_t(x / 4 * 20 + c); });
    Bytes shared = header(flat, true);
    const std::size_t rows = 6 * 3;
    shared.resize(shared.size() + 8 * rows);
    for (int c = 0; c < 3; ++c) {
        // Each channel's rows share its first row's runs.
        const Bytes run = runs(&flat.values[std::size_t(c) * 6 * 40], 40, 1);
        const std::uint32_t start = std::uint32_t(shared.size());
        shared.insert(shared.end(), run.begin(), run.end());
        for (int y = 0; y < 6; ++y) {
            putBig32(shared, detail::sgiHeaderSize + 4 * (std::size_t(c) * 6 + y), start);
            putBig32(shared, detail::sgiHeaderSize + 4 * (rows + std::size_t(c) * 6 + y), std::uint32_t(run.size()));
        }
    }
    expectPixels(readBytes(shared), flat);

    // A row that fills without its closing count, and a length that says
    // more than the runs use, both read.
    Bytes loose = runLength(flat);
    const std::size_t lastLength = detail::sgiHeaderSize + 4 * (2 * rows - 1);
    loose.pop_back(); // the last row's closing 0
    putBig32(loose, lastLength, big32At(loose, lastLength) - 1);
    expectPixels(readBytes(loose), flat);
    const std::size_t firstLength = detail::sgiHeaderSize + 4 * rows;
    putBig32(loose, firstLength, big32At(loose, firstLength) + 100);
    loose.insert(loose.end(), 100, 0xee);
    expectPixels(readBytes(loose), flat);
}

// --- Damaged files -------------------------------------------------------------

// A small run-length encoded RGB file of 10 × 3 pixels and what is done to it.
struct Damage {
    const char* name;
    void (*damage)(Bytes& bytes);
};

constexpr int damagedWidth = 10;
constexpr int damagedHeight = 3;
constexpr std::size_t damagedRows = damagedHeight * 3;
constexpr std::size_t startAt(std::size_t entry) { return detail::sgiHeaderSize + 4 * entry; }
constexpr std::size_t lengthAt(std::size_t entry) { return detail::sgiHeaderSize + 4 * (damagedRows + entry); }

Bytes damagedBase()
{
    return runLength(image(damagedWidth, damagedHeight, 3, 1, eightBitValue));
}

// Replaces the last row of the last channel, whose end is the picture's
// end, with these bytes at the file's end: a run past that row would write
// past the picture.
void replaceLastRow(Bytes& bytes, const Bytes& row)
{
    putBig32(bytes, startAt(damagedRows - 1), std::uint32_t(bytes.size()));
    putBig32(bytes, lengthAt(damagedRows - 1), std::uint32_t(row.size()));
    bytes.insert(bytes.end(), row.begin(), row.end());
}

class SgiDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(SgiDamageTest, loadsNothingAndSaysSo)
{
    Bytes bytes = damagedBase();
    ASSERT_FALSE(readBytes(bytes).empty());
    GetParam().damage(bytes);
    std::string why;
    Picture picture;
    EXPECT_FALSE(picture.read(bytes.data(), bytes.size(), "map.rgb", &why));
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(picture.channels, 0);
    EXPECT_EQ(why, "not an image this toolkit reads");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SgiDamageTest,
    ::testing::Values(
        Damage{"justTheMagic", [](Bytes& b) { b.resize(2); }},
        Damage{"headerCutShort", [](Bytes& b) { b.resize(detail::sgiHeaderSize - 1); }},
        Damage{"tablesCutShort", [](Bytes& b) { b.resize(lengthAt(damagedRows - 1) + 2); }},
        Damage{"storageNeitherVerbatimNorRunLength", [](Bytes& b) { b[2] = 2; }},
        Damage{"noBytesAValue", [](Bytes& b) { b[3] = 0; }},
        Damage{"threeBytesAValue", [](Bytes& b) { b[3] = 3; }},
        Damage{"dimensionZero", [](Bytes& b) { putBig16(b, 4, 0); }},
        Damage{"dimensionFour", [](Bytes& b) { putBig16(b, 4, 4); }},
        Damage{"noChannels", [](Bytes& b) { putBig16(b, 10, 0); }},
        Damage{"fiveChannels", [](Bytes& b) { putBig16(b, 10, 5); }},
        Damage{"widthZero", [](Bytes& b) { putBig16(b, 6, 0); }},
        Damage{"heightZero", [](Bytes& b) { putBig16(b, 8, 0); }},
        Damage{"tableOffsetPastTheEnd", [](Bytes& b) { putBig32(b, startAt(4), std::uint32_t(b.size() + 1)); }},
        Damage{"tableOffsetFarPastTheEnd", [](Bytes& b) { putBig32(b, startAt(damagedRows - 1), 0xffffffff); }},
        Damage{"rowBytesRunPastTheEnd", [](Bytes& b) { putBig32(b, lengthAt(damagedRows - 1), 0xfffffff0); }},
        Damage{"rowLengthZero", [](Bytes& b) { putBig32(b, lengthAt(1), 0); }},
        Damage{"runPastTheRow",
               [](Bytes& b) { replaceLastRow(b, {5, 1, 0x80 | 6, 1, 2, 3, 4, 5, 6, 0}); }}, // 5 + 6 of 10
        Damage{"repeatPastTheRow", [](Bytes& b) { replaceLastRow(b, {0x7f, 9, 0}); }},
        Damage{"zeroLengthRunBeforeTheRowIsFull", [](Bytes& b) { replaceLastRow(b, {4, 9, 0, 6, 9, 0}); }},
        Damage{"zeroLengthLiteralBeforeTheRowIsFull", [](Bytes& b) { replaceLastRow(b, {0x80, 4, 9, 0}); }},
        Damage{"literalPastTheRowsBytes", [](Bytes& b) { replaceLastRow(b, {0x80 | 10, 1, 2, 3}); }},
        Damage{"repeatWithoutItsValue", [](Bytes& b) { replaceLastRow(b, {0x0a}); }},
        Damage{"rowCutShort", [](Bytes& b) {
                   // The right runs, but the length stops after the first.
                   replaceLastRow(b, {3, 1, 7, 2, 0});
                   putBig32(b, lengthAt(damagedRows - 1), 2);
               }},
        Damage{"verbatimOneByteShort",
               [](Bytes& b) {
                   b = verbatim(image(damagedWidth, damagedHeight, 3, 1, eightBitValue));
                   b.pop_back();
               }},
        Damage{"verbatim16BitOneByteShort", [](Bytes& b) {
                   b = verbatim(image(damagedWidth, damagedHeight, 4, 2, sixteenBitValue));
                   b.pop_back();
               }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Header-only files that claim a huge picture: refused before any pixel is
// allocated, verbatim or not.
struct Claim {
    const char* name;
    int width;
    int height;
    int channels;
    bool compressed;
};

class SgiClaimTest : public ::testing::TestWithParam<Claim> {};

TEST_P(SgiClaimTest, isRefusedFromTheHeaderWithoutAllocatingThePicture)
{
    const Claim& claim = GetParam();
    SgiImage empty;
    empty.width = claim.width;
    empty.height = claim.height;
    empty.channels = claim.channels;
    Bytes bytes = header(empty, claim.compressed);
    bytes.resize(bytes.size() + 4096, 0); // some tables or pixels, far fewer than claimed
    const instrument::PeakAllocationScope scope;
    EXPECT_TRUE(readBytes(bytes).empty());
    EXPECT_LT(scope.peakBytes(), 1 << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, SgiClaimTest,
    ::testing::Values(Claim{"widestSide", 65535, 1, 1, false},        // past maxImageDimension
                      Claim{"tallestSide", 1, 65535, 1, true},        // past maxImageDimension
                      Claim{"mostPixels", 16384, 16384, 4, true},     // past maxImagePixels
                      Claim{"morePictureThanTheFile", 8192, 8192, 4, true}, // 256 MiB from 4.5 KiB
                      // Within the bound, but the file cannot hold its pixels or its row tables.
                      Claim{"verbatimShorterThanItsPixels", 2048, 2048, 3, false},
                      Claim{"tablesLongerThanTheFile", 1024, 4096, 4, true}),
    [](const ::testing::TestParamInfo<Claim>& info) { return std::string(info.param.name); });

TEST(SgiReaderTest, picturesUpToAThousandTimesTheirFilePlusSixteenMegabytesLoad)
{
    // 16384 × 512 grey rows that share one row's runs become 24 MiB of red,
    // green and blue: 1024 × 8192 bytes + 16 MiB exactly, from a file
    // padded to 8192 bytes.
    const auto atSize = [](std::size_t size) {
        SgiImage grey;
        grey.width = 16384;
        grey.height = 512;
        grey.channels = 1;
        Bytes bytes = header(grey, true);
        const std::size_t tables = bytes.size();
        bytes.resize(tables + 8 * 512);
        const std::vector<std::uint32_t> row(16384, 77);
        const Bytes run = runs(row.data(), 16384, 1);
        for (std::size_t y = 0; y < 512; ++y) {
            putBig32(bytes, tables + 4 * y, std::uint32_t(tables + 8 * 512));
            putBig32(bytes, tables + 4 * (512 + y), std::uint32_t(run.size()));
        }
        bytes.insert(bytes.end(), run.begin(), run.end());
        bytes.resize(size, 0);
        return bytes;
    };
    const Bytes atTheBound = atSize(8192);
    detail::MemorySource source(atTheBound.data(), atTheBound.size());
    const detail::ImagePixels image = detail::readSgi(source);
    ASSERT_TRUE(image.loaded);
    EXPECT_EQ(image.width, 16384);
    EXPECT_EQ(image.height, 512);
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.pixels[3 * 16384 * 512 - 1], 77);
    // The picture is followed by the zeros the mipmap build may read.
    for (std::size_t i = 0; i < detail::uploadSlack; ++i)
        EXPECT_EQ(image.pixels[3 * 16384 * 512 + i], 0);

    // One byte less of file, and the same picture is refused from its header.
    const Bytes oneShort = atSize(8191);
    detail::MemorySource refusedSource(oneShort.data(), oneShort.size());
    const instrument::PeakAllocationScope scope;
    EXPECT_FALSE(detail::readSgi(refusedSource).loaded);
    EXPECT_LT(scope.peakBytes(), 1 << 20);
}

} // namespace
} // namespace kv248::test
