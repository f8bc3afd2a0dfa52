/*
 * Reads a glTF text or .glb file into a PreparedModel. The bytes are checked for layout and
 * nesting before tinygltf parses them, and tinygltf's callbacks share one LoadContext for the
 * files and images it meets. SceneReader then reads the materials, walks the nodes with their
 * world matrices and builds meshes whose vertices are already moved into place. Accessor data is
 * reached through elementsOf, which checks the bounds once so that the later loops need no checks.
 * A fault in the whole file clears the result and gives a reason, while a fault in one part
 * becomes a warning and the rest is still read.
 */
#include "kv248/model/GltfFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <tiny_gltf.h>

#include "kv248/platform/FileLookup.h"
#include "kv248/platform/FileOpen.h"
#include "kv248/platform/PathNames.h"

namespace kv248 {

namespace {

/// What the callbacks tinygltf calls while it loads share.
struct LoadContext {
    /// The directory the model's files are looked for in, as tinygltf joins names to it.
    std::string directory;
    /// The bytes of the files that tinygltf had read (buffers and images beside the model).
    std::uint64_t bytesRead = 0;
    /// The bytes of each image given by a data URI, by image index: they exist only while it loads.
    std::map<int, std::vector<unsigned char>> dataUriImages;
};

// tinygltf tries a name in the model's directory, then in the working
// directory: only the model's own is taken.
bool fileExists(const std::string& path, void* user)
{
    // With the directory "maps/", the path "maps/a.bin" goes on to stat and "a.bin" is refused. An
    // empty directory makes no test, since there is no prefix to compare.
    const auto& context = *static_cast<const LoadContext*>(user);
    if (!context.directory.empty() && path.compare(0, context.directory.size(), context.directory) != 0)
        return false;
    struct stat info;
    // This only says that something has that name, be it a folder or a FIFO; readWholeFile is what
    // insists on a regular file.
    return ::stat(path.c_str(), &info) == 0;
}

// A name a file gives is taken as it is: no shell expansion of ~ or $VAR.
std::string expandFilePath(const std::string& path, void*)
{
    return path;
}

// A buffer or image the model names: a regular file only (a FIFO is never
// waited on), and no more bytes in all than a file may hold.
bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user)
{
    auto& context = *static_cast<LoadContext*>(user);
    std::string why;
    std::FILE* file = openRegularFile(path, &why);
    if (file == nullptr) {
        if (err)
            *err = why;
        return false;
    }
    struct stat info;
    // The subtraction cannot wrap, because bytesRead grows only by sizes that passed this same
    // test. If 60 of 100 allowed bytes are used, a file of 40 passes and one of 41 does not.
    bool read = ::fstat(fileno(file), &info) == 0 && info.st_size >= 0
                && std::uint64_t(info.st_size) <= GltfFile::maxFileSize - context.bytesRead;
    if (read) {
        out->resize(std::size_t(info.st_size));
        // An empty file counts as read without calling fread, as an empty vector's data() may be
        // null. The bytes are added to the running total, which limits the next file and later
        // feeds SceneReader's budget.
        read = out->empty() || std::fread(out->data(), 1, out->size(), file) == out->size();
        context.bytesRead += out->size();
    } else if (err) {
        *err = "larger than the files of a model may be";
    }
    std::fclose(file);
    return read;
}

bool writeWholeFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*)
{
    // Loading has nothing to write, so every request is refused.
    return false;
}

// Images are decoded by Picture, not by tinygltf's stb: one held in a view
// is taken from its view afterwards, once the view's bounds are checked
// (tinygltf hands over its bytes without checking them); one in a file is
// drawn from its path; only a data URI's bytes must be kept now.
bool keepImage(tinygltf::Image* image, const int index, std::string*, std::string*, int, int,
               const unsigned char* bytes, int size, void* user)
{
    // No view and no URI is what marks an image given by a data URI. The bytes are copied because
    // they last only for this call, under the index that readMap looks up later.
    auto& context = *static_cast<LoadContext*>(user);
    if (image->bufferView < 0 && image->uri.empty() && bytes != nullptr && size > 0)
        context.dataUriImages[index].assign(bytes, bytes + size);
    // An image that is not kept is no failure of the load: readMap finds it by its view or its
    // file name, or warns about that one material.
    return true;
}

/// Whether no array or object of the JSON text nests deeper than `limit`
/// (tinygltf parses extras recursively).
bool nestingWithin(const unsigned char* text, std::size_t size, int limit)
{
    // Scans the raw bytes without recursion, so it can run before the parser does. The text
    // {"a":[1]} reaches depth 2: it passes with a limit of 2 and fails with 1.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (inString) {
            // The character after a backslash is passed over whatever it is. An escaped quote thus
            // does not end the string, and in a pair of backslashes the second one does not escape
            // the quote that follows.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            // Brackets inside a string are text, so counting stops until the closing quote.
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Each byte is widened before it is shifted, because a byte promoted to int could reach the sign
// bit when moved by 24. The caller must know that four bytes are there; they need no alignment.
std::uint32_t littleEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

/// The checks of a .glb's layout that tinygltf leaves out (it lets the
/// binary chunk's last 8 bytes lie past the file), and where its JSON is.
bool checkBinaryLayout(const unsigned char* data, std::size_t size, std::size_t& jsonOffset, std::size_t& jsonSize,
                       std::string& why)
{
    // The file header takes 12 bytes and the header of the first chunk 8, so the reads at 8 and 12
    // below stay inside the data.
    if (size < 20) {
        why = "a .glb header needs 20 bytes";
        return false;
    }
    // Both lengths are held in 64 bits, so that 20 plus a chunk length near the 32-bit limit does
    // not wrap round to a small number and pass.
    const std::uint64_t length = littleEndian32(data + 8);
    const std::uint64_t jsonLength = littleEndian32(data + 12);
    if (length > size || 20 + jsonLength > length) {
        why = "its JSON chunk reaches past the end of the file";
        return false;
    }
    // A file that ends right after its JSON has no binary chunk, and the test is skipped.
    // Otherwise the chunk's 8-byte header must fit before its length is read. With 100 bytes of
    // JSON the chunk starts at 120, and in a file of 160 bytes it may hold at most 32.
    const std::uint64_t binaryStart = 20 + jsonLength;
    if (binaryStart < length
        && (binaryStart + 8 > length || binaryStart + 8 + littleEndian32(data + binaryStart) > length)) {
        why = "its binary chunk reaches past the end of the file";
        return false;
    }
    jsonOffset = 20;
    jsonSize = std::size_t(jsonLength);
    return true;
}

/// The first line of a message of tinygltf's, which may hold several.
std::string firstLine(const std::string& text)
{
    // Leading line breaks are skipped first, or a message that starts with one would give an empty
    // line: "\nbad\nworse" gives "bad". A text of line breaks alone still gives an empty string.
    std::size_t begin = 0;
    while (begin < text.size() && (text[begin] == '\n' || text[begin] == '\r'))
        ++begin;
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos)
        end = text.size();
    return text.substr(begin, end - begin);
}

/// Warnings counted by kind: a file with a thousand broken primitives says
/// so in one line, with the first one's words.
class Warnings {
public:
    // The kind is entered with the position its entry is about to take, so a new kind must be
    // followed by exactly one push_back. A known kind only raises the count, and its later texts
    // are dropped.
    void add(const std::string& kind, const std::string& text)
    {
        const auto found = index_.emplace(kind, entries_.size());
        if (found.second)
            entries_.push_back({text, 1});
        else
            ++entries_[found.first->second].count;
    }

