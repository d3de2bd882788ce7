#include "player/render/CGlPicturePainter.h"

#include "platform/log/Log.h"
#include "player/media/CColorConverter.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

#include <array>
#include <memory>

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
// offsets), so the colour arithmetic sees the bytes the source wrote; the table holds the
// converter's truncated terms, so the sums are the converter's integers.
const char* const kFragmentShader = R"(
uniform sampler2D bytes;
uniform sampler2D table;
uniform int arrangement;
uniform int chromaPitch;
uniform ivec2 picture;
out vec4 colour;

int byteAt(int x, int y)
{
    return int(texelFetch(bytes, ivec2(x, y), 0).r * 255.0 + 0.5);
}

// One fragment per picture pixel, row y of the picture in row y of the target.
void main()
{
    int x = int(gl_FragCoord.x);
    int y = int(gl_FragCoord.y);
    if (arrangement >= 3) {
        int at = x * (arrangement == 3 ? 3 : 4);
        colour = vec4(float(byteAt(at + 2, y)), float(byteAt(at + 1, y)), float(byteAt(at, y)), 255.0) / 255.0;
        return;
    }
    int ys;
    int us;
    int vs;
    if (arrangement == 2) {
        int pair = (x >> 1) * 4;
        ys = byteAt(2 * x, y);
        us = byteAt(pair + 1, y);
        vs = byteAt(pair + 3, y);
    } else {
        // The chroma planes follow the Y rows, two chroma rows to a row of the pitch.
        int first = y >> 1;
        int second = first + (picture.y >> 1);
        int uRow = arrangement == 0 ? first : second;
        int vRow = arrangement == 0 ? second : first;
        ys = byteAt(x, y);
        us = byteAt((uRow & 1) * chromaPitch + (x >> 1), picture.y + (uRow >> 1));
        vs = byteAt((vRow & 1) * chromaPitch + (x >> 1), picture.y + (vRow >> 1));
    }
    // Row 0 by sample: (Y term, V to red, V to green, 0); row 1: (U to green, U to blue, 0, 0).
    float yTerm = texelFetch(table, ivec2(ys, 0), 0).r;
    vec2 v = texelFetch(table, ivec2(vs, 0), 0).gb;
    vec2 u = texelFetch(table, ivec2(us, 1), 0).rg;
    vec3 rgb = vec3(yTerm + v.x, yTerm - (u.x + v.y), yTerm + u.y);
    colour = vec4(clamp(rgb, 0.0, 255.0) / 255.0, 1.0);
}
)";

// Scales the converted picture over the viewport, nearest-neighbour, top row first.
const char* const kScaleShader = R"(
uniform sampler2D rgb;
uniform ivec2 picture;
uniform ivec2 view;
uniform vec2 scale;
out vec4 colour;

// The picture pixel under the centre of shown pixel d: floor((2d + 1) x size / (2 x extent)),
// from a float guess corrected with integer products (an integer division per pixel is slow
// in a software rasteriser, and the float alone can land on the wrong side of a border).
int source(int d, float s, int size, int extent)
{
    int n = (2 * d + 1) * size;
    int k = int((float(d) + 0.5) * s);
    if (k * 2 * extent > n)
        k -= 1;
    else if ((k + 1) * 2 * extent <= n)
        k += 1;
    return clamp(k, 0, size - 1);
}

void main()
{
    int x = source(int(gl_FragCoord.x), scale.x, picture.x, view.x);
    int y = source(view.y - 1 - int(gl_FragCoord.y), scale.y, picture.y, view.y);
    colour = texelFetch(rgb, ivec2(x, y), 0);
}
)";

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

CGlPicturePainter::~CGlPicturePainter()
{
    // Release needs the context; an owner that forgot leaves the objects to the context's end.
    delete convert_;
    delete scale_;
}

namespace {

std::unique_ptr<QOpenGLShaderProgram> buildProgram(const QByteArray& version, const char* fragment)
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, version + kVertexShader) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, version + fragment)) {
        qCDebug(lcRender) << "GL painter: shader compile failed:" << program->log();
        return nullptr;
    }
    program->bindAttributeLocation("corner", kCornerAttribute);
    if (!program->link()) {
        qCDebug(lcRender) << "GL painter: shader link failed:" << program->log();
        return nullptr;
    }
    return program;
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
    const QByteArray version = versionLine(context);
    std::unique_ptr<QOpenGLShaderProgram> convert = buildProgram(version, kFragmentShader);
    std::unique_ptr<QOpenGLShaderProgram> scale = buildProgram(version, kScaleShader);
    if (!convert || !scale)
        return false;

    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture_);

    // The converter's terms as floats (small integers, exact): row 0 holds for a sample s
    // (Y term, V to red, V to green, 0), row 1 (U to green, U to blue, 0, 0).
    CColorConverter::initTables();
    const CColorConverter::Coefficients* c = CColorConverter::coefficientTable();
    std::array<float, 256 * 2 * 4> table{};
    for (int s = 0; s < 256; ++s) {
        float* row0 = &table[static_cast<size_t>(s) * 4];
        float* row1 = &table[static_cast<size_t>(256 + s) * 4];
        row0[0] = static_cast<float>(c[s].y);
        row0[1] = static_cast<float>(c[s].vr);
        row0[2] = static_cast<float>(c[s].vg);
        row1[0] = static_cast<float>(c[s].ug);
        row1[1] = static_cast<float>(c[s].ub);
    }
    tableTexture_ = makeTexture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 256, 2, 0, GL_RGBA, GL_FLOAT, table.data());
    bytesTexture_ = makeTexture();
    rgbTexture_ = makeTexture();
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    textureWidth_ = textureHeight_ = rgbWidth_ = rgbHeight_ = 0;
    converted_ = false;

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

    convert_ = convert.release();
    scale_ = scale.release();
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        qCDebug(lcRender) << "GL painter: set-up failed with GL error" << Qt::hex << error;
        release();
        return false;
    }
    return true;
}

