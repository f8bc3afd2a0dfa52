// The turntable camera: turning by time, bounds of the tilt and the zoom,
// the pan that keeps up with the pointer, and the projection across the
// shorter side.
#include "kv248/view/OrbitCamera.h"

#include <GL/gl.h>

#include <GL/glu.h>

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "GLTest.h"

namespace kv248 {
namespace {

constexpr double pi = 3.14159265358979323846;

TEST(OrbitCameraTest, turnsByTimeAloneWhateverTheFrameRate)
{
    // Each rate covers the same three seconds, as 30 steps of 0.1 s at 10 frames or 3000 steps of
    // 1 ms at 1000, so the yaw must come out equal but for the rounding error of the added steps.
    for (int framesPerSecond : {10, 60, 400, 1000}) {
        SCOPED_TRACE(framesPerSecond);
        OrbitCamera camera;
        for (int frame = 0; frame < 3 * framesPerSecond; ++frame)
            camera.advance(1.0 / framesPerSecond);
        EXPECT_NEAR(camera.yaw, 3 * OrbitCamera::turnsPerSecond, 1e-6);
    }
}

TEST(OrbitCameraTest, anglesStayWithinOneTurnAndTheTiltShortOfThePoles)
{
    OrbitCamera camera;
    // Ten million seconds in one step is a great many turns, and the yaw still has to be reduced
    // into the half-open range from 0 to 360.
    camera.advance(1.0e7);
    EXPECT_GE(camera.yaw, 0.0);
    EXPECT_LT(camera.yaw, 360.0);
    camera.setYaw(-30.0);
    EXPECT_DOUBLE_EQ(camera.yaw, 330.0);
    // With turning off, advance leaves the yaw alone, so a caller may go on calling it every
    // frame.
    camera.turning = false;
    camera.advance(5.0);
    EXPECT_DOUBLE_EQ(camera.yaw, 330.0) << "stopped";

    // A drag counts half a degree a pixel, with the sign turned round for the yaw: −60 pixels add
    // 30 to 330, and 360 wraps to 0. The 1000 pixels down would tilt by 500 degrees and stop at
    // maxPitch.
    camera.orbit(-60, 1000);
    EXPECT_DOUBLE_EQ(camera.yaw, 0.0) << "a drag left turns the camera 30 degrees on, round to 0";
    EXPECT_DOUBLE_EQ(camera.pitch, OrbitCamera::maxPitch);
    camera.orbit(0, -10000);
    EXPECT_DOUBLE_EQ(camera.pitch, -OrbitCamera::maxPitch);
}

TEST(OrbitCameraTest, zoomMovesTowardsTheCentreWithinBounds)
{
    OrbitCamera camera;
    // A step in multiplies the distance by 0.9 and a step out divides by it, so one of each
    // cancels: 10 becomes 9, then 10 again.
    camera.zoom(1);
    EXPECT_DOUBLE_EQ(camera.distance, 0.9 * OrbitCamera::startDistance);
    camera.zoom(-1);
    EXPECT_DOUBLE_EQ(camera.distance, OrbitCamera::startDistance);
    // The factor 0.9 to the power 1000 is practically zero, so only the lower bound keeps the
    // camera off the centre.
    camera.zoom(1000);
    EXPECT_DOUBLE_EQ(camera.distance, OrbitCamera::minDistance);
    camera.zoom(-1000);
    EXPECT_DOUBLE_EQ(camera.distance, OrbitCamera::maxDistance);
}

TEST(OrbitCameraTest, panKeepsUpWithThePointerAndResetPutsEverythingBack)
{
    OrbitCamera camera;
    // The last argument is the picture's size in pixels over which the field of view is spread.
    // Pixel rows count downwards, so the −16 here is a move up and gives a positive yOffset.
    camera.pan(32, -16, 256);
    // 256 pixels span 2 × 10 × tan 30° eye units at the centre's distance.
    const double unit = 2.0 * 10.0 * std::tan(pi / 6.0) / 256.0;
    // One pixel is about 0.0451 units, so 32 pixels shift the view by about 1.443 and 16 by about
    // 0.722.
    EXPECT_NEAR(camera.xOffset, 32 * unit, 1e-5);
    EXPECT_NEAR(camera.yOffset, 16 * unit, 1e-5) << "up on screen is up in the scene";
    // Turn, tilt, zoom, turning and field of view are moved off their start values too, so that
    // reset has something to undo in each field checked below.
    camera.orbit(100, 100);
    camera.zoom(3);
    camera.turning = false;
    camera.fov = 20.0f;
    camera.reset();
    EXPECT_EQ(camera.yaw, 0.0);
    EXPECT_EQ(camera.pitch, OrbitCamera::startPitch);
    EXPECT_EQ(camera.distance, OrbitCamera::startDistance);
    EXPECT_TRUE(camera.turning);
    EXPECT_EQ(camera.fov, OrbitCamera::startFov);
    EXPECT_EQ(camera.xOffset, 0.0f);
    EXPECT_EQ(camera.yOffset, 0.0f);
}

using OrbitCameraGLTest = test::GLTest;

TEST_F(OrbitCameraGLTest, projectionKeepsTheFieldOfViewAcrossTheShorterSide)
{
    // Half of the 60 degree field of view is 30 degrees, whose cotangent, about 1.732, is the
    // scale a perspective projection gives the shorter side.
    const double cotangent = 1.0 / std::tan(pi / 6.0);
    struct Row {
        int width, height;
        double xScale, yScale; // what the projection multiplies x and y by
    };
    // The longer side's scale shrinks by the ratio of the sides: at 512x128 x gets 1.732 × 128 /
    // 512, about 0.433, while y keeps 1.732.
    const Row rows[] = {
        {256, 256, cotangent, cotangent},
        {512, 128, cotangent / 4, cotangent},
        {128, 512, cotangent, cotangent / 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        OrbitCamera().apply(row.width, row.height);
        // GL hands matrices out column by column, so elements 0 and 5 are the diagonal entries
        // that scale x and y.
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        EXPECT_NEAR(m[0], row.xScale, 1e-4);
        EXPECT_NEAR(m[5], row.yScale, 1e-4);
    }
}

// The camera as position, focal point and view-up: each case's modelview,
// read back from GL, is the one gluLookAt makes of the pose it reports.

struct Pose {
    Vec3 position, focal, up;
};

void expectMatrixNear(const GLdouble* got, const GLdouble* want, double tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

// Applying the camera replaces the current projection as well as the modelview. Callers that want
// the projection read it straight after this call, before another camera is applied.
void modelviewOf(const OrbitCamera& camera, GLdouble* m)
{
    camera.apply(256, 256);
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
}

// The reference matrix, made without OrbitCamera. gluLookAt multiplies onto the current matrix, so
// the identity has to be loaded first; GL's modelview is overwritten, and a camera's matrix must
// have been read out before.
void lookAtMatrix(const Pose& pose, GLdouble* m)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(pose.position.x(), pose.position.y(), pose.position.z(), pose.focal.x(), pose.focal.y(),
              pose.focal.z(), pose.up.x(), pose.up.y(), pose.up.z());
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
}

void expectVecNear(const Vec3& got, const Vec3& want, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4) << what << " component " << i;
}

Pose poseOf(const OrbitCamera& camera)
{
    Pose pose;
    camera.pose(pose.position, pose.focal, pose.up);
    return pose;
}

TEST_F(OrbitCameraGLTest, aGivenViewIsTheModelviewGluLookAtMakes)
{
    // In the third case the up and the line from focal point to position have a dot product of
    // −2.25 + 2.25 + 0.1 = 0.1, so the up has to be corrected. Looking straight down needs an up
    // other than Y, which would lie along the view.
    const Pose cases[] = {
        {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}},
        {{3, -4, 2}, {1, 1, -1}, {0, 0, 1}},
        {{-7, 2, 0.5f}, {0.5f, -0.25f, 0}, {0.3f, 1, 0.2f}}, // an up not square to the view
        {{0, 8, 0}, {0, 0, 0}, {0, 0, -1}},                   // straight down
        {{0.001f, 0, -0.002f}, {0, 0, 0}, {1, 1, 1}},          // very near
    };
    for (const Pose& given : cases) {
        SCOPED_TRACE(testing::Message() << given.position.x() << "," << given.position.y() << ","
                                        << given.position.z());
        OrbitCamera camera;
        ASSERT_TRUE(camera.lookAt(given.position, given.focal, given.up));
        GLdouble got[16];
        GLdouble want[16];
        modelviewOf(camera, got);
        lookAtMatrix(given, want);
        expectMatrixNear(got, want, 1e-4);
        // The position and the focal point must come back as given, but the up may come back
        // changed, so only its side and its right angle to the view are checked.
        const Pose read = poseOf(camera);
        expectVecNear(read.position, given.position, "position");
        expectVecNear(read.focal, given.focal, "focal point");
        Vec3 up = given.up;
        up.normalize();
        EXPECT_GT(read.up * up, 0.0f) << "the up stays on the side it was given";
        EXPECT_NEAR(read.up * (given.position - given.focal), 0.0f, 1e-4) << "made square to the view";
    }
}

TEST_F(OrbitCameraGLTest, azimuthTurnsTheCameraCounterClockwiseSeenFromAbove)
{
    // From the front (+Z with +Y up), 90 degrees brings the camera to +X, as
    // f3d's azimuth does; with +Z up (a 3DS file's model axes turned) alike.
    struct Row {
        UpAxis up;
        double yaw;
        Pose want;
    };
    const Row rows[] = {
        {UpAxis(UpAxis::plusY), 0.0, {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}}},
        {UpAxis(UpAxis::plusY), 90.0, {{10, 0, 0}, {0, 0, 0}, {0, 1, 0}}},
        {UpAxis(UpAxis::plusY), 180.0, {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}}},
        {UpAxis(UpAxis::plusZ), 0.0, {{0, -10, 0}, {0, 0, 0}, {0, 0, 1}}},
        {UpAxis(UpAxis::plusZ), 90.0, {{10, 0, 0}, {0, 0, 0}, {0, 0, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "up " << row.up.direction() << " yaw " << row.yaw);
        OrbitCamera camera;
        camera.up = row.up;
        // A level camera stays in the plane through the centre square to the up axis, so the
        // wanted positions are simply 10 units along one axis.
        camera.pitch = 0.0;
        camera.setYaw(row.yaw);
        const Pose read = poseOf(camera);
        expectVecNear(read.position, row.want.position, "position");
        expectVecNear(read.up, row.want.up, "up");
        GLdouble got[16];
        GLdouble want[16];
        modelviewOf(camera, got);
        lookAtMatrix(row.want, want);
        expectMatrixNear(got, want, 1e-5);
    }
}

// Assigning pitch directly is not held to maxPitch as a drag is, which is how the exact 90 and −90
// degrees are reached. There the view runs along the up axis, so the pose has to report another
// up: −Z from above, +Z from below.
TEST_F(OrbitCameraGLTest, elevationReachesTruePlanViewsWithTheBackOrTheFrontUp)
{
    struct Row {
        double pitch;
        Pose want;
    };
    const Row rows[] = {
        {90.0, {{0, 10, 0}, {0, 0, 0}, {0, 0, -1}}},
        {-90.0, {{0, -10, 0}, {0, 0, 0}, {0, 0, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pitch);
        OrbitCamera camera;
        camera.pitch = row.pitch;
        const Pose read = poseOf(camera);
        expectVecNear(read.position, row.want.position, "position");
        expectVecNear(read.up, row.want.up, "up");
        GLdouble got[16];
        GLdouble want[16];
        modelviewOf(camera, got);
        lookAtMatrix(row.want, want);
        expectMatrixNear(got, want, 1e-5);
    }
    // A drag from a pole goes back towards the side, never over.
    OrbitCamera camera;
    camera.pitch = 90.0;
    // From 90 the ten pixels would add 5 degrees, but a drag never raises a tilt that is already
    // beyond its bound. Four pixels back take off 2 degrees, and from 88 the way up is closed
    // again, because 88 is not below maxPitch either.
    camera.orbit(0, 10);
    EXPECT_DOUBLE_EQ(camera.pitch, 90.0);
    camera.orbit(0, -4);
    EXPECT_DOUBLE_EQ(camera.pitch, 88.0);
    camera.orbit(0, 4);
    EXPECT_DOUBLE_EQ(camera.pitch, 88.0) << "not back past where the drag took it";
}

TEST_F(OrbitCameraGLTest, turnsPanAndZoomOfAGivenViewAreAboutItsFocalPoint)
{
    const Vec3 focal(1, 2, 3);
    OrbitCamera camera;
    // The camera stands 10 units in front of the focal point along +Z, so a quarter turn puts it
    // 10 units along +X from there, at x = 1 + 10 = 11.
    ASSERT_TRUE(camera.lookAt(Vec3(1, 2, 13), focal, Vec3(0, 1, 0)));
    camera.setYaw(90.0);
    expectVecNear(poseOf(camera).position, Vec3(11, 2, 3), "a quarter turn about the focal point");
    // The yaw goes back to 0 before the tilt is tried, so that each check sees one change alone.
    camera.setYaw(0.0);
    camera.pitch = 90.0;
    expectVecNear(poseOf(camera).position, Vec3(1, 12, 3), "straight above the focal point");
    camera.pitch = 0.0;
    camera.zoom(1000);
    EXPECT_DOUBLE_EQ(camera.distance, OrbitCamera::minDistance);
    // A second lookAt on the same camera replaces the distance that the zoom left behind, here
    // with 1.
    ASSERT_TRUE(camera.lookAt(Vec3(1, 2, 4), focal, Vec3(0, 1, 0)));
    camera.zoom(1);
    EXPECT_DOUBLE_EQ(camera.distance, 1.0) << "a view nearer than the wheel goes is not brought nearer";
    // Zooming out gives 1 / 0.9, about 1.11, and does not jump to minDistance first. The 100 steps
    // after it would multiply the distance by more than 37000, so the upper bound ends them.
    camera.zoom(-1);
    EXPECT_DOUBLE_EQ(camera.distance, 1.0 / 0.9) << "but zooms out from where it is";
    camera.zoom(-100);
    EXPECT_DOUBLE_EQ(camera.distance, OrbitCamera::maxDistance);
}

TEST_F(OrbitCameraGLTest, aPoseReadBackAndGivenAgainDrawsTheSame)
{
    // What kv248-view prints must make its picture again: any turn, tilt,
    // distance, pan and up, read as a pose and given back.
    struct Row {
        double yaw, pitch, distance;
        float xOffset, yOffset;
        UpAxis up;
    };
    // The last two rows look along the up axis, where the yaw can be told only from the reported
    // up vector, and all but the first are panned.
    const Row rows[] = {
        {0, 20, 10, 0, 0, UpAxis(UpAxis::plusY)},    {137, -33, 7.5, 0.4f, -1.2f, UpAxis(UpAxis::plusZ)},
        {300, 90, 20, -2, 0.5f, UpAxis(UpAxis::minusX)}, {45, -90, 5, 0, 3, UpAxis(UpAxis::minusZ)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.yaw << " " << row.pitch);
        OrbitCamera camera;
        camera.setYaw(row.yaw);
        camera.pitch = row.pitch;
        camera.distance = row.distance;
        camera.xOffset = row.xOffset;
        camera.yOffset = row.yOffset;
        camera.up = row.up;
        const Pose pose = poseOf(camera);
        // This camera is told nothing of the yaw, distance, offsets or up axis of the first. The
        // three vectors of the pose have to carry all of that.
        OrbitCamera again;
        again.pitch = 0.0;
        ASSERT_TRUE(again.lookAt(pose.position, pose.focal, pose.up));
        GLdouble first[16];
        GLdouble second[16];
        // The first camera's two matrices are copied out before the second is applied, since both
        // cameras write to the same GL state.
        modelviewOf(camera, first);
        GLdouble firstProjection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, firstProjection);
        modelviewOf(again, second);
        expectMatrixNear(second, first, 1e-4);
        GLdouble secondProjection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, secondProjection);
        // Equal modelviews would not be enough for the same picture, as the projection decides it
        // too.
        expectMatrixNear(secondProjection, firstProjection, 1e-3);
    }
}

TEST(OrbitCameraTest, aViewThatCannotBeIsRefusedAndChangesNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    // A view needs a direction and an up that is not parallel to it; otherwise no sideways axis
    // can be derived. The last two cases hold an infinity and a NaN, which would spread through
    // the whole matrix.
    const Pose cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}}, // on the focal point
        {{0, 5, 0}, {0, 0, 0}, {0, 1, 0}}, // up along the view
        {{0, 5, 0}, {0, 0, 0}, {0, -3, 0}},
        {{0, 0, 5}, {0, 0, 0}, {0, 0, 0}}, // no up
        {{inf, 0, 5}, {0, 0, 0}, {0, 1, 0}},
        {{0, 0, 5}, {0, std::nanf(""), 0}, {0, 1, 0}},
    };
    for (const Pose& given : cases) {
        // Every case gets a fresh camera, so the start distance and the unset viewGiven show that
        // the refused call left these fields untouched.
        OrbitCamera camera;
        EXPECT_FALSE(camera.lookAt(given.position, given.focal, given.up));
        EXPECT_FALSE(camera.viewGiven);
        EXPECT_EQ(camera.distance, OrbitCamera::startDistance);
    }
}

} // namespace
} // namespace kv248
