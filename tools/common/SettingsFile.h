/// @file
/// @brief The tools' settings file: TOML with the long options as keys, handed to CLI11 as its config.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace kv248::tools {

/// The settings file a tool reads when no --config names another:
/// `$XDG_CONFIG_HOME/kv248/config`, or `~/.config/kv248/config` when
/// XDG_CONFIG_HOME is unset, empty or relative. Empty when there is no home
/// folder to put it in.
std::string defaultSettingsPath();

/// The programs that have a section of their own in the settings file.
const std::vector<std::string>& settingsSections();

/// @brief A tool's settings file, read by CLI11 through its config hook.
///
/// The file is TOML. Its top-level keys are for every tool, the keys of the
/// section named after a program (`[kv248-view]`, ...) for that program
/// alone, and win over the top level. A key is a long option without its
/// dashes; a flag takes `true` or `false`, a repeatable option an array or
/// one value, any other option a string or a number (an array of numbers
/// stands for them joined with commas, as `bg-color = [0.1, 0.2, 0.3]`).
///
/// CLI11 gives each value to its option only when the command line did not,
/// and runs the option's own checks on it. What wins also wins over the
/// options it excludes: a setting is dropped for one it cannot go with on
/// the command line, and a top-level one for one in the section. A key that is no option, a value
/// of the wrong kind, a section of no known program or a TOML mistake is an
/// error naming the file and its line. A top-level key that is another
/// tool's option and not this one's is passed over, so that settings shared
/// by some of the tools can stay at the top; a section of another known
/// program is not looked at.
///
/// The file must be a regular file: a FIFO, a device or a directory is
/// refused without opening it for reading.
class SettingsFile : public CLI::Config {
public:
    /// The largest settings file read; a larger one is refused.
    static constexpr std::size_t maxBytes = 1 << 20;

    /// Adds --config FILE and --no-config to `app` and becomes its config
    /// reader, with `defaultPath` read when neither is given (no file there is
    /// no error; nothing is read when it is empty). `program` picks the section.
    static std::shared_ptr<SettingsFile> attach(CLI::App& app, const std::string& program,
                                                const std::string& defaultPath = defaultSettingsPath());

    /// The reader for `app`'s options; attach also adds the options.
    SettingsFile(CLI::App& app, std::string program);

    /// Writes the app's current values as TOML (CLI11's own writer).
    std::string to_config(const CLI::App* app, bool defaultAlso, bool writeDescription,
                          std::string prefix) const override;

    /// Reads the settings from `input`, the file --config or the default
    /// names, and returns one item for each option it sets; throws
    /// CLI::ConfigError on a mistake in the file, said by explain.
    std::vector<CLI::ConfigItem> from_config(std::istream& input) const override;

    /// When `error`, thrown by the app's parse, comes from the settings file
    /// (its reading, a key, or a value that an option's check refused), the
    /// one-line reason, as "FILE:LINE: why"; empty when it does not.
    std::string explain(const CLI::ParseError& error) const;

    /// The file read, or to be read: the one --config names, else the default.
    std::string path() const;

private:
    // An option the file set, and the line that set it.
    struct Applied {
        const CLI::Option* option;
        std::size_t line;
    };

    [[noreturn]] void fail(std::size_t line, const std::string& why) const;
    const CLI::Option* configurableOption(const std::string& key) const;

    CLI::App& app_;
    std::string program_;
    // What the last reading found: the options it set, or its mistake.
    mutable std::vector<Applied> applied_;
    mutable std::string problem_;
};

} // namespace kv248::tools
