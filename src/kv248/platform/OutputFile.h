/// @file
/// @brief A file written so that a failure leaves what was at its path untouched: built beside its target and renamed into place only when complete.
#pragma once

#include <cstdio>
#include <string>

namespace kv248 {

/// @brief Writing an output file so that a failure leaves what was at its path
/// untouched.
///
/// The bytes go to a new temporary file in the target's own
/// directory (so the rename cannot cross file systems), which commit()
/// renames over the target; destroying an uncommitted OutputFile removes
/// the temporary. A symbolic link is followed to the file it names, and that
/// file is replaced, not the link. A target that exists and is not a regular
/// file (a device such as /dev/null, a FIFO) is written directly and never
/// removed or replaced; a directory is refused.
class OutputFile {
public:
    /// Nothing open yet: call open.
    OutputFile() = default;
    /// Closes the stream and removes the temporary unless commit or commitAsNew moved it into place.
    ~OutputFile();
    /// Not copyable: one object owns the stream and the temporary.
    OutputFile(const OutputFile&) = delete;
    /// Not copyable: one object owns the stream and the temporary.
    OutputFile& operator=(const OutputFile&) = delete;

    /// @brief Prepares writing to `path`; false with the reason in `error` (the
    /// system's text, e.g. "No such file or directory", "Is a directory").
    bool open(const std::string& path, std::string& error);
    /// The stream to write to, once open.
    std::FILE* stream() const { return stream_; }
    /// @brief Flushes, closes and moves the file into place (a target written
    /// directly is only closed); false with the reason.
    bool commit(std::string& error);
    /// @brief Flushes and closes the file, then gives it the name `path` only if
    /// nothing has that name yet.
    ///
    /// False with strerror(EEXIST) when something does (the file is kept, to
    /// be tried under another name), or with the reason of any other
    /// failure. Only for a file open() made as a temporary.
    bool commitAsNew(const std::string& path, std::string& error);

private:
    /// Closes the stream and removes the temporary, if there is one.
    void discard();
    /// Flushes and closes the stream; false (the temporary removed) with the reason.
    bool close(std::string& error);

    std::FILE* stream_ = nullptr;
    std::string target_;
    std::string temporary_; ///< empty when the target is written directly
};

} // namespace kv248
