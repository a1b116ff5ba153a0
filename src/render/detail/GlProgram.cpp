/*
 * Turns shader sources into linked GL programs and sets their uniforms. build first looks for a
 * driver binary stored under a key made from the context and both sources; failing that, it
 * compiles, links and stores the result for next time. The setters go through location, which
 * remembers the names it has looked up, and they write to whichever program is current, so use
 * must come before them. A context must be current throughout, destruction included.
 */
#include "render/detail/GlProgram.h"

#include "render/detail/CacheFiles.h"

#include <QMatrix3x3>
#include <QMatrix4x4>
#include <QVector3D>
#include <QVector4D>

#include <cstring>

namespace sculptory::render::detail {

namespace {

// Returns a shader the caller must delete, or 0 with the log in `error`; a failed shader is
// deleted here.
GLuint compile(GLenum type, const QByteArray& source, QString* error)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.constData();
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    QByteArray log(std::max(logLength, 1), '\0');
    glGetShaderInfoLog(shader, logLength, nullptr, log.data());
    if (error)
        *error = QStringLiteral("A shader did not compile: %1").arg(QString::fromUtf8(log).trimmed());
    glDeleteShader(shader);
    return 0;
}

bool linked(GLuint program)
{
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    return ok == GL_TRUE;
}

bool driverStoresBinaries()
{
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
}

// Errors left by earlier calls would read as the cached binary's own.
void clearErrors()
{
    // The count bounds the loop, since glGetError can go on returning an error when no context is
    // current.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

const QString kProgramsFolder = QStringLiteral("programs");

// A cached program in the driver's binary form: the format, then the binary.
GLuint loadCached(const QByteArray& key)
{
    const auto payload = CacheFiles::read(kProgramsFolder, key);
    if (!payload || payload->size() <= qsizetype(sizeof(GLenum)))
        return 0;
    GLenum format = 0;
    std::memcpy(&format, payload->constData(), sizeof format);
    const GLuint program = glCreateProgram();
    glProgramBinary(program, format, payload->constData() + sizeof format, GLsizei(payload->size() - sizeof format));
    // A driver may refuse a binary, for instance after an update. Returning 0 then sends build on
    // to compile from source, so a refused entry costs time but is no failure.
    if (glGetError() != GL_NO_ERROR || !linked(program)) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void storeCached(const QByteArray& key, GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return;
    QByteArray payload(qsizetype(sizeof(GLenum)) + length, Qt::Uninitialized);
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, payload.data() + sizeof format);
    if (glGetError() != GL_NO_ERROR || written <= 0)
        return;
    std::memcpy(payload.data(), &format, sizeof format);
    // The driver may write fewer bytes than the length it announced; the unused tail was never
    // initialised and must not reach the cache.
    payload.truncate(qsizetype(sizeof format) + written);
    CacheFiles::write(kProgramsFolder, key, payload);
}

} // namespace

// GLSL wants the version directive ahead of other code, so the prelude goes in right after the
// first newline: if that newline is at 12, the insertion is at 13. A source without a newline
// comes back unchanged, without the prelude.
QByteArray GlProgram::withPrelude(const char* source, const QByteArray& prelude)
{
    QByteArray text(source);
    const int lineEnd = text.indexOf('\n');
    if (lineEnd >= 0)
        text.insert(lineEnd + 1, prelude);
    return text;
}

std::unique_ptr<GlProgram> GlProgram::build(const char* vertexSource, const char* fragmentSource,
                                            const QByteArray& prelude, QString* error)
{
    // A program linked by an earlier run on the same driver from the same sources is taken
    // from the cache rather than compiled again.
    const bool cacheable = driverStoresBinaries();
    const QByteArray fragmentText = withPrelude(fragmentSource, prelude);
    // The zero byte marks where the vertex source ends, so moving text from one source to the
    // other gives a different key. The fragment text already has the prelude in it, so different
    // defines get separate entries.
    const QByteArray key = cacheable ? CacheFiles::contextKey() + QByteArray(vertexSource) + '\0' + fragmentText
                                     : QByteArray();
    if (cacheable) {
        clearErrors();
        if (const GLuint program = loadCached(key))
            return std::unique_ptr<GlProgram>(new GlProgram(program));
    }

    const GLuint vertex = compile(GL_VERTEX_SHADER, QByteArray(vertexSource), error);
    if (!vertex)
        return nullptr;
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentText, error);
    if (!fragment) {
        glDeleteShader(vertex);
        return nullptr;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // The hint takes effect at the next link, so it must precede glLinkProgram.
    if (cacheable)
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(program);
    // GL keeps an attached shader alive until its program is deleted, so these deletes only give
    // up our own hold, whether or not the link worked.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint logLength = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        QByteArray log(std::max(logLength, 1), '\0');
        glGetProgramInfoLog(program, logLength, nullptr, log.data());
        if (error)
            *error = QStringLiteral("A shader program did not link: %1").arg(QString::fromUtf8(log).trimmed());
        glDeleteProgram(program);
        return nullptr;
    }
    if (cacheable)
        storeCached(key, program);
    return std::unique_ptr<GlProgram>(new GlProgram(program));
}

GlProgram::~GlProgram() { glDeleteProgram(m_program); }

GLint GlProgram::location(const char* name)
{
    const QByteArray key(name);
    const auto found = m_locations.constFind(key);
    if (found != m_locations.constEnd())
        return *found;
    const GLint location = glGetUniformLocation(m_program, name);
    // A missing uniform's -1 is stored as well, so it too is looked up once.
    m_locations.insert(key, location);
    return location;
}

void GlProgram::set(const char* name, int value)
{
    if (const GLint at = location(name); at >= 0)
        glUniform1i(at, value);
}

void GlProgram::set(const char* name, float value)
{
    if (const GLint at = location(name); at >= 0)
        glUniform1f(at, value);
}

void GlProgram::set(const char* name, const QVector3D& value)
{
    if (const GLint at = location(name); at >= 0)
        glUniform3f(at, value.x(), value.y(), value.z());
}

void GlProgram::set(const char* name, const QVector4D& value)
{
    if (const GLint at = location(name); at >= 0)
        glUniform4f(at, value.x(), value.y(), value.z(), value.w());
}

void GlProgram::set(const char* name, const QMatrix4x4& value)
{
    // QMatrix4x4 keeps its data column by column, as GL does, so no transpose is asked for.
    if (const GLint at = location(name); at >= 0)
        glUniformMatrix4fv(at, 1, GL_FALSE, value.constData());
}

void GlProgram::set(const char* name, const QMatrix3x3& value)
{
    if (const GLint at = location(name); at >= 0)
        glUniformMatrix3fv(at, 1, GL_FALSE, value.constData());
}

// `count` is in array elements, not floats: 2 elements of 3 components read 6 floats from
// `values`. Component counts other than 1, 3 and 4 set nothing.
void GlProgram::setArray(const char* name, const float* values, int count, int components)
{
    const GLint at = location(name);
    if (at < 0 || count <= 0)
        return;
    switch (components) {
    case 1: glUniform1fv(at, count, values); break;
    case 3: glUniform3fv(at, count, values); break;
    case 4: glUniform4fv(at, count, values); break;
    default: break;
    }
}

void GlProgram::setArray(const char* name, const int* values, int count)
{
    if (const GLint at = location(name); at >= 0 && count > 0)
        glUniform1iv(at, count, values);
}

} // namespace sculptory::render::detail
