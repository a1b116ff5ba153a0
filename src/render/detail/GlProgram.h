#pragma once

#include "render/detail/Gl.h"

#include <QByteArray>
#include <QGenericMatrix>
#include <QHash>
#include <QString>

#include <memory>

class QMatrix4x4;
class QVector3D;
class QVector4D;

namespace sculptory::render::detail {

// A linked vertex + fragment program with its uniform locations looked up once by name.
class GlProgram {
public:
    // Compiles and links; null with the driver's log in `error` on failure. `prelude` is
    // inserted after the version line of the fragment source (defines, shared
    // functions). Where the driver offers program binaries, the linked program is kept in
    // the render cache and later builds of the same sources load it from there.
    static std::unique_ptr<GlProgram> build(const char* vertexSource, const char* fragmentSource,
                                            const QByteArray& prelude, QString* error);
    // `source` with `prelude` inserted after its version line.
    static QByteArray withPrelude(const char* source, const QByteArray& prelude);
    ~GlProgram();

    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    void use() const { glUseProgram(m_program); }

    // Setters for the program in use; unknown names (optimised away) are ignored.
    void set(const char* name, int value);
    void set(const char* name, float value);
    void set(const char* name, const QVector3D& value);
    void set(const char* name, const QVector4D& value);
    void set(const char* name, const QMatrix4x4& value);
    void set(const char* name, const QMatrix3x3& value);
    void setArray(const char* name, const float* values, int count, int components);
    void setArray(const char* name, const int* values, int count);

private:
    explicit GlProgram(GLuint program) : m_program(program) {}
    GLint location(const char* name);

    GLuint m_program = 0;
    QHash<QByteArray, GLint> m_locations;
};

} // namespace sculptory::render::detail
