#include "SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <toml++/toml.h>

#include "ToolCli.h"
#include "kv248/platform/FileOpen.h"

namespace kv248::tools {

namespace {

// The long options of every tool, so that a top-level key that is one of
// them but not this program's is passed over rather than refused: settings
// shared by the viewer, the snapshot and the thumbnailer (bg-color, up) may
// stay at the top level without failing kv248-convert, which has none of
// them. A key in no tool's list is a mistake wherever it is. (The
// end-to-end cases check this list against each tool's --help.)
const std::vector<std::string>& anyToolsOptions()
{
    static const std::vector<std::string> names = {
        "angle", "axis", "bbox", "bg-color", "camera-azimuth-angle", "camera-elevation-angle", "camera-focal-point",
        "camera-position", "camera-view-angle", "camera-view-up", "camera-zoom-factor",
        "edges", "filename", "format", "frames", "grid", "info", "jobs", "model", "no-lighting", "no-textures",
        "normals", "output", "quality", "recursive", "ref", "ref-threshold", "resolution", "samples", "shard", "size",
        "texture-path", "turntable", "up", "wireframe",
    };
    return names;
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
#ifndef _WIN32
    // No HOME (a service, a stripped environment): the account's own folder.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir)
        return account->pw_dir;
#endif
    return {};
}

// A key or a value as it can stand in a one-line message.
std::string printable(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

std::string shown(const toml::node& node)
{
    if (node.is_table())
        return "a table";
    std::ostringstream text;
    node.visit([&text](const auto& value) { text << value; });
    return printable(text.str());
}

// The text a string, an integer or a float stands for on the command line;
// false for anything else. A string with a NUL in it stands for nothing a
// command line can say.
bool scalarText(const toml::node& node, std::string& text)
{
    if (const auto* string = node.as_string()) {
        if (string->get().find('\0') != std::string::npos)
            return false;
        text = string->get();
        return true;
    }
    if (const auto* integer = node.as_integer()) {
        text = std::to_string(integer->get());
        return true;
    }
    if (const auto* number = node.as_floating_point()) {
        // The shortest text that reads back as the same number ("0.1", not
        // "0.10000000000000001"), as a person would have written it.
        char digits[64];
        const auto written = std::to_chars(digits, digits + sizeof digits, number->get());
        text.assign(digits, written.ptr);
        return true;
    }
    return false;
}

std::size_t lineOf(const toml::source_region& region, std::size_t fallback = 0)
{
    return region.begin.line ? std::size_t(region.begin.line) : fallback;
}

// A setting as the file has it, before it is checked.
struct Found {
    std::string key;
    const toml::node* value;
    std::size_t line;
    bool inSection;
};

// Whether `name` stands in `message` as a whole word: "--up" in "--up: not
// an axis", not in "--upward".
std::size_t findName(const std::string& message, const std::string& name)
{
    for (std::size_t at = message.find(name); at != std::string::npos; at = message.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        const bool startsWord = at == 0 || message[at - 1] == ' ';
        const bool endsWord = end == message.size() || message[end] == ':' || message[end] == ' ';
        if (startsWord && endsWord)
            return at;
    }
    return std::string::npos;
}

} // namespace

std::string defaultSettingsPath()
{
    // XDG's rule: only an absolute XDG_CONFIG_HOME counts.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        return std::string(configHome) + "/kv248/config";
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.config/kv248/config";
}

const std::vector<std::string>& settingsSections()
{
    static const std::vector<std::string> programs = {"kv248-view", "kv248-snapshot", "kv248-thumbnailer",
                                                      "kv248-convert"};
    return programs;
}

std::shared_ptr<SettingsFile> SettingsFile::attach(CLI::App& app, const std::string& program,
                                                   const std::string& defaultPath)
{
    auto settings = std::make_shared<SettingsFile>(app, program);
    app.config_formatter(settings);
    CLI::Option* config = app.set_config("--config", defaultPath,
                                         "Read the settings from FILE instead of $XDG_CONFIG_HOME/kv248/config "
                                         "(~/.config/kv248/config); the command line wins over them");
    config->option_text("FILE")->check(fileName());
    // Checked before CLI11 opens it, so that a FIFO cannot hold the open; a
    // missing default is no file, a missing file asked for is a mistake.
    config->check(CLI::Validator(
        [config](std::string& path) -> std::string {
            if (path.empty())
                return {};
            struct stat info;
            if (config->count() == 0 && ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
                return {};
            std::string why;
            std::FILE* file = openRegularFile(path, &why);
            if (!file)
                return path + ": " + why;
            std::fclose(file);
            return {};
        },
        "FILE"));
    // Taken as it is met on the command line, so that not even the default
    // file is opened.
    CLI::Option* none = app.add_flag_callback(
        "--no-config", [config] { config->default_str(""); }, "Read no settings file");
    none->trigger_on_parse()->configurable(false);
    config->excludes(none);
    return settings;
}

SettingsFile::SettingsFile(CLI::App& app, std::string program) : app_(app), program_(std::move(program)) {}

std::string SettingsFile::to_config(const CLI::App* app, bool defaultAlso, bool writeDescription,
                                    std::string prefix) const
{
    return CLI::ConfigTOML().to_config(app, defaultAlso, writeDescription, std::move(prefix));
}

std::string SettingsFile::path() const
{
    const CLI::Option* config = app_.get_config_ptr();
    if (!config)
        return {};
    return config->results().empty() ? config->get_default_str() : config->results().back();
}

void SettingsFile::fail(std::size_t line, const std::string& why) const
{
    problem_ = printable(path()) + (line ? ":" + std::to_string(line) : std::string()) + ": " + why;
    throw CLI::ConfigError(problem_);
}

const CLI::Option* SettingsFile::configurableOption(const std::string& key) const
{
    // Long names only: "models" is no key, though CLI11 would take it for the positional.
    if (key.empty() || key[0] == '-')
        return nullptr;
    const CLI::Option* option = app_.get_option_no_throw("--" + key);
    return option && option->get_configurable() ? option : nullptr;
}

std::vector<CLI::ConfigItem> SettingsFile::from_config(std::istream& input) const
{
    applied_.clear();
    problem_.clear();
    std::string text;
    char block[65536];
    while (input.read(block, sizeof block) || input.gcount() > 0) {
        text.append(block, std::size_t(input.gcount()));
        if (text.size() > maxBytes)
            fail(0, "larger than " + std::to_string(maxBytes >> 20) + " MiB: not a settings file");
    }
    if (input.bad())
        fail(0, "cannot be read");

    toml::table root;
    try {
        root = toml::parse(text, path());
    } catch (const toml::parse_error& mistake) {
        fail(lineOf(mistake.source(), 1), printable(std::string(mistake.description())));
    }

    // The top level and this program's section, in the file's order (the
    // tables are kept sorted by key).
    std::vector<Found> found;
    const std::vector<std::string>& programs = settingsSections();
    for (const auto& [key, node] : root) {
        const std::string name(key.str());
        const std::size_t line = lineOf(key.source(), lineOf(node.source()));
        const toml::table* section = node.as_table();
        if (!section) {
            found.push_back({name, &node, line, false});
            continue;
        }
        if (name == program_) {
            for (const auto& [sectionKey, value] : *section)
                found.push_back({std::string(sectionKey.str()), &value,
                                 lineOf(sectionKey.source(), lineOf(value.source(), line)), true});
        } else if (std::find(programs.begin(), programs.end(), name) == programs.end()) {
            fail(line, "[" + printable(name)
                           + "]: no such program (the sections are [kv248-view], [kv248-snapshot], "
                             "[kv248-thumbnailer] and [kv248-convert])");
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.line < b.line; });

    // One value an option: its section's over the top level's.
    struct Chosen {
        std::vector<std::string> inputs;
        std::size_t line;
        bool inSection;
    };
    std::map<const CLI::Option*, Chosen> chosen;
    std::vector<const CLI::Option*> order;
    const std::vector<std::string>& everyOption = anyToolsOptions();
    for (const Found& setting : found) {
        const CLI::Option* option = configurableOption(setting.key);
        if (!option) {
            if (!setting.inSection
                && std::find(everyOption.begin(), everyOption.end(), setting.key) != everyOption.end())
                continue;
            fail(setting.line, printable(setting.key) + ": no such option of " + program_);
        }
        const std::string name = option->get_name();
        const toml::node& value = *setting.value;
        std::vector<std::string> inputs;
        std::string one;
        if (option->get_expected_min() == 0) {
            // A flag: set or not.
            const auto* flag = value.as_boolean();
            if (!flag)
                fail(setting.line, name + ": not true or false: " + shown(value));
            inputs.push_back(flag->get() ? "true" : "false");
        } else if (const toml::array* list = value.as_array()) {
            // A repeatable option takes one value each time on the command
            // line (oneValueEachTime): every value kept, an array here.
            const bool repeatable = option->get_items_expected_max() > 1
                                    || option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
            bool numbers = !list->empty();
            for (const toml::node& item : *list) {
                if (!scalarText(item, one))
                    fail(setting.line, name + ": not a string or a number: " + shown(item));
                numbers = numbers && item.is_number();
                inputs.push_back(one);
            }
            if (!repeatable) {
                // Numbers stand for the comma list the command line takes ("0.1,0.2,0.3").
                if (!numbers)
                    fail(setting.line, name + ": one value, not a list: " + shown(value));
                std::string joined;
                for (const std::string& number : inputs)
                    joined += (joined.empty() ? "" : ",") + number;
                inputs.assign(1, joined);
            }
        } else if (scalarText(value, one)) {
            inputs.push_back(one);
        } else {
            fail(setting.line, name + ": not a string or a number: " + shown(value));
        }
        const auto known = chosen.find(option);
        if (known == chosen.end()) {
            chosen.emplace(option, Chosen{std::move(inputs), setting.line, setting.inSection});
            order.push_back(option);
        } else if (setting.inSection || !known->second.inSection) {
            known->second = Chosen{std::move(inputs), setting.line, setting.inSection};
        }
    }

    // What wins also wins over the options it cannot go with: a setting is
    // dropped for one of those on the command line (--angle over the file's
    // frames), and a top-level one for one of those in the section.
    const auto overruled = [&chosen](const CLI::Option* option, const Chosen& setting) {
        for (const CLI::Option* other : option->get_excludes()) {
            if (other->count() > 0)
                return true;
            const auto rival = chosen.find(other);
            if (!setting.inSection && rival != chosen.end() && rival->second.inSection && !rival->second.inputs.empty())
                return true;
        }
        return false;
    };
    std::vector<CLI::ConfigItem> items;
    for (const CLI::Option* option : order) {
        const Chosen& setting = chosen.at(option);
        // An empty list sets nothing: the option keeps its default.
        if (setting.inputs.empty() || overruled(option, setting))
            continue;
        // CLI11 passes over what the command line gave: that wins.
        if (option->count() == 0)
            applied_.push_back({option, setting.line});
        CLI::ConfigItem item;
        item.name = option->get_lnames().front();
        item.inputs = setting.inputs;
        items.push_back(std::move(item));
    }
    return items;
}

std::string SettingsFile::explain(const CLI::ParseError& error) const
{
    if (!problem_.empty())
        return problem_;
    const std::string message = error.what();
    // --config's own check: the file cannot be read.
    const CLI::Option* config = app_.get_config_ptr();
    if (config && dynamic_cast<const CLI::ValidationError*>(&error)) {
        const std::string prefix = config->get_name() + ": " + path() + ": ";
        if (message.compare(0, prefix.size(), prefix) == 0)
            return message.substr(config->get_name().size() + 2);
    }
    // An option's own check refused a value from the file: the error names
    // the option, whose value can only have come from the file (CLI11
    // checks the command line's after the file's).
    std::size_t first = std::string::npos;
    std::size_t line = 0;
    for (const Applied& setting : applied_) {
        const std::size_t at = findName(message, setting.option->get_name());
        if (at < first) {
            first = at;
            line = setting.line;
        }
    }
    if (first == std::string::npos)
        return {};
    return printable(path()) + ":" + std::to_string(line) + ": " + message;
}

} // namespace kv248::tools
