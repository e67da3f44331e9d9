// One table of OpenGL ES entry points through which every GL call of Quillora goes.
//
// The wrappers gl::ActiveTexture(...) etc. forward to the table and count each call, so
// tests can prove that a cached state setter issued no call ("no glViewport for the same
// viewport"). A trace can also record every call with its arguments as text.
#pragma once

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// X(return type, name without the "gl" prefix, parameter list, argument list)
#define QUILLORA_GL_CORE_FUNCTIONS(X)                                                              \
    X(void, ActiveTexture, (GLenum texture), (texture))                                            \
    X(void, AttachShader, (GLuint program, GLuint shader), (program, shader))                      \
    X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name),                \
      (program, index, name))                                                                      \
    X(void, BindBuffer, (GLenum target, GLuint buffer), (target, buffer))                          \
    X(void, BindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))           \
    X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))        \
    X(void, BindTexture, (GLenum target, GLuint texture), (target, texture))                       \
    X(void, BindVertexArray, (GLuint array), (array))                                              \
    X(void, BlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                \
    X(void, BlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha), (modeRGB, modeAlpha))       \
    X(void, BlendFuncSeparate, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha),   \
      (srcRGB, dstRGB, srcAlpha, dstAlpha))                                                        \
    X(void, BlitFramebuffer,                                                                       \
      (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,     \
       GLbitfield mask, GLenum filter),                                                            \
      (sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter))                                      \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),          \
      (target, size, data, usage))                                                                 \
    X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),    \
      (target, offset, size, data))                                                                \
    X(GLenum, CheckFramebufferStatus, (GLenum target), (target))                                   \
    X(void, Clear, (GLbitfield mask), (mask))                                                      \
    X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                \
    X(void, ClearDepthf, (GLfloat d), (d))                                                         \
    X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))         \
    X(void, CompileShader, (GLuint shader), (shader))                                              \
    X(GLuint, CreateProgram, (), ())                                                               \
    X(GLuint, CreateShader, (GLenum type), (type))                                                 \
    X(void, CullFace, (GLenum mode), (mode))                                                       \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                       \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))        \
    X(void, DeleteProgram, (GLuint program), (program))                                            \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))     \
    X(void, DeleteShader, (GLuint shader), (shader))                                               \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                    \
    X(void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays), (n, arrays))                    \
    X(void, DepthFunc, (GLenum func), (func))                                                      \
    X(void, DepthMask, (GLboolean flag), (flag))                                                   \
    X(void, DepthRangef, (GLfloat n, GLfloat f), (n, f))                                           \
    X(void, DetachShader, (GLuint program, GLuint shader), (program, shader))                      \
    X(void, Disable, (GLenum cap), (cap))                                                          \
    X(void, DisableVertexAttribArray, (GLuint index), (index))                                     \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))           \
    X(void, DrawArraysInstanced, (GLenum mode, GLint first, GLsizei count, GLsizei instances),     \
      (mode, first, count, instances))                                                             \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),          \
      (mode, count, type, indices))                                                                \
    X(void, DrawElementsInstanced,                                                                 \
      (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances),           \
      (mode, count, type, indices, instances))                                                     \
    X(void, Enable, (GLenum cap), (cap))                                                           \
    X(void, EnableVertexAttribArray, (GLuint index), (index))                                      \
    X(void, Finish, (), ())                                                                        \
    X(void, Flush, (), ())                                                                         \
    X(void, FramebufferRenderbuffer,                                                               \
      (GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer),                    \
      (target, attachment, rbtarget, renderbuffer))                                                \
    X(void, FramebufferTexture2D,                                                                  \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),           \
      (target, attachment, textarget, texture, level))                                             \
    X(void, FrontFace, (GLenum mode), (mode))                                                      \
    X(void, GenBuffers, (GLsizei n, GLuint* buffers), (n, buffers))                                \
    X(void, GenFramebuffers, (GLsizei n, GLuint* framebuffers), (n, framebuffers))                 \
    X(void, GenRenderbuffers, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers))              \
    X(void, GenTextures, (GLsizei n, GLuint* textures), (n, textures))                             \
    X(void, GenVertexArrays, (GLsizei n, GLuint* arrays), (n, arrays))                             \
    X(void, GenerateMipmap, (GLenum target), (target))                                             \
    X(void, GetActiveUniform,                                                                      \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type,  \
       GLchar* name),                                                                              \
      (program, index, bufSize, length, size, type, name))                                         \
    X(GLenum, GetError, (), ())                                                                    \
    X(void, GetFloatv, (GLenum pname, GLfloat* data), (pname, data))                               \
    X(void, GetIntegerv, (GLenum pname, GLint* data), (pname, data))                               \
    X(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* log),    \
      (program, bufSize, length, log))                                                             \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint* params), (program, pname, params)) \
    X(void, GetRenderbufferParameteriv, (GLenum target, GLenum pname, GLint* params),              \
      (target, pname, params))                                                                     \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* log),      \
      (shader, bufSize, length, log))                                                              \
    X(void, GetShaderPrecisionFormat,                                                              \
      (GLenum shadertype, GLenum precisiontype, GLint* range, GLint* precision),                   \
      (shadertype, precisiontype, range, precision))                                               \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint* params), (shader, pname, params))    \
    X(const GLubyte*, GetString, (GLenum name), (name))                                            \
    X(const GLubyte*, GetStringi, (GLenum name, GLuint index), (name, index))                      \
    X(void, GetTexParameteriv, (GLenum target, GLenum pname, GLint* params),                       \
      (target, pname, params))                                                                     \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name), (program, name))            \
    X(GLboolean, IsEnabled, (GLenum cap), (cap))                                                   \
    X(void, LineWidth, (GLfloat width), (width))                                                   \
    X(void, LinkProgram, (GLuint program), (program))                                              \
    X(void*, MapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access), \
      (target, offset, length, access))                                                            \
    X(void, PixelStorei, (GLenum pname, GLint param), (pname, param))                              \
    X(void, ReadPixels,                                                                            \
      (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),          \
      (x, y, w, h, format, type, pixels))                                                          \
    X(void, ReleaseShaderCompiler, (), ())                                                         \
    X(void, RenderbufferStorage, (GLenum target, GLenum format, GLsizei w, GLsizei h),             \
      (target, format, w, h))                                                                      \
    X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                       \
    X(void, ShaderSource,                                                                          \
      (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),            \
      (shader, count, string, length))                                                             \
    X(void, TexImage2D,                                                                            \
      (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border,       \
       GLenum format, GLenum type, const void* pixels),                                            \
      (target, level, internalformat, w, h, border, format, type, pixels))                         \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))     \
    X(void, TexStorage2D,                                                                          \
      (GLenum target, GLsizei levels, GLenum internalformat, GLsizei w, GLsizei h),                \
      (target, levels, internalformat, w, h))                                                      \
    X(void, TexSubImage2D,                                                                         \
      (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,          \
       GLenum type, const void* pixels),                                                           \
      (target, level, x, y, w, h, format, type, pixels))                                           \
    X(void, Uniform1f, (GLint location, GLfloat v0), (location, v0))                               \
    X(void, Uniform1fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))   \
    X(void, Uniform1i, (GLint location, GLint v0), (location, v0))                                 \
    X(void, Uniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))               \
    X(void, Uniform2fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))   \
    X(void, Uniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2)) \
    X(void, Uniform3fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))   \
    X(void, Uniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),           \
      (location, v0, v1, v2, v3))                                                                  \
    X(void, Uniform4fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))   \
    X(void, UniformMatrix3fv,                                                                      \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                  \
      (location, count, transpose, value))                                                         \
    X(void, UniformMatrix4fv,                                                                      \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                  \
      (location, count, transpose, value))                                                         \
    X(GLboolean, UnmapBuffer, (GLenum target), (target))                                           \
    X(void, UseProgram, (GLuint program), (program))                                               \
    X(void, VertexAttribDivisor, (GLuint index, GLuint divisor), (index, divisor))                 \
    X(void, VertexAttribPointer,                                                                   \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,                \
       const void* pointer),                                                                       \
      (index, size, type, normalized, stride, pointer))                                            \
    X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))

