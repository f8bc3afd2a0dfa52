// Drawing: the exact GL call sequence, the client arrays each mesh uses,
// the two levels of placement, and what reaches the colour buffer.
#include "kv248/model/Model_3DS.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "Model3dsTestSupport.h"

namespace kv248::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// In file coordinates. Load stores file (x, y, z) as (x, z, -y), so the third point ends up at (0,
// 0, -1) and the triangle's normal at (0, 1, 0).
const std::vector<Point> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

using Model3dsDraw = Model3dsTest;

// Two meshes: "a" with texture coordinates and one group of "red"; "b" with
// none, a group of no material and one of "red".
Bytes twoMeshes()
{
    // Both groups of "b" list the same face 0, so that face is drawn twice: first with texture 0,
    // since no material is called "nowhere", then with the texture of "red".
    return modelFile({material({materialName("red"), diffuse({byteColor(255, 0, 0)})}),
                      object("a", {triMesh({vertexList(kTriangle), texCoords({{0, 0}, {1, 0}, {0, 1}}),
                                            faceList({{0, 1, 2}}, {faceGroup("red", {0})})})}),
                      object("b", {triMesh({vertexList(kTriangle),
                                            faceList({{0, 1, 2}}, {faceGroup("nowhere", {0}), faceGroup("red", {0})})})})});
}

