/*
 * Builds one small scene graph around a model and switches what it shows. The constructor measures
 * the model and frames it, then places axes, grid and box to match, so those helpers depend on the
 * framing having been done first. Showing a display only sets flags on the nodes, which the next
 * rendering reads, while the GL state is set apart from the scene and needs a current context.
 */
#include "kv248/view/ModelScene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "kv248/math/Vec4.h"
#include "kv248/view/ModelFraming.h"

namespace kv248 {

const Vec3 ModelScene::greyBackground(0.42f, 0.44f, 0.47f);
const Vec3 ModelScene::darkBackground(0.16f, 0.18f, 0.22f);
const Vec3 ModelScene::lightBackground(0.86f, 0.87f, 0.89f);

namespace {

// A point of the model's axes seen where `up` is +Y (the turn UpAxis::turnFromY undoes).
Vec3 towardsY(const Vec3& p, UpAxis up)
{
    // Each case is a proper rotation that carries the up axis to +Y: with +Z up, the point (0, 0,
    // 1) becomes (0, 1, 0).
    switch (up.direction()) {
    case UpAxis::plusX: return Vec3(-p.y(), p.x(), p.z());
    case UpAxis::minusX: return Vec3(p.y(), -p.x(), p.z());
    case UpAxis::minusY: return Vec3(p.x(), -p.y(), -p.z());
    case UpAxis::plusZ: return Vec3(p.x(), p.z(), -p.y());
    case UpAxis::minusZ: return Vec3(p.x(), -p.z(), p.y());
    case UpAxis::plusY: break;
    }
    return p;
}

} // namespace

ModelScene::ModelScene(std::unique_ptr<ModelNode> model, UpAxis up)
    : model_(std::move(model)), root_("Root"), up_(up)
{
    const Bounds bounds = model_->bounds();
    ModelFraming(bounds).applyTo(*model_);

    // The helpers draw in the model's axes and units, placed as it is.
    axes_.placeLike(*model_);
    // The floor keeps the length above zero for a box that is empty or a single point.
    axes_.length = float(std::max(bounds.radius(), 1e-6));
    if (model_->prepared().threeDsAxes)
        axes_.directions = {Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 1.0f, 0.0f)};
    box_.placeLike(*model_);
    box_.box = bounds;
    // The grid is fitted where `up` is +Y, then turned into the model's
    // axes: the box's corners turned back give the ground's extent.
    const Vec3 turn = up.turnFromY();
    Bounds upright;
    if (!bounds.empty())
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 low = bounds.min();
            const Vec3 high = bounds.max();
            // The three bits of the corner number choose low or high for x, y and z: corner 5
            // (binary 101) takes high x, low y and high z.
            const Vec3 p = towardsY(Vec3(corner & 1 ? high.x() : low.x(), corner & 2 ? high.y() : low.y(),
                                         corner & 4 ? high.z() : low.z()),
                                    up);
            upright.include(p.x(), p.y(), p.z());
        }
    grid_.fit(upright);
    grid_.placeLike(*model_);
    // Set after placeLike, so that the grid ends with this turn, which lays its fitted +Y ground
    // across the model's up axis.
    grid_.rotation = turn;
    axes_.visible = grid_.visible = box_.visible = false;

    light_.setAmbient(Vec4(0.25f, 0.25f, 0.25f, 1.0f));
    light_.setDiffuse(Vec4(0.85f, 0.85f, 0.85f, 1.0f));
    light_.setSpecular(Vec4(0.3f, 0.3f, 0.3f, 1.0f));
    // With w = 0 this is a direction towards the light, not a place, so its length does not
    // matter.
    light_.setPosition(Vec4(-0.3f, 0.4f, 1.0f, 0.0f));

    material_.setAmbient(Vec4(0.6f, 0.6f, 0.6f, 1.0f));
    material_.setDiffuse(Vec4(0.85f, 0.85f, 0.85f, 1.0f));
    material_.setSpecular(Vec4(0.2f, 0.2f, 0.2f, 1.0f));
    material_.setEmission(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    material_.setAmbient(24.0f); // the shininess

    root_.addChild(&light_);
    root_.addChild(&material_);
    root_.addChild(model_.get());
    root_.addChild(&grid_);
    root_.addChild(&axes_);
    root_.addChild(&box_);
    graph_.bindRoot(&root_);
}

void ModelScene::show(const Display& display)
{
    display_ = display;
    model_->edges = display.edges;
    model_->wireframe = display.wireframe;
    model_->drawNormals = display.normals;
    model_->lit = display.lighting;
    model_->textured = display.textures;
    axes_.visible = display.axes;
    grid_.visible = display.grid;
    box_.visible = display.boundingBox;
}

void ModelScene::setUpGL(const Vec3& background)
{
    glShadeModel(GL_SMOOTH);
    glClearColor(background.x(), background.y(), background.z(), 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // Fragments at a depth equal to the stored one pass, so what is drawn later on the same
    // surface can show.
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
}

} // namespace kv248