// Extension entry points: looked up when a context is first made; a missing one is null and
// its wrapper does nothing (returns a zero value).
#define QUILLORA_GL_EXTENSION_FUNCTIONS(X)                                                         \
    X(void, InsertEventMarkerEXT, (GLsizei length, const GLchar* marker), (length, marker))        \
    X(void, PushGroupMarkerEXT, (GLsizei length, const GLchar* marker), (length, marker))          \
    X(void, PopGroupMarkerEXT, (), ())                                                             \
    X(void, LabelObjectEXT, (GLenum type, GLuint object, GLsizei length, const GLchar* label),     \
      (type, object, length, label))                                                               \
    X(void, PushDebugGroupKHR, (GLenum source, GLuint id, GLsizei length, const GLchar* message),  \
      (source, id, length, message))                                                               \
    X(void, PopDebugGroupKHR, (), ())

namespace gl {

// The values count up from 0 in list order, so ActiveTexture is 0, AttachShader 1 and
// BindAttribLocation 2. Each value is used directly as an index into gCounts and into kNames,
// which GL.cpp builds from the same two lists. The enum is scoped, so Fn::Viewport and the wrapper
// function gl::Viewport can share a name.
enum class Fn : int {
// The list hands over four pieces for each entry, so the macro takes all four although only the
// name is used here.
#define QUILLORA_GL_ENUM(r, n, p, a) n,
    // Core entries come first, then the extensions. kNames is expanded in this same order, and
    // swapping the two in only one place would put wrong names in traces. Count follows the last
    // extension and is therefore the number of entry points, not an entry point itself.
    QUILLORA_GL_CORE_FUNCTIONS(QUILLORA_GL_ENUM) QUILLORA_GL_EXTENSION_FUNCTIONS(QUILLORA_GL_ENUM)
#undef QUILLORA_GL_ENUM
        Count
};

// The entry points. Mutable so that a test can put a failing or recording function in place, while
// no other thread of its program draws.
struct Table {
// For Viewport this gives void(GL_APIENTRY* Viewport)(GLint x, GLint y, GLsizei w, GLsizei h) =
// nullptr. GL_APIENTRY keeps the calling convention of the GL headers in the pointer type. The
// null default matters: OrDefault tests for it, so a field that was never filled is skipped
// instead of being called.
#define QUILLORA_GL_FIELD(r, n, p, a) r(GL_APIENTRY* n) p = nullptr;
    // The two groups are filled at different times. realTable() sets the core pointers from the
    // linked gl functions when gTable is initialised, and leaves the extension pointers null until
    // loadExtensionFunctions() copies them in. That is also why restoreTable() has to copy the
    // extensions again after it assigns a new realTable().
    QUILLORA_GL_CORE_FUNCTIONS(QUILLORA_GL_FIELD) QUILLORA_GL_EXTENSION_FUNCTIONS(QUILLORA_GL_FIELD)
#undef QUILLORA_GL_FIELD
};

// Hands out the process-wide table itself, not a copy, so an assignment such as table().Clear = f
// takes effect for all threads at their next gl::Clear. The fields are plain pointers without a
// lock, hence the rule that no other thread draws while one is replaced.
Table& table();
// Resolves the extension entry points, once for the process (needs a current context the first
// time). Every thread then reads the same table; nothing writes it but a test (below).
void loadExtensionFunctions();
// Puts the real entry points back (after a test replaced some).
void restoreTable();

// Gives the name without the "gl" prefix, so Fn::BindTexture yields "BindTexture". The text is a
// string literal and lives as long as the process. Fn::Count must not be passed: kNames has
// exactly Count elements, so that index lies one past its end.
const char* name(Fn fn);

// Call counting: always on, cheap (one relaxed atomic increment per call).
std::uint64_t callCount(Fn fn);
// Sets the counters to zero one after another, not as one step. A call made meanwhile on another
// thread may be kept or wiped, so an exact count needs the other threads to be quiet between the
// reset and the reading.
void resetCallCounts();
// Sum of all calls since the last reset.
std::uint64_t totalCallCount();

// Call tracing: while a trace is active, every call is also recorded as text such as
// "TexParameteri(3553, 10241, 9729)". One trace at a time, process-wide.
class Trace {
public:
    // Empties the shared list first and only then turns recording on, so text left by an earlier
    // trace does not show up in this one.
    Trace();
    // Only turns recording off; the recorded text stays in the shared list until the next trace
    // starts or clear() is called. The flag is a plain on or off and not a count, so if two traces
    // overlapped, the end of either would stop recording for both.
    ~Trace();
    // A copy would share the same process-wide flag, and its destruction would end recording while
    // the first object was still alive.
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    // Returns a copy made under the list's mutex, so the caller can walk through it while other
    // threads go on recording. The calls are in the order in which they were appended.
    std::vector<std::string> calls() const;
    // Calls whose text starts with the given function name followed by "(".
    std::vector<std::string> calls(Fn fn) const;
    // Drops what was recorded so far and leaves recording on, so a test can run its set-up, clear,
    // and then look only at the calls that follow.
    void clear();
};

namespace detail {
// Declared here because the inline wrappers below increment the counters in every source file that
// uses them; the one definition is in GL.cpp. There is one counter for each Fn value, and static
// storage starts them at zero.
extern std::atomic<std::uint64_t> gCounts[static_cast<int>(Fn::Count)];
// Read by every wrapper before it forwards its call, so that with tracing off no argument text is
// built. The read is relaxed: a thread may notice the start or end of a trace slightly late, and
// the list itself is protected by its own mutex instead.
extern std::atomic<bool> gTracing;
// Takes the arguments already joined, such as "0, 0, 640, 480", and appends "Viewport(0, 0, 640,
// 480)" to the list under the mutex. Calls from several threads are listed in the order in which
// they got that mutex.
void record(Fn fn, std::string args);

// Signed arguments keep their sign, so a uniform location of -1 is recorded as "-1".
inline void appendArg(std::string& s, long long v) { s += std::to_string(v); }
// Enums, object names and bit masks are unsigned in GL and come out in decimal, not as symbols:
// GL_DEPTH_TEST, 0x0B71, reads "2929". Expected text in a test has to be written the same way.
inline void appendArg(std::string& s, unsigned long long v) { s += std::to_string(v); }
// Writes the shortest digits that read back as the same double, independent of the locale. A
// GLfloat is widened first, so 0.5f gives "0.5" and 1.0f gives "1", but 0.1f gives
// "0.10000000149011612". The longest such text is 24 characters, which fits the 32-byte buffer.
void appendArg(std::string& s, double v);
// Records only whether the pointer is null, since addresses differ between runs and could not be
// compared with expected text. For DrawElements with a bound index buffer the pointer is a byte
// offset, so offset 0 reads "null" and offset 12 reads "ptr".
inline void appendArg(std::string& s, const void* p) { s += p ? "ptr" : "null"; }
// Text goes in as it is, without quotes or escapes, so a uniform lookup reads like
// "GetUniformLocation(5, uColor)". The null test is needed because appending a null char pointer
// to a std::string is undefined.
inline void appendArg(std::string& s, const char* p) { s += p ? p : "null"; }

// Chooses an appendArg overload by an explicit cast. Calling appendArg directly with a GLint or
// GLuint would not compile, because long long, unsigned long long and double are equally good
// conversions. The branches must be if constexpr, since a cast such as pointer to double is
// ill-formed even in a branch that would not run.
template <class T>
void appendAny(std::string& s, const T& v) {
    // GLboolean is an unsigned char, and the cast makes it print as a number: GL_TRUE becomes "1".
    // Further down, the character pointers have to be tested before the final branch, which turns
    // whatever pointer is left into "ptr" or "null". The string array of ShaderSource is a pointer
    // to pointers and so lands in that final branch.
    if constexpr (std::is_same_v<T, GLboolean>) appendArg(s, static_cast<unsigned long long>(v));
    else if constexpr (std::is_floating_point_v<T>) appendArg(s, static_cast<double>(v));
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) appendArg(s, static_cast<long long>(v));
    else if constexpr (std::is_integral_v<T>) appendArg(s, static_cast<unsigned long long>(v));
    else if constexpr (std::is_same_v<T, const GLchar*> || std::is_same_v<T, GLchar*>) appendArg(s, static_cast<const char*>(v));
    else appendArg(s, static_cast<const void*>(v));
}

// A callable object and not a plain function, because the wrapper macro has its arguments only as
// one parenthesised list. Tracer{Fn::BindTexture} followed by (target, texture) then reads as an
// ordinary call.
struct Tracer {
    Fn fn;
    // The arguments arrive with the wrapper's own parameter types, which appendAny needs to tell a
    // number from text or another pointer. The pack may be empty: Finish has no arguments and is
    // recorded as "Finish()".
    template <class... A>
    void operator()(const A&... args) const {
        std::string s;
        // The fold below runs from left to right, once for each argument: it adds the separator,
        // clears this flag, then adds the value. For (3553, 7) the text grows from "" to "3553"
        // and then to "3553, 7", with no comma in front or at the end.
        bool first = true;
        ((s += first ? "" : ", ", first = false, appendAny(s, args)), ...);
        // The text is complete before record() takes the mutex, so threads that trace at the same
        // time format their arguments without waiting for each other.
        record(fn, std::move(s));
    }
};

// Calls the entry point when it is loaded, else answers the result type's zero value. A template,
// so that the branch for the other kind of result is never instantiated.
template <class R, class F>
struct OrDefault {
    // A copy of the table's pointer, taken when the wrapper runs, so the null test and the call
    // below use the same value.
    F f;
    // Passing by value costs little, since the entry points take only numbers and pointers.
    template <class... A>
    R operator()(A... args) const {
        // A call without a result has nothing to answer, so with a null pointer it simply ends
        // here. This is how the group marker and label calls become harmless where the driver
        // lacks the extension.
        if constexpr (std::is_void_v<R>) {
            if (f) f(args...);
        } else {
            // The zero value is 0 for numbers and null for pointers. With a null entry GetString
            // answers null, GetError answers 0, which is GL_NO_ERROR, and CheckFramebufferStatus
            // answers 0, which is not GL_FRAMEBUFFER_COMPLETE. Callers therefore cannot tell from
            // the result alone that nothing was called.
            return f ? f(args...) : R{};
        }
    }
};
// F is deduced from the table field, so the macro has to spell out only R, which comes first for
// that reason.
template <class R, class F>
OrDefault<R, F> orDefault(F f) {
    return {f};
}
}  // namespace detail

