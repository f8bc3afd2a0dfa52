#include "ModelViewer.h"

#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <utility>

#include "ModelFile.h"
#include "Platform.h"
#include "ShownModel.h"
#include "Report.h"
#include "kv248/platform/PathNames.h"
#include "kv248/scene/SceneGraph.h"
#include "kv248/texture/Picture.h"
#include "kv248/view/FileAxes.h"
#include "kv248/view/ModelFraming.h"
#include "kv248/view/TextOverlay.h"

namespace kv248::tools {

const char* const viewerBindings =
    "Bindings:\n"
    "  left drag                  orbit about the model's centre\n"
    "  middle or Shift+left drag  pan\n"
    "  arrow keys                 pan\n"
    "  wheel                      zoom towards the centre\n"
    "  a / s                      narrow / widen the field of view\n"
    "  space                      stop / restart the turning\n"
    "  r                          reset the view\n"
    "  1 / 2                      front / back view (the keypad's too)\n"
    "  3 / 4                      right / left view\n"
    "  7 / 8                      top / bottom view\n"
    "  9                          isometric view\n"
    "  c                          print the camera as the options that show it again\n"
    "  right click                reset the field of view and the pan\n"
    "  Page Down / Page Up        next / previous model\n"
#ifdef __EMSCRIPTEN__
    // A page hands its picture to the browser, and has no full screen of its own.
    "  F12                        save the view as a PNG download\n"
#else
    "  F12                        save the view as a PNG in the current directory\n"
    "  f, F11                     full screen and back\n"
#endif
    "  e                          edges over the faces\n"
    "  w                          wireframe\n"
    "  x                          axes at the model's origin\n"
    "  g                          grid on the model's ground\n"
    "  b                          bounding box\n"
    "  n                          vertex normals\n"
    "  l                          lighting on / off\n"
    "  t                          maps on / off\n"
    "  d                          a dark (or light) background, and back\n"
    "  z                          frame rate\n"
    "  m                          the model's counts\n"
    "  h                          these bindings, over the picture and here\n"
    "  ?                          the same\n"
#ifdef __EMSCRIPTEN__
    // A page is not quit, and is given files, not folders.
    "Dropping a model and its maps on the picture, or choosing them, opens them.\n";
#else
    "  Escape, closing            quit\n"
    "Dropping files or folders on the window opens them as the command line does.\n";
#endif

namespace {

// How often the file shown is looked at for changes, in seconds.
constexpr double lookInterval = 0.25;
// A frame after a long pause (a stall, a suspend) turns no further than this.
constexpr double longestStep = 0.1;
// How far an arrow key pans, in eye units: the example's step.
constexpr float keyPanStep = 0.1f;

// The views on the digit keys: azimuth and elevation from the framed front.
struct PresetView {
    char key;
    double azimuth;
    double elevation;
};
// The isometric view sees the three axes alike: 45° round, atan(1/√2) up.
constexpr PresetView presetViews[] = {
    {'1', 0.0, 0.0},   {'2', 180.0, 0.0}, {'3', 90.0, 0.0},  {'4', 270.0, 0.0},
    {'7', 0.0, 90.0},  {'8', 0.0, -90.0}, {'9', 45.0, 35.264389682754654},
};

std::string currentDirectory()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

} // namespace

bool ModelViewer::Stamp::operator==(const Stamp& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
           && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

ModelViewer::Stamp ModelViewer::stampOf(const std::string& path)
{
    Stamp stamp;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    return stamp;
}

ModelViewer::ModelViewer(std::string program, ViewOptions options, Listing listing)
    : program_(std::move(program)), options_(std::move(options)), listing_(listing),
      camera_(options_.framed().camera())
{
}

ModelViewer::~ModelViewer()
{
    release();
}

void ModelViewer::release()
{
    shown_.reset();
}

bool ModelViewer::readFirstShowable(const std::vector<std::string>& models, std::vector<std::string>& problems)
{
    readAhead_.reset();
    std::vector<std::string> reasons;
    for (const std::string& path : models) {
        // Taken before the read, as show takes it: a change while it reads
        // makes the first show read the file again.
        const Stamp stamp = stampOf(path);
        auto model = std::make_unique<ReadModel>();
        std::string error;
        if (readModel(path, options_.texturePaths, *model, error)) {
            readAhead_ = std::move(model);
            readAheadPath_ = path;
            readAheadStamp_ = stamp;
            return true;
        }
        reasons.push_back(error);
    }
    problems.insert(problems.end(), reasons.begin(), reasons.end());
    return false;
}

bool ModelViewer::firstViewCanBe(std::string& error) const
{
    if (!readAhead_ || !options_.viewGiven())
        return true;
    // Framed as the model's scene will frame it.
    const ModelFraming framing(readAhead_->prepared.bounds());
    const FileAxes axes(ViewOptions::turnedAxes(readAhead_->prepared), framing.scale(), framing.position());
    OrbitCamera camera;
    return options_.camera(options_.upFor(readAhead_->prepared), axes, camera, error);
}

std::size_t ModelViewer::open(const std::vector<std::string>& names)
{
    std::vector<std::string> problems;
    std::vector<std::string> models = listModels(names, problems, listing_);
    for (const std::string& problem : problems)
        report(program_, problem);
    if (models.empty())
        return 0;
    models_ = std::move(models);
    show(0);
    return models_.size();
}

bool ModelViewer::show(std::size_t index)
{
    if (index >= models_.size())
        return false;
    index_ = index;
    const std::string& path = models_[index];
    // Taken before the load: a change while it reads is seen at the next look.
    loaded_ = stampOf(path);
    problem_.clear();
    // The last model goes first, while the context that holds its textures
    // is current; nothing of it stays on screen for one that cannot be shown.
    release();
    // The model scene's background, whether or not the model shows.
    ModelScene::setUpGL(background());
    std::unique_ptr<ReadModel> model;
    if (readAhead_ && readAheadPath_ == path) {
        // Read again when the file changed since.
        if (readAheadStamp_ == loaded_)
            model = std::move(readAhead_);
        readAhead_.reset();
    }
    // A pipe is read once: coming back to it shows what was read, as
    // opening it again would wait for a writer that is gone.
    if (const auto read = pipesRead_.find(path); !model && read != pipesRead_.end())
        model = std::make_unique<ReadModel>(read->second);
    if (!model) {
        model = std::make_unique<ReadModel>();
        if (!readModel(path, options_.texturePaths, *model, problem_))
            model.reset();
    }
    if (model && isPipe(path) && pipesRead_.count(path) == 0)
        pipesRead_.emplace(path, *model);
    shown_ = model ? showModel(std::move(*model), options_) : nullptr;
    camera_.up = shown_ ? options_.upFor(shown_->scene->model().prepared()) : options_.upFor(path);
    // A view given is the file's own: each model starts from it.
    if (shown_ && options_.viewGiven()) {
        const bool turning = camera_.turning;
        camera_ = startCamera(true);
        camera_.turning = turning;
    }
    if (shown_) {
        // Said once a run: coming back to the model says nothing again.
        if (warned_.insert(path).second)
            for (const std::string& warning : shown_->summary.warnings)
                report(program_, path + ": " + warning);
    } else {
        report(program_, problem_);
    }
    setTitle();
    return shown_ != nullptr;
}

void ModelViewer::step(int delta)
{
    if (models_.empty())
        return;
    const long n = long(models_.size());
    show(std::size_t(((long(index_) + delta) % n + n) % n));
}

void ModelViewer::setTitle()
{
    title_ = models_.empty() ? std::string("kv248-view")
                             : fileNameOf(models_[index_]) + " \u2014 " + std::to_string(index_ + 1) + "/"
                                   + std::to_string(models_.size());
    if (!problem_.empty())
        title_ += " \u2014 " + problem_;
    app::platform.setWindowText(app::hWnd, title_.c_str());
}

bool ModelViewer::handle(const app::Message& message)
{
    using namespace app;
    switch (message.message) {
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
        lastX_ = xFromLParam(message.lParam);
        lastY_ = yFromLParam(message.lParam);
        return true;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
        return true;
    case WM_MOUSEMOVE: {
        const int x = xFromLParam(message.lParam);
        const int y = yFromLParam(message.lParam);
        const WPARAM flags = message.wParam;
        if ((flags & MK_MBUTTON) || ((flags & MK_LBUTTON) && (flags & MK_SHIFT))) {
            int width = 0;
            int height = 0;
            platform.getClientRect(message.hwnd, &width, &height);
            camera_.pan(x - lastX_, y - lastY_, height);
        } else if (flags & MK_LBUTTON) {
            camera_.orbit(x - lastX_, y - lastY_);
        }
        lastX_ = x;
        lastY_ = y;
        return true;
    }
    case WM_MOUSEWHEEL: {
        const int delta = static_cast<std::int16_t>(static_cast<std::uint16_t>((message.wParam >> 16) & 0xFFFF));
        camera_.zoom(delta / 120.0);
        return true;
    }
    case WM_RBUTTONDOWN: {
        // The field of view the run started with (the one asked for) and no
        // pan; the turn, the tilt and the distance stay.
        const OrbitCamera start = startCamera();
        camera_.fov = start.fov;
        camera_.xOffset = start.xOffset;
        camera_.yOffset = start.yOffset;
        return true;
    }
    case WM_RBUTTONUP:
        return true;
    case WM_KEYDOWN:
        switch (message.wParam) {
        case VK_LEFT: camera_.xOffset -= keyPanStep; return true;
        case VK_RIGHT: camera_.xOffset += keyPanStep; return true;
        case VK_UP: camera_.yOffset -= keyPanStep; return true;
        case VK_DOWN: camera_.yOffset += keyPanStep; return true;
        case VK_SPACE: camera_.turning = !camera_.turning; return true;
        case VK_NEXT: step(1); return true;
        case VK_PRIOR: step(-1); return true;
        case VK_F12: screenshotAsked_ = true; return true;
        case VK_F11: app::platform.toggleFullScreen(message.hwnd); return true;
        default: break;
        }
        // The keypad's digits, whether or not Num Lock makes them characters.
        if (message.wParam >= VK_NUMPAD0 && message.wParam <= VK_NUMPAD9)
            return showPresetView(char('0' + (message.wParam - VK_NUMPAD0)));
        return false;
    case WM_CHAR:
        switch (message.wParam) {
        case 'r': camera_ = startCamera(); return true;
        case 'c': printCamera(); return true;
        // A degree a key, as far as 0 and 180: the example's steps.
        case 'a':
            if (camera_.fov > 0.0f)
                camera_.fov -= 1.0f;
            return true;
        case 's':
            if (camera_.fov < 180.0f)
                camera_.fov += 1.0f;
            return true;
        case 'f': app::platform.toggleFullScreen(message.hwnd); return true;
        case 'h':
        case '?':
            helpShown_ = !helpShown_;
            std::fputs(bindings().c_str(), stdout);
            std::fflush(stdout);
            return true;
        case 'z': frameRateShown_ = !frameRateShown_; return true;
        case 'm': countsShown_ = !countsShown_; return true;
        case 'd':
            contrastShown_ = !contrastShown_;
            ModelScene::setUpGL(background());
            return true;
        default: break;
        }
        if (message.wParam < 128 && showPresetView(char(message.wParam)))
            return true;
        if (toggle(char(message.wParam))) {
            if (shown_)
                shown_->scene->show(options_.display);
            return true;
        }
        return false;
    default:
        return false;
    }
}

OrbitCamera ModelViewer::startCamera(bool sayProblem) const
{
    OrbitCamera start;
    std::string error;
    if (shown_ && options_.viewGiven()) {
        if (options_.cameraFor(*shown_->scene, start, error))
            return start;
        if (sayProblem)
            report(program_, models_[index_] + ": " + error);
    }
    start = options_.framed().camera(camera_.up);
    return start;
}

bool ModelViewer::showPresetView(char key)
{
    for (const PresetView& preset : presetViews) {
        if (preset.key != key)
            continue;
        // From the framing, whatever view was given; the field of view stays.
        OrbitCamera view = options_.framed().camera(camera_.up);
        view.setYaw(preset.azimuth);
        view.pitch = preset.elevation;
        view.fov = camera_.fov;
        // A view asked for stays still.
        view.turning = false;
        camera_ = view;
        return true;
    }
    return false;
}

void ModelViewer::printCamera() const
{
    const FileAxes axes = shown_ ? FileAxes::of(shown_->scene->model(), ViewOptions::turnedAxes(shown_->scene->model().prepared()))
                                 : FileAxes(false, 1.0f, Vec3());
    ViewOptions now = options_;
    now.background = background();
    const std::string line = cameraArguments(camera_, axes) + now.displayArguments();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string ModelViewer::bindings() const
{
    const ModelScene::Display& d = options_.display;
    // The keys that switch something, by the key column's text.
    const std::pair<const char*, bool> states[] = {
        {"space", camera_.turning}, {"e", d.edges},          {"w", d.wireframe},     {"x", d.axes},
        {"g", d.grid},              {"b", d.boundingBox},    {"n", d.normals},       {"l", d.lighting},
        {"t", d.textures},          {"d", contrastShown_},   {"z", frameRateShown_}, {"m", countsShown_},
        {"h", helpShown_},
    };
    std::string text;
    const std::string table = viewerBindings;
    std::size_t from = 0;
    while (from < table.size()) {
        std::size_t end = table.find('\n', from);
        end = end == std::string::npos ? table.size() : end + 1;
        const std::string line = table.substr(from, end - from);
        from = end;
        if (line.compare(0, 2, "  ") != 0) {
            text += line;
            continue;
        }
        const std::size_t keyEnd = line.find("  ", 2);
        const std::string key = line.substr(2, keyEnd == std::string::npos ? std::string::npos : keyEnd - 2);
        const char* mark = "    ";
        for (const auto& [name, on] : states)
            if (key == name)
                mark = on ? "[x] " : "[ ] ";
        text += "  " + std::string(mark) + line.substr(2);
    }
    return text;
}

Vec3 ModelViewer::background() const
{
    // The background asked for, or one that contrasts with it: dark for a
    // light or mid one, light for a dark one.
    const Vec3& asked = options_.background;
    if (!contrastShown_)
        return asked;
    const bool dark = 0.3f * asked.x() + 0.59f * asked.y() + 0.11f * asked.z() < 0.3f;
    return dark ? ModelScene::lightBackground : ModelScene::darkBackground;
}

bool ModelViewer::toggle(char key)
{
    ModelScene::Display& d = options_.display;
    bool* flag = key == 'e' ? &d.edges
        : key == 'w'        ? &d.wireframe
        : key == 'x'        ? &d.axes
        : key == 'g'        ? &d.grid
        : key == 'b'        ? &d.boundingBox
        : key == 'n'        ? &d.normals
        : key == 'l'        ? &d.lighting
        : key == 't'        ? &d.textures
                            : nullptr;
    if (flag)
        *flag = !*flag;
    return flag != nullptr;
}

void ModelViewer::drawText(int width, int height, double seconds)
{
    glViewport(0, 0, width, height);
    TextOverlay overlay;
    if (options_.fileNameShown)
        overlay.draw(title_, TextOverlay::Anchor::Top);
    // The rate of the frames drawn in the last second (a still viewer draws none).
    frameTimes_.push_back(seconds);
    while (!frameTimes_.empty() && frameTimes_.front() < seconds - 1.0)
        frameTimes_.pop_front();
    if (frameRateShown_)
        overlay.draw(std::to_string(frameTimes_.size()) + " fps", TextOverlay::Anchor::TopRight);
    if (countsShown_ && shown_)
        overlay.draw(describeCounts(shown_->summary), TextOverlay::Anchor::BottomLeft);
    if (helpShown_)
        overlay.draw(bindings(), TextOverlay::Anchor::TopLeft);
}

bool ModelViewer::lookAtTheFile(double seconds)
{
    if (models_.empty() || seconds - lastLook_ < lookInterval)
        return false;
    lastLook_ = seconds;
    if (stampOf(models_[index_]) == loaded_)
        return false;
    show(index_);
    return true;
}

double ModelViewer::idle(double seconds)
{
    if (camera_.turning || lookAtTheFile(seconds))
        return 0.0;
    // Still: nothing to draw before the next look at the file. The frame
    // after a pause turns from where it stopped, not by the time it slept.
    lastFrame_ = -1.0;
    return models_.empty() ? lookInterval : std::max(lastLook_ + lookInterval - seconds, 1e-3);
}

void ModelViewer::frame(double seconds)
{
    if (lastFrame_ >= 0.0 && seconds > lastFrame_)
        camera_.advance(std::min(seconds - lastFrame_, longestStep));
    lastFrame_ = seconds;
    lookAtTheFile(seconds);
    int width = 0;
    int height = 0;
    app::platform.getClientRect(app::hWnd, &width, &height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera_.apply(width, height);
    if (shown_)
        shown_->scene->graph().renderScene(0);
    // The picture saved is the model's; the text goes over it afterwards.
    if (screenshotAsked_) {
        screenshotAsked_ = false;
        saveScreenshot(width, height);
    }
    drawText(width, height, seconds);
}

void ModelViewer::saveScreenshot(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    glFinish();
    const Picture pixels = Picture::fromFramebuffer(width, height, 3);
    const std::string stem = "kv248-view-" + (models_.empty() ? std::string("scene") : stemOf(models_[index_]));
    const std::string directory = currentDirectory();
    std::string path;
    std::string error;
    if (!pixels.saveNewPng(directory, stem, path, error)) {
        report(program_, "cannot save the view in " + directory + " as " + fileNameOf(path) + ": " + error);
        return;
    }
    lastScreenshot_ = path;
    std::printf("%s: saved the view to %s\n", program_.c_str(), path.c_str());
    std::fflush(stdout);
}

} // namespace kv248::tools
