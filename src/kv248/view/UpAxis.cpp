#include "kv248/view/UpAxis.h"

#include "kv248/platform/PathNames.h"

namespace kv248 {

bool UpAxis::parse(const std::string& text, UpAxis& axis)
{
    static const char* const names[] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    const std::string lower = lowerCasedAscii(text);
    for (int i = 0; i < 6; ++i)
        if (lower == names[i]) {
            axis = UpAxis(Direction(i));
            return true;
        }
    return false;
}

UpAxis UpAxis::from3dsFile(UpAxis file)
{
    // The model's (x, y, z) is the file's (x, z, −y).
    static const Direction inModel[] = {plusX, minusX, minusZ, plusZ, plusY, minusY};
    return UpAxis(inModel[file.direction_]);
}

Vec3 UpAxis::vector() const
{
    static const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    return Vec3(axes[direction_][0], axes[direction_][1], axes[direction_][2]);
}

Vec3 UpAxis::turnFromY() const
{
    // About x, +90 takes +Y to +Z; about z, −90 takes +Y to +X.
    switch (direction_) {
    case plusX: return Vec3(0.0f, 0.0f, -90.0f);
    case minusX: return Vec3(0.0f, 0.0f, 90.0f);
    case minusY: return Vec3(180.0f, 0.0f, 0.0f);
    case plusZ: return Vec3(90.0f, 0.0f, 0.0f);
    case minusZ: return Vec3(-90.0f, 0.0f, 0.0f);
    case plusY: break;
    }
    return Vec3();
}

} // namespace kv248
