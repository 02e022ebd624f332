/*
 * Follows one recorded draw call through GL's stages and writes into its row what looks wrong and,
 * when the draw changed no pixel, the first step that accounts for it. FollowDraw goes in the
 * pipeline's order, from the bindings to the comparison of two pictures; the helpers before it
 * decode buffer bytes, build and clip primitives on the CPU, and word the sentences. A check that
 * loses the whole draw also fills `lost`, which later checks test before they run. The row must
 * already hold its state, and GL must still be as the draw left it.
 */
#include "Pipeline.h"

#include "Capture.h"
#include "Causes.h"
#include "GlNames.h"
#include "StageText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Takes what EnumValue in GlState.cpp wrote: a name as it stands, or the bare number of an unknown
// type as text.
std::string TypeName(const json& type) {
    return type.is_string() ? type.get<std::string>() : type.dump();
}

// Falls back to the decimal value, so a sentence never lacks its enum.
std::string EnumText(GLenum value) {
    const char* name = GlEnumName(value);
    return name ? name : std::to_string(value);
}

// The first push turns a missing "problems" entry into an array, so a row without problems has no
// such key.
void Add(json& row, const std::string& reason) {
    row["problems"].push_back({{"reason", reason}});
}

// Stops at the last whole value the bytes hold, so the list can be shorter than `count`: four
// 2-byte values asked of 7 bytes give three. memcpy is used because the offset need not be aligned
// for T. The result is long long, so that a 32-bit unsigned value keeps its sign.
template <typename T>
std::vector<long long> Read(const std::string& bytes, std::size_t offset, std::size_t count) {
    std::vector<long long> values;
    for (std::size_t i = 0; i < count && offset + (i + 1) * sizeof(T) <= bytes.size(); ++i) {
        T value;
        std::memcpy(&value, bytes.data() + offset + i * sizeof(T), sizeof(T));
        values.push_back(static_cast<long long>(value));
    }
    return values;
}

// A type that GL takes no indices of gives an empty list, which FollowDraw then treats as a draw
// without vertices.
std::vector<long long> Indices(const std::string& bytes, GLenum type, std::size_t offset, std::size_t count) {
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return Read<std::uint8_t>(bytes, offset, count);
    case GL_UNSIGNED_SHORT:
        return Read<std::uint16_t>(bytes, offset, count);
    case GL_UNSIGNED_INT:
        return Read<std::uint32_t>(bytes, offset, count);
    }
    return {};
}

