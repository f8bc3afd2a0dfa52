/*
 * Builds the byte-exact TGA and BMP files, the expected texels and the OpenGL state readings that
 * the texture tests compare against. File builders and texel builders draw on the same byte
 * pattern, so an expected result is computed from pixel positions instead of being read back from
 * a loader. Files go to disk through a temporary directory that is deleted with its object. The
 * named-pipe watcher runs a second thread that shares flags with the test under a mutex. The
 * OpenGL helpers work on the currently bound 2D texture.
 */
#include "TextureFiles.h"

#include <GL/glu.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

namespace kv248::test {

namespace fs = std::filesystem;

// create_directory returns false when the name already exists, so the loop then draws another one
// and a directory is never shared. After 100 failed attempts path_ stays empty.
TempDir::TempDir()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        static const char digits[] = "0123456789abcdef";
        std::string name = "kv248-texture-";
        for (int i = 0; i < 16; ++i)
            name += digits[random() % 16];
        std::error_code error;
        if (fs::create_directory(base / name, error))
            path_ = (base / name).string();
    }
}

TempDir::~TempDir()
{
    std::error_code error;
    // With an empty path_ there is nothing to delete. The error_code overload reports failure
    // without throwing from the destructor.
    if (!path_.empty())
        fs::remove_all(path_, error);
}

// Missing parent directories are created and an existing file is replaced, so a test can rewrite a
// path between two loads. The stream closes on return, before the caller can open the file.
std::string TempDir::write(const std::string& relative, const Bytes& bytes) const
{
    const fs::path file = fs::path(path_) / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file.string();
}

// The sum wraps modulo 256. Blue and red of a pixel differ by 122, so a missed swap shows: pixel 1
// has 18 in channel 0 and 140 in channel 2.
std::uint8_t patternByte(int pixel, int channel)
{
    return std::uint8_t(pixel * 7 + channel * 61 + 11);
}

Bytes tgaFile(int width, int height, int bits)
{
    Bytes file(18, 0);
    file[2] = 2;
    put16(file, 12, std::uint16_t(width));
    put16(file, 14, std::uint16_t(height));
    file[16] = std::uint8_t(bits);
    const int channels = bits / 8;
    for (int p = 0; p < width * height; ++p)
        for (int c = 0; c < channels; ++c)
            file.push_back(patternByte(p, c));
    return file;
}

Bytes tgaTexels(int width, int height, int bits)
{
    const int channels = bits / 8;
    static const int fromFile[4] = {2, 1, 0, 3}; // red, green, blue, alpha from blue, green, red, alpha
    Bytes texels;
    for (int p = 0; p < width * height; ++p)
        for (int c = 0; c < channels; ++c)
            texels.push_back(patternByte(p, fromFile[c]));
    return texels;
}

// imageSizeField is stored as given and never checked against pixelArea, which lets a test claim
// more or fewer bytes than the file holds.
Bytes bmpFile(int width, int height, const Bytes& pixelArea, std::uint32_t imageSizeField)
{
    Bytes file(54 + pixelArea.size(), 0);
    std::copy(pixelArea.begin(), pixelArea.end(), file.begin() + 54);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, std::uint32_t(54 + pixelArea.size()));
    put32(file, 10, 54);
    put32(file, 14, 40);
    put32(file, 18, std::uint32_t(width));
    put32(file, 22, std::uint32_t(height));
    put16(file, 26, 1);
    put16(file, 28, 24);
    put32(file, 34, imageSizeField);
    return file;
}

Bytes bmpPixelArea(int width, int height)
{
    // Rounds a row up to a multiple of 4: width 2 gives (6 + 3) / 4 * 4 = 8, width 3 gives 12. The
    // extra bytes keep the zeros they were created with.
    const int stride = (width * 3 + 3) / 4 * 4;
    Bytes area(std::size_t(stride) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                area[std::size_t(y * stride + x * 3 + c)] = patternByte(y * width + x, c);
    return area;
}

Bytes bmpTexels(int width, int height, Bytes area)
{
    const std::size_t stride = std::size_t(width * 3 + 3) / 4 * 4;
    // Only ever grows the copy, so an area cut short yields zero texels for what it lacks, and
    // surplus bytes are ignored.
    area.resize(std::max(area.size(), stride * std::size_t(height)), 0);
    Bytes texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 2; c >= 0; --c)
                texels.push_back(area[stride * std::size_t(y) + std::size_t(x * 3 + c)]);
    return texels;
}

Bytes bmpTexels(int width, int height)
{
    return bmpTexels(width, height, bmpPixelArea(width, height));
}

Bytes narrowTallBmp(int height)
{
    // Rows are 8 bytes long, so 11 bytes hold the first row and one pixel of the second, whatever
    // height the header claims.
    return bmpFile(2, height, Bytes(11, 0), 0);
}

