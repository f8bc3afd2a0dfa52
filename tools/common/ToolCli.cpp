#include "ToolCli.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#ifdef KV248_TOOLS_SETTINGS_FILE
#include "SettingsFile.h"
#endif

#ifndef KV248_VERSION
#define KV248_VERSION "unknown"
#endif

namespace kv248::tools {

namespace {

// A whole decimal number from 1 to max, digits only (no sign, no exponent).
bool parseCount(const std::string& text, long max, long& value)
{
    // Nine digits at most keep the sum within a 32-bit long: 999999999 still fits. Leading zeros
    // count towards the nine.
    if (text.empty() || text.size() > 9)
        return false;
    long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    if (result < 1 || result > max)
        return false;
    value = result;
    return true;
}

} // namespace

std::string exitCodesHelp()
{
    return "Exit codes: 0 done; 1 could not render or write; 2 bad arguments or input.\n";
}

ToolCli::ToolCli(std::string program, const std::string& description, const std::string& footer)
    : program_(std::move(program)), app_(description, program_)
{
    app_.set_version_flag("--version", program_ + " " + KV248_VERSION);
    app_.footer(footer + (footer.empty() || footer.back() == '\n' ? "" : "\n") + exitCodesHelp());
#ifdef KV248_TOOLS_SETTINGS_FILE
    settings_ = SettingsFile::attach(app_, program_);
#endif
}

int ToolCli::parse(int argc, char** argv)
{
    try {
        app_.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app_.help().c_str(), stdout);
        return exitDone;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return exitDone;
    } catch (const CLI::ParseError& mistake) {
        // CLI11 checks required options before it looks at what it did not
        // take; an unknown option or an extra argument is the mistake to
        // name then ("--bogus", not "--output is required").
        const std::vector<std::string> extras = app_.remaining();
#ifdef KV248_TOOLS_SETTINGS_FILE
        const std::string settingsMistake = settings_ && extras.empty() ? settings_->explain(mistake) : std::string();
        if (!settingsMistake.empty()) {
            // --help and --version still answer, so that --no-config can be found.
            if (app_.get_help_ptr() && app_.get_help_ptr()->count() > 0) {
                std::fputs(app_.help().c_str(), stdout);
                return exitDone;
            }
            if (app_.get_version_ptr() && app_.get_version_ptr()->count() > 0) {
                std::printf("%s %s\n", program_.c_str(), KV248_VERSION);
                return exitDone;
            }
            report("bad settings: " + settingsMistake);
            return exitBadInput;
        }
#endif
        report("bad arguments: "
               + (extras.empty() ? std::string(mistake.what()) : std::string(CLI::ExtrasError(extras).what())));
        return exitBadInput;
    }
    return -1;
}

CLI::Option* oneValueEachTime(CLI::Option* option)
{
    // A vector option of CLI11 takes every name up to the next option by
    // default; each time one value, every value kept.
    return option->expected(1)->allow_extra_args(false)->take_all();
}

CLI::Validator fileName()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (value.empty())
                return "an empty name";
            // A lone "-" is refused too, so it cannot stand for a standard stream here.
            if (value[0] == '-')
                return "'" + value + "' looks like an option (a value is missing?); write ./" + value
                       + " for a file of that name";
            return {};
        },
        "FILE");
}

CLI::Validator nonEmpty()
{
    return CLI::Validator([](std::string& value) { return value.empty() ? std::string("an empty name") : std::string(); },
                          "NAME");
}

CLI::Validator finiteNumber()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            // strtod takes what CLI11 takes, "nan", "inf" and 1e999 (as inf) included.
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            // Text that does not start with a number, such as "abc", passes here and is left to
            // the option's own conversion. "1e999" overflows to infinity and is refused.
            if (end != value.c_str() && !std::isfinite(number))
                return "not a finite number: " + value;
            return {};
        },
        "NUMBER");
}

bool parsePictureSize(const std::string& text, int maxSide, int& width, int& height, char separator)
{
    // Splits at the first separator: "800x600" gives 800 and 600, while "800x600x2" leaves "600x2"
    // for the height, which is not all digits. `width` and `height` are set only when both sides
    // are good.
    const std::size_t x = text.find(separator);
    long w = 0;
    long h = 0;
    if (x == std::string::npos || !parseCount(text.substr(0, x), maxSide, w)
        || !parseCount(text.substr(x + 1), maxSide, h))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

CLI::Validator pictureSize(int maxSide, char separator)
{
    const std::string form = std::string("W") + separator + "H";
    // The captures are copies because the validator is kept and run after this function has
    // returned.
    return CLI::Validator(
        [maxSide, separator, form](std::string& value) -> std::string {
            int width = 0;
            int height = 0;
            if (!parsePictureSize(value, maxSide, width, height, separator))
                return "bad size " + value + " (want " + form + ", each 1 to " + std::to_string(maxSide) + ")";
            return {};
        },
        form);
}

} // namespace kv248::tools