    void appendTo(std::vector<std::string>& lines) const
    {
        // Walking the entries rather than the map gives the lines in the order their kinds first
        // came up. A kind added three times ends in "(and 2 more like it)".
        for (const Entry& entry : entries_)
            lines.push_back(entry.count == 1
                                ? entry.text
                                : entry.text + " (and " + std::to_string(entry.count - 1) + " more like it)");
    }

private:
    struct Entry {
        std::string text;
        long long count;
    };
    // Holds positions in entries_ rather than pointers, which would dangle when the vector grows.
    std::map<std::string, std::size_t> index_;
    std::vector<Entry> entries_;
};

// --- Accessors ---------------------------------------------------------

int componentSize(int type)
{
    // The 0 for an unknown type is a signal: elementsOf refuses such an accessor, so later code
    // can divide by the element size and read components without meeting it.
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    case TINYGLTF_COMPONENT_TYPE_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// As with componentSize, 0 stands for a type that glTF does not define and makes elementsOf refuse
// the accessor.
int componentCount(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
    case TINYGLTF_TYPE_MAT2:
        return 4;
    case TINYGLTF_TYPE_MAT3:
        return 9;
    case TINYGLTF_TYPE_MAT4:
        return 16;
    default:
        return 0;
    }
}

// Serves both triangle indices and the indices of sparse values. It also keeps their values
// between 0 and the largest 32-bit number, so that the way through double in componentAt loses
// nothing.
bool isIndexType(int type)
{
    return type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
           || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
}

