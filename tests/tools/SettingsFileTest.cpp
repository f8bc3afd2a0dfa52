// The settings file the tools read for what their command lines leave:
// where it is, its sections, what wins, and how a mistake in it is named
// with its file and line. Each case is a real file in a scratch folder read
// through ToolCli with the options the tools share (ViewOptions), beside a
// few of a tool's own.

#include "SettingsFile.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolCli.h"
#include "ViewOptions.h"

namespace kv248::tools {
namespace {

// A private folder, removed with what is in it.
class Scratch {
public:
    // mkdtemp fills in the six X's in place, so name is a writable array and not a pointer to a
    // literal. The path it gives has no trailing slash; file() and write() add their own.
    Scratch()
    {
        char name[] = "/tmp/kv248-settings-test-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    // Single quotes are enough for the shell here, as the path is the fixed template with six
    // generated characters and never holds a quote itself.
    ~Scratch() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Makes the folders that name passes through, writes the text over whatever the file held, and
    // returns the full path for a --config argument or an expected message. A folder that is
    // already there makes mkdir fail without harm, so a test may write the same name again and
    // again.
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string where = file(name);
        // The search starts just past the slash that joins path_ and name, so the scratch folder
        // itself is not made again. For "kv248/config" it finds one slash and makes kv248; for
        // "other.toml" it finds none and makes nothing.
        for (std::size_t slash = where.find('/', path_.size() + 1); slash != std::string::npos;
             slash = where.find('/', slash + 1))
            ::mkdir(where.substr(0, slash).c_str(), 0755);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a tool reads it.
        std::ofstream(where, std::ios::binary) << text;
        return where;
    }

private:
    std::string path_;
};

// Sets an environment variable (or unsets it, with no value) for one test.
class ScopedEnvironment {
public:
    // Only the pointer to the name is kept, so it has to outlive the object; the tests here pass
    // literals.
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name)
    {
        // The old value is copied before setenv or unsetenv runs, because either may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Puts back what the constructor found. Objects for the same variable may nest, since the
    // inner one saved the outer one's value and is destroyed first.
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set at all, which differs from set to an empty string: the
    // first is restored by unsetenv, the second by setenv.
    std::optional<std::string> old_;
};

// What one run of a tool's command line ended with and took.
struct Outcome {
    // Holds what ToolCli::parse returned: -1 when the tool is to go on with its work, otherwise an
    // exit code such as exitDone or exitBadInput.
    int code = -1;
    std::string error;
    ViewOptions view;
    std::string format;
    std::vector<std::string> convertPaths;
    bool recursive = false;
    // True when --bg-color got a value from the command line or the settings file. It stays false
    // for kv248-convert, which has no such option.
    bool backgroundGiven = false;
    // The 30 here and the 0.0 below are what the tests on --frames and --angle look for to see
    // that a value from the file was dropped.
    long frames = 30;
    double angle = 0.0;
};

// kv248-view, -snapshot and -thumbnailer take the shared view options, the
// viewer and the snapshot -r beside them, the snapshot --frames or --angle;
// kv248-convert its own few.
Outcome run(const std::string& program, std::vector<std::string> arguments)
{
    // The options registered below are bound to the fields of outcome, so it has to exist before
    // cli and outlive the parse.
    Outcome outcome;
    ToolCli cli(program, "A tool under test.");
    CLI::App& app = cli.app();
    std::vector<std::string> names;
    app.add_option("models", names, "Models")->check(nonEmpty());
    if (program == "kv248-convert") {
        app.add_option("--format", outcome.format, "glb or gltf")->check(CLI::IsMember({"glb", "gltf"}));
        app.add_option("--texture-path", outcome.convertPaths, "Map folders")->check(fileName());
    } else {
        addViewOptions(app, outcome.view);
    }
    // kv248-thumbnailer is left out on purpose: a bad case expects "recursive" in its section to
    // be refused as no option of that program.
    if (program == "kv248-view" || program == "kv248-snapshot" || program == "kv248-convert")
        app.add_flag("-r,--recursive", outcome.recursive, "Subdirectories too");
    if (program == "kv248-snapshot") {
        // CLI11 makes an exclusion mutual, so declaring it on --angle alone also makes --frames
        // exclude --angle, which is the way round one bad case sees it reported.
        CLI::Option* frames = app.add_option("--frames", outcome.frames, "Frame N")->check(CLI::Range(1L, 1000000L));
        app.add_option("--angle", outcome.angle, "The turn")->excludes(frames);
    }

    // argv points into name and into the by-value copy of the arguments, as parse takes char* and
    // program is const. Neither may be changed until parse has returned.
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // Both streams are captured so that help and version texts stay out of the test's output.
    // GoogleTest allows one capture per stream at a time, so each must be collected below before
    // the next run starts one.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    outcome.code = cli.parse(int(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    outcome.error = testing::internal::GetCapturedStderr();
    // CLI11's get_option throws for a name that was never added, hence the test for kv248-convert.
    // The count includes values the settings file supplied, not just typed ones.
    if (program != "kv248-convert")
        outcome.backgroundGiven = app.get_option("--bg-color")->count() > 0;
    return outcome;
}

class SettingsFileTest : public testing::Test {
protected:
    // Has to be declared before configHome, whose initialiser reads its path. Destruction runs the
    // other way, so the variable is restored before the folder goes.
    Scratch scratch;
    // The default file is the scratch folder's, for every case.
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", scratch.path()};
    // Writes the file that the default lookup finds through XDG_CONFIG_HOME, replacing the one
    // from an earlier call, and returns its path.
    std::string settings(const std::string& text) { return scratch.write("kv248/config", text); }
};

// Good files: what each sets, for the program that reads it.
struct GoodCase {
    const char* name;
    const char* program;
    const char* file;
    std::vector<std::string> arguments;
    std::function<void(const Outcome&)> check;
};

// Every row rewrites the one default file and parses with a new ToolCli, so nothing carries over
// between rows. Where a check expects 4 samples, that is the value an option nobody set keeps: the
// snapshot row gets 4 although the file holds an 8 in the viewer's section.
TEST_F(SettingsFileTest, goodFilesSetWhatTheCommandLineLeaves)
{
    const std::vector<GoodCase> cases = {
        {"top level sets every tool", "kv248-thumbnailer", "samples = 2\nup = \"+Y\"\n", {},
         [](const Outcome& o) {
             EXPECT_EQ(o.view.samples, 2);
             EXPECT_EQ(o.view.up, "+Y");
         }},
        {"a section sets its program", "kv248-view", "[kv248-view]\nsamples = 8\n", {},
         [](const Outcome& o) { EXPECT_EQ(o.view.samples, 8); }},
        {"another program's section is not read", "kv248-snapshot", "[kv248-view]\nsamples = 8\n", {},
         [](const Outcome& o) { EXPECT_EQ(o.view.samples, 4); }},
        {"the section wins over the top level", "kv248-view",
         "samples = 2\nup = \"-X\"\n[kv248-view]\nsamples = 8\n", {},
         [](const Outcome& o) {
             // The section overrides key by key: its 8 replaces the top level's 2, while up, which
             // it does not mention, keeps the top level's -X.
             EXPECT_EQ(o.view.samples, 8);
             EXPECT_EQ(o.view.up, "-X");
         }},
        {"the command line wins over the section", "kv248-view", "samples = 2\n[kv248-view]\nsamples = 8\n",
         {"--samples", "1"}, [](const Outcome& o) { EXPECT_EQ(o.view.samples, 1); }},
        {"an array for a repeatable option", "kv248-snapshot", "texture-path = [\"maps\", \"more maps\"]\n", {},
         [](const Outcome& o) { EXPECT_EQ(o.view.texturePaths, (std::vector<std::string>{"maps", "more maps"})); }},
        {"one string for a repeatable option", "kv248-snapshot", "texture-path = \"maps\"\n", {},
         [](const Outcome& o) { EXPECT_EQ(o.view.texturePaths, std::vector<std::string>{"maps"}); }},
        {"the command line's folders replace the file's", "kv248-snapshot", "texture-path = [\"a\", \"b\"]\n",
         {"--texture-path", "c"},
         [](const Outcome& o) { EXPECT_EQ(o.view.texturePaths, std::vector<std::string>{"c"}); }},
        {"an empty array in the section clears the top level's", "kv248-view",
         "texture-path = [\"a\"]\n[kv248-view]\ntexture-path = []\n", {},
         [](const Outcome& o) { EXPECT_TRUE(o.view.texturePaths.empty()); }},
        {"flags take true and false", "kv248-view",
         "edges = true\ngrid = false\nno-lighting = true\nno-textures = false\nrecursive = true\n", {},
         [](const Outcome& o) {
             EXPECT_TRUE(o.view.display.edges);
             EXPECT_FALSE(o.view.display.grid);
             // The no- flags clear a display field that is otherwise on, so no-lighting = true
             // ends as lighting false, and no-textures = false leaves textures true.
             EXPECT_FALSE(o.view.display.lighting);
             EXPECT_TRUE(o.view.display.textures);
             EXPECT_TRUE(o.recursive);
         }},
        {"a colour as the command line writes it", "kv248-thumbnailer", "bg-color = \"0.1,0.2,0.3\"\n", {},
         [](const Outcome& o) {
             EXPECT_FLOAT_EQ(o.view.background.x(), 0.1f);
             EXPECT_FLOAT_EQ(o.view.background.y(), 0.2f);
             EXPECT_FLOAT_EQ(o.view.background.z(), 0.3f);
             // The thumbnailer's background is opaque when one is asked for, here by the file.
             EXPECT_TRUE(o.backgroundGiven);
         }},
        {"a colour as an array of numbers", "kv248-thumbnailer", "bg-color = [0.1, 1, 0]\n", {},
         [](const Outcome& o) {
             // Whole numbers are accepted among the floats of the array: 0.1, 1 and 0 arrive as
             // 0.1, 1.0 and 0.0.
             EXPECT_FLOAT_EQ(o.view.background.x(), 0.1f);
             EXPECT_FLOAT_EQ(o.view.background.y(), 1.0f);
             EXPECT_FLOAT_EQ(o.view.background.z(), 0.0f);
         }},
        {"the command line's colour wins", "kv248-snapshot", "bg-color = [1, 1, 1]\n", {"--bg-color", "0,0,0"},
         [](const Outcome& o) { EXPECT_FLOAT_EQ(o.view.background.x(), 0.0f); }},
        {"integers and floats for numbers", "kv248-view", "camera-view-angle = 45\ncamera-elevation-angle = 30.5\n",
         {},
         [](const Outcome& o) {
             EXPECT_DOUBLE_EQ(o.view.viewAngle, 45.0);
             EXPECT_DOUBLE_EQ(o.view.elevation, 30.5);
         }},
        {"another known program's section is not checked", "kv248-view",
         "[kv248-convert]\nformat = \"gltf\"\nbogus = 1\n[kv248-snapshot]\nsamples = \"many\"\n", {},
         [](const Outcome& o) { EXPECT_EQ(o.view.samples, 4); }},
        {"a top-level option of another tool is passed over", "kv248-view", "format = \"gltf\"\nsamples = 2\n", {},
         [](const Outcome& o) { EXPECT_EQ(o.view.samples, 2); }},
        {"and is taken by the tool it is for", "kv248-convert",
         "format = \"gltf\"\nbg-color = \"1,1,1\"\ntexture-path = [\"maps\"]\n", {},
         [](const Outcome& o) {
             // The file also holds bg-color, which kv248-convert lacks. At the top level that is
             // no error, because other tools have the option; inside its own section it would be.
             EXPECT_EQ(o.format, "gltf");
             EXPECT_EQ(o.convertPaths, std::vector<std::string>{"maps"});
         }},
        {"the command line's option wins over one it excludes", "kv248-snapshot", "frames = 10\n", {"--angle", "5"},
         [](const Outcome& o) {
             // The typed --angle makes the file's frames = 10 drop out, so frames keeps its
             // initial 30 and no exclusion error is raised. Two such options in one section are an
             // error instead, as a bad case shows.
             EXPECT_EQ(o.frames, 30);
             EXPECT_DOUBLE_EQ(o.angle, 5.0);
         }},
        {"the section's option wins over a top-level one it excludes", "kv248-snapshot",
         "angle = 5\n[kv248-snapshot]\nframes = 10\n", {},
         [](const Outcome& o) {
             // The same rule between the two levels of the file: the section's frames = 10 is
             // taken, and the top level's angle = 5 is dropped and stays at 0.
             EXPECT_EQ(o.frames, 10);
             EXPECT_DOUBLE_EQ(o.angle, 0.0);
         }},
        {"comments and an empty file", "kv248-view", "# nothing set\n\n", {},
         [](const Outcome& o) { EXPECT_EQ(o.view.samples, 4); }},
    };
    for (const GoodCase& test : cases) {
        SCOPED_TRACE(test.name);
        settings(test.file);
        const Outcome outcome = run(test.program, test.arguments);
        EXPECT_EQ(outcome.code, -1) << outcome.error;
        EXPECT_EQ(outcome.error, "");
        test.check(outcome);
    }
}

// Bad files: exit 2 with one line naming the file, the line and why.
struct BadCase {
    const char* name;
    const char* program;
    const char* file;
    // What follows "PROGRAM: bad settings: FILE:".
    const char* message;
};

TEST_F(SettingsFileTest, badFilesAreNamedWithTheirLine)
{
    const std::vector<BadCase> cases = {
        {"a key that is no option", "kv248-view", "samples = 2\nbogus = 1\n", "2: bogus: no such option of kv248-view"},
        {"a key in the section that is another tool's", "kv248-thumbnailer",
         "samples = 2\n[kv248-thumbnailer]\n\nrecursive = true\n",
         "4: recursive: no such option of kv248-thumbnailer"},
        {"the positional's name is no key", "kv248-view", "models = [\"a.3ds\"]\n",
         "1: models: no such option of kv248-view"},
        {"a short name is no key", "kv248-view", "e = true\n", "1: e: no such option of kv248-view"},
        {"--help is no setting", "kv248-view", "help = true\n", "1: help: no such option of kv248-view"},
        {"--config is no setting", "kv248-view", "config = \"other\"\n", "1: config: no such option of kv248-view"},
        {"a value the option's check refuses", "kv248-view", "# axes\n\nup = \"+Q\"\n",
         "3: --up: not an axis: +Q (want +X ... -Z)"},
        {"a value in the section the option's check refuses", "kv248-snapshot",
         "samples = 2\n[kv248-snapshot]\nbg-color = \"2,0,0\"\n",
         "3: --bg-color: not a colour: 2,0,0 (want R,G,B, each 0 to 1)"},
        {"a number out of range", "kv248-view", "\ncamera-elevation-angle = 91\n",
         "2: --camera-elevation-angle: Value 91 not in range"},
        {"a number that is not finite", "kv248-view", "camera-view-angle = inf\n",
         "1: --camera-view-angle: (not a finite number: inf"},
        {"a string for a whole number", "kv248-view", "samples = \"many\"\n", "1: --samples: Value many not in range"},
        {"a flag given a string", "kv248-view", "edges = \"yes\"\n", "1: --edges: not true or false: 'yes'"},
        {"a flag given a number", "kv248-view", "\n\ngrid = 1\n", "3: --grid: not true or false: 1"},
        {"a value given true", "kv248-view", "samples = true\n", "1: --samples: not a string or a number: true"},
        {"a list for one value", "kv248-view", "up = [\"+X\", \"+Y\"]\n",
         "1: --up: one value, not a list: [ '+X', '+Y' ]"},
        {"a list in a list", "kv248-view", "texture-path = [[\"a\"]]\n",
         "1: --texture-path: not a string or a number: [ 'a' ]"},
        {"a table for a value", "kv248-view", "[kv248-view]\nsamples = { many = 1 }\n",
         "2: --samples: not a string or a number: a table"},
        {"a colour of two numbers", "kv248-view", "bg-color = [0.5, 0.5]\n",
         "1: --bg-color: not a colour: 0.5,0.5 (want R,G,B, each 0 to 1)"},
        {"options that exclude each other in one section", "kv248-snapshot",
         "[kv248-snapshot]\nframes = 10\nangle = 5\n", "2: --frames excludes --angle"},
        {"a section of an unknown program", "kv248-view", "samples = 2\n\n[kv248-viewer]\nsamples = 3\n",
         "3: [kv248-viewer]: no such program (the sections are [kv248-view], [kv248-snapshot], "
         "[kv248-thumbnailer] and [kv248-convert])"},
        {"a TOML mistake", "kv248-view", "samples = 2\nup = \n", "2: Error while parsing key-value pair: "},
        {"an unclosed string", "kv248-view", "# fine\n\nup = \"+Y\n", "3: Error while parsing string: "},
        {"a key given twice", "kv248-view", "samples = 2\nsamples = 3\n", "2: Error while parsing key-value pair: "},
    };
    for (const BadCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = settings(test.file);
        // A model is given so that the command line is complete and the mistake can only come from
        // the file.
        const Outcome outcome = run(test.program, {"model.3ds"});
        EXPECT_EQ(outcome.code, exitBadInput);
        // For the first row this makes "kv248-view: bad settings: ", the path of the file, then
        // ":2: bogus: no such option of kv248-view".
        const std::string start = std::string(test.program) + ": bad settings: " + path + ":" + test.message;
        // Only the beginning is compared. substr stops at the end of a shorter text, so a short or
        // empty error fails the comparison rather than throwing.
        EXPECT_EQ(outcome.error.substr(0, start.size()), start) << outcome.error;
        // The first newline must also be the last character, which makes the error exactly one
        // line. An empty error would pass this check alone, since both sides would be npos; the
        // comparison above rules that out.
        EXPECT_EQ(outcome.error.find('\n'), outcome.error.size() - 1) << outcome.error;
    }
}

TEST_F(SettingsFileTest, configNamesTheFileAndNoConfigReadsNone)
{
    // The number of samples tells which file was read: 2 for the default one, 3 for other.toml, 4
    // for none.
    settings("samples = 2\n");
    const std::string other = scratch.write("other.toml", "samples = 3\n");
    EXPECT_EQ(run("kv248-view", {}).view.samples, 2);
    EXPECT_EQ(run("kv248-view", {"--config", other}).view.samples, 3);
    EXPECT_EQ(run("kv248-view", {"--config=" + other}).view.samples, 3);
    EXPECT_EQ(run("kv248-view", {"--no-config"}).view.samples, 4);

    // --no-config reads nothing, however bad the file.
    settings("bogus = [\n");
    // The file is both malformed and names an unknown key, yet the run goes on with the typed
    // value, so it was not even parsed.
    const Outcome ignored = run("kv248-view", {"--no-config", "--samples", "1"});
    EXPECT_EQ(ignored.code, -1) << ignored.error;
    EXPECT_EQ(ignored.view.samples, 1);
    EXPECT_EQ(ignored.error, "");

    // A missing default is no error; a missing file asked for is.
    ::unlink(scratch.file("kv248/config").c_str());
    const Outcome none = run("kv248-view", {});
    EXPECT_EQ(none.code, -1) << none.error;
    // The message has no line number, as there is no text to point into, and gives the system's
    // reason after the path.
    const Outcome missing = run("kv248-view", {"--config", scratch.file("missing.toml")});
    EXPECT_EQ(missing.code, exitBadInput);
    EXPECT_EQ(missing.error,
              "kv248-view: bad settings: " + scratch.file("missing.toml") + ": No such file or directory\n");
    const Outcome both = run("kv248-view", {"--no-config", "--config", other});
    EXPECT_EQ(both.code, exitBadInput);
    EXPECT_NE(both.error.find("excludes"), std::string::npos) << both.error;
    // The name after --config is left out here, so the next word stands in its place. The mistake
    // is reported as a bad argument and not as a settings file called --samples that cannot be
    // found.
    const Outcome forgotten = run("kv248-view", {"--config", "--samples", "1"});
    EXPECT_EQ(forgotten.code, exitBadInput);
    EXPECT_EQ(forgotten.error.find("kv248-view: bad arguments: --config: '--samples' looks like an option"), 0u)
        << forgotten.error;
}

TEST_F(SettingsFileTest, onlyRegularFilesAreReadAndNoneBlocks)
{
    // A FIFO with no writer would hold a blocking open forever.
    ::mkdir(scratch.file("kv248").c_str(), 0755);
    // Asserted, because without the FIFO the default file would simply be missing, which is no
    // error, and the checks below would fail for the wrong reason.
    ASSERT_EQ(::mkfifo(scratch.file("kv248/config").c_str(), 0644), 0);
    const Outcome fifo = run("kv248-view", {});
    EXPECT_EQ(fifo.code, exitBadInput);
    EXPECT_EQ(fifo.error, "kv248-view: bad settings: " + scratch.file("kv248/config") + ": is a FIFO\n");
    // With --no-config even a FIFO in the default place does not stop the tool.
    EXPECT_EQ(run("kv248-view", {"--no-config"}).code, -1);

    const Outcome folder = run("kv248-view", {"--config", scratch.path()});
    EXPECT_EQ(folder.code, exitBadInput);
    EXPECT_EQ(folder.error, "kv248-view: bad settings: " + scratch.path() + ": is a directory\n");
    // /dev/zero never reaches an end, so a reader that did not look at the kind of file first
    // would go on until its limit.
    const Outcome device = run("kv248-view", {"--config", "/dev/zero"});
    EXPECT_EQ(device.code, exitBadInput);
    EXPECT_EQ(device.error, "kv248-view: bad settings: /dev/zero: is a device\n");

    // A file far larger than any settings is refused, not held in memory.
    const std::string large = scratch.write("large.toml", std::string(SettingsFile::maxBytes + 1, '#'));
    const Outcome tooLarge = run("kv248-view", {"--config", large});
    EXPECT_EQ(tooLarge.code, exitBadInput);
    EXPECT_EQ(tooLarge.error, "kv248-view: bad settings: " + large + ": larger than 1 MiB: not a settings file\n");
}

TEST_F(SettingsFileTest, commandLineMistakesAndHelpComeFirst)
{
    // The bad file stays in place for all the runs below, so an answer that does not mention bad
    // settings shows that the command line was judged first.
    settings("bogus = 1\n");
    // An unknown option is the mistake named, as without a file.
    const Outcome unknown = run("kv248-view", {"--bogus"});
    EXPECT_EQ(unknown.code, exitBadInput);
    // A bad file ends with the same exit code, so only the text can tell which of the two mistakes
    // was reported.
    EXPECT_NE(unknown.error.find("bad arguments: The following argument was not expected: --bogus"),
              std::string::npos)
        << unknown.error;
    // --help still answers, so that a bad file cannot hide --no-config.
    EXPECT_EQ(run("kv248-view", {"--help"}).code, exitDone);
    EXPECT_EQ(run("kv248-view", {"--version"}).code, exitDone);
}

TEST_F(SettingsFileTest, helpListsConfigAndNoConfig)
{
    // No option is added here, so the two looked for must come from ToolCli itself.
    // XDG_CONFIG_HOME points into the scratch folder, so a help text that spelled out the default
    // path would contain that folder's name.
    ToolCli cli("kv248-view", "A tool under test.");
    const std::string help = cli.app().help();
    EXPECT_NE(help.find("--config FILE"), std::string::npos) << help;
    EXPECT_NE(help.find("--no-config"), std::string::npos) << help;
    // No path of the machine that made the help (the manual pages are made from it).
    EXPECT_EQ(help.find(scratch.path()), std::string::npos) << help;
}

// Where the default file is: XDG's rule, an absolute XDG_CONFIG_HOME or ~/.config.
TEST_F(SettingsFileTest, defaultFileFollowsXdgConfigHome)
{
    const Scratch home;
    const ScopedEnvironment homeVariable("HOME", home.path());
    // The two files differ in their value, 5 under HOME and 6 under XDG_CONFIG_HOME, so the
    // samples a run ends with show which one was opened.
    home.write(".config/kv248/config", "samples = 5\n");
    settings("samples = 6\n");
    struct Case {
        const char* name;
        // No value means the variable is unset, an empty string that it is set to nothing. Both
        // fall back to ~/.config, as does a relative path.
        std::optional<std::string> configHome;
        std::string path;
        int samples;
    };
    const std::vector<Case> cases = {
        {"absolute", scratch.path(), scratch.path() + "/kv248/config", 6},
        {"unset", std::nullopt, home.path() + "/.config/kv248/config", 5},
        {"empty", std::string(), home.path() + "/.config/kv248/config", 5},
        {"relative", std::string("kv248-relative"), home.path() + "/.config/kv248/config", 5},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Covers the fixture's own setting for one round and puts it back at the end, so each case
        // starts from the same environment.
        const ScopedEnvironment variable("XDG_CONFIG_HOME", test.configHome);
        // The path is checked by itself and then through a whole run, which shows that the tools
        // use this same lookup.
        EXPECT_EQ(defaultSettingsPath(), test.path);
        EXPECT_EQ(run("kv248-view", {}).view.samples, test.samples);
    }
}

} // namespace
} // namespace kv248::tools
