#include "player/render/CGlPicturePainter.h"

#include "platform/log/Log.h"
#include "player/colour/YuvCoefficients.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

#include <array>
#include <memory>
#include <utility>

namespace {

constexpr int kCornerAttribute = 0;

const char* const kVertexShader = R"(
in vec2 corner;
void main()
{
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Layout codes as CGlPicturePainter::Layout. Samples are picked exactly (texelFetch at byte
// offsets), so the colour arithmetic sees the bytes the source wrote; under the table rule the
// terms are truncated as the converter's table holds them, so the sums are its integers.
// One pass per shown pixel: the picture pixel under its centre (nearest neighbour, top row
// first), its samples read at byte offsets and turned into RGB by the picture's colour rule.
// ARRANGEMENT is the layout code of CGlPicturePainter::Layout, SCALED whether the picture is
// shown at another size, and the colour rule's terms (YuvTerms) the K_ names, with TRUNCATED
// set where each term is truncated, fixed per program: a software rasteriser runs every side of
// a branch, so each case gets its own straight-line program, and constants cost it nothing.
// YUY2 and 32-bit pictures are read four bytes to a texel, the others one byte to a texel.
const char* const kFragmentShader = R"(
uniform sampler2D bytes;
uniform int chromaPitch;
uniform ivec2 picture;
uniform ivec2 view;
out vec4 colour;

// The picture pixel under the centre of shown pixel d (centre at d + 0.5):
// floor((2d + 1) x size / (2 x extent)), in floats that hold these integers exactly, with a
// correction step where the quotient's rounding lands on the wrong side of a border.
int source(float centre, int size, int extent)
{
    float n = 2.0 * centre * float(size);
    float e2 = 2.0 * float(extent);
    float k = floor(n / e2);
    if (k * e2 > n)
        k -= 1.0;
    else if ((k + 1.0) * e2 <= n)
        k += 1.0;
    return clamp(int(k), 0, size - 1);
}

float byteAt(int x, int y)
{
    return floor(texelFetch(bytes, ivec2(x, y), 0).r * 255.0 + 0.5);
}

vec3 yuvToRgb(float ys, float us, float vs)
{
    float u = us - 128.0;
    float v = vs - 128.0;
#if TRUNCATED
    float yTerm = trunc(K_Y * (ys - K_BLACK));
    vec3 rgb = vec3(yTerm + trunc(K_VR * v), yTerm - (trunc(K_UG * u) + trunc(K_VG * v)), yTerm + trunc(K_UB * u));
#else
    float yTerm = K_Y * (ys - K_BLACK);
    vec3 rgb = floor(vec3(yTerm + K_VR * v, yTerm - (K_UG * u + K_VG * v), yTerm + K_UB * u) + 0.5);
#endif
    return clamp(rgb, 0.0, 255.0) / 255.0;
}

void main()
{
#if SCALED
    int x = source(gl_FragCoord.x, picture.x, view.x);
    int y = source(float(view.y) - gl_FragCoord.y, picture.y, view.y);
#else
    // Shown at its own size: one shown pixel per picture pixel.
    int x = int(gl_FragCoord.x);
    int y = view.y - 1 - int(gl_FragCoord.y);
#endif
#if ARRANGEMENT == 4
    colour = vec4(texelFetch(bytes, ivec2(x, y), 0).bgr, 1.0);
#elif ARRANGEMENT == 3
    int at = x * 3;
    colour = vec4(vec3(byteAt(at + 2, y), byteAt(at + 1, y), byteAt(at, y)) / 255.0, 1.0);
#elif ARRANGEMENT == 2
    vec4 pair = floor(texelFetch(bytes, ivec2(x >> 1, y), 0) * 255.0 + 0.5);
    colour = vec4(yuvToRgb((x & 1) == 0 ? pair.r : pair.b, pair.g, pair.a), 1.0);
#else
    // The chroma planes follow the Y rows, two chroma rows to a row of the pitch.
    int first = y >> 1;
    int second = first + (picture.y >> 1);
#if ARRANGEMENT == 0
    int uRow = first;
    int vRow = second;
#else
    int uRow = second;
    int vRow = first;
#endif
    float us = byteAt((uRow & 1) * chromaPitch + (x >> 1), picture.y + (uRow >> 1));
    float vs = byteAt((vRow & 1) * chromaPitch + (x >> 1), picture.y + (vRow >> 1));
    colour = vec4(yuvToRgb(byteAt(x, y), us, vs), 1.0);
#endif
}
)";

// The rule's terms as the shader's K_ names, each a float literal.
QByteArray ruleDefines(const YuvTerms& terms)
{
    QByteArray text = QByteArray("#define TRUNCATED ") + (terms.truncated ? "1" : "0") + "\n";
    for (const auto& [name, value] : {std::pair{"K_Y", terms.y}, std::pair{"K_BLACK", terms.black},
                                      std::pair{"K_VR", terms.vr}, std::pair{"K_UG", terms.ug},
                                      std::pair{"K_VG", terms.vg}, std::pair{"K_UB", terms.ub}}) {
        QByteArray number = QByteArray::number(value, 'g', 17);
        if (!number.contains('.') && !number.contains('e'))
            number += ".0";
        text += QByteArray("#define ") + name + " " + number + "\n";
    }
    return text;
}

// Core profiles need GLSL 1.40; compatibility contexts from 3.0 on take 1.30.
QByteArray versionLine(const QOpenGLContext* context)
{
    return context->format().profile() == QSurfaceFormat::CoreProfile ? "#version 140\n"
                                                                       : "#version 130\n";
}

} // namespace

bool CGlPicturePainter::contextUsable(const QOpenGLContext* context)
{
    if (!context || !context->isValid() || context->isOpenGLES())
        return false;
    return context->format().version() >= qMakePair(3, 0);
}

int CGlPicturePainter::rowsFor(Layout layout, int height)
{
    if (height <= 0)
        return 0;
    if (layout == L_IYUV || layout == L_YV12)
        return height % 2 ? 0 : height + height / 2;
    return height;
}

void CGlPicturePainter::deletePrograms()
{
    for (auto* set : {&programs_, &unscaled_})
        for (auto& rule : *set)
            for (QOpenGLShaderProgram*& program : rule)
                delete std::exchange(program, nullptr);
    programTried_ = {};
    unscaledTried_ = {};
}

CGlPicturePainter::~CGlPicturePainter()
{
    // Release needs the context; an owner that forgot leaves the objects to the context's end.
    deletePrograms();
}

namespace {

std::unique_ptr<QOpenGLShaderProgram> buildProgram(const QByteArray& version, int arrangement, bool scaled,
                                                   YuvColour rule)
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    const QByteArray define = "#define ARRANGEMENT " + QByteArray::number(arrangement) + "\n#define SCALED " +
                              QByteArray(scaled ? "1" : "0") + "\n" + ruleDefines(yuvTerms(rule));
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, version + kVertexShader) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, version + define + kFragmentShader)) {
        qCDebug(lcRender) << "GL painter: shader compile failed:" << program->log();
        return nullptr;
    }
    program->bindAttributeLocation("corner", kCornerAttribute);
    if (!program->link()) {
        qCDebug(lcRender) << "GL painter: shader link failed:" << program->log();
        return nullptr;
    }
    program->bind();
    program->setUniformValue("bytes", 0);
    program->release();
    return program;
}

