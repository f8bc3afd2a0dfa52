/// @file
/// @brief Files written so that a failure leaves what was at their paths untouched: built beside their targets and renamed into place only when complete, one file or several together.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kv248 {

class OutputFileSet;

/// @brief Writing an output file so that a failure leaves what was at its path
/// untouched, and a power cut leaves the old file or the new one, whole.
///
/// The bytes go to a new temporary file in the target's own
/// directory (so the rename cannot cross file systems), which commit()
/// flushes to the disk (fsync) and renames over the target, then makes the
/// rename durable (fsync of the directory); destroying an uncommitted
/// OutputFile removes the temporary. A symbolic link is followed to the file
/// it names, and that file is replaced, not the link (targetOf). A
/// symbolic link that leads to nothing (a dangling link) is refused: it is
/// neither replaced by a plain file nor followed to make the file it names,
/// which could be anywhere its maker chose.
///
/// A file that replaces another takes its permission bits and, where the
/// system allows (fchown; EPERM is not an error), its owner and group; when
/// the owner cannot be kept, the set-user-ID bit is dropped (and the
/// set-group-ID bit with the group), so the copy never runs as someone it
/// does not belong to. A new file gets the mode a new file gets (0666 less
/// the umask). Other hard links to a replaced file keep naming the old
/// contents: a rename gives the name a new file, which is the price of
/// replacing it atomically. Extended attributes and ACLs are not copied.
///
/// A target that exists and is not a regular file (a device such as
/// /dev/null, a FIFO) is written directly and never removed or replaced; a
/// directory is refused.
///
/// Temporaries are named `.kv248-XXXXXX`, or `.kv248-TAG-XXXXXX` once the
/// process has set a tag (setTemporaryTag): a program whose worker processes
/// tag theirs with their process id can remove what a worker killed
/// mid-write left behind (removeTemporaries), which no destructor ran for.
class OutputFile {
public:
    /// @brief Puts `tag` into the names of the temporaries this process
    /// makes from now on (`.kv248-TAG-XXXXXX`); an empty tag, the default,
    /// gives `.kv248-XXXXXX`. A tag holds letters, digits and dashes only
    /// (anything else is dropped), so it can never lead out of the directory.
    static void setTemporaryTag(const std::string& tag);
    /// @brief Removes the temporaries tagged `tag` (setTemporaryTag) in
    /// `directory`: regular files named `.kv248-TAG-XXXXXX`, never through a
    /// link. Returns how many were removed.
    ///
    /// Only for a tag no living process uses: a file it is writing would go.
    /// A file an OutputFileSet put aside while it committed (`...-old`) is
    /// left alone, as it may be the only copy of what stood at a target.
    static std::size_t removeTemporaries(const std::string& directory, const std::string& tag);

    /// Nothing open yet: call open or openIn.
    OutputFile() = default;
    /// Closes the stream and removes the temporary unless a commit moved it into place.
    ~OutputFile();
    /// Not copyable: one object owns the stream and the temporary.
    OutputFile(const OutputFile&) = delete;
    /// Not copyable: one object owns the stream and the temporary.
    OutputFile& operator=(const OutputFile&) = delete;

    /// @brief Prepares writing to `path`; false with the reason in `error` (the
    /// system's text, e.g. "No such file or directory", "Is a directory", or
    /// targetOf's).
    bool open(const std::string& path, std::string& error);
    /// @brief The file that writing at `path` replaces or makes: `path`
    /// itself, or, when it names a symbolic link, the file the link leads to
    /// (links to links followed; a relative one joined to the folder of the
    /// link that holds it).
    ///
    /// False with the reason in `error` for a link that leads to nothing ("a
    /// symbolic link to TEXT, which does not exist", TEXT what the last link
    /// holds), through too many links, or one that cannot be read; `target`
    /// is then where it stopped.
    static bool targetOf(const std::string& path, std::string& target, std::string& error);
    /// @brief Prepares a new file in `directory` (itself, never the place a
    /// link in it leads to), to be named by commitAsNew; false with the
    /// system's reason.
    bool openIn(const std::string& directory, std::string& error);
    /// The stream to write to, once open.
    std::FILE* stream() const { return stream_; }
    /// @brief Flushes, syncs, closes and moves the file into place (a target
    /// written directly is only flushed and closed); false with the reason,
    /// the target as it was.
    bool commit(std::string& error);
    /// @brief Flushes, syncs and closes the file, then gives it the name `path`
    /// only if nothing has that name yet: not a file, a directory, or a
    /// symbolic link (a dangling one included).
    ///
    /// `path` must lie in the directory the file was made in. False with
    /// strerror(EEXIST) when the name is taken (the file is kept, to be tried
    /// under another name), or with the reason of any other failure. Only for
    /// a file open() or openIn() made as a temporary.
    bool commitAsNew(const std::string& path, std::string& error);

private:
    friend class OutputFileSet;

    /// Closes the stream and removes the temporary, if there is one.
    void discard();
    /// Flushes, syncs (a temporary) and closes the stream; false (the temporary removed) with the reason.
    bool close(std::string& error);
    /// Makes the temporary; its mode is set by the caller.
    int makeTemporary(const std::string& directory, std::string& error);
    /// Writes through a stream on the temporary file `temporary`; false (and the file gone) when none can be made.
    bool writeTo(int temporary, std::string& error);
    /// As commit, keeping what stood at the target under a hidden name until putBack or dropKept.
    bool commitKeeping(std::string& error);
    /// Puts back what stood at the target before commitKeeping (removes the new file when nothing did).
    bool putBack(std::string& error);
    /// Removes what commitKeeping kept aside.
    void dropKept();

    std::FILE* stream_ = nullptr;
    std::string target_;
    std::string temporary_; ///< empty when the target is written directly
    std::string kept_;      ///< what stood at the target, while a set commits
    bool replaced_ = false; ///< commitKeeping moved a file into place
    dev_t placedDevice_ = 0;
    ino_t placedInode_ = 0;
};

/// @brief Several output files that appear together, whole, or not at all (a
/// .gltf with its .bin and images).
///
/// Each file is an OutputFile. commit() renames them into place in the
/// order they were added, keeping what stood at each name aside (a hard link,
/// or the old file renamed, where the file system has no hard links); when
/// one fails, the files already renamed are put back as they were (or
/// removed, where there was none) and the rest are discarded. Only once every
/// rename succeeded are the old files let go. Destroying an uncommitted set
/// removes every temporary.
class OutputFileSet {
public:
    /// An empty set.
    OutputFileSet();
    /// Removes the temporaries of files not committed.
    ~OutputFileSet();
    /// Not copyable: the set owns its files.
    OutputFileSet(const OutputFileSet&) = delete;
    /// Not copyable: the set owns its files.
    OutputFileSet& operator=(const OutputFileSet&) = delete;

    /// @brief Opens one more file, for `path` (OutputFile::open); the stream to
    /// write to, or null with the system's reason in `error`.
    std::FILE* add(const std::string& path, std::string& error);
    /// @brief Moves every file into place, or none; false with the reason in
    /// `error` and the path that failed in `failed`.
    bool commit(std::string& error, std::string& failed);

private:
    std::vector<std::unique_ptr<OutputFile>> files_;
    std::vector<std::string> paths_;
};

} // namespace kv248
