#pragma once

// The one place that pulls in OpenGL: render's own .cpp files include this header, never
// a public one. Functions are resolved by libepoxy for whatever context is current.
#include <epoxy/gl.h>

#include <utility>

namespace sculptory::render::detail {

// Owns one GL object name and deletes it with `Deleter` (a function taking count and
// names, as glDeleteTextures does). Only valid while the context that made it is current.
template <void (*Deleter)(GLsizei, const GLuint*)>
class GlName {
public:
    GlName() = default;
    explicit GlName(GLuint name) : m_name(name) {}
    ~GlName() { reset(); }
    GlName(GlName&& other) noexcept : m_name(std::exchange(other.m_name, 0)) {}
    GlName& operator=(GlName&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_name = std::exchange(other.m_name, 0);
        }
        return *this;
    }
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;

    GLuint get() const { return m_name; }
    explicit operator bool() const { return m_name != 0; }
    void reset()
    {
        if (m_name)
            Deleter(1, &m_name);
        m_name = 0;
    }

private:
    GLuint m_name = 0;
};

inline void deleteTextures(GLsizei n, const GLuint* names) { glDeleteTextures(n, names); }
inline void deleteBuffers(GLsizei n, const GLuint* names) { glDeleteBuffers(n, names); }
inline void deleteVertexArrays(GLsizei n, const GLuint* names) { glDeleteVertexArrays(n, names); }
inline void deleteFramebuffers(GLsizei n, const GLuint* names) { glDeleteFramebuffers(n, names); }
inline void deleteRenderbuffers(GLsizei n, const GLuint* names) { glDeleteRenderbuffers(n, names); }
inline void deleteSamplers(GLsizei n, const GLuint* names) { glDeleteSamplers(n, names); }

using GlTexture = GlName<deleteTextures>;
using GlBuffer = GlName<deleteBuffers>;
using GlVertexArray = GlName<deleteVertexArrays>;
using GlFramebuffer = GlName<deleteFramebuffers>;
using GlRenderbuffer = GlName<deleteRenderbuffers>;
using GlSampler = GlName<deleteSamplers>;

// A fresh name from `generate` (a function taking count and names, as glGenTextures does).
template <typename Name>
Name makeName(void (*generate)(GLsizei, GLuint*))
{
    GLuint name = 0;
    generate(1, &name);
    return Name(name);
}

inline void genTextures(GLsizei n, GLuint* names) { glGenTextures(n, names); }
inline void genBuffers(GLsizei n, GLuint* names) { glGenBuffers(n, names); }
inline void genVertexArrays(GLsizei n, GLuint* names) { glGenVertexArrays(n, names); }
inline void genFramebuffers(GLsizei n, GLuint* names) { glGenFramebuffers(n, names); }
inline void genRenderbuffers(GLsizei n, GLuint* names) { glGenRenderbuffers(n, names); }

inline GlTexture makeTexture() { return makeName<GlTexture>(genTextures); }
inline GlBuffer makeBuffer() { return makeName<GlBuffer>(genBuffers); }
inline GlVertexArray makeVertexArray() { return makeName<GlVertexArray>(genVertexArrays); }
inline GlFramebuffer makeFramebuffer() { return makeName<GlFramebuffer>(genFramebuffers); }
inline GlRenderbuffer makeRenderbuffer() { return makeName<GlRenderbuffer>(genRenderbuffers); }

} // namespace sculptory::render::detail