// Whether the layout is read four bytes to a texel.
bool wide(CGlPicturePainter::Layout layout)
{
    return layout == CGlPicturePainter::L_YUY2 || layout == CGlPicturePainter::L_BGRX32;
}

} // namespace

bool CGlPicturePainter::initialize()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!contextUsable(context)) {
        qCDebug(lcRender) << "GL painter: the context is not desktop OpenGL 3.0 or later";
        return false;
    }
    initializeOpenGLFunctions();
    release();
    // The scaled program of each layout now, so that a context that cannot build them is known
    // at once; the one for pictures at their own size when first needed.
    version_ = versionLine(context);
    std::array<std::unique_ptr<QOpenGLShaderProgram>, kLayouts> programs;
    for (int i = 0; i < kLayouts; ++i)
        if (!(programs[static_cast<size_t>(i)] = buildProgram(version_, i, true, YuvColour{})))
            return false;

    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture_);
    glGenTextures(1, &bytesTexture_);
    glBindTexture(GL_TEXTURE_2D, bytesTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    textureWidth_ = textureHeight_ = 0;
    textureWide_ = false;

    static const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &quad_);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(kCornerAttribute);
    glVertexAttribPointer(kCornerAttribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    for (int i = 0; i < kLayouts; ++i)
        programs_[0][static_cast<size_t>(i)] = programs[static_cast<size_t>(i)].release();
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        qCDebug(lcRender) << "GL painter: set-up failed with GL error" << Qt::hex << error;
        release();
        return false;
    }
    return true;
}