TEST_F(Model3dsDraw, issuesTheExactCallSequence)
{
    // The values set below all differ, so an argument that lands in the wrong call or on the wrong
    // axis shows up in the comparison.
    auto model = load(twoMeshes());
    model->position = {1, 2, 3};
    model->rotation = {10, 20, 30};
    model->scale = 2;
    model->meshes[0].position = {4, 5, 6};
    model->meshes[0].rotation = {40, 50, 60};
    const double red = model->materials[0].texture.texture;
    // A group without a material binds texture 0. Were "red" 0 as well, the list below could not
    // tell the two cases apart.
    ASSERT_NE(red, 0);

    // Created after the load, so that the recorded list begins with Draw's own glPushMatrix.
    GLRecorder recorder;
    model->Draw();
    // The model's placement is issued once, rotating x, y, z. A mesh's placement is issued again
    // inside a push and pop for each face group, rotating z, y, x, which is why mesh b shows it
    // twice.
    const std::vector<GLCall> expected = {
        call("glPushMatrix"),
        call("glTranslatef", {1, 2, 3}),
        call("glRotatef", {10, 1, 0, 0}),
        call("glRotatef", {20, 0, 1, 0}),
        call("glRotatef", {30, 0, 0, 1}),
        call("glScalef", {2, 2, 2}),
        // mesh a
        call("glEnableClientState", {GL_TEXTURE_COORD_ARRAY}),
        call("glEnableClientState", {GL_NORMAL_ARRAY}),
        call("glEnableClientState", {GL_VERTEX_ARRAY}),
        call("glTexCoordPointer", {2, GL_FLOAT, 0}),
        call("glNormalPointer", {GL_FLOAT, 0}),
        call("glVertexPointer", {3, GL_FLOAT, 0}),
        call("glEnable", {GL_TEXTURE_2D}),
        call("glBindTexture", {GL_TEXTURE_2D, red}),
        call("glPushMatrix"),
        call("glTranslatef", {4, 5, 6}),
        call("glRotatef", {60, 0, 0, 1}),
        call("glRotatef", {50, 0, 1, 0}),
        call("glRotatef", {40, 1, 0, 0}),
        call("glDrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_SHORT}),
        call("glPopMatrix"),
        // mesh b: its texture coordinates are generated, so not drawn from
        call("glDisableClientState", {GL_TEXTURE_COORD_ARRAY}),
        call("glEnableClientState", {GL_NORMAL_ARRAY}),
        call("glEnableClientState", {GL_VERTEX_ARRAY}),
        call("glNormalPointer", {GL_FLOAT, 0}),
        call("glVertexPointer", {3, GL_FLOAT, 0}),
        call("glEnable", {GL_TEXTURE_2D}),
        call("glBindTexture", {GL_TEXTURE_2D, 0}),
        call("glPushMatrix"),
        call("glTranslatef", {0, 0, 0}),
        call("glRotatef", {0, 0, 0, 1}),
        call("glRotatef", {0, 0, 1, 0}),
        call("glRotatef", {0, 1, 0, 0}),
        call("glDrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_SHORT}),
        call("glPopMatrix"),
        call("glEnable", {GL_TEXTURE_2D}),
        call("glBindTexture", {GL_TEXTURE_2D, red}),
        call("glPushMatrix"),
        call("glTranslatef", {0, 0, 0}),
        call("glRotatef", {0, 0, 0, 1}),
        call("glRotatef", {0, 0, 1, 0}),
        call("glRotatef", {0, 1, 0, 0}),
        call("glDrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_SHORT}),
        call("glPopMatrix"),
        // what the last mesh switched on is switched off
        call("glDisableClientState", {GL_NORMAL_ARRAY}),
        call("glDisableClientState", {GL_VERTEX_ARRAY}),
        call("glPopMatrix"),
    };
    EXPECT_THAT(recorder.calls(), ElementsAreArray(expected));

    // Straight from the arrays Load made, without copies.
    const auto& calls = recorder.calls();
    // The indices are positions in the list above: 9 to 11 are mesh a's three pointer calls, 19
    // its draw, 25 mesh b's vertex pointer. A call added to or taken from that list shifts them.
    EXPECT_EQ(calls[9].pointer, model->meshes[0].textureCoords.data());
    EXPECT_EQ(calls[10].pointer, model->meshes[0].normals.data());
    EXPECT_EQ(calls[11].pointer, model->meshes[0].vertices.data());
    EXPECT_EQ(calls[19].pointer, model->meshes[0].faceGroups[0].indices.data());
    EXPECT_EQ(calls[25].pointer, model->meshes[1].vertices.data());
    GLint depth = 0;
    // A modelview stack with nothing pushed has depth 1, so this holds only if each push in Draw
    // was matched by a pop.
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

// The parameter is the model's lighting flag.
class Model3dsNormalLines : public Model3dsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Model3dsNormalLines, switchStateAroundEveryLine)
{
    const bool lighting = GetParam();
    // One face, no face group: no triangles, but a normal line per vertex.
    auto model = load(modelFile({simpleObject(kTriangle, {{0, 1, 2}})}));
    // Without a face group there is no mesh push, placement, texture bind or glDrawElements in the
    // list, only the array setup and the lines.
    model->drawNormals = true;
    model->lighting = lighting;
    GLRecorder recorder;
    model->Draw();

    std::vector<GLCall> expected = {
        call("glPushMatrix"),
        call("glTranslatef", {0, 0, 0}),
        call("glRotatef", {0, 1, 0, 0}),
        call("glRotatef", {0, 0, 1, 0}),
        call("glRotatef", {0, 0, 0, 1}),
        call("glScalef", {1, 1, 1}),
        call("glDisableClientState", {GL_TEXTURE_COORD_ARRAY}),
        call(lighting ? "glEnableClientState" : "glDisableClientState", {GL_NORMAL_ARRAY}),
        call("glEnableClientState", {GL_VERTEX_ARRAY}),
    };
    // With lighting off the normal array is disabled, so no pointer is set for it; the lines below
    // are still expected.
    if (lighting)
        expected.push_back(call("glNormalPointer", {GL_FLOAT, 0}));
    expected.push_back(call("glVertexPointer", {3, GL_FLOAT, 0}));
    // Stored vertices (0, 0, 0), (1, 0, 0), (0, 0, -1), each with normal (0, 1, 0).
    const std::array<std::array<double, 3>, 3> stored = {{{0, 0, 0}, {1, 0, 0}, {0, 0, -1}}};
    // Each line sets its state and puts it back by itself, so the whole block repeats per vertex.
    // Lighting is switched only when the model uses it; otherwise it must not be touched, not even
    // by a redundant glDisable.
    for (const auto& p : stored) {
        expected.push_back(call("glDisable", {GL_TEXTURE_2D}));
        if (lighting)
            expected.push_back(call("glDisable", {GL_LIGHTING}));
        expected.push_back(call("glColor3f", {0, 0, 1}));
        expected.push_back(call("glBegin", {GL_LINES}));
        expected.push_back(call("glVertex3f", {p[0], p[1], p[2]}));
        // The line ends at the vertex plus its unit normal. As that is (0, 1, 0), only y grows:
        // (0, 0, -1) is joined to (0, 1, -1).
        expected.push_back(call("glVertex3f", {p[0], p[1] + 1, p[2]}));
        expected.push_back(call("glEnd"));
        // The current colour outlives glEnd, so white is set again to keep the blue from tinting
        // what is drawn next.
        expected.push_back(call("glColor3f", {1, 1, 1}));
        if (lighting)
            expected.push_back(call("glEnable", {GL_LIGHTING}));
    }
    // Only arrays still on are switched off here. The texture coordinate array was disabled when
    // the mesh was set up and gets no second call.
    if (lighting)
        expected.push_back(call("glDisableClientState", {GL_NORMAL_ARRAY}));
    expected.push_back(call("glDisableClientState", {GL_VERTEX_ARRAY}));
    expected.push_back(call("glPopMatrix"));
    EXPECT_THAT(recorder.calls(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Lighting, Model3dsNormalLines, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "lit" : "unlit"; });

TEST_F(Model3dsDraw, invisibleModelIssuesNoCall)
{
    auto model = load(twoMeshes());
    model->visible = false;
    // Normal lines are requested too, so that neither the triangles nor the lines get past the
    // visibility check. Even the outer glPushMatrix must be absent.
    model->drawNormals = true;
    GLRecorder recorder;
    model->Draw();
    EXPECT_THAT(recorder.calls(), IsEmpty());
}

TEST_F(Model3dsDraw, meshesDrawOnlyFromArraysOfTheirOwn)
{
    // An earlier draw left both optional arrays switched on.
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    auto model = load(twoMeshes());
    model->lighting = false;
    GLRecorder recorder;
    model->Draw();
    const std::vector<GLCall>& calls = recorder.calls();
    // Gives the index of the first matching call at or after `from`, or calls.size() if there is
    // none. A missing call therefore fails the "less than" checks below.
    const auto position = [&](const GLCall& wanted, std::size_t from = 0) {
        return static_cast<std::size_t>(std::find(calls.begin() + static_cast<long>(from), calls.end(), wanted)
                                        - calls.begin());
    };
    const GLCall draw = call("glDrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_SHORT});
    // Every draw here has three indices and so records an equal call. The first match is mesh a's;
    // searching again one past it finds the first of mesh b's two.
    const std::size_t drawA = position(draw);
    const std::size_t drawB = position(draw, drawA + 1);
    ASSERT_LT(drawB, calls.size());
    // No lighting: the normals are off before mesh a draws; mesh b has no
    // coordinates of its own: a's are off before b draws.
    EXPECT_LT(position(call("glDisableClientState", {GL_NORMAL_ARRAY})), drawA);
    EXPECT_EQ(recorder.count("glNormalPointer"), 0u);
    // The search starts at a's draw, so only a disable issued between the two draws satisfies
    // this.
    EXPECT_LT(position(call("glDisableClientState", {GL_TEXTURE_COORD_ARRAY}), drawA), drawB);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The arrays point into the model: none may stay on for a later draw to read
// after the model is gone, whichever the last mesh used.
class Model3dsClientArrays : public Model3dsTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

// Runs with lighting on and off, and with the last mesh having coordinates or not, because the
// last mesh decides which arrays are still on when the meshes are done.
TEST_P(Model3dsClientArrays, areAllOffAfterDraw)
{
    const auto [lighting, lastHasCoordinates] = GetParam();
    const Chunk withCoordinates =
        object("a", {triMesh({vertexList(kTriangle), texCoords({{0, 0}, {1, 0}, {0, 1}}), faceList({{0, 1, 2}}, {faceGroup("m", {0})})})});
    const Chunk without = simpleObject(kTriangle, {{0, 1, 2}}, "m");
    // Both meshes are in the file in every case; only their order changes, so that the one named
    // by the parameter comes last.
    auto model = load(modelFile({material({materialName("m")}), lastHasCoordinates ? without : withCoordinates,
                                 lastHasCoordinates ? withCoordinates : without}));
    model->lighting = lighting;
    model->drawNormals = true;
    model->Draw();
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Cases, Model3dsClientArrays, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             // The first operand is made a std::string because two character
                             // pointers cannot be added. The result is a name such as
                             // "litLastWithCoordinates", different for each of the four cases.
                             return std::string(std::get<0>(info.param) ? "lit" : "unlit")
                                 + (std::get<1>(info.param) ? "LastWithCoordinates" : "LastWithout");
                         });

// --- Placement, seen through GL's feedback mode ------------------------------

struct Vertex {
    float x, y, z;
};

// What one draw produced, in eye coordinates and in drawing order: a vertex list per polygon and
// two end points per line.
struct Feedback {
    std::vector<std::vector<Vertex>> polygons;
    std::vector<std::array<Vertex, 2>> lines;
};

// The projection maps eye coordinates -4..4 onto the 256-pixel viewport and
// depth 0..1, so that window coordinates can be turned back into eye ones.
Feedback drawInFeedbackMode(Model_3DS& model)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -4, 4);
    // With an identity modelview matrix, eye coordinates show exactly what the model's and the
    // mesh's placement did.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<GLfloat> buffer(4096);
    // GL requires the buffer to be set before feedback mode is entered. GL_3D makes each vertex
    // three values: window x, window y and depth.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    model.Draw();
    // Leaving feedback mode returns the number of values written to the buffer, which bounds the
    // parsing below.
    const GLint size = glRenderMode(GL_RENDER);
    auto eye = [&](std::size_t i) {
        // Undoes projection and viewport. Eye x = 1 lies at window 160, and (160 - 128) / 32 = 1.
        // Depth runs the other way: eye z = 1 has depth 0.375, and (0.5 - 0.375) * 8 = 1.
        return Vertex{(buffer[i] - 128) / 32, (buffer[i + 1] - 128) / 32, (0.5f - buffer[i + 2]) * 8};
    };
    Feedback out;
    for (std::size_t i = 0; i < static_cast<std::size_t>(size);) {
        const auto token = static_cast<GLenum>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const auto n = static_cast<std::size_t>(buffer[i++]);
            std::vector<Vertex> polygon;
            for (std::size_t k = 0; k < n; ++k, i += 3)
                polygon.push_back(eye(i));
            out.polygons.push_back(polygon);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            // GL reports a line with the reset token when the stipple pattern restarts, as it does
            // for separate segments. Both tokens carry the same two vertices.
            out.lines.push_back({eye(i), eye(i + 3)});
            i += 6;
        } else {
            // The length of an unknown record is not known, so the next token cannot be found and
            // parsing stops.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return out;
}

bool near(const Vertex& a, const Vertex& b)
{
    // Compared per axis with a tolerance, because rotations by 90 degrees and the way through
    // window coordinates leave small rounding errors.
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

// Rotations are in degrees about x, y and z; the expected points are in eye coordinates.
struct PlacementCase {
    const char* name;
    Model_3DS::Vector modelRotation;
    Model_3DS::Vector meshRotation;
    float scale;
    std::vector<Vertex> triangle;        // where the three vertices land, in any order
    std::array<Vertex, 2> normalAtFirst; // the normal line of stored vertex (1, 0, 0)
};

class Model3dsPlacement : public Model3dsTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Model3dsPlacement, movesTrianglesAndNormalLines)
{
    const PlacementCase& c = GetParam();
    // Stored vertices (1, 0, 0), (0, 0, 0), (0, 0, 0.25); every vertex normal is (0, 1, 0).
    auto model = load(modelFile({material({materialName("m")}),
                                 simpleObject({{1, 0, 0}, {0, 0, 0}, {0, -0.25f, 0}}, {{0, 1, 2}}, "m")}));
    model->rotation = c.modelRotation;
    model->meshes[0].rotation = c.meshRotation;
    model->scale = c.scale;
    model->drawNormals = true;
    const Feedback feedback = drawInFeedbackMode(*model);
    ASSERT_EQ(feedback.polygons.size(), 1u);
    ASSERT_EQ(feedback.polygons[0].size(), 3u);
    // Only the presence of each expected point is checked, because feedback may start a polygon at
    // a different vertex.
    for (const Vertex& expected : c.triangle) {
        const auto& got = feedback.polygons[0];
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const Vertex& v) { return near(v, expected); }))
            << "no triangle vertex at " << expected.x << ", " << expected.y << ", " << expected.z;
    }
    // One line per vertex, in vertex order, so lines[0] belongs to stored vertex (1, 0, 0).
    ASSERT_EQ(feedback.lines.size(), 3u);
    EXPECT_TRUE(near(feedback.lines[0][0], c.normalAtFirst[0]));
    EXPECT_TRUE(near(feedback.lines[0][1], c.normalAtFirst[1]));
}

// GL applies the rotation issued last to the point first. In "modelRotation" the normal's end (1,
// 1, 0) turns about z to (-1, 1, 0), then about y to (0, 1, 1). In "meshRotation" y acts before z:
// (0, 0, 0.25) goes to (0.25, 0, 0), then to (0, 0.25, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, Model3dsPlacement,
    ::testing::Values(
        PlacementCase{"none", {0, 0, 0}, {0, 0, 0}, 1, {{1, 0, 0}, {0, 0, 0}, {0, 0, 0.25f}}, {{{1, 0, 0}, {1, 1, 0}}}},
        // The model turns about x, then y, then z: (1, 0, 0) goes to (0, 1, 0).
        PlacementCase{"modelRotation", {0, 90, 90}, {0, 0, 0}, 1, {{0, 1, 0}, {0, 0, 0}, {0.25f, 0, 0}},
                      {{{0, 1, 0}, {0, 1, 1}}}},
        // A mesh turns about z, then y, then x: (1, 0, 0) goes to (0, 0, -1); its normal lines stay.
        PlacementCase{"meshRotation", {0, 0, 0}, {0, 90, 90}, 1, {{0, 0, -1}, {0, 0, 0}, {0, 0.25f, 0}},
                      {{{1, 0, 0}, {1, 1, 0}}}},
        PlacementCase{"scaleDoublesTrianglesAndLines", {0, 0, 0}, {0, 0, 0}, 2,
                      {{2, 0, 0}, {0, 0, 0}, {0, 0, 0.5f}}, {{{2, 0, 0}, {2, 2, 0}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Pixels ------------------------------------------------------------------------

TEST_F(Model3dsDraw, drawsEachFaceGroupInItsMaterialsColour)
{
    // A square over the whole view in the model's xy plane (file x, z), left half
    // red and right half blue; stored (x, y, 0) is file (x, 0, y).
    const std::vector<Point> square = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    // The faces split the square along the diagonal from lower left to upper right: {0, 2, 3} lies
    // above it and {0, 1, 2} below. One colour is given as floats and the other as bytes.
    auto model = load(modelFile({material({materialName("red"), diffuse({floatColor(1, 0, 0)})}),
                                 material({materialName("blue"), diffuse({byteColor(0, 0, 255)})}),
                                 object("sq", {triMesh({vertexList(square),
                                                        faceList({{0, 2, 3}, {0, 1, 2}},
                                                                 {faceGroup("red", {0}), faceGroup("blue", {1})})})})}));
    // White matches neither material, so a pixel left undrawn fails the checks below.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // With both matrices identity, the square from -1 to 1 fills the view exactly.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Without lighting the pixels show the plain material colours, so they can be compared
    // exactly.
    model->lighting = false;
    model->Draw();
    const auto pixels = gl().readPixelsRGB();
    auto at = [&](int x, int y) {
        // Three bytes per pixel, rows stored from the bottom up, so a larger y is higher in the
        // picture.
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * gl().width() + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(40, 200), (std::vector<int>{255, 0, 0})); // upper left: face 0
    EXPECT_EQ(at(200, 40), (std::vector<int>{0, 0, 255})); // lower right: face 1
}

} // namespace
} // namespace kv248::test