// One component as glTF defines its value; the bytes are little-endian,
// as on every host this builds for.
double componentAt(const unsigned char* p, int type, bool normalized)
{
    // The values are copied with memcpy because nothing promises that an element is aligned for
    // its type. Signed normalized types have one value too many on the negative side: a byte of
    // -128 gives about -1.008 and is held at -1, while 127 gives exactly 1. A double holds every
    // 32-bit integer exactly.
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        std::int8_t v;
        std::memcpy(&v, p, 1);
        return normalized ? std::max(v / 127.0, -1.0) : double(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? p[0] / 255.0 : double(p[0]);
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(v / 32767.0, -1.0) : double(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0 : double(v);
    }
    case TINYGLTF_COMPONENT_TYPE_INT: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return double(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return double(v);
    }
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float v;
        std::memcpy(&v, p, 4);
        return double(v);
    }
    default: {
        // Reads 8 bytes for whatever type is left, which is right for doubles only; callers
        // therefore pass types that componentSize knows.
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
}

/// A double as a float; beyond a float's range an infinity (the plain
/// conversion is undefined there).
float toFloat(double value)
{
    // NaN fails every comparison and needs its own test to pass through as NaN. A value such as
    // 1e39 becomes an infinity, which SceneReader::finite later counts and replaces.
    if (std::fabs(value) <= double(std::numeric_limits<float>::max()) || std::isnan(value))
        return float(value);
    return value > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

/// Where an accessor's elements lie, every one of them checked to be inside
/// its view and its view inside its buffer.
struct Elements {
    /// The first element; null for an accessor without a view (zeros).
    const unsigned char* data = nullptr;
    // Bytes from the start of one element to the start of the next. It stays 0 when there is no
    // view, and then nothing reads it.
    std::size_t stride = 0;
    // The count the accessor claims. Without a view no bytes back it, which is why addMesh charges
    // it to the budget before anything of that size is allocated.
    std::size_t count = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
    /// Sparse values: the element replaced and where its values are.
    std::vector<std::pair<std::size_t, const unsigned char*>> replaced;
};

/// The bytes [offset, offset + length) of view `viewIndex`; null when they
/// are not all inside the view and the view inside its buffer.
const unsigned char* viewRange(const tinygltf::Model& document, int viewIndex, std::uint64_t offset,
                               std::uint64_t length)
{
    if (viewIndex < 0 || std::size_t(viewIndex) >= document.bufferViews.size())
        return nullptr;
    const tinygltf::BufferView& view = document.bufferViews[std::size_t(viewIndex)];
    if (view.buffer < 0 || std::size_t(view.buffer) >= document.buffers.size())
        return nullptr;
    const std::vector<unsigned char>& buffer = document.buffers[std::size_t(view.buffer)].data;
    // Both range tests subtract instead of adding, since offset plus length could wrap. In a
    // buffer of 100 bytes, a view at 90 with length 20 fails because 20 exceeds the 10 bytes left.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
        return nullptr;
    if (offset > view.byteLength || length > view.byteLength - offset)
        return nullptr;
    return buffer.data() + view.byteOffset + offset;
}

// Checks one accessor completely and describes it in `out`. On failure `why` holds the reason and
// `out` may be half filled, so it must not be used. The same index gives the same answer while the
// document is unchanged, which is what lets buildMesh repeat a call without looking at its result.
bool elementsOf(const tinygltf::Model& document, int index, Elements& out, std::string& why)
{
    const std::string name = "accessor " + std::to_string(index);
    if (index < 0 || std::size_t(index) >= document.accessors.size()) {
        why = name + " does not exist";
        return false;
    }
    const tinygltf::Accessor& accessor = document.accessors[std::size_t(index)];
    const int size = componentSize(accessor.componentType);
    const int components = componentCount(accessor.type);
    if (size == 0 || components == 0) {
        why = name + " has a type glTF does not define";
        return false;
    }
    const std::size_t elementSize = std::size_t(size) * std::size_t(components);
    out = Elements();
    out.count = accessor.count;
    out.componentType = accessor.componentType;
    out.components = components;
    out.normalized = accessor.normalized;
    if (accessor.bufferView >= 0) {
        // A length of 0 asks only whether the view lies inside its buffer and where it starts. How
        // far the elements reach is checked below against the view's own length.
        const unsigned char* view = viewRange(document, accessor.bufferView, 0, 0);
        if (view == nullptr) {
            why = name + ": its buffer view reaches past its buffer, or does not exist";
            return false;
        }
        const tinygltf::BufferView& record = document.bufferViews[std::size_t(accessor.bufferView)];
        // A stride of 0 means that the elements are packed, so three floats step by 12 bytes. The
        // test that follows also keeps the stride from being 0 in the division below.
        out.stride = record.byteStride != 0 ? record.byteStride : elementSize;
        if (out.stride < elementSize) {
            why = name + ": its elements overlap (a stride below their size)";
            return false;
        }
        // The last element ends inside the view: count − 1 strides and one element.
        const std::uint64_t available = record.byteLength;
        // Take a view of 40 bytes, an offset of 4, and elements and stride of 12: (40 - 4 - 12) /
        // 12 is 2, so three elements fit and four do not. A count of 0 is settled first, because
        // count - 1 would wrap, and each subtraction is guarded by the comparison before it.
        const bool inside =
            accessor.count == 0
            || (accessor.byteOffset <= available && elementSize <= available - accessor.byteOffset
                && std::uint64_t(accessor.count - 1) <= (available - accessor.byteOffset - elementSize) / out.stride);
        if (!inside) {
            why = name + " reaches past its buffer view";
            return false;
        }
        out.data = view + accessor.byteOffset;
    }
    if (accessor.sparse.isSparse) {
        const auto& sparse = accessor.sparse;
        // Negative counts and offsets are refused before the casts below would turn them into huge
        // unsigned numbers. No more elements can be replaced than the accessor has.
        const int indexSize = componentSize(sparse.indices.componentType);
        if (sparse.count < 0 || std::size_t(sparse.count) > accessor.count || !isIndexType(sparse.indices.componentType)
            || sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0) {
            why = name + ": its sparse values are not what glTF defines";
            return false;
        }
        const std::uint64_t replaced = std::uint64_t(sparse.count);
        const unsigned char* indices = viewRange(document, sparse.indices.bufferView,
                                                 std::uint64_t(sparse.indices.byteOffset), replaced * indexSize);
        const unsigned char* values = viewRange(document, sparse.values.bufferView,
                                                std::uint64_t(sparse.values.byteOffset), replaced * elementSize);
        // With no replacements the two pointers may be null, as the loop below does not run.
        if (replaced > 0 && (indices == nullptr || values == nullptr)) {
            why = name + ": its sparse values reach past their buffer views";
            return false;
        }
        out.replaced.reserve(std::size_t(replaced));
        for (std::size_t k = 0; k < replaced; ++k) {
            // The index is compared as a double, which is exact for the unsigned types let through
            // above. forEachElement later hands this element number to code that writes there
            // without a test of its own, so it has to be below the count here.
            const double at = componentAt(indices + k * std::size_t(indexSize), sparse.indices.componentType, false);
            if (!(at < double(accessor.count))) {
                why = name + ": a sparse value replaces an element past its count";
                return false;
            }
            // The pointers lead into the document's buffers, so an Elements is good only while the
            // document lives unchanged.
            out.replaced.emplace_back(std::size_t(at), values + k * elementSize);
        }
    }
    return true;
}

/// Calls `take(element, bytes)` for every element in order, then again for
/// each one that a sparse accessor replaces, so that the replacement wins.
template <typename Take>
void forEachElement(const Elements& elements, const Take& take)
{
    // Without a view the base values are not visited at all. Callers must start from zeros, which
    // is what such an accessor stands for, and let the sparse values overwrite some of them.
    if (elements.data != nullptr)
        for (std::size_t i = 0; i < elements.count; ++i)
            take(i, elements.data + i * elements.stride);
    for (const auto& replaced : elements.replaced)
        take(replaced.first, replaced.second);
}

/// The first `components` components of every element, as floats.
std::vector<float> floatsOf(const Elements& elements, int components)
{
    // The result has `components` floats for every element, whatever the accessor holds: a
    // two-component accessor read as three gives (x, y, 0), and surplus components are ignored. A
    // default Elements gives an empty vector.
    const std::size_t width = std::size_t(components);
    const std::size_t size = std::size_t(componentSize(elements.componentType));
    std::vector<float> values(elements.count * width, 0.0f);
    const int taken = std::min(components, elements.components);
    const auto take = [&](std::size_t element, const unsigned char* from) {
        for (int k = 0; k < taken; ++k)
            values[element * width + std::size_t(k)] =
                toFloat(componentAt(from + std::size_t(k) * size, elements.componentType, elements.normalized));
    };
    forEachElement(elements, take);
    return values;
}

std::vector<std::uint32_t> indicesOf(const Elements& elements)
{
    // The accessor must have passed isIndexType first, since converting a negative or oversized
    // double to an unsigned integer is undefined.
    std::vector<std::uint32_t> values(elements.count, 0);
    const auto take = [&](std::size_t element, const unsigned char* from) {
        values[element] = std::uint32_t(componentAt(from, elements.componentType, false));
    };
    forEachElement(elements, take);
    return values;
}

// --- Transforms --------------------------------------------------------

/// A 4 × 4 matrix, column-major as glTF stores it.
using Matrix = std::array<double, 16>;

// Also the mark of a node that moves nothing: Placement compares with it to let coordinates
// through untouched.
constexpr Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The product applies `b` first and then `a`, so a parent's matrix goes on the left. The entry at
// a row and column is found at column * 4 + row.
Matrix multiplied(const Matrix& a, const Matrix& b)
{
    Matrix product{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[std::size_t(k * 4 + row)] * b[std::size_t(column * 4 + k)];
            product[std::size_t(column * 4 + row)] = sum;
        }
    return product;
}

// An empty list passes, so callers test the length as well.
bool allFinite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

/// The node's own matrix; a part that is malformed (not finite, of the
/// wrong length) counts as absent.
Matrix localMatrix(const tinygltf::Node& node, bool& repaired)
{
    // A matrix takes the place of rotation, scale and translation. When it is malformed the node
    // counts as not moved, even if those other parts are present. `repaired` is only ever set
    // here, so the caller must start it as false.
    if (!node.matrix.empty()) {
        if (node.matrix.size() == 16 && allFinite(node.matrix)) {
            Matrix m;
            std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
            return m;
        }
        repaired = true;
        return identity;
    }
    // The parts are worked in so that a vertex is scaled first, then rotated, then moved. Another
    // order would scale along the parent's axes instead of the node's own, or scale the
    // translation too.
    Matrix m = identity;
    if (!node.rotation.empty()) {
        const double length =
            node.rotation.size() == 4 && allFinite(node.rotation)
                ? std::sqrt(node.rotation[0] * node.rotation[0] + node.rotation[1] * node.rotation[1]
                            + node.rotation[2] * node.rotation[2] + node.rotation[3] * node.rotation[3])
                : 0.0;
        // The quaternion is divided by its length, as the formulas hold for unit ones only. (0, 0,
        // 2, 2) becomes z = w = 0.7071, so m[0] is 0 and m[1] is 1: a quarter turn that takes x to
        // y. One of length zero has no direction and leaves the identity.
        if (length > 0.0 && std::isfinite(length)) {
            const double x = node.rotation[0] / length, y = node.rotation[1] / length;
            const double z = node.rotation[2] / length, w = node.rotation[3] / length;
            m[0] = 1 - 2 * (y * y + z * z);
            m[1] = 2 * (x * y + z * w);
            m[2] = 2 * (x * z - y * w);
            m[4] = 2 * (x * y - z * w);
            m[5] = 1 - 2 * (x * x + z * z);
            m[6] = 2 * (y * z + x * w);
            m[8] = 2 * (x * z + y * w);
            m[9] = 2 * (y * z - x * w);
            m[10] = 1 - 2 * (x * x + y * y);
        } else {
            repaired = true;
        }
    }
    if (!node.scale.empty()) {
        if (node.scale.size() == 3 && allFinite(node.scale)) {
            // Multiplying whole columns scales along the node's own axes, before the rotation.
            // Zero and negative factors are taken as they are; a negative one can make the matrix
            // mirror, which Placement detects.
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    m[std::size_t(column * 4 + row)] *= node.scale[std::size_t(column)];
        } else {
            repaired = true;
        }
    }
    if (!node.translation.empty()) {
        // The translation goes into the last column after the other parts are done, so neither of
        // them changes it.
        if (node.translation.size() == 3 && allFinite(node.translation))
            for (int row = 0; row < 3; ++row)
                m[std::size_t(12 + row)] = node.translation[std::size_t(row)];
        else
            repaired = true;
    }
    return m;
}

/// How a node's matrix moves its mesh's vertices and normals.
struct Placement {
    Matrix matrix = identity;
    // False only for exactly the identity. Positions then skip the multiplication, and float
    // normals may be copied instead of being made unit length again.
    bool moves = false;
    /// The normals' matrix, rows of the inverse transpose scaled by |det|.
    double normal[3][3] = {};
    // True when the matrix turns the model inside out. The corners of each triangle then run the
    // other way round, and the mesh builders swap the last two to restore the order.
    bool mirrored = false;

    // The normals' matrix is built from cross products, with no division, so a matrix that
    // flattens the mesh does not divide by zero. Under a scale of (2, 1, 1) the columns are (1, 0,
    // 0), (0, 2, 0) and (0, 0, 2), and the normal (1, 1, 0) becomes (1, 2, 0), still at right
    // angles to the stretched surface. Lengths come out arbitrary, so storeNormal has to follow.
    explicit Placement(const Matrix& m) : matrix(m), moves(m != identity)
    {
        const double* a = &m[0];
        const double* b = &m[4];
        const double* c = &m[8];
        // The columns of det × M⁻ᵀ are b × c, c × a and a × b.
        const double bc[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
        const double ca[3] = {c[1] * a[2] - c[2] * a[1], c[2] * a[0] - c[0] * a[2], c[0] * a[1] - c[1] * a[0]};
        const double ab[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double determinant = a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2];
        mirrored = determinant < 0.0;
        // Without the sign a mirroring matrix would turn normals inward. For a scale of (-1, 1, 1)
        // the normal (0, 1, 0) stays as it is, and (1, 0, 0) becomes (-1, 0, 0).
        const double sign = mirrored ? -1.0 : 1.0;
        for (int row = 0; row < 3; ++row) {
            normal[row][0] = sign * bc[row];
            normal[row][1] = sign * ca[row];
            normal[row][2] = sign * ab[row];
        }
    }

    // Treats the point as having a fourth coordinate of 1, so the translation applies, and leaves
    // the matrix's bottom row out. The sums are kept in double, and finite() brings them back to
    // float.
    void position(const float* in, double out[3]) const
    {
        for (int row = 0; row < 3; ++row)
            out[row] = matrix[std::size_t(row)] * in[0] + matrix[std::size_t(4 + row)] * in[1]
                       + matrix[std::size_t(8 + row)] * in[2] + matrix[std::size_t(12 + row)];
    }
};

// --- The scene as one model ----------------------------------------------

/// What one primitive draws, before its vertices are made.
struct Plan {
    int material = -1;
    /// The POSITION, NORMAL and TEXCOORD accessors (−1 for none): primitives
    /// with the same three share their vertices.
    std::array<int, 3> vertexSet{-1, -1, -1};
    /// Three per triangle, into the POSITION accessor's elements.
    std::vector<std::uint32_t> corners;
};

// Carries one document through to one model. It keeps references to its arguments, which must
// outlive it, and its counters, warnings and uvSets_ add up as it goes, so an instance is good for
// a single read() into an empty model.
class SceneReader {
public:
    SceneReader(const tinygltf::Model& document, const std::string& directoryPrefix,
                const std::map<int, std::vector<unsigned char>>& dataUriImages, std::uint64_t bytesRead, GltfFile& out)
        : document_(document), directoryPrefix_(directoryPrefix), dataUriImages_(dataUriImages), out_(out)
    {
        // The work allowed grows with the bytes really read, plus a fixed allowance for small
        // files. A few bytes of JSON can claim a huge accessor or draw one mesh from many nodes,
        // and this bounds what they cost.
        budget_ = GltfFile::maxElementsPerByte * bytesRead + GltfFile::maxElementsAnyFile;
    }

    void read()
    {
        // Materials must come first: addMesh checks material numbers against the finished list and
        // looks up uvSets_, and buildMesh asks each material whether it is transparent. The two
        // totals become warnings only after the walk, when they are final.
        readMaterials();
        walkScene();
        PreparedModel& model = out_.model;
        if (nonFinite_ == 1)
            warnings_.add("non-finite", "1 coordinate that is not finite read as 0");
        else if (nonFinite_ > 0)
            warnings_.add("non-finite", std::to_string(nonFinite_) + " coordinates that are not finite read as 0");
        if (droppedTriangles_ == 1)
            warnings_.add("dropped", "1 triangle with an index past its vertices left out");
        else if (droppedTriangles_ > 0)
            warnings_.add("dropped",
                          std::to_string(droppedTriangles_) + " triangles with an index past their vertices left out");
        warnings_.appendTo(model.warnings);
    }

private:
    // --- Materials ---

    void readMaterials()
    {
        // The maps of one model: each folder is listed once, however many are missing.
        LookupScope scope;
        // Keyed by image number, so materials that name the same image share one Picture. A
        // picture that could not be read is stored as null and is not tried again.
        std::map<int, std::shared_ptr<const Picture>> decoded;
        for (std::size_t i = 0; i < document_.materials.size(); ++i) {
            const tinygltf::Material& source = document_.materials[i];
            PreparedModel::Material material;
            material.name = source.name;
            const std::vector<double>& factor = source.pbrMetallicRoughness.baseColorFactor;
            // A colour of the wrong length or with a value that is not finite is dropped as a
            // whole, and each part then reads as 1: white and opaque.
            const bool usable = factor.size() == 4 && allFinite(factor);
            const auto fraction = [&](std::size_t k) { return usable ? float(std::clamp(factor[k], 0.0, 1.0)) : 1.0f; };
            material.diffuse = {fraction(0), fraction(1), fraction(2)};
            // Alpha counts only for blended materials. Even an alpha of 1 is stored as the next
            // float below it, about 0.99999994, so a blended material does not end up with an
            // opacity of exactly 1.
            if (source.alphaMode == "BLEND")
                material.opacity = std::min(fraction(3), std::nextafter(1.0f, 0.0f));
            material.twoSided = source.doubleSided;
            const tinygltf::TextureInfo& map = source.pbrMetallicRoughness.baseColorTexture;
            int uvSet = 0;
            if (map.index >= 0) {
                uvSet = std::max(0, map.texCoord);
                material.map.picture = readMap(i, material, map, decoded);
                if (map.extensions.count("KHR_texture_transform") != 0)
                    warnings_.add("texture transform",
                                  "material \"" + material.name + "\": its map's transform is not applied");
            }
            out_.model.materials.push_back(std::move(material));
            // Pushed together with the material, so that one number indexes both lists. A material
            // without a map still needs its entry, and 0 serves.
            uvSets_.push_back(uvSet);
        }
    }

    std::shared_ptr<const Picture> readMap(std::size_t index, PreparedModel::Material& material,
                                           const tinygltf::TextureInfo& info,
                                           std::map<int, std::shared_ptr<const Picture>>& decoded)
    {
        // One line for each material, as for 3DS maps.
        const std::string kind = "map " + std::to_string(index);
        const std::string quoted = "material \"" + material.name + "\": ";
        // The caller has already ruled out a negative index, so the cast only needs the upper
        // bound.
        if (std::size_t(info.index) >= document_.textures.size()) {
            warnings_.add(kind, quoted + "its map names a texture that does not exist");
            return nullptr;
        }
        const tinygltf::Texture& texture = document_.textures[std::size_t(info.index)];
        // One flag covers both directions, so repeating is turned off only if both of them clamp.
        // A texture without a valid sampler keeps the flag's initial value.
        if (texture.sampler >= 0 && std::size_t(texture.sampler) < document_.samplers.size()) {
            const tinygltf::Sampler& sampler = document_.samplers[std::size_t(texture.sampler)];
            material.map.repeat = !(sampler.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE
                                    && sampler.wrapT == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE);
        }
        const int source = texture.source;
        if (source < 0 || std::size_t(source) >= document_.images.size()) {
            warnings_.add(kind, quoted + "its map has no image this reader reads");
            return nullptr;
        }
        const tinygltf::Image& image = document_.images[std::size_t(source)];
        const auto uri = dataUriImages_.find(source);
        // A data URI of a kind tinygltf does not decode is no file name either.
        const bool dataUri = image.uri.compare(0, 5, "data:") == 0;
        // What is neither in a view nor a data URI must be a file. A data URI that was not decoded
        // goes past this branch, finds no bytes below and ends in the warning for an unreadable
        // map.
        if (image.bufferView < 0 && uri == dataUriImages_.end() && !dataUri) {
            // A file beside the model, or in a folder of maps; one that an
            // absolute path or a file URI names is where it says only.
            material.map.fileName = percentDecoded(image.uri);
            // pathOf puts the prefix before a relative name, so getting exactly that back shows
            // that the name was relative. Only then are the map folders searched. An empty path
            // means a URI that names no local file: nothing is searched, and the warning names no
            // place.
            const std::string path = pathOf(material.map.fileName);
            const bool besideTheModel = path == directoryPrefix_ + material.map.fileName;
            if (besideTheModel)
                material.map.path = findMapFile(directoryPrefix_, out_.mapFolders, material.map.fileName, false);
            else if (!path.empty())
                material.map.path = findFileIgnoringCase(path, path);
            if (material.map.path.empty()) {
                const std::string where = besideTheModel ? " in " + mapFoldersSearched(directoryPrefix_, out_.mapFolders)
                                          : path.empty() ? std::string()
                                                         : " at " + path;
                warnings_.add(kind, quoted + "map " + material.map.fileName + " not found" + where);
            }
            // Null even when the file was found: the material then carries map.path, and no
            // Picture is made here.
            return nullptr;
        }
        // For an embedded image this is only a label for messages, such as "image 3" when it has
        // no name.
        material.map.fileName = image.name.empty() ? "image " + std::to_string(source) : image.name;
        auto known = decoded.find(source);
        if (known == decoded.end()) {
            const unsigned char* bytes = nullptr;
            std::size_t size = 0;
            // Held in a view, or given by a data URI that tinygltf decoded (none for another kind).
            if (image.bufferView >= 0) {
                const auto& views = document_.bufferViews;
                // A view number out of range gives a size of 0, and viewRange then refuses that
                // number itself. Asking for the whole view checks that it lies inside its buffer
                // before the decoder sees the bytes.
                size =
                    std::size_t(image.bufferView) < views.size() ? views[std::size_t(image.bufferView)].byteLength : 0;
                bytes = viewRange(document_, image.bufferView, 0, size);
            } else if (uri != dataUriImages_.end()) {
                bytes = uri->second.data();
                size = uri->second.size();
            }
            auto picture = std::make_shared<Picture>();
            // A failed read leaves null in the cache, but the warning below is given outside the
            // cached part, so each material that uses the image reports it.
            if (bytes == nullptr || !picture->read(bytes, size, image.name))
                picture.reset();
            known = decoded.emplace(source, std::move(picture)).first;
        }
        if (!known->second)
            warnings_.add(kind, material.unreadableMapWarning());
        return known->second;
    }

    static std::string percentDecoded(const std::string& uri)
    {
        const auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        std::string name;
        for (std::size_t i = 0; i < uri.size(); ++i) {
            // "my%20map.png" becomes "my map.png", as 2 * 16 + 0 is 32, a space. A percent sign
            // without two hex digits after it is kept, so "100%.png" stays as it is.
            if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
                name += char(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
                i += 2;
            } else {
                name += uri[i];
            }
        }
        return name;
    }

    /// Where a file the model names lies: beside the model, or where an
    /// absolute path or a file URI says; empty for any other URI.
    std::string pathOf(const std::string& name) const
    {
        if (name.compare(0, 7, "file://") == 0)
            return name.substr(7);
        // A colon before the first slash marks a scheme. If there is no slash, find returns a
        // value above any position, so "x:a.png" counts as a URI while "maps/a:b.png" is a path.
        const std::size_t colon = name.find(':');
        if (colon != std::string::npos && name.find('/') > colon)
            return std::string();
        return !name.empty() && name[0] == '/' ? name : directoryPrefix_ + name;
    }

    // --- Nodes ---

    void walkScene()
    {
        std::vector<int> roots;
        const auto& scenes = document_.scenes;
        // A default scene of -1 means that none was named, and the first is taken silently; a
        // number past the end takes the first too, but with a warning.
        if (!scenes.empty()) {
            std::size_t chosen = 0;
            if (document_.defaultScene >= 0 && std::size_t(document_.defaultScene) < scenes.size())
                chosen = std::size_t(document_.defaultScene);
            else if (document_.defaultScene >= 0)
                warnings_.add("scene", "the default scene does not exist: the first one is shown");
            roots = scenes[chosen].nodes;
        } else {
            // Without scenes, every node that is nobody's child is a root. Nodes that form a
            // closed cycle have no such root and are not reached.
            std::vector<char> child(document_.nodes.size(), 0);
            for (const tinygltf::Node& node : document_.nodes)
                for (int c : node.children)
                    if (c >= 0 && std::size_t(c) < child.size())
                        child[std::size_t(c)] = 1;
            for (std::size_t i = 0; i < child.size(); ++i)
                if (!child[i])
                    roots.push_back(int(i));
        }

        struct Pending {
            int node;
            Matrix parent;
        };
        // An explicit stack keeps a deep hierarchy from using up the call stack. Roots and
        // children are pushed in reverse, so that they are popped in the file's order.
        std::vector<Pending> stack;
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            stack.push_back({*it, identity});
        std::vector<char> seen(document_.nodes.size(), 0);
        while (!stack.empty()) {
            // Copied, not referenced, because pop_back destroys the entry and the pushes below may
            // move the stack's storage.
            const Pending pending = stack.back();
            stack.pop_back();
            if (pending.node < 0 || std::size_t(pending.node) >= document_.nodes.size()) {
                warnings_.add("no node", "node " + std::to_string(pending.node) + " is named but does not exist");
                continue;
            }
            // Without this test a cycle would never end. A node is marked when it is taken from
            // the stack, so the parent through which the walk reaches it first decides its matrix.
            if (seen[std::size_t(pending.node)]) {
                warnings_.add("twice", "node " + std::to_string(pending.node)
                                           + " is reached a second time (a cycle, or two parents): drawn once");
                continue;
            }
            seen[std::size_t(pending.node)] = 1;
            const tinygltf::Node& node = document_.nodes[std::size_t(pending.node)];
            bool repaired = false;
            // The parent's matrix goes on the left, so the node's own part acts first. The product
            // is handed to the children whether or not this node has a mesh.
            const Matrix world = multiplied(pending.parent, localMatrix(node, repaired));
            if (repaired)
                warnings_.add("transform", "node " + std::to_string(pending.node)
                                               + ": a malformed part of its transform taken as none");
            // Vertices are stored already moved, so a mesh that two nodes name is built and
            // charged to the budget twice, once for each placement.
            if (node.mesh >= 0 && std::size_t(node.mesh) < document_.meshes.size())
                addMesh(document_.meshes[std::size_t(node.mesh)], node.name, Placement(world));
            else if (node.mesh >= 0)
                warnings_.add("no mesh", "node " + std::to_string(pending.node) + " names a mesh that does not exist");
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                stack.push_back({*it, world});
        }
    }

    // --- Meshes ---

    bool charge(std::uint64_t elements)
    {
        // A primitive is taken whole or not at all, and a refused one costs nothing. With 100
        // left, one of 150 is left out, and a later one of 80 still fits and leaves 20. The test
        // also keeps the subtraction from wrapping.
        if (elements > budget_) {
            warnings_.add("budget", "primitives past the vertices and triangles this file's size allows left out");
            return false;
        }
        budget_ -= elements;
        return true;
    }

    void leaveOut(const tinygltf::Mesh& mesh, std::size_t primitive, const std::string& why)
    {
        // Dropping the digits puts "accessor 5 does not exist" and "accessor 9 does not exist"
        // under one kind, so they are reported in one line.
        warnings_.add("primitive " + withoutDigits(why),
                      "mesh \"" + mesh.name + "\" primitive " + std::to_string(primitive) + " left out: " + why);
    }

    /// A reason without the numbers it names: its kind.
    static std::string withoutDigits(std::string text)
    {
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }), text.end());
        return text;
    }

    /// The accessor of attribute `name`, −1 when the primitive has none.
    static int attributeOf(const tinygltf::Primitive& primitive, const std::string& name)
    {
        const auto found = primitive.attributes.find(name);
        return found == primitive.attributes.end() ? -1 : found->second;
    }

    // Works in two stages. Each primitive is first checked, charged and turned into a Plan;
    // vertices are made only afterwards, when it is known which primitives share them. A fault
    // leaves out that primitive and not the mesh.
    void addMesh(const tinygltf::Mesh& mesh, const std::string& nodeName, const Placement& placement)
    {
        // Primitives with texture coordinates, and those without: a Mesh has them for all its vertices or none.
        std::vector<Plan> plans[2];
        // The vertex sets already paid for in this mesh. Only the presence of a key matters, not
        // its value.
        std::map<std::array<int, 3>, bool> setsRead;
        for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
            const tinygltf::Primitive& primitive = mesh.primitives[p];
            if (primitive.mode != TINYGLTF_MODE_TRIANGLES) {
                warnings_.add("mode", "mesh \"" + mesh.name + "\" primitive " + std::to_string(p)
                                          + " is not drawn: only triangle lists are (mode "
                                          + std::to_string(primitive.mode) + ")");
                continue;
            }
            Plan plan;
            plan.material = primitive.material;
            if (plan.material >= 0 && std::size_t(plan.material) >= out_.model.materials.size()) {
                warnings_.add("material", "mesh \"" + mesh.name + "\" primitive " + std::to_string(p)
                                              + " names a material that does not exist: drawn without");
                plan.material = -1;
            }
            // The material's map decides which texture coordinates are read. Two primitives with
            // the same positions but different sets therefore do not share vertices.
            const int uvSet = plan.material >= 0 ? uvSets_[std::size_t(plan.material)] : 0;
            Elements positions;
            std::string why;
            const int positionAccessor = attributeOf(primitive, "POSITION");
            if (positionAccessor < 0) {
                leaveOut(mesh, p, "it has no positions");
                continue;
            }
            if (!elementsOf(document_, positionAccessor, positions, why)) {
                leaveOut(mesh, p, why);
                continue;
            }
            // Entered only after elementsOf has accepted the accessor. The same holds for the
            // other two places in the set, and buildMesh relies on it.
            plan.vertexSet[0] = positionAccessor;
            // Normals and texture coordinates are taken when they are usable, one per position.
            const int optional[2] = {attributeOf(primitive, "NORMAL"),
                                     attributeOf(primitive, "TEXCOORD_" + std::to_string(uvSet))};
            for (int k = 0; k < 2; ++k) {
                Elements elements;
                if (optional[k] < 0)
                    continue;
                // Cleared so that an empty reason afterwards can only mean that the accessor was
                // sound but its count differed. The place in the set then stays -1: missing
                // normals are worked out per triangle, and missing texture coordinates put the
                // primitive in the untextured group.
                why.clear();
                if (elementsOf(document_, optional[k], elements, why) && elements.count == positions.count)
                    plan.vertexSet[std::size_t(k + 1)] = optional[k];
                else
                    warnings_.add((k == 0 ? "normals " : "uv ") + withoutDigits(why),
                                  "mesh \"" + mesh.name + "\" primitive " + std::to_string(p) + ": its "
                                      + (k == 0 ? "normals" : "texture coordinates")
                                      + " are not used: " + (why.empty() ? "not one per position" : why));
            }
            Elements indices;
            const bool indexed = primitive.indices >= 0;
            if (indexed && !elementsOf(document_, primitive.indices, indices, why)) {
                leaveOut(mesh, p, why);
                continue;
            }
            if (indexed && (indices.components != 1 || !isIndexType(indices.componentType))) {
                leaveOut(mesh, p, "its indices are not unsigned integers");
                continue;
            }
            const std::size_t cornerCount = indexed ? indices.count : positions.count;
            // Corners left over after the last full triangle are ignored: 7 corners make 2
            // triangles.
            const std::uint64_t triangles = cornerCount / 3;
            const bool flat = plan.vertexSet[1] < 0;
            // With 4 positions, 6 indices and normals the charge is 6 + 2 * 4 + 2 = 16, and a
            // second such primitive on the same set costs 6 + 2 = 8. Without normals every
            // triangle makes three vertices of its own, so the charge is 6 + 8 + 2 * 4 = 22. It
            // must be paid before the index lists below are allocated.
            const bool readsVertices = flat || setsRead.count(plan.vertexSet) == 0;
            // The elements read and the vertices and triangles made.
            if (!charge((indexed ? indices.count : 0) + (readsVertices ? 2 * std::uint64_t(positions.count) : 0)
                        + triangles * (flat ? 4 : 1)))
                continue;
            // Set only after the charge was accepted, or a refused primitive would let the next
            // one use the same vertices without paying for them.
            setsRead[plan.vertexSet] = true;
            std::vector<std::uint32_t> corners;
            if (indexed) {
                corners = indicesOf(indices);
            } else {
                corners.resize(cornerCount);
                for (std::size_t i = 0; i < cornerCount; ++i)
                    corners[i] = std::uint32_t(i);
            }
            plan.corners.reserve(3 * std::size_t(triangles));
            for (std::size_t t = 0; t < triangles; ++t) {
                const std::uint32_t* abc = &corners[3 * t];
                // The check that all later lookups rest on: corners index the vertex arrays below
                // without another test. One bad corner drops the whole triangle, since leaving out
                // the corner alone would shift all that follow.
                if (abc[0] >= positions.count || abc[1] >= positions.count || abc[2] >= positions.count) {
                    ++droppedTriangles_;
                    continue;
                }
                plan.corners.insert(plan.corners.end(), abc, abc + 3);
            }
            // A mesh that mixes textured and untextured primitives thus becomes two meshes in the
            // model, both under the same name.
            plans[plan.vertexSet[2] >= 0 ? 0 : 1].push_back(std::move(plan));
        }
        for (std::vector<Plan>& group : plans)
            if (!group.empty())
                buildMesh(group, mesh.name, nodeName, placement);
    }

    float finite(double value)
    {
        // Catches NaN and infinities from the file as well as values that grew past a float's
        // range when they were moved. Each one is counted for the final warning.
        const float f = toFloat(value);
        if (std::isfinite(f))
            return f;
        ++nonFinite_;
        return 0.0f;
    }

    void storeNormal(PreparedModel::Mesh& mesh, const double n[3])
    {
        // A normal of zero length, as from a triangle with no area, is stored as zeros, where a
        // division would give NaN.
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k)
            mesh.normals.push_back(length > 0.0 && std::isfinite(length) ? float(n[k] / length) : 0.0f);
    }

    void buildMesh(std::vector<Plan>& plans, const std::string& meshName, const std::string& nodeName,
                   const Placement& placement)
    {
        PreparedModel::Mesh mesh;
        // The node's name is preferred, as several nodes may draw the same mesh.
        mesh.name = nodeName.empty() ? meshName : nodeName;
        mesh.mirrored = placement.mirrored;
        // addMesh has split the plans by this very property, so the first one speaks for the
        // group.
        const bool textured = plans.front().vertexSet[2] >= 0;
        std::string unused;
        // Vertices: each shared set once, only the elements triangles use, in their order.
        std::vector<std::array<int, 3>> sets;
        // Points into `plans`, which must not grow or be reordered while these pointers are used.
        // `sets` keeps the order in which the sets first appear, as the map sorts them by accessor
        // number.
        std::map<std::array<int, 3>, std::vector<Plan*>> members;
        for (Plan& plan : plans) {
            if (plan.vertexSet[1] < 0)
                continue;
            std::vector<Plan*>& sharing = members[plan.vertexSet];
            if (sharing.empty())
                sets.push_back(plan.vertexSet);
            sharing.push_back(&plan);
        }
        for (const std::array<int, 3>& set : sets) {
            const std::vector<Plan*>& sharing = members[set];
            Elements elements[3];
            for (int k = 0; k < 3; ++k)
                if (set[std::size_t(k)] >= 0)
                    elementsOf(document_, set[std::size_t(k)], elements[k], unused);
            const std::size_t count = elements[0].count;
            // Serves twice: first as a mark for elements that some triangle uses, then as their
            // new vertex number. If elements 0, 2 and 4 of five are used and the mesh is still
            // empty, they become vertices 0, 1 and 2. Each mark is tested just before its number
            // replaces it.
            std::vector<std::uint32_t> vertexOf(count, 0);
            for (const Plan* plan : sharing)
                for (std::uint32_t corner : plan->corners)
                    vertexOf[corner] = 1;
            const std::vector<float> positions = floatsOf(elements[0], 3);
            const std::vector<float> normals = floatsOf(elements[1], 3);
            const std::vector<float> uvs = textured ? floatsOf(elements[2], 2) : std::vector<float>();
            // Unit float normals that nothing moves are taken as the file has them.
            const bool copyNormals = !placement.moves && elements[1].componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
            for (std::size_t v = 0; v < count; ++v) {
                if (!vertexOf[v])
                    continue;
                // Taken before the position is added, so the count is the number of the vertex
                // being made.
                vertexOf[v] = std::uint32_t(mesh.vertexCount());
                addPosition(mesh, &positions[3 * v], placement);
                const float* n = &normals[3 * v];
                if (copyNormals) {
                    for (int k = 0; k < 3; ++k)
                        mesh.normals.push_back(finite(n[k]));
                } else {
                    double moved[3];
                    for (int row = 0; row < 3; ++row)
                        moved[row] = placement.normal[row][0] * n[0] + placement.normal[row][1] * n[1]
                                     + placement.normal[row][2] * n[2];
                    storeNormal(mesh, moved);
                }
                if (textured)
                    addTexCoord(mesh, &uvs[2 * v]);
            }
            // Corners change here from accessor elements to vertices of the mesh. Each plan with
            // normals is in exactly one list, so none is renumbered twice; plans without normals
            // keep their element numbers for addFlatTriangles.
            for (Plan* plan : sharing)
                for (std::uint32_t& corner : plan->corners)
                    corner = vertexOf[corner];
        }
        // Triangles, in the primitives' order; flat ones make their own vertices.
        for (Plan& plan : plans) {
            PreparedModel::Primitive primitive;
            primitive.material = plan.material;
            primitive.firstIndex = mesh.indices.size();
            if (plan.vertexSet[1] < 0)
                addFlatTriangles(mesh, plan, textured, placement);
            else
                for (std::size_t t = 0; t + 2 < plan.corners.size(); t += 3) {
                    // For a mirroring matrix the last two corners change places, so (5, 6, 7) is
                    // stored as 5, 7, 6.
                    const std::uint32_t* abc = &plan.corners[t];
                    // Counter-clockwise seen from the front, whichever way the matrix turns.
                    mesh.indices.insert(mesh.indices.end(),
                                        {abc[0], abc[placement.mirrored ? 2 : 1], abc[placement.mirrored ? 1 : 2]});
                }
            // Taken as a difference, so it holds for both ways of adding triangles. A primitive
            // that lost all of its triangles is not stored.
            primitive.indexCount = mesh.indices.size() - primitive.firstIndex;
            if (primitive.indexCount > 0)
                mesh.primitives.push_back(primitive);
        }
        if (mesh.primitives.empty())
            return;
        const auto opaque = [&](const PreparedModel::Primitive& p) {
            return p.material < 0 || !out_.model.materials[std::size_t(p.material)].transparent();
        };
        // Blended faces have to be drawn over the opaque ones, so opaque primitives go first, and
        // each kind keeps its own order. The indices need not move, because each primitive carries
        // its range with it.
        std::stable_partition(mesh.primitives.begin(), mesh.primitives.end(), opaque);
        out_.model.meshes.push_back(std::move(mesh));
    }

    void addPosition(PreparedModel::Mesh& mesh, const float* p, const Placement& placement)
    {
        // Without a move the value goes from float to double and back unchanged.
        double moved[3] = {p[0], p[1], p[2]};
        if (placement.moves)
            placement.position(p, moved);
        for (int k = 0; k < 3; ++k)
            mesh.positions.push_back(finite(moved[k]));
    }

    void addTexCoord(PreparedModel::Mesh& mesh, const float* uv)
    {
        // glTF's v = 0 is the image's top row, GL's its bottom row.
        mesh.texCoords.push_back(finite(uv[0]));
        // A v of 0.25 becomes 0.75. A v that is not finite is read as 0 before the flip and so
        // ends as 1.
        mesh.texCoords.push_back(1.0f - finite(uv[1]));
    }

    // Gives each triangle three vertices of its own, because neighbours that shared one would need
    // different normals at it. The plan's corners must still be elements of the POSITION accessor.
    void addFlatTriangles(PreparedModel::Mesh& mesh, const Plan& plan, bool textured, const Placement& placement)
    {
        std::string unused;
        Elements elements[2];
        elementsOf(document_, plan.vertexSet[0], elements[0], unused);
        if (textured)
            elementsOf(document_, plan.vertexSet[2], elements[1], unused);
        const std::vector<float> positions = floatsOf(elements[0], 3);
        const std::vector<float> uvs = textured ? floatsOf(elements[1], 2) : std::vector<float>();
        for (std::size_t t = 0; t + 2 < plan.corners.size(); t += 3) {
            // Swapped before the normal is worked out, so that the cross product below points to
            // the front of a mirrored triangle too.
            const std::uint32_t corners[3] = {plan.corners[t], plan.corners[t + (placement.mirrored ? 2 : 1)],
                                              plan.corners[t + (placement.mirrored ? 1 : 2)]};
            const std::size_t first = mesh.vertexCount();
            for (std::uint32_t corner : corners) {
                addPosition(mesh, &positions[3 * std::size_t(corner)], placement);
                if (textured)
                    addTexCoord(mesh, &uvs[2 * std::size_t(corner)]);
            }
            // Taken only after all three positions are in, as each addition may move the array.
            // The calls below add normals and indices, which leaves this pointer valid.
            const float* p = &mesh.positions[3 * first];
            const double e1[3] = {double(p[3]) - p[0], double(p[4]) - p[1], double(p[5]) - p[2]};
            const double e2[3] = {double(p[6]) - p[0], double(p[7]) - p[1], double(p[8]) - p[2]};
            // The cross product of two edges of the moved triangle: for (0, 0, 0), (1, 0, 0) and
            // (0, 1, 0) it is (0, 0, 1). Using the stored positions means that the matrix for
            // normals is not needed here.
            const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
            for (int k = 0; k < 3; ++k)
                storeNormal(mesh, n);
            for (std::uint32_t k = 0; k < 3; ++k)
                mesh.indices.push_back(std::uint32_t(first) + k);
        }
    }

    const tinygltf::Model& document_;
    const std::string& directoryPrefix_;
    const std::map<int, std::vector<unsigned char>>& dataUriImages_;
    GltfFile& out_;
    /// Per material, the TEXCOORD set its map reads.
    std::vector<int> uvSets_;
    std::uint64_t budget_ = 0;
    long long nonFinite_ = 0;
    long long droppedTriangles_ = 0;
    Warnings warnings_;
};

