/// @file
/// @brief The rules by which the toolkit takes names apart: letter case, double quotes, directory prefixes, file names, stems and extensions.
#pragma once

#include <cstddef>
#include <string>

namespace kv248 {

/// @brief `text` with the ASCII letters A to Z made lower case; every other byte
/// (UTF-8 included) stays as it is.
std::string lowerCasedAscii(std::string text);

/// Whether `a` and `b` are equal when ASCII letter case is ignored.
bool equalIgnoringAsciiCase(const std::string& a, const std::string& b);

/// @brief Where the first run of characters without a double quote starts in
/// `name`, and how long it is.
///
/// The leading quotes are skipped and the run ends at the next quote. A name
/// without quotes is one run; a name of nothing but quotes has a run of
/// length 0.
struct UnquotedRun {
    std::size_t begin = 0;  ///< Offset of the run's first character.
    std::size_t length = 0; ///< Number of characters in the run.
};
/// The first run of `name` that holds no double quote (UnquotedRun).
UnquotedRun firstUnquotedRun(const std::string& name);

/// @brief The first run of `name` that holds no double quote, as a string: how
/// the loaders take a name that may come wrapped in quotes ("\"maps/a.tga\""
/// gives maps/a.tga).
std::string withoutQuotes(const std::string& name);

/// @brief The directory part of `name` that the loaders put before the files a
/// model names.
///
/// Everything up to and including the last slash or backslash, whichever
/// comes later, found by a search that starts at the
/// last character and never takes that character itself, so a name whose
/// only separator is its last character gives "". Empty without a separator.
std::string directoryPrefixOf(const std::string& name);

/// @brief The part of `path` up to and including its last slash: the directory
/// a file named by the path lies in, ready to have a name joined to it (""
/// without a slash).
///
/// Unlike directoryPrefixOf, a backslash is a character
/// like any other here, as in the file names of POSIX systems.
std::string directoryOf(const std::string& path);

/// @brief `name` put in `directory`: the two with one slash between them, none
/// added when `directory` is empty (the name alone, relative to the working
/// directory) or already ends in a slash.
///
/// `directory` may be a directoryOf result ("models/") or a folder as a user
/// names it ("models"): both give "models/jeep1.3ds" for "jeep1.3ds". The
/// name is taken as it is, so a name with folders of its own, or an absolute
/// one, is not looked into.
std::string joinPath(const std::string& directory, const std::string& name);

/// @brief The directory a file named by `path` lies in, as a path to open it
/// by, as dirname(1) gives it: directoryOf(path) without its last slash, "/"
/// for a file at the root, "." when `path` has no slash.
std::string openableDirectoryOf(const std::string& path);

/// The part of `path` after its last slash (the whole path without one).
std::string fileNameOf(const std::string& path);

/// @brief The file name of `path` without its extension ("jeep1" for
/// "models/jeep1.3ds"); a name that starts with its only dot keeps it.
std::string stemOf(const std::string& path);

/// @brief Whether `name` ends in `extension` (its dot included), ASCII letter
/// case ignored: hasExtension("JEEP.3DS", ".3ds") is true.
bool hasExtension(const std::string& name, const std::string& extension);

} // namespace kv248