void CGlPicturePainter::release()
{
    if (!initialized() && !bytesTexture_ && !quad_ && !vao_)
        return;
    if (bytesTexture_)
        glDeleteTextures(1, &bytesTexture_);
    if (quad_)
        glDeleteBuffers(1, &quad_);
    if (vao_)
        glDeleteVertexArrays(1, &vao_);
    bytesTexture_ = quad_ = vao_ = 0;
    textureWidth_ = textureHeight_ = 0;
    textureWide_ = false;
    deletePrograms();
}

void CGlPicturePainter::upload(const Picture& picture)
{
    // The bytes go up as the source wrote them, in one call; only the texel size differs.
    const bool four = wide(picture.layout);
    const int width = four ? picture.pitch / 4 : picture.pitch;
    const GLenum internal = four ? GL_RGBA8 : GL_R8;
    const GLenum format = four ? GL_RGBA : GL_RED;
    glBindTexture(GL_TEXTURE_2D, bytesTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (textureWidth_ != width || textureHeight_ != picture.rows || textureWide_ != four) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), width, picture.rows, 0, format,
                     GL_UNSIGNED_BYTE, nullptr);
        textureWidth_ = width;
        textureHeight_ = picture.rows;
        textureWide_ = four;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, picture.rows, format, GL_UNSIGNED_BYTE, picture.bytes);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

bool CGlPicturePainter::paint(const Picture& picture, bool upload, int viewWidth, int viewHeight)
{
    if (!initialized() || viewWidth <= 0 || viewHeight <= 0)
        return false;
    const int rows = rowsFor(picture.layout, picture.height);
    if (picture.layout < 0 || picture.layout >= kLayouts || picture.width <= 0 || rows == 0 ||
        picture.rows < rows || picture.pitch <= 0 || (wide(picture.layout) && picture.pitch % 4) ||
        picture.pitch > maxTexture_ || picture.rows > maxTexture_ || picture.width > maxTexture_ ||
        !picture.bytes) {
        qCDebug(lcRender) << "GL painter: picture of" << picture.width << "x" << picture.height
                          << "pitch" << picture.pitch << "does not fit a texture";
        return false;
    }
    // The table rule's programs are made at set-up, the other rules' when first needed; RGB
    // layouts have no rule to follow.
    const size_t layout = static_cast<size_t>(picture.layout);
    const bool rgb = picture.layout == L_BGR24 || picture.layout == L_BGRX32;
    const YuvColour rule = rgb ? YuvColour{} : picture.colour;
    const size_t r = ruleIndex(rule);
    if (!programs_[r][layout] && !std::exchange(programTried_[r][layout], true))
        programs_[r][layout] = buildProgram(version_, picture.layout, true, rule).release();
    QOpenGLShaderProgram* program = programs_[r][layout];
    if (!program)
        return false;
    if (viewWidth == picture.width && viewHeight == picture.height) {
        if (!unscaled_[r][layout] && !std::exchange(unscaledTried_[r][layout], true))
            unscaled_[r][layout] = buildProgram(version_, picture.layout, false, rule).release();
        if (unscaled_[r][layout])
            program = unscaled_[r][layout];
    }
    // An error left by someone else's drawing is not this picture's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    // A texture that holds another layout's texels cannot be drawn again without the bytes.
    if (upload || textureWide_ != wide(picture.layout) || textureHeight_ != picture.rows)
        this->upload(picture);
    else
        glBindTexture(GL_TEXTURE_2D, bytesTexture_);
    glViewport(0, 0, viewWidth, viewHeight);
    program->bind();
    program->setUniformValue("chromaPitch", picture.pitch / 2);
    glUniform2i(program->uniformLocation("picture"), picture.width, picture.height);
    glUniform2i(program->uniformLocation("view"), viewWidth, viewHeight);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    program->release();
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}