/// The extensions without which a file's meshes read right.
bool readsWithout(const std::string& extension)
{
    // That extension only allows smaller component types for vertex attributes, and componentAt
    // converts those already.
    return extension == "KHR_mesh_quantization";
}

} // namespace

// Empties what a read fills in. The map folders are left alone, so a caller's setting lasts from
// one read to the next.
void GltfFile::clear()
{
    path.clear();
    directoryPrefix.clear();
    model = PreparedModel();
}

// Loads the file into memory and leaves the rest to the overload for bytes. On failure the object
// is left empty and `why`, if given, holds the reason.
bool GltfFile::read(const std::string& name, std::string* why)
{
    clear();
    std::string reason;
    std::FILE* file = openRegularFile(name, &reason);
    std::vector<unsigned char> bytes;
    bool loaded = file != nullptr;
    if (loaded) {
        struct stat info;
        loaded = ::fstat(fileno(file), &info) == 0 && info.st_size >= 0;
        if (!loaded) {
            reason = std::strerror(errno);
        } else if (std::uint64_t(info.st_size) > maxFileSize) {
            reason = "larger than a glTF file may be";
            loaded = false;
        } else {
            // Running out of memory is caught right here, so that the file is still closed below.
            try {
                bytes.resize(std::size_t(info.st_size));
                loaded = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
                // A short read without a stream error means that the end came earlier than the
                // size promised.
                if (!loaded)
                    reason = std::ferror(file) ? std::strerror(errno) : "it grew shorter while it was read";
            } catch (const std::bad_alloc&) {
                reason = "not enough memory to read it";
                loaded = false;
            }
        }
        std::fclose(file);
    }
    if (!loaded) {
        if (why)
            *why = reason;
        return false;
    }
    if (!read(bytes.data(), bytes.size(), directoryOf(name), why))
        return false;
    // Set last, because the other overload starts by clearing the object, the path included.
    path = name;
    return true;
}

