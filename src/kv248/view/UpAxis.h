/// @file
/// @brief Which of a model's six axis directions points up on screen, and the turns that bring it there.
#pragma once

#include <string>

#include "kv248/math/Vec3.h"

namespace kv248 {

/// @brief One of the six axis directions of a model's own axes, the one
/// shown pointing up.
///
/// A model's axes are its vertices' (for a 3DS model, the file's x, z, −y,
/// so that the file's +Z, its up, is +Y). OrbitCamera turns the scene so the
/// axis points up; ModelScene lays its grid across it. Tools take the axis
/// as a file names it ("+Z" for a 3DS file is the model's +Y): from3dsFile
/// turns that into the model's axes.
class UpAxis {
public:
    /// The six directions.
    enum Direction { plusX, minusX, plusY, minusY, plusZ, minusZ };

    /// The axis `direction` (+Y, the model's own up, by default).
    UpAxis(Direction direction = plusY) : direction_(direction) {}

    /// Reads "+X", "-X", "+Y", "-Y", "+Z" or "-Z" (either case); false for anything else.
    static bool parse(const std::string& text, UpAxis& axis);
    /// The direction a 3DS file's axis `file` has in its model's axes
    /// (file x, z, −y): the file's +Z is the model's +Y, its +Y the model's −Z.
    static UpAxis from3dsFile(UpAxis file);

    /// The direction.
    Direction direction() const { return direction_; }
    /// The unit vector along it.
    Vec3 vector() const;
    /// @brief The turn that takes +Y to this axis, as angles in degrees
    /// about x, then y, then z (as Placement takes them; one of them at most
    /// is not 0).
    Vec3 turnFromY() const;

private:
    Direction direction_;
};

} // namespace kv248