// Does not check the range itself: the caller must know that the component lies within the bytes,
// since front() of an empty list is undefined. FollowDraw checks the whole vertex first. The value
// is the stored one, without the scaling of a normalized attribute.
json Component(const std::string& bytes, std::size_t at, GLenum type) {
    switch (type) {
    case GL_FLOAT: {
        float value;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
    case GL_UNSIGNED_BYTE:
        return static_cast<unsigned char>(bytes[at]);
    case GL_BYTE:
        return static_cast<signed char>(bytes[at]);
    case GL_UNSIGNED_SHORT:
        return Read<std::uint16_t>(bytes, at, 1).front();
    case GL_SHORT:
        return Read<std::int16_t>(bytes, at, 1).front();
    case GL_UNSIGNED_INT:
        return Read<std::uint32_t>(bytes, at, 1).front();
    case GL_INT:
        return Read<std::int32_t>(bytes, at, 1).front();
    }
    return nullptr;
}

// Indexed by the bytes of one index less one: 2 bytes give slot 1, GL_UNSIGNED_SHORT. No index
// type has 3 bytes, so slot 2 names none and FollowDraw passes over it.
const char* kIndexTypes[] = {"GL_UNSIGNED_BYTE", "GL_UNSIGNED_SHORT", "", "GL_UNSIGNED_INT"};

// Empty when the place of the glBufferData call is not known, so that callers can append it
// without a check.
std::string Sized(const BufferShadow& buffer) {
    return buffer.sized.Known() ? ", sized by glBufferData at " + buffer.sized.Text() : "";
}

// How GL makes primitives of a mode: the vertices of the first, and of each one after.
struct Assembly {
    const char* kind; // "triangle"
    // 0 stands for a mode not handled here, and FollowDraw then leaves out its check of the vertex
    // count.
    std::size_t first;
    // Also the divisor in that check, so it must not be 0 when `first` is above 0.
    std::size_t each;
};

// With n vertices, n >= first, a mode makes (n - first) / each + 1 primitives: 6 vertices make (6
// - 3) / 3 + 1 = 2 separate triangles, but (6 - 3) / 1 + 1 = 4 in a strip. The closing line of a
// GL_LINE_LOOP is not in this count; Primitives adds it.
Assembly AssemblyOf(GLenum mode) {
    switch (mode) {
    case GL_POINTS:
        return {"point", 1, 1};
    case GL_LINES:
        return {"line", 2, 2};
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        return {"line", 2, 1};
    case GL_TRIANGLES:
        return {"triangle", 3, 3};
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
        return {"triangle", 3, 1};
    }
    return {"", 0, 0};
}

// Adds a plain "s" for any number but 1, 0 included, so `one` must be a word that takes it.
std::string Plural(std::size_t n, const std::string& one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// The primitives of `count` vertices in `mode`, as positions into the draw's vertex list.
std::vector<std::vector<std::size_t>> Primitives(GLenum mode, std::size_t count) {
    std::vector<std::vector<std::size_t>> primitives;
    // Vertices that make no whole primitive fall out: 7 vertices as GL_TRIANGLES give 0 1 2 and 3
    // 4 5, and 6 is in none. The conditions add to i instead of subtracting from `count`, which is
    // unsigned and would wrap for a count below 2.
    switch (mode) {
    case GL_POINTS:
        for (std::size_t i = 0; i < count; ++i)
            primitives.push_back({i});
        break;
    case GL_LINES:
        for (std::size_t i = 0; i + 1 < count; i += 2)
            primitives.push_back({i, i + 1});
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (std::size_t i = 0; i + 1 < count; ++i)
            primitives.push_back({i, i + 1});
        // Closes the loop from the last vertex to the first. With two vertices this would retrace
        // the one line there is.
        if (mode == GL_LINE_LOOP && count > 2)
            primitives.push_back({count - 1, 0});
        break;
    case GL_TRIANGLES:
        for (std::size_t i = 0; i + 2 < count; i += 3)
            primitives.push_back({i, i + 1, i + 2});
        break;
    case GL_TRIANGLE_STRIP:
        // Every second triangle has its first two corners swapped, as GL does to keep one facing
        // along the strip: 4 vertices give 0 1 2 and 2 1 3. Without the swap Walk would take half
        // of a strip for back faces.
        for (std::size_t i = 0; i + 2 < count; ++i)
            primitives.push_back(i % 2 == 0 ? std::vector<std::size_t>{i, i + 1, i + 2}
                                            : std::vector<std::size_t>{i + 1, i, i + 2});
        break;
    case GL_TRIANGLE_FAN:
        // Each triangle starts at vertex 0: 5 vertices give 0 1 2, 0 2 3 and 0 3 4.
        for (std::size_t i = 1; i + 1 < count; ++i)
            primitives.push_back({0, i, i + 1});
        break;
    }
    return primitives;
}

// The clip volume's planes, as GL clips: a vertex is inside all of them when
// -w <= x, y, z <= w.
struct Plane {
    // Index into a ClipPosition: 0 for x, 1 for y, 2 for z; w is at 3.
    int axis;
    // 1 for the plane at +w, -1 for the one at -w.
    float sign;
    const char* beyond; // where a position beyond it is
};
// The order decides what is reported: Walk names the first plane that has the whole primitive
// beyond it, so a triangle both right of and above the window counts as right of it.
constexpr Plane kPlanes[] = {
    {0, 1, "right of the window (x > w)"},  {0, -1, "left of the window (x < -w)"},
    {1, 1, "above the window (y > w)"},     {1, -1, "below the window (y < -w)"},
    {2, 1, "beyond the far plane (z > w)"}, {2, -1, "before the near plane (z < -w)"}};

bool Beyond(const ClipPosition& p, const Plane& plane) {
    return p[3] - plane.sign * p[static_cast<std::size_t>(plane.axis)] < 0;
}

// A vertex with w below 0 is never inside: w - x and w + x add up to 2w, so at least one of them
// is negative.
bool Inside(const ClipPosition& p) {
    return std::none_of(std::begin(kPlanes), std::end(kPlanes),
                        [&](const Plane& plane) { return Beyond(p, plane); });
}

// What the positions did to the draw's primitives.
struct Geometry {
    std::size_t primitives = 0;
    std::size_t outside = 0;         // wholly beyond one plane of the clip volume
    std::size_t flat = 0;            // triangles of no area, all before the eye
    std::size_t culled = 0;          // triangles culled by their facing
    std::size_t behind = 0;          // every corner at w <= 0, where the clip volume has no area
    // While this is above 0, FollowDraw does not say that the geometry lost the draw, since some
    // of these may be visible.
    std::size_t unknown = 0;         // crossing w = 0, which the recorder does not clip
    std::vector<const char*> beyond; // the plane each outside one is beyond
    // Laid end to end, three for each triangle, with a shared vertex repeated. Each has w > 0, so
    // later code can divide by it.
    std::vector<ClipPosition> kept;  // positions of the primitives not lost, for their extent
};

// Puts each primitive into exactly one group: behind, outside, unknown, flat, culled or kept. The
// order of the tests matters, since the later ones divide by w and need the earlier ones to have
// removed every w <= 0. `at` is indexed by place in the draw's vertex list, not by vertex number,
// and must be as long as the list Primitives was given.
Geometry Walk(const std::vector<std::vector<std::size_t>>& primitives, const std::vector<ClipPosition>& at,
              bool culling, GLenum cullMode, GLenum frontFace) {
    Geometry g;
    g.primitives = primitives.size();
    for (const std::vector<std::size_t>& primitive : primitives) {
        // -w <= x, y, z <= w holds no point with w < 0, and only the origin with w = 0.
        if (std::all_of(primitive.begin(), primitive.end(), [&](std::size_t v) { return at[v][3] <= 0; })) {
            ++g.behind;
            continue;
        }
        const Plane* plane = nullptr;
        // A primitive is surely lost only when one and the same plane has all its corners beyond
        // it. A large triangle with corners left of, right of and above the window may still cover
        // it, so it goes on.
        for (const Plane& p : kPlanes) {
            if (std::all_of(primitive.begin(), primitive.end(),
                            [&](std::size_t v) { return Beyond(at[v], p); })) {
                plane = &p;
                break;
            }
        }
        if (plane != nullptr) {
            ++g.outside;
            g.beyond.push_back(plane->beyond);
            continue;
        }
        const bool ahead =
            std::all_of(primitive.begin(), primitive.end(), [&](std::size_t v) { return at[v][3] > 0; });
        // Some corners have w > 0 and some do not. Dividing by w would put the latter in the wrong
        // place, so the primitive is counted and left at that.
        if (!ahead) {
            ++g.unknown;
            continue;
        }
        if (primitive.size() == 3) {
            const ClipPosition &a = at[primitive[0]], &b = at[primitive[1]], &c = at[primitive[2]];
            // Dividing by w gives normalized device coordinates, where the window spans -1 to 1 on
            // both axes.
            const double ax = a[0] / a[3], ay = a[1] / a[3], bx = b[0] / b[3], by = b[1] / b[3];
            const double cx = c[0] / c[3], cy = c[1] / c[3];
            // The signed area, positive when the corners run counter-clockwise: (0, 0), (1, 0),
            // (0, 1) gives 0.5 * (1 * 1 - 0 * 0) = 0.5, and swapping two corners gives -0.5.
            const double area = 0.5 * ((bx - ax) * (cy - ay) - (cx - ax) * (by - ay));
            // Only an area of exactly 0 counts as flat; a very thin triangle goes on to the next
            // tests.
            if (area == 0) {
                ++g.flat;
                continue;
            }
            // A positive area is a front face under GL_CCW and a back face under GL_CW. The area
            // is not 0 here, so the sign settles it.
            const bool front = (area > 0) == (frontFace == GL_CCW);
            if (culling && (cullMode == GL_FRONT_AND_BACK || (cullMode == GL_BACK && !front) ||
                            (cullMode == GL_FRONT && front))) {
                ++g.culled;
                continue;
            }
        }
        for (std::size_t v : primitive)
            g.kept.push_back(at[v]);
    }
    return g;
}

// The text is empty when the shadow holds no call for `cap`, as for a capability still at its
// default, so a sentence reads well without it.
std::string Capability(const Shadow& shadow, GLenum cap) {
    const auto set = shadow.capabilities.find(cap);
    return set == shadow.capabilities.end() ? "" : " (set at " + set->second.Text() + ")";
}

// `call` must be spelled as the recorder stored it, "glViewport" for instance; another spelling
// finds nothing and gives an empty text.
std::string Setter(const Shadow& shadow, const char* call) {
    const auto set = shadow.setters.find(call);
    return set == shadow.setters.end() ? ""
                                       : " (set by " + std::string(call) + " at " + set->second.Text() + ")";
}

GLint IntegerOf(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The geometry's sentence, when it lost every primitive: how many of each kind.
std::string GeometryLost(const Geometry& g, const Assembly& assembly, const Shadow& shadow, GLenum cullMode,
                         GLenum frontFace) {
    // One part for each group that is not empty. FollowDraw calls this when nothing was kept and
    // nothing is unknown, so the parts' counts add up to g.primitives.
    std::vector<std::string> parts;
    if (g.outside > 0) {
        // Names the plane only if all the outside primitives share it. front() is valid because
        // `outside` and `beyond` grow together in Walk.
        const bool samePlane = std::all_of(g.beyond.begin(), g.beyond.end(), [&](const char* b) {
            return std::strcmp(b, g.beyond.front()) == 0;
        });
        parts.push_back(std::to_string(g.outside) + " lie" + (g.outside == 1 ? "s" : "") +
                        " wholly outside the clip volume" +
                        (samePlane ? std::string(", every corner ") + g.beyond.front()
                                   : std::string(", all corners of each beyond one edge")));
    }
    if (g.behind > 0)
        parts.push_back(std::to_string(g.behind) + (g.behind == 1 ? " has" : " have") +
                        " every corner at w <= 0 (gl_Position's fourth value), where the clip volume "
                        "(-w <= x, y, z <= w) has no area");
    if (g.flat > 0)
        parts.push_back(std::to_string(g.flat) + (g.flat == 1 ? " has" : " have") +
                        " no area: its corners fall on one line");
    if (g.culled > 0)
        parts.push_back(std::to_string(g.culled) + " face" + (g.culled == 1 ? "s" : "") + " " +
                        (cullMode == GL_FRONT ? "front" : "back") + " (the front is " +
                        (frontFace == GL_CCW ? "counter-clockwise" : "clockwise") +
                        " on the screen), and GL_CULL_FACE" + Capability(shadow, GL_CULL_FACE) + " culls " +
                        EnumText(cullMode));
    // Two parts join as "of its 2 triangles, A; and B", three as "A; B; and C".
    std::string sentence = "of its " + Plural(g.primitives, assembly.kind) + ", ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        sentence += (i == 0 ? "" : i + 1 == parts.size() ? "; and " : "; ") + parts[i];
    return sentence;
}

// Whether a kept triangle holds a pixel's centre, where GL makes a fragment:
// then some fragment reached the stages after the rasterizer.
bool CoversAPixelCentre(const std::vector<ClipPosition>& kept, const GLint viewport[4]) {
    // Takes the kept positions three at a time and stops at the first pixel centre found, so a
    // large triangle is settled quickly.
    for (std::size_t t = 0; t + 2 < kept.size(); t += 3) {
        double x[3], y[3];
        for (std::size_t v = 0; v < 3; ++v) {
            const double ndcX = static_cast<double>(kept[t + v][0]) / kept[t + v][3];
            const double ndcY = static_cast<double>(kept[t + v][1]) / kept[t + v][3];
            // Maps -1..1 to the viewport's pixels: at origin 0 and width 800, an x of 0 gives (0 +
            // 1) / 2 * 800 = 400.
            x[v] = viewport[0] + (ndcX + 1) / 2 * viewport[2];
            y[v] = viewport[1] + (ndcY + 1) / 2 * viewport[3];
        }
        // Twice the signed area in pixels. Its sign tells which sign the three edge tests must
        // have, so both facings work.
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        // The triangle's bounding box, cut to the viewport: this keeps the loop within the window
        // however far the corners lie outside it.
        const int left = std::max(viewport[0], static_cast<int>(std::floor(std::min({x[0], x[1], x[2]}))));
        const int right =
            std::min(viewport[0] + viewport[2], static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]}))));
        const int bottom = std::max(viewport[1], static_cast<int>(std::floor(std::min({y[0], y[1], y[2]}))));
        const int top =
            std::min(viewport[1] + viewport[3], static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (int py = bottom; py < top; ++py) {
            for (int px = left; px < right; ++px) {
                // A pixel's centre lies half a pixel in: pixel 10 is tested at 10.5.
                const double cx = px + 0.5, cy = py + 0.5;
                // Each value tells on which side of one edge the centre lies. In the triangle (0,
                // 0), (4, 0), (0, 4) the centre (0.5, 0.5) gives 2, 12 and 2, all positive like
                // the area of 16, so it is inside.
                const double e0 = (x[1] - x[0]) * (cy - y[0]) - (cx - x[0]) * (y[1] - y[0]);
                const double e1 = (x[2] - x[1]) * (cy - y[1]) - (cx - x[1]) * (y[2] - y[1]);
                const double e2 = (x[0] - x[2]) * (cy - y[2]) - (cx - x[2]) * (y[0] - y[2]);
                // The comparisons are strict: a centre exactly on an edge belongs to a triangle by
                // GL's own tie rule, so it is not counted here.
                if ((area > 0 && e0 > 0 && e1 > 0 && e2 > 0) || (area < 0 && e0 < 0 && e1 < 0 && e2 < 0))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

// Writes "problems", "reads" and "pixels" into the row. `before` may be null, and then the checks
// still run but nothing is said about changed pixels. Near the end it can ask GL to draw again, so
// it must run before the program changes any state.
void FollowDraw(json& row, const Shadow& shadow, const Pixels* before, const Pixels& after) {
    const json& state = row["state"];
    const std::string call = row["call"];
    const bool elements = call == "glDrawElements";
    // A draw GL refused ran no stage, so its vertex count is not judged and its positions are not
    // captured.
    const bool refused = row.contains("error");
    // The first step that lost the whole draw, if one did.
    std::string lost;
    // Records every reason as a problem but keeps the first in `lost`, because a later stage got
    // nothing to work on. The text must be the same in both places: the end of FollowDraw finds
    // the problem to reword by comparing it with `lost`.
    auto Lost = [&](const std::string& reason) {
        Add(row, reason);
        if (lost.empty())
            lost = reason;
    };
    json reads = json::object();

    const auto program = state["program"].get<GLuint>();
    // False when no program could run. The checks of inputs, uniforms and stage texts are then
    // left out, while the vertex data is still read for the row.
    bool usable = true;
    if (program == 0) {
        Lost("draws with no program in use: " + NoProgramCause(shadow));
        usable = false;
    } else {
        const auto known = shadow.programs.find(program);
        if (known != shadow.programs.end() && known->second.linkTried && !known->second.linked) {
            Lost("draws with " + NotLinked(program, known->second));
            usable = false;
        }
    }
    const auto vertexArray = state["vertexArray"].get<GLuint>();
    if (vertexArray == 0) {
        Lost("draws with no vertex array bound: " +
             (shadow.vertexArrayBound.Known()
                  ? "the last glBindVertexArray, " + shadow.vertexArrayBound.Text() + ", bound 0"
                  : std::string("no VertexArray::Bind (glBindVertexArray) came before it")));
        // Without a vertex array there are no attributes or indices to follow, so the row gets
        // neither "reads" nor "pixels".
        return;
    }
    const json& array = state["vertexArrays"][std::to_string(vertexArray)];
    const auto arrayShadow = shadow.vertexArrays.find(vertexArray);

    // The elements: which vertices it reads, and the primitives they make.
    const GLenum mode = Argument(row, "mode").is_number() ? Argument(row, "mode").get<GLenum>() : 0;
    const Assembly assembly = AssemblyOf(mode);
    std::vector<long long> vertices;
    // A negative count becomes 0 before the cast; as an unsigned number, -1 would be huge and the
    // loops below would run on it.
    const auto count = static_cast<std::size_t>(std::max(0, Argument(row, "count").get<int>()));
    if (elements) {
        const auto buffer = array["elementBuffer"].get<GLuint>();
        const GLenum type = Argument(row, "type").is_number() ? Argument(row, "type").get<GLenum>() : 0;
        const int size = GlTypeBytes(type);
        // With an element buffer bound, the `indices` argument of glDrawElements is a byte offset
        // into it, though its type is a pointer.
        const auto offset = static_cast<std::size_t>(Argument(row, "indices").get<std::uintptr_t>());
        const auto bytes = shadow.buffers.find(buffer);
        // Buffer 0 means that none is bound. With no bytes to decode there are no vertices to
        // follow, so the walk ends here.
        if (buffer == 0 || bytes == shadow.buffers.end()) {
            std::string why = "no IndexBuffer was bound while it was";
            if (arrayShadow != shadow.vertexArrays.end() && arrayShadow->second.elementBuffer.Known())
                why = "the last glBindBuffer(GL_ELEMENT_ARRAY_BUFFER) while it was bound, " +
                      arrayShadow->second.elementBuffer.Text() + ", bound 0";
            Lost("draws indices with no element buffer in vertex array " + std::to_string(vertexArray) +
                 ": " + why);
            return;
        }
        const std::size_t held = bytes->second.bytes.size();
        // Six GL_UNSIGNED_INT indices from byte 12 need 12 + 6 * 4 = 36 bytes.
        const std::size_t needed = offset + count * static_cast<std::size_t>(size);
        const std::string what = std::to_string(count) + " indices of " + EnumText(type) + " (" +
                                 std::to_string(count) + " x " + std::to_string(size) + " bytes" +
                                 (offset > 0 ? ", from byte " + std::to_string(offset) : "") + ")";
        // Added as a problem without filling `lost`: the indices that are in the buffer are still
        // decoded and followed.
        if (size > 0 && needed > held) {
            Add(row, "reads " + what + " from element buffer " + std::to_string(buffer) + ", which holds " +
                         std::to_string(held) + " bytes" + Sized(bytes->second) + ": it reads past the end");
        } else if (size > 0 && needed < held && offset == 0 && count > 0 && held % count == 0 &&
                   held / count <= 4 && held / count != static_cast<std::size_t>(size) &&
                   kIndexTypes[held / count - 1][0] != '\0') {
            // Suggests another type when the whole buffer divides evenly among the indices: 6
            // indices read as GL_UNSIGNED_BYTE from 24 bytes give 24 / 6 = 4 bytes each, the size
            // of GL_UNSIGNED_INT. An offset other than 0 rules this out, as the draw then means to
            // read a part.
            Add(row, "reads " + what + " from element buffer " + std::to_string(buffer) + ", which holds " +
                         std::to_string(held) + " bytes: " + std::to_string(count) + " indices fill it as " +
                         kIndexTypes[held / count - 1] + ", so the index type looks wrong");
        }
        // Can hold fewer than `count` entries when the buffer is too short, so later code goes by
        // the size of this list.
        vertices = Indices(bytes->second.bytes, type, offset, count);
        reads["indices"] = {{"buffer", buffer}, {"type", type}, {"values", vertices}};
    } else {
        const auto first = static_cast<long long>(Argument(row, "first").get<int>());
        for (std::size_t i = 0; i < count; ++i)
            vertices.push_back(first + static_cast<long long>(i));
    }
    if (assembly.first > 0 && !refused) {
        // A count of 0 is not reported here, as it asks for nothing; 2 vertices of GL_TRIANGLES
        // are.
        if (count < assembly.first && count > 0) {
            Lost("draws no " + std::string(assembly.kind) + ": count " + std::to_string(count) +
                 " is fewer than the " + std::to_string(assembly.first) + " vertices one takes (" +
                 EnumText(mode) + ")");
        } else if (count >= assembly.first && (count - assembly.first) % assembly.each != 0) {
            // For 8 vertices of GL_TRIANGLES: (8 - 3) / 3 + 1 = 2 triangles are made, and 8 - (3 +
            // 1 * 3) = 2 vertices are left over.
            const std::size_t made = (count - assembly.first) / assembly.each + 1;
            const std::size_t left = count - (assembly.first + (made - 1) * assembly.each);
            Add(row, "count " + std::to_string(count) + " is not a whole number of " + EnumText(mode) +
                         ": GL draws " + Plural(made, assembly.kind) + " from the first " +
                         std::to_string(count - left) + " and leaves out the last " + std::to_string(left));
        }
    }
    // -1 marks a draw without vertices; the tests of `last` below leave out the reads and the
    // capture then.
    const long long last = vertices.empty() ? -1 : *std::max_element(vertices.begin(), vertices.end());
    const long long lowest = vertices.empty() ? 0 : *std::min_element(vertices.begin(), vertices.end());

    // Each vertex input: what feeds it.
    const json& attributes = array["attributes"];
    // Without a usable program an empty object takes the place of the inputs, so the loop below
    // does not run. The conditional yields a temporary, which the const reference keeps alive.
    const json& inputs =
        usable ? state["programs"][std::to_string(program)]["attributes"] : json(json::object());
    bool inputsWhole = true; // every enabled input's vertices are in its buffer
    std::string undefinedInputs;
    for (auto input = inputs.begin(); input != inputs.end(); ++input) {
        const std::string location = std::to_string(input.value()["location"].get<int>());
        const std::string type = TypeName(input.value()["type"]);
        const std::string shown =
            "the shader input " + input.key() + " (" + type + ", location " + location + ")";
        // Stays null when the recorder saw no call for this attribute in this vertex array; every
        // use below checks for that.
        const AttributeShadow* known = nullptr;
        if (arrayShadow != shadow.vertexArrays.end()) {
            const auto a = arrayShadow->second.attributes.find(static_cast<GLuint>(std::stoi(location)));
            if (a != arrayShadow->second.attributes.end())
                known = &a->second;
        }
        if (!attributes.contains(location) || !attributes[location]["enabled"].get<bool>()) {
            std::string why;
            if (known != nullptr && known->enabled.Known())
                why = " (attribute " + location + " was disabled at " + known->enabled.Text() + ")";
            else if (known == nullptr || known->pointer.Known())
                why = " (attribute " + location + " was never enabled in vertex array " +
                      std::to_string(vertexArray) + ")";
            // Not a lost draw: GL gives a disabled attribute's current value to every vertex,
            // which is legal and can still draw something.
            Add(row, shown + " is fed by no enabled attribute: it reads a constant for every vertex" + why);
            continue;
        }
        const json& attribute = attributes[location];
        if (attribute["buffer"] == 0) {
            // Keeps the capture below from running the vertex stage on an input that has no data.
            inputsWhole = false;
            std::string why = "its glVertexAttribPointer was made with no GL_ARRAY_BUFFER bound";
            if (known != nullptr && known->bufferDeleted.Known())
                why = "its buffer " + std::to_string(known->pointerBuffer) + " was deleted at " +
                      known->bufferDeleted.Text() + " while vertex array " + std::to_string(vertexArray) +
                      " was bound, and GL takes a deleted buffer out of the bound vertex array";
            Lost("attribute " + location + ", which feeds " + shown +
                 ", is enabled but has no buffer: " + why);
            continue;
        }
        const GLenum inputType = GlEnumValue(type);
        // 0 for a type the name table does not know, which turns off the comparison of components.
        const int wanted = GlslComponents(inputType);
        const std::string pointer = known != nullptr && known->pointer.Known()
                                        ? " (glVertexAttribPointer at " + known->pointer.Text() + ")"
                                        : "";
        // Types of more than 4 components are matrices, which take one attribute a column, so one
        // attribute's size says nothing of them. A mismatch is a remark only, since GL fills
        // missing components with 0, 0, 1 for y, z and w and ignores extra ones.
        if (wanted > 0 && wanted <= 4 && attribute["size"].get<int>() != wanted)
            Add(row, "attribute " + location + " gives " + attribute["size"].dump() + " components a vertex" +
                         pointer + ", but " + shown + " takes " + std::to_string(wanted));
        const bool integerInput = GlslIntegerType(inputType);
        const bool floatAttribute = attribute["type"] == "GL_FLOAT";
        if (integerInput == floatAttribute)
            Add(row, "attribute " + location + " gives " + TypeName(attribute["type"]) + " components" +
                         pointer + ", but " + shown + " takes " + (integerInput ? "integers" : "floats"));
    }
    // This second pass goes over the array's enabled attributes, including those no shader input
    // reads, and copies the values each gives to the draw's vertices.
    json fed = json::array();
    for (auto attribute = attributes.begin(); attribute != attributes.end(); ++attribute) {
        const json& a = attribute.value();
        if (!a["enabled"].get<bool>())
            continue;
        const auto buffer = a["buffer"].get<GLuint>();
        const auto bytes = shadow.buffers.find(buffer);
        const GLenum type = a["type"].is_string() ? GlEnumValue(a["type"].get<std::string>()) : 0;
        const auto size = static_cast<std::size_t>(a["size"].get<int>());
        const std::size_t component = static_cast<std::size_t>(GlTypeBytes(type));
        // A stride of 0 means tightly packed in GL: 3 floats then step by 3 * 4 = 12 bytes.
        const std::size_t stride =
            a["stride"].get<std::size_t>() ? a["stride"].get<std::size_t>() : size * component;
        const auto offset = a["offset"].get<std::size_t>();
        // Nothing can be decoded without known bytes, a known component size and at least one
        // vertex.
        if (bytes == shadow.buffers.end() || component == 0 || last < 0)
            continue;
        const std::string& held = bytes->second.bytes;
        json values = json::array();
        for (const long long vertex : vertices) {
            // With offset 12 and stride 24, vertex 2 starts at byte 12 + 2 * 24 = 60.
            const std::size_t at = offset + static_cast<std::size_t>(vertex) * stride;
            // A vertex that does not fit whole gets null, which keeps the values in step with the
            // vertex list. This check also guards Component, which makes none.
            if (at + size * component > held.size()) {
                values.push_back(nullptr);
                continue;
            }
            json v = json::array();
            for (std::size_t c = 0; c < size; ++c)
                v.push_back(Component(held, at + c * component, type));
            values.push_back(std::move(v));
        }
        // The highest vertex decides, and it needs its own components, not a full stride: offset
        // 12, stride 24, last vertex 3 and 3 floats end at 12 + 72 + 12 = 96.
        const std::size_t end = offset + static_cast<std::size_t>(last) * stride + size * component;
        if (end > held.size()) {
            inputsWhole = false;
            // Keeps the first such sentence in reserve, for the case that no pixel changed and no
            // step explains it.
            if (undefinedInputs.empty())
                undefinedInputs = "attribute " + attribute.key() + " reads past the end of buffer " +
                                  std::to_string(buffer) +
                                  ", so GL gives its vertices there no defined value";
            std::string pointer;
            if (arrayShadow != shadow.vertexArrays.end()) {
                const auto known =
                    arrayShadow->second.attributes.find(static_cast<GLuint>(std::stoi(attribute.key())));
                if (known != arrayShadow->second.attributes.end() && known->second.pointer.Known())
                    pointer = ", set by glVertexAttribPointer at " + known->second.pointer.Text();
            }
            Add(row, "attribute " + attribute.key() + " reads vertex " + std::to_string(last) +
                         " up to byte " + std::to_string(end) + " of buffer " + std::to_string(buffer) +
                         ", which holds " + std::to_string(held.size()) + " bytes" + Sized(bytes->second) +
                         ": it reads past the end (offset " + std::to_string(offset) + ", stride " +
                         std::to_string(stride) + ", " + std::to_string(size) + " components" + pointer +
                         ")");
        }
        fed.push_back(
            {{"attribute", std::stoi(attribute.key())}, {"buffer", buffer}, {"values", std::move(values)}});
    }
    reads["vertices"] = std::move(fed);

    // The uniforms: one the program never had set holds its initial value.
    if (usable) {
        const auto known = shadow.programs.find(program);
        const json& uniforms = state["programs"][std::to_string(program)]["uniforms"];
        for (auto uniform = uniforms.begin(); known != shadow.programs.end() && uniform != uniforms.end();
             ++uniform) {
            // Passes over uniforms without a location, samplers, and locations the recorder saw
            // being set.
            const GLint location = uniform.value()["location"].get<GLint>();
            if (location < 0 || uniform.value()["type"] == "GL_SAMPLER_2D" ||
                known->second.set.count(location) != 0)
                continue;
            // A call the record does not trace (glUniform4fv, say) may have set
            // it: only a value still at GL's initial zeros is never set.
            std::string value;
            bool initial = true;
            for (const json& v : uniform.value()["value"]) {
                value += (value.empty() ? "" : ", ") + v.dump();
                initial = initial && v.is_number() && v.get<double>() == 0.0;
            }
            if (!initial)
                continue;
            Add(row,
                "the uniform " + uniform.key() + " (" + TypeName(uniform.value()["type"]) +
                    ") was never set since program " + std::to_string(program) + " linked" +
                    (known->second.link.Known() ? " (" + known->second.link.Text() + ")" : std::string()) +
                    ": it holds its initial " + value);
        }
    }

    // What the stages' texts leave undefined.
    std::string unwrittenOutput;
    // These are searches in the text, not a compile. Comments are taken out first, so that a name
    // mentioned in one does not count as a use.
    if (usable) {
        for (const ShaderShadow& stage : shadow.programs.at(program).stages) {
            const std::string text = Uncommented(stage.source);
            if (stage.type == GL_VERTEX_SHADER && Occurrences(text, "gl_Position") == 0)
                Lost("the vertex stage never writes gl_Position (its text does not name it), so the "
                     "positions it "
                     "gives are undefined");
            if (stage.type != GL_FRAGMENT_SHADER)
                continue;
            const std::vector<std::string> outputs = Outputs(text);
            // An output named exactly once is only declared. The test for an empty list is needed
            // because all_of is true of an empty range, and front() would then have nothing to
            // give.
            if (!outputs.empty() && std::all_of(outputs.begin(), outputs.end(), [&](const std::string& name) {
                    return Occurrences(text, name) == 1;
                })) {
                unwrittenOutput =
                    "the fragment stage never writes its output " + outputs.front() +
                    " (its text names it only where it declares it), so the colour it gives is undefined";
                // Added as a plain problem, since an undefined colour may still change pixels; the
                // copy kept in `unwrittenOutput` serves at the end if none changed.
                Add(row, unwrittenOutput);
            }
        }
    }

    // The vertex stage's output: each vertex's clip position, asked of GL.
    const bool culling = glIsEnabled(GL_CULL_FACE) != GL_FALSE;
    // Both are read even with culling off: Walk weighs them only when `culling` is true.
    const auto cullMode = static_cast<GLenum>(IntegerOf(GL_CULL_FACE_MODE));
    const auto frontFace = static_cast<GLenum>(IntegerOf(GL_FRONT_FACE));
    Geometry geometry;
    // Tells "positions not captured" from "all primitives lost", as geometry.kept is empty in both
    // cases.
    bool placed = false;
    // Captures only when every input has its data and no earlier step lost the draw; otherwise the
    // positions would be undefined or beside the point.
    if (usable && !refused && inputsWhole && last >= 0 && lost.empty()) {
        // Asks for the whole range from the lowest to the highest vertex, each once: the indices
        // 4, 7, 5 ask for 4 vertices from 4 on.
        const CapturedPositions captured =
            CapturePositions(program, shadow.programs.at(program), lowest, last - lowest + 1);
        if (captured.captured) {
            std::vector<ClipPosition> at;
            json positions = json::array(), outside = json::array();
            // Puts the positions back into the draw's order, with a repeated index repeated,
            // because Primitives counts places in that list.
            for (const long long vertex : vertices) {
                const ClipPosition& p = captured.positions[static_cast<std::size_t>(vertex - captured.first)];
                at.push_back(p);
                positions.push_back({p[0], p[1], p[2], p[3]});
                outside.push_back(!Inside(p));
            }
            reads["positions"] = std::move(positions);
            reads["outside"] = std::move(outside);
            geometry = Walk(Primitives(mode, at.size()), at, culling, cullMode, frontFace);
            placed = true;
            // One primitive of unknown fate is enough to hold this verdict back.
            if (geometry.primitives > 0 && geometry.kept.empty() && geometry.unknown == 0)
                Lost(GeometryLost(geometry, assembly, shadow, cullMode, frontFace));
        }
    }
    // Stored after the last addition, as the move leaves `reads` empty.
    row["reads"] = std::move(reads);

    // Past the vertices: the stages that may drop every fragment.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // From here on each check runs only while `lost` is empty, so the first stage that drops
    // everything is the one named.
    if (lost.empty() && (viewport[2] == 0 || viewport[3] == 0))
        Lost("the viewport is " + std::to_string(viewport[2]) + " by " + std::to_string(viewport[3]) +
             " pixels" + Setter(shadow, "glViewport") + ", so no primitive covers a pixel");
    if (lost.empty() && glIsEnabled(GL_RASTERIZER_DISCARD) != GL_FALSE)
        Lost("GL_RASTERIZER_DISCARD is on" + Capability(shadow, GL_RASTERIZER_DISCARD) +
             ": GL drops every primitive before it covers a pixel");
    if (lost.empty() && glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE) {
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        // The drawn extent in window pixels: the viewport, narrowed to the kept primitives' corners.
        double left = viewport[0], right = viewport[0] + viewport[2];
        double bottom = viewport[1], top = viewport[1] + viewport[3];
        // Narrows the extent only when the fate of every primitive is known; otherwise the whole
        // viewport stands, so that the scissor test is not blamed wrongly.
        if (placed && !geometry.kept.empty() && geometry.unknown == 0) {
            // Each bound starts at the opposite edge of the window, so that any corner nearer to
            // its own edge moves it.
            double x0 = 1, x1 = -1, y0 = 1, y1 = -1;
            for (const ClipPosition& p : geometry.kept) {
                x0 = std::min(x0, static_cast<double>(p[0] / p[3]));
                x1 = std::max(x1, static_cast<double>(p[0] / p[3]));
                y0 = std::min(y0, static_cast<double>(p[1] / p[3]));
                y1 = std::max(y1, static_cast<double>(p[1] / p[3]));
            }
            // Clamps first, since nothing is drawn outside the viewport: with origin 0 and width
            // 800, an x of -0.5 gives 200, and an x of 3 gives 800.
            auto X = [&](double x) { return viewport[0] + (std::clamp(x, -1.0, 1.0) + 1) / 2 * viewport[2]; };
            auto Y = [&](double y) { return viewport[1] + (std::clamp(y, -1.0, 1.0) + 1) / 2 * viewport[3]; };
            left = X(x0), right = X(x1), bottom = Y(y0), top = Y(y1);
        }
        // Extents that merely touch share no pixel, hence <= and >=. A box without width or height
        // lets nothing through.
        if (right <= box[0] || left >= box[0] + box[2] || top <= box[1] || bottom >= box[1] + box[3] ||
            box[2] == 0 || box[3] == 0)
            Lost("the scissor test" + Capability(shadow, GL_SCISSOR_TEST) + " keeps only the box at " +
                 std::to_string(box[0]) + ", " + std::to_string(box[1]) + " of " + std::to_string(box[2]) +
                 " by " + std::to_string(box[3]) + " pixels" + Setter(shadow, "glScissor") +
                 ", and the draw covers none of it (it reaches x " + std::to_string(static_cast<int>(left)) +
                 " to " + std::to_string(static_cast<int>(right)) + ", y " +
                 std::to_string(static_cast<int>(bottom)) + " to " + std::to_string(static_cast<int>(top)) +
                 ")");
    }
    if (lost.empty()) {
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        // A single channel left on can still change a pixel, so all four must be off.
        if (!mask[0] && !mask[1] && !mask[2] && !mask[3])
            Lost("the colour mask writes no channel" + Setter(shadow, "glColorMask"));
    }

    // The pixels: how many the draw changed.
    if (before == nullptr || before->Empty() || after.Empty() || before->width != after.width ||
        before->height != after.height)
        return;
    // Counts pixels, not bytes: each step compares one pixel's four bytes, and a change of alpha
    // alone counts.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < after.rgba.size(); i += 4)
        changed += std::memcmp(&before->rgba[i], &after.rgba[i], 4) != 0 ? 1 : 0;
    row["pixels"] = {{"changed", changed}, {"of", after.rgba.size() / 4}};
    if (changed > 0)
        return;
    // Undefined input was no proof of a lost draw above. Now that nothing changed and no step
    // explains it, it is the best reason there is, ahead of the unwritten output.
    if (lost.empty() && !undefinedInputs.empty())
        lost = undefinedInputs;
    if (lost.empty() && !unwrittenOutput.empty())
        lost = unwrittenOutput;
    // GL's refusal comes before every other reason, since a refused draw runs no stage.
    if (refused)
        Add(row, "changes no pixel: GL refused the draw (" + row["error"]["name"].get<std::string>() + ")");
    else if (!lost.empty()) {
        // The step's own sentence says it all: it becomes the one line that says the draw changed nothing.
        bool merged = false;
        // Rewords the first problem that matches `lost` instead of adding a second line with the
        // same reason.
        for (json& problem : row["problems"]) {
            if (!merged && problem["reason"] == lost) {
                problem["reason"] = "changes no pixel: " + lost;
                merged = true;
            }
        }
        // Reached when the reason was not listed as a problem in these words, as with
        // `undefinedInputs`.
        if (!merged)
            Add(row, "changes no pixel: " + lost);
    } else if (!placed) {
        Add(row, "changes no pixel, and the recorder could not capture its positions to follow it further");
    } else if (geometry.kept.empty()) {
        Add(row, "changes no pixel, and the recorder cannot follow it further: of its " +
                     Plural(geometry.primitives, assembly.kind) + ", " + std::to_string(geometry.unknown) +
                     " cross w = 0 (gl_Position's fourth value), where GL clips them in a way the recorder "
                     "does not repeat");
    } else {
        // Whether any fragment is left to the tests after the fragment stage:
        // the same draw again, with nothing written, counted by GL.
        const auto indices =
            Argument(row, "indices").is_number() ? Argument(row, "indices").get<std::uintptr_t>() : 0;
        // The repeated draw must use the same mode, count, type and offset, or GL would count the
        // fragments of another draw. Below, 0 is taken as none and 1 as some; any other result
        // leaves the causes open.
        const int survives = AnyFragmentSurvives([&] {
            // GL takes the element buffer's offset as a pointer.
            // NOLINTNEXTLINE(performance-no-int-to-ptr)
            const auto* offset = reinterpret_cast<const void*>(indices);
            if (elements)
                glDrawElements(mode, static_cast<GLsizei>(count), Argument(row, "type").get<GLenum>(),
                               offset);
            else
                glDrawArrays(mode, Argument(row, "first").get<GLint>(), static_cast<GLsizei>(count));
        });
        const bool covers = CoversAPixelCentre(geometry.kept, viewport);
        const bool scissor = glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
        if (survives == 0) {
            // No fragment came out of the fragment stage: only the steps up to it are left.
            std::vector<std::string> dropped;
            // Lists causes that fit, not proven ones; without any, the sentence ends at GL's
            // count.
            if (!covers)
                dropped.push_back("its primitives cover no pixel's centre");
            if (scissor)
                dropped.push_back("the scissor box" + Setter(shadow, "glScissor") + " drops them");
            for (const ShaderShadow& stage : shadow.programs.at(program).stages) {
                // The word in the text shows that the stage can discard, not that it did so here.
                if (stage.type == GL_FRAGMENT_SHADER && Occurrences(Uncommented(stage.source), "discard") > 0)
                    dropped.push_back("the fragment stage discards them (its text discards)");
            }
            std::string sentence =
                "changes no pixel: no fragment leaves the fragment stage (GL counted none, "
                "with the depth and stencil tests off)";
            // One cause reads ": A", two ": A, or B", three ": A, B, or C".
            for (std::size_t i = 0; i < dropped.size(); ++i)
                sentence += (i == 0 ? ": " : i + 1 == dropped.size() ? ", or " : ", ") + dropped[i];
            Add(row, sentence);
            // Blending, depth and colour act on fragments that leave the fragment stage, so none
            // of the reasons below can apply.
            return;
        }
        // What is left after the steps above passed it: the recorder cannot tell these apart.
        std::vector<std::string> left = {"its fragments have the colour the pixels already had"};
        // A fragment that GL counted has passed both coverage and the scissor box, so these two
        // causes are named only without such a count.
        if (!covers && survives != 1)
            left.push_back("its primitives cover no pixel's centre");
        if (scissor && survives != 1)
            left.push_back("the scissor box" + Setter(shadow, "glScissor") + " drops them");
        if (glIsEnabled(GL_BLEND) != GL_FALSE)
            left.push_back(
                "blending keeps the pixels' colour (a fragment's alpha of 0 does with GL_SRC_ALPHA); "
                "blending is on" +
                Capability(shadow, GL_BLEND) + Setter(shadow, "glBlendFunc"));
        if (glIsEnabled(GL_DEPTH_TEST) != GL_FALSE) {
            const auto enabled = shadow.capabilities.find(GL_DEPTH_TEST);
            std::string depth = "they fail the depth test (" +
                                EnumText(static_cast<GLenum>(IntegerOf(GL_DEPTH_FUNC))) +
                                (enabled != shadow.capabilities.end() ? ", on since " + enabled->second.Text()
                                                                      : std::string()) +
                                ")";
            // A negative value means that no clear of the depth buffer was recorded; the bits of
            // the last glClear then show what it cleared instead.
            if (shadow.depthClearedAt < 0) {
                std::string bits;
                for (const std::string& bit : GlBitNames(shadow.lastClearMask))
                    bits += (bits.empty() ? "" : " | ") + bit;
                depth += ", and no glClear has cleared the depth buffer" +
                         (shadow.lastClear.Known()
                              ? " (the last glClear, " + shadow.lastClear.Text() + ", clears " + bits + ")"
                              : std::string());
            } else if (shadow.previousDrawAt > shadow.depthClearedAt) {
                // An earlier draw after the last depth clear may have left depths that this draw's
                // fragments fail against.
                depth += ", and the depth buffer was last cleared at " + shadow.depthClear.Text() +
                         ", before the draw at " + shadow.previousDraw.Text();
            }
            left.push_back(depth);
        }
        std::string sentence = "changes no pixel, though its primitives reach the window: ";
        // Joins as above, but with nothing before the first reason, since the sentence already
        // ends in a colon.
        for (std::size_t i = 0; i < left.size(); ++i)
            sentence += (i == 0 ? "" : i + 1 == left.size() ? ", or " : ", ") + left[i];
        Add(row, sentence);
    }
}