unsigned CGlPicturePainter::makeTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

void CGlPicturePainter::release()
{
    if (!convert_ && !scale_ && !bytesTexture_ && !tableTexture_ && !rgbTexture_ && !framebuffer_ &&
        !quad_ && !vao_)
        return;
    for (GLuint* texture : {&bytesTexture_, &tableTexture_, &rgbTexture_}) {
        if (*texture)
            glDeleteTextures(1, texture);
        *texture = 0;
    }
    if (framebuffer_)
        glDeleteFramebuffers(1, &framebuffer_);
    if (quad_)
        glDeleteBuffers(1, &quad_);
    if (vao_)
        glDeleteVertexArrays(1, &vao_);
    framebuffer_ = quad_ = vao_ = 0;
    textureWidth_ = textureHeight_ = rgbWidth_ = rgbHeight_ = 0;
    converted_ = false;
    delete convert_;
    delete scale_;
    convert_ = scale_ = nullptr;
}

bool CGlPicturePainter::convert(const Picture& picture)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, bytesTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (textureWidth_ != picture.pitch || textureHeight_ != picture.rows) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, picture.pitch, picture.rows, 0, GL_RED, GL_UNSIGNED_BYTE,
                     nullptr);
        textureWidth_ = picture.pitch;
        textureHeight_ = picture.rows;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.pitch, picture.rows, GL_RED, GL_UNSIGNED_BYTE,
                    picture.bytes);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, tableTexture_);

    glBindTexture(GL_TEXTURE_2D, rgbTexture_);
    if (rgbWidth_ != picture.width || rgbHeight_ != picture.height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        rgbWidth_ = picture.width;
        rgbHeight_ = picture.height;
    }
    glBindTexture(GL_TEXTURE_2D, tableTexture_);

    // Into the picture-sized texture, then back to whatever framebuffer the caller had.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rgbTexture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glViewport(0, 0, picture.width, picture.height);
        convert_->bind();
        convert_->setUniformValue("bytes", 0);
        convert_->setUniformValue("table", 1);
        convert_->setUniformValue("arrangement", static_cast<int>(picture.layout));
        convert_->setUniformValue("chromaPitch", picture.pitch / 2);
        glUniform2i(convert_->uniformLocation("picture"), picture.width, picture.height);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        convert_->release();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return complete;
}

bool CGlPicturePainter::paint(const Picture& picture, bool upload, int viewWidth, int viewHeight)
{
    if (!convert_ || viewWidth <= 0 || viewHeight <= 0)
        return false;
    const int rows = rowsFor(picture.layout, picture.height);
    if (picture.width <= 0 || rows == 0 || picture.rows < rows || picture.pitch <= 0 ||
        picture.pitch > maxTexture_ || picture.rows > maxTexture_ || picture.width > maxTexture_ ||
        !picture.bytes) {
        qCDebug(lcRender) << "GL painter: picture of" << picture.width << "x" << picture.height
                          << "pitch" << picture.pitch << "does not fit a texture";
        return false;
    }
    // An error left by someone else's drawing is not this picture's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    // The colour conversion runs once per picture pixel, not per shown pixel.
    if (upload || !converted_ || rgbWidth_ != picture.width || rgbHeight_ != picture.height) {
        converted_ = convert(picture);
        if (!converted_)
            return false;
    }
    glViewport(0, 0, viewWidth, viewHeight);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, rgbTexture_);
    scale_->bind();
    scale_->setUniformValue("rgb", 0);
    glUniform2i(scale_->uniformLocation("picture"), picture.width, picture.height);
    glUniform2i(scale_->uniformLocation("view"), viewWidth, viewHeight);
    glUniform2f(scale_->uniformLocation("scale"), float(picture.width) / float(viewWidth),
                float(picture.height) / float(viewHeight));
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    scale_->release();
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}