bool GltfFile::read(const unsigned char* data, std::size_t size, const std::string& prefix, std::string* why)
{
    clear();
    std::string reason;
    bool loaded = false;
    try {
        // The kind is told by the first four bytes and not by the file's name; the size test keeps
        // the comparison inside the data.
        const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
        std::size_t jsonOffset = 0;
        std::size_t jsonSize = size;
        // The order matters. The size limit comes first because tinygltf takes the size as an
        // unsigned int below, so maxFileSize has to fit in one. The layout check must precede the
        // nesting check, as it sets where the JSON of a .glb lies; in a text file the JSON is all
        // of the data.
        if (size > maxFileSize)
            reason = "larger than a glTF file may be";
        else if (binary && !checkBinaryLayout(data, size, jsonOffset, jsonSize, reason))
            reason = "not a glTF file: " + reason;
        else if (!nestingWithin(data + jsonOffset, jsonSize, maxJsonDepth))
            reason = "its JSON nests deeper than " + std::to_string(maxJsonDepth) + " levels";
        else
            loaded = true;

        // Declared outside the block that loads, because SceneReader still needs its images and
        // byte count afterwards.
        LoadContext context;
        context.directory = prefix;
        tinygltf::Model document;
        if (loaded) {
            tinygltf::TinyGLTF loader;
            // The callbacks have to be in place before loading starts, and they hold a pointer to
            // `context`, which must stay where it is meanwhile.
            loader.SetFsCallbacks({fileExists, expandFilePath, readWholeFile, writeWholeFile, &context});
            loader.SetImageLoader(keepImage, &context);
            std::string error;
            std::string warning;
            loaded = binary ? loader.LoadBinaryFromMemory(&document, &error, &warning, data, unsigned(size), prefix)
                            : loader.LoadASCIIFromString(&document, &error, &warning,
                                                         reinterpret_cast<const char*>(data), unsigned(size), prefix);
            if (!loaded)
                reason = error.empty() ? "not a glTF file" : firstLine(error);
        }
        // Only extensions the file calls required can stop it; one that is merely used is passed
        // over. After a failed load the earlier reason is kept.
        for (const std::string& extension : document.extensionsRequired)
            if (loaded && !readsWithout(extension)) {
                reason = "it needs the extension " + extension + ", which this reader does not read";
                loaded = false;
            }
        if (loaded) {
            // Set before SceneReader is made, which keeps a reference to it and looks for maps
            // there. The budget counts the files beside the model as well as the model itself.
            directoryPrefix = prefix;
            SceneReader(document, directoryPrefix, context.dataUriImages, size + context.bytesRead, *this).read();
        }
    } catch (const std::bad_alloc&) {
        reason = "not enough memory to read it";
        loaded = false;
    } catch (const std::out_of_range&) {
        // tinygltf takes the first byte of every buffer and image it loads.
        reason = "it holds an empty buffer or image";
        loaded = false;
    } catch (const std::exception& error) {
        // The two handlers for particular types must stand above this one, since both types derive
        // from std::exception and would be caught here with a less helpful text.
        reason = firstLine(error.what());
        loaded = false;
    } catch (...) {
        reason = "not a glTF file";
        loaded = false;
    }
    if (!loaded) {
        // An exception may come when some meshes are already built, so the half-made model is
        // thrown away and a failed read leaves nothing behind.
        clear();
        if (why)
            *why = reason;
    }
    return loaded;
}

} // namespace kv248
