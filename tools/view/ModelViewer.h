/// @file
/// @brief kv248-view's logic: the list of models, the one shown, the turntable, and what each input does to them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include <deque>
#include <map>
#include <memory>
#include <set>

#include "Message.h"
#include "ModelFile.h"
#include "ViewOptions.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248::tools {

struct ShownModel;

/// The bindings, as --help prints them ('h' marks the switches on and off: ModelViewer::bindings).
extern const char* const viewerBindings;

/// Shows one model of a list at a time in the shell's window, drawn by the
/// turntable camera with the window's aspect ratio. The viewer is the
/// window's whole view: its camera holds the field of view and the pan, and
/// it draws its own scene; it neither reads nor writes the example's view
/// state or scene (fov, the offsets, sg), so the example's table cannot
/// reach it.
///
/// Inputs (handle): left drag orbits, middle drag or Shift with left drag
/// pans, the arrow keys pan by a tenth of a unit, the wheel zooms towards
/// the centre, 'a' and 's' narrow and widen the field of view by a degree
/// (as far as 0 and 180), the right button puts the field of view and the
/// pan back, space stops and restarts the turning, 'r' resets the view, 'h'
/// prints the bindings, the digits (and the keypad's) show preset views,
/// 'c' prints the camera as options, Page Down and Page Up step through the list, F12
/// saves the view as a PNG in the current directory under a name not yet
/// taken. Escape, closing and resizing are left to the shell
/// (ProgramWindowProc).
///
/// A model that cannot be shown is said in one line on standard error and
/// in the title; the viewer shows nothing for it and goes on. The model
/// shown is loaded again when its file changes on disk (looked at a few
/// times a second). The title names the file and its place:
/// "jeep1.3ds — 2/17". Needs the GL context current from open on.
class ModelViewer {
public:
    /// A viewer that says its problems as `program`, shows models as
    /// `options` ask (maps' folders, the camera it starts with and comes
    /// back to), and lists the directories it is given as `listing` asks
    /// (their subdirectories too, or not).
    explicit ModelViewer(std::string program, ViewOptions options = {}, Listing listing = {});
    ~ModelViewer();

    /// Reads `models` without GL, in order, until one can be shown, and
    /// keeps that one for its first show (unless its file changes
    /// meanwhile), so that it is not read twice: how a program tells,
    /// before any window opens, that none of its files can be shown. False
    /// when none can, with each one's reason in `problems`, one line each
    /// and in order; `problems` is left as it was otherwise.
    bool readFirstShowable(const std::vector<std::string>& models, std::vector<std::string>& problems);
    /// False, with the reason naming the option, when the view the options
    /// give cannot be had of the model readFirstShowable kept (the framing
    /// puts the position on the focal point, or the view-up along the view);
    /// true otherwise, or when it kept none.
    bool firstViewCanBe(std::string& error) const;
    /// Replaces the list by the models that names stand for (files, and the
    /// model files of directories: listModels), saying on standard error
    /// what cannot be used, and shows the first. Returns the number of models.
    std::size_t open(const std::vector<std::string>& names);
    /// Shows the model at index (within the list); false when it cannot be.
    bool show(std::size_t index);
    /// Steps through the list by delta, wrapping round.
    void step(int delta);
    /// Lets the model shown go (its textures with it), while the context
    /// that made them is current; the viewer shows nothing until the next
    /// show.
    void release();

    /// Takes one message; true when it was the viewer's, false to leave it to the shell.
    bool handle(const app::Message& message);
    /// Draws one frame at `seconds` (a monotonic clock): turns by the time
    /// since the last frame, reloads a changed file, draws, and saves the
    /// picture when F12 asked for it.
    void frame(double seconds);
    /// Called when no input waits: 0 when a frame is to be drawn now (the
    /// model turns, or its file changed and was loaded again), else how long
    /// the window may sleep before the next look at the file. A still viewer
    /// draws nothing until something changes.
    double idle(double seconds);

    std::size_t count() const { return models_.size(); }
    std::size_t index() const { return index_; }
    /// Empty when the model shown loaded; the reason otherwise.
    const std::string& problem() const { return problem_; }
    /// The model shown; null when it could not be.
    const ShownModel* shown() const { return shown_.get(); }
    const std::string& title() const { return title_; }
    OrbitCamera& camera() { return camera_; }
    /// The bindings with each switch marked as it is now: "[x] " before the
    /// key of one that is on, "[ ] " before one that is off.
    std::string bindings() const;
    /// Where the last F12 picture went (empty before one).
    const std::string& lastScreenshot() const { return lastScreenshot_; }

private:
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::timespec modified{};
        bool operator==(const Stamp& other) const;
    };
    static Stamp stampOf(const std::string& path);
    void setTitle();
    /// Loads the model again when its file changed, at most a few times a
    /// second; true when it did.
    bool lookAtTheFile(double seconds);
    /// Switches what a display key shows; false for a key that is none.
    bool toggle(char key);
    /// The background shown: the one asked for, or with d the one that contrasts with it.
    Vec3 background() const;
    /// The text over the picture: the file and its place, and the frame
    /// rate, the counts and the bindings when they are asked for.
    void drawText(int width, int height, double seconds);
    void saveScreenshot(int width, int height);
    /// The camera the run starts with for the model shown: the view given
    /// (saying, with `sayProblem`, why it cannot be) or the framed one.
    OrbitCamera startCamera(bool sayProblem = false) const;
    /// The view on a digit key (front, back, right, left, top, bottom,
    /// isometric) from the framing, still; false for another key.
    bool showPresetView(char key);
    /// Prints the camera and what is shown as the options that show it again.
    void printCamera() const;

    std::string program_;
    ViewOptions options_;
    Listing listing_;
    /// The model readFirstShowable read, its path and its file's stamp
    /// before the read: shown as it is when that file is shown unchanged.
    std::unique_ptr<ReadModel> readAhead_;
    std::string readAheadPath_;
    Stamp readAheadStamp_;
    /// The models read from pipes, by path: each pipe is read once a run.
    std::map<std::string, ReadModel> pipesRead_;
    /// The background is the one d gives, not the one asked for.
    bool contrastShown_ = false;
    bool helpShown_ = false;
    bool frameRateShown_ = false;
    bool countsShown_ = false;
    /// When the frames of the last second were drawn.
    std::deque<double> frameTimes_;
    /// The models whose warnings were said: each is said once a run.
    std::set<std::string> warned_;
    std::vector<std::string> models_;
    std::size_t index_ = 0;
    std::string problem_;
    std::string title_;
    std::unique_ptr<ShownModel> shown_;
    OrbitCamera camera_;
    Stamp loaded_;
    double lastFrame_ = -1.0;
    double lastLook_ = 0.0;
    bool screenshotAsked_ = false;
    std::string lastScreenshot_;
    // The drag in progress: the pointer where the last message put it.
    int lastX_ = 0;
    int lastY_ = 0;
};

} // namespace kv248::tools