// For Clear this defines inline void Clear(GLbitfield mask), which counts, then traces, then
// forwards. Counting and tracing come before the null test, so a call to an extension that is
// absent is still counted and recorded. The table is read anew on each call, which lets a replaced
// entry take effect at once. Relaxed increments are enough because no other data is ordered by the
// counters.
#define QUILLORA_GL_WRAPPER(r, n, p, a)                                                            \
    inline r n p {                                                                                 \
        detail::gCounts[static_cast<int>(Fn::n)].fetch_add(1, std::memory_order_relaxed);          \
        if (detail::gTracing.load(std::memory_order_relaxed)) detail::Tracer{Fn::n} a;             \
        return detail::orDefault<r>(table().n) a;                                                  \
    }
// One new line in a list adds the enum value, table field, name and wrapper together. A core entry
// must also be declared in the GL headers and be linkable, because realTable() takes the address
// of its gl function. An extension entry is looked up by its text name through eglGetProcAddress,
// so it needs no symbol at link time. Parameter names in a list must match its argument list,
// since the wrapper's body uses them.
QUILLORA_GL_CORE_FUNCTIONS(QUILLORA_GL_WRAPPER)
QUILLORA_GL_EXTENSION_FUNCTIONS(QUILLORA_GL_WRAPPER)
#undef QUILLORA_GL_WRAPPER

}  // namespace gl