Bytes bitmapResource(int width, int height, std::uint32_t headerSize, const Bytes& pixelArea)
{
    // Header bytes past the first 40 stay 0xee, so pixels read from too early an offset stand out.
    // headerSize must be at least 16 for the fields written below.
    Bytes bytes(headerSize, 0xee);
    std::fill(bytes.begin(), bytes.begin() + std::min<std::ptrdiff_t>(40, std::ptrdiff_t(headerSize)), 0);
    put32(bytes, 0, headerSize);
    put32(bytes, 4, std::uint32_t(width));
    put32(bytes, 8, std::uint32_t(height));
    put16(bytes, 12, 1);
    put16(bytes, 14, 24);
    bytes.insert(bytes.end(), pixelArea.begin(), pixelArea.end());
    return bytes;
}

Bytes mipmappedLevelZero(GLint internalFormat, int width, int height, GLenum format, const Bytes& pixels)
{
    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The pixels are tightly packed. At an alignment of 4, a 3-pixel RGB row of 9 bytes would be
    // read as 12 and later rows would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A spare zero pixel, as the loaders give it: the mipmap build may read one pixel too far.
    Bytes padded = pixels;
    padded.resize(pixels.size() + 4, 0);
    gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, width, height, format, GL_UNSIGNED_BYTE, padded.data());
    Bytes texels = textureImage(format);
    // The texels must be read before this. Deleting the bound texture resets the binding to 0, so
    // the earlier binding is restored afterwards.
    glDeleteTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    return texels;
}

// Writes the low byte first: 0x1234 becomes 0x34, 0x12. Both bytes must already exist, as the
// vector is not grown.
void put16(Bytes& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = std::uint8_t(value);
    bytes[offset + 1] = std::uint8_t(value >> 8);
}

void put32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Shared by the test thread and the watcher; the mutex guards both flags while the watcher runs.
struct FifoWatch::State {
    std::mutex mutex;
    std::condition_variable stop;
    bool stopped = false;
    bool blocked = false;
    std::thread watcher;
};

FifoWatch::FifoWatch(const TempDir& dir, const std::string& name)
    : path_(dir.path() + "/" + name), state_(std::make_unique<State>())
{
    if (mkfifo(path_.c_str(), 0600) != 0)
        ADD_FAILURE() << "mkfifo " << path_ << ": " << std::strerror(errno);
    state_->watcher = std::thread([this] {
        std::unique_lock<std::mutex> lock(state_->mutex);
        // Returns true as soon as stopped is set, even if that happened before the wait began, and
        // false once two seconds pass without it.
        if (state_->stop.wait_for(lock, std::chrono::seconds(2), [this] { return state_->stopped; }))
            return;
        // Succeeds only while a reader waits in its open; that reader then reads the end.
        const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails at once when no one has the pipe open for reading,
        // so a valid descriptor means a reader was there.
        if (writer >= 0) {
            state_->blocked = true;
            close(writer);
        }
    });
}

FifoWatch::~FifoWatch()
{
    // Joins the watcher, which uses this object; destroying a std::thread that is still joinable
    // would end the program.
    blocked();
}

// Ends the watch as well as reporting it, so call it after the load under test. The lock is
// released before the join because the watcher needs the mutex to leave its wait. After the join
// the flag can be read without it, and repeated calls give the same answer.
bool FifoWatch::blocked()
{
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopped = true;
    }
    state_->stop.notify_all();
    if (state_->watcher.joinable())
        state_->watcher.join();
    return state_->blocked;
}

GLint textureLevel(GLenum parameter, GLint level)
{
    // Stays -1 if OpenGL rejects the query, which keeps an error distinct from the 0 of an
    // undefined level.
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &value);
    return value;
}

Bytes textureImage(GLenum format, GLint level)
{
    const int channels = format == GL_RGBA ? 4 : 3;
    Bytes texels(std::size_t(textureLevel(GL_TEXTURE_WIDTH, level)) * std::size_t(textureLevel(GL_TEXTURE_HEIGHT, level))
                 * std::size_t(channels));
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // Rows are written without padding to match the buffer size. With an alignment of 4, RGB rows
    // of width 3 would take 12 bytes instead of 9 and overrun it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return texels;
}

GLuint boundTexture()
{
    GLint name = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return GLuint(name);
}

GLint unpackAlignment()
{
    GLint value = -1;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    return value;
}

// Lists the calls in the order expected of an upload: the texture is bound before its filters are
// set, and the unpack alignment is 1 before the mipmaps are built. The pixel pointer is left out
// of the last call's arguments.
std::vector<GLCall> mipmappedUploadCalls(GLuint name, GLint internalFormat, int width, int height, GLenum format)
{
    return {
        call("glGenTextures", {1, double(name)}),
        call("glBindTexture", {GL_TEXTURE_2D, double(name)}),
        call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}),
        call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST}),
        call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}),
        call("gluBuild2DMipmaps", {GL_TEXTURE_2D, double(internalFormat), double(width), double(height),
                                   double(format), GL_UNSIGNED_BYTE}),
    };
}

} // namespace kv248::test
