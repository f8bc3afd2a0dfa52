/// @file
/// @brief The command line every tool shares: one parser (CLI11), one set of exit codes, one message style.
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "Report.h"

namespace kv248::tools {

class SettingsFile;

/// The exit codes of every tool.
enum ExitCode : int {
    exitDone = 0,     ///< everything asked was done
    exitFailed = 1,   ///< could not render or write
    exitBadInput = 2, ///< bad arguments, or an input that cannot be used
};

/// The lines --help ends with, naming the exit codes.
std::string exitCodesHelp();


/// A tool's command line: a CLI11 App that takes --opt=value and --opt value,
/// `--` before names starting with a dash, -h/--help and --version, and ends
/// its help with the exit codes. A value of a file option that starts with a
/// dash is refused (`-o --size` is a forgotten value, not a file named
/// "--size"; ./-name names such a file), and so is an empty one. Where the
/// settings file is built in, it takes --config FILE and --no-config, and
/// reads the settings file (SettingsFile) for what the command line leaves.
class ToolCli {
public:
    /// `footer` goes before the exit codes in --help (bindings, examples).
    ToolCli(std::string program, const std::string& description, const std::string& footer = {});

    CLI::App& app() { return app_; }
    const std::string& program() const { return program_; }

    /// Parses the arguments. Returns -1 to go on; otherwise the exit code to
    /// end with at once: 0 after --help or --version (printed on standard
    /// output), exitBadInput after a mistake, said in one line on standard
    /// error as "program: bad arguments: why". An unknown option or an extra
    /// argument is the mistake named when there is one, whatever else is
    /// wrong. A mistake in the settings file is said as "program: bad
    /// settings: FILE:LINE: why", before anything else is done.
    int parse(int argc, char** argv);

    /// Writes "program: message" as one line on standard error.
    void report(const std::string& message) const { tools::report(program_, message); }

private:
    std::string program_;
    CLI::App app_;
    std::shared_ptr<SettingsFile> settings_;
};

/// Makes `option`, one that may be given again and again (--texture-path A
/// --texture-path B), take one value each time it is given and never the
/// names after it: `--texture-path DIR model.3ds` leaves the model to the
/// models. Returns `option`.
CLI::Option* oneValueEachTime(CLI::Option* option);

/// Checks the value of an option that names a file: not empty, not starting with a dash.
CLI::Validator fileName();

/// Checks a name given without an option: not empty. (One that starts with a
/// dash is taken for an option unless it comes after `--`.)
CLI::Validator nonEmpty();

/// Checks a number: refuses NaN and the infinities (as "nan", "inf", or a
/// value too large for a double), which ranges let through or no option can
/// mean. Give it before any range check.
CLI::Validator finiteNumber();

/// Checks "WxH" (or "W,H" with that separator), each side a whole number
/// from 1 to maxSide.
CLI::Validator pictureSize(int maxSide, char separator = 'x');

/// Reads "WxH" (or W and H about another separator, as "W,H") as checked
/// by pictureSize; false when it is not that.
bool parsePictureSize(const std::string& text, int maxSide, int& width, int& height, char separator = 'x');

} // namespace kv248::tools
