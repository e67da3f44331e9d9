#include "graphics/Shader.h"
#include "graphics/TypedProgram.h"

#include "platform/gl/GL.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace HM::Graphics {

namespace detail {
void upload1f(std::int32_t location, const float& v) {
    gl::Uniform1f(location, v);
}
void upload2f(std::int32_t location, const CVector2<float>& v) {
    gl::Uniform2f(location, v.x, v.y);
}
void upload3f(std::int32_t location, const CVector3& v) {
    gl::Uniform3f(location, v.x, v.y, v.z);
}
void upload4f(std::int32_t location, const CVector4& v) {
    gl::Uniform4f(location, v.x, v.y, v.z, v.w);
}
void upload1i(std::int32_t location, const std::int32_t& v) {
    gl::Uniform1i(location, v);
}
void uploadMatrix3(std::int32_t location, const MatrixList<CMatrix3>& v) {
    gl::UniformMatrix3fv(location, static_cast<GLsizei>(v.matrices.size()), v.transpose ? GL_TRUE : GL_FALSE,
                         v.matrices.empty() ? nullptr : v.matrices.front().m);
}
void uploadMatrix4(std::int32_t location, const MatrixList<CMatrix4>& v) {
    gl::UniformMatrix4fv(location, static_cast<GLsizei>(v.matrices.size()), v.transpose ? GL_TRUE : GL_FALSE,
                         v.matrices.empty() ? nullptr : v.matrices.front().m);
}
}  // namespace detail

static_assert(sizeof(CMatrix4) == 16 * sizeof(float) && sizeof(CMatrix3) == 9 * sizeof(float),
              "matrices are uploaded as arrays of floats");

namespace {
constexpr float kFloatMax = std::numeric_limits<float>::max();

// The compiler's or linker's message, read through the given query pair.
template <class GetIv, class GetLog>
std::string readLog(std::uint32_t object, GetIv getIv, GetLog getLog) {
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return {};
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    log.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, length)));
    return log;
}

void reportFailure([[maybe_unused]] const std::string& what, [[maybe_unused]] const std::string& log) {
#ifndef NDEBUG
    std::fprintf(stderr, "%s failed:\n%s\n", what.c_str(), log.c_str());
#endif
}

#ifdef NDEBUG
constexpr MissingUniformHandler kDefaultMissingUniformHandler = nullptr;
#else
void stopAtMissingUniform(const std::string& name) {
    std::fprintf(stderr, "a program has no uniform \"%s\" of that type\n", name.c_str());
    std::abort();
}
constexpr MissingUniformHandler kDefaultMissingUniformHandler = stopAtMissingUniform;
#endif
std::atomic<MissingUniformHandler> gMissingUniformHandler{kDefaultMissingUniformHandler};
}  // namespace

namespace {
std::atomic<long long> gLinkCount{0};
std::atomic<long long> gLinkNanoseconds{0};
}  // namespace

// Set around a rebuild by the thread that makes the programs; other threads' engines link as usual.
thread_local bool tDeferLinking = false;

bool setProgramLinkingDeferred(bool deferred) {
    const bool previous = tDeferLinking;
    tDeferLinking = deferred;
    return previous;
}

ProgramLinkStatistics programLinkStatistics() {
    return {gLinkCount.load(), static_cast<double>(gLinkNanoseconds.load()) / 1.0e6};
}

MissingUniformHandler setMissingUniformHandler(MissingUniformHandler handler) {
    if (handler == nullptr) handler = kDefaultMissingUniformHandler;
    return gMissingUniformHandler.exchange(handler);
}

namespace {

// The names the text declares as uniforms ("uniform [precision] type name[...];").
void collectDeclaredUniforms(const std::string& text, std::set<std::string>& names) {
    std::size_t at = 0;
    while ((at = text.find("uniform ", at)) != std::string::npos) {
        const bool wordStart =
            at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
        const std::size_t end = text.find(';', at);
        if (end == std::string::npos) break;
        if (wordStart) {
            std::string declaration = text.substr(at, end - at);
            if (const std::size_t bracket = declaration.find('['); bracket != std::string::npos)
                declaration.resize(bracket);
            while (!declaration.empty() && std::isspace(static_cast<unsigned char>(declaration.back())))
                declaration.pop_back();
            std::size_t first = declaration.size();
            while (first > 0 && (std::isalnum(static_cast<unsigned char>(declaration[first - 1])) ||
                                 declaration[first - 1] == '_'))
                --first;
            if (first < declaration.size()) names.insert(declaration.substr(first));
        }
        at = end;
    }
}

// The one statement that writes gl_Position, blanks removed; empty when there is none, when the
// text writes it more than once, through a swizzle, an index or an operator other than "=".
std::string positionStatementOf(const std::string& text) {
    static const std::string kName = "gl_Position";
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::size_t statement = std::string::npos;
    for (std::size_t at = text.find(kName); at != std::string::npos; at = text.find(kName, at + 1)) {
        const std::size_t after = at + kName.size();
        if ((at > 0 && word(text[at - 1])) || (after < text.size() && word(text[after]))) continue;
        std::size_t i = after;
        bool selected = false;
        if (i < text.size() && (text[i] == '.' || text[i] == '[')) {
            selected = true;
            ++i;
            while (i < text.size() && (word(text[i]) || text[i] == ']')) ++i;
        }
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) break;
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const bool assigns = text[i] == '=' && next != '=';
        const bool compound = (text[i] == '+' || text[i] == '-' || text[i] == '*' || text[i] == '/') &&
                              (next == '=' || next == text[i]);
        if (!assigns && !compound) continue;  // a read
        if (compound || selected || statement != std::string::npos) return {};
        statement = at;
    }
    if (statement == std::string::npos) return {};
    const std::size_t end = text.find(';', statement);
    if (end == std::string::npos) return {};
    std::string result;
    for (std::size_t i = statement; i < end; ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i]))) result += text[i];
    return result;
}

}  // namespace

std::string targetCopyForm(const std::string& fragment) {
    static const std::string kRead = "gl_LastFragData[0]";
    const bool reads = fragment.find(kRead) != std::string::npos;
    if (!reads && fragment.find("GL_EXT_shader_framebuffer_fetch") == std::string::npos) return fragment;
    std::string text;
    text.reserve(fragment.size() + 256);
    // The directives at the top stay first, without the fetch extension; the copy's uniforms follow.
    std::size_t at = 0;
    while (at < fragment.size()) {
        std::size_t first = at;
        while (first < fragment.size() && (fragment[first] == ' ' || fragment[first] == '\t')) ++first;
        if (first >= fragment.size() || (fragment[first] != '#' && fragment[first] != '\n')) break;
        std::size_t end = fragment.find('\n', at);
        end = end == std::string::npos ? fragment.size() : end + 1;
        const std::string line = fragment.substr(at, end - at);
        if (line.find("GL_EXT_shader_framebuffer_fetch") == std::string::npos) text += line;
        at = end;
    }
    if (!reads) return text + fragment.substr(at);  // the extension asked for and never used
    const bool version300 = fragment.rfind("#version 300 es", 0) == 0;
    text += "uniform highp sampler2D " + std::string(kTargetCopySampler) + ";\n";
    text += "uniform highp vec2 " + std::string(kTargetCopyScale) + ";\n";
    // Sampled at the texel's centre without filtering, the copy gives the texel itself.
    const std::string read = version300 ? "texelFetch(" + std::string(kTargetCopySampler) + ", ivec2(gl_FragCoord.xy), 0)"
                                        : "texture2D(" + std::string(kTargetCopySampler) + ", gl_FragCoord.xy * " +
                                              kTargetCopyScale + ")";
    for (std::size_t found; (found = fragment.find(kRead, at)) != std::string::npos; at = found + kRead.size()) {
        text.append(fragment, at, found - at);
        text += read;
    }
    text.append(fragment, at, std::string::npos);
    return text;
}

bool CShaderProgram::activeUnderAnyType(const std::string& name) const {
    return matrices3_.contains(name) || matrices4_.contains(name) || samplers_.contains(name) ||
           floats_.contains(name) || vectors2_.contains(name) || vectors3_.contains(name) ||
           vectors4_.contains(name);
}

CShaderProgram::~CShaderProgram() {
    if (vertexShader_) gl::DeleteShader(vertexShader_);
    if (fragmentShader_) gl::DeleteShader(fragmentShader_);
    if (program_) gl::DeleteProgram(program_);
}

template <class U, class... A>
void CShaderProgram::set(std::map<std::string, std::unique_ptr<U>>& map, const std::string& name,
                         const A&... value) {
    auto it = map.find(name);
    if (it == map.end()) {
        // An unlinked program has no uniforms at all; its failure was reported at link. A uniform
        // the text declares but never reads was dropped by the compiler: setting it is harmless.
        const bool dropped = declared_.contains(name) && !activeUnderAnyType(name);
        if (program_ != 0 && !dropped) {
            if (MissingUniformHandler handler = gMissingUniformHandler.load()) handler(name);
        }
        return;
    }
    U* uniform = it->second.get();
    if (uniform->set(value...))
        dirty_.emplace(uniform->location(), uniform);
    else
        dirty_.erase(uniform->location());  // set back to what GL has: nothing to upload
}

bool CShaderProgram::deferSet(const std::string& key, std::function<void()> setter) {
    if (!deferred_) return false;
    deferred_->setters[key] = std::move(setter);
    return true;
}

void CShaderProgram::setUniform(const std::string& name, int count, bool transpose,
                                const CMatrix4* matrices) {
    if (deferred_) {
        std::vector<CMatrix4> copy;
        if (matrices != nullptr && count > 0) copy.assign(matrices, matrices + count);
        deferSet(name + " mat4", [this, name, count, transpose, copy] {
            setUniform(name, count, transpose, copy.empty() ? nullptr : copy.data());
        });
        return;
    }
    set(matrices4_, name, count, transpose, matrices);
}
void CShaderProgram::setUniformSampler(const std::string& name, int textureUnit) {
    if (deferSet(name + " sampler", [this, name, textureUnit] { setUniformSampler(name, textureUnit); })) return;
    set(samplers_, name, static_cast<std::int32_t>(textureUnit));
}
void CShaderProgram::setUniform1f(const std::string& name, float value) {
    if (deferSet(name + " float", [this, name, value] { setUniform1f(name, value); })) return;
    set(floats_, name, value);
}
void CShaderProgram::setUniform2f(const std::string& name, const CVector2<float>& value) {
    if (deferSet(name + " vec2", [this, name, value] { setUniform2f(name, value); })) return;
    set(vectors2_, name, value);
}

bool CShaderProgram::link(const std::ostringstream& vertex, const std::string& fragment,
                          const std::vector<CVertexAttribute>& attributes) {
    return link(vertex.str(), fragment, attributes);
}
bool CShaderProgram::link(const std::string& vertex, const std::ostringstream& fragment,
                          const std::vector<CVertexAttribute>& attributes) {
    return link(vertex, fragment.str(), attributes);
}
bool CShaderProgram::link(const std::ostringstream& vertex, const std::ostringstream& fragment,
                          const std::vector<CVertexAttribute>& attributes) {
    return link(vertex.str(), fragment.str(), attributes);
}

std::uint32_t CShaderProgram::compile(std::uint32_t type, const std::string& text) {
    GLuint shader = gl::CreateShader(type);
    if (!shader) {
        infoLog_ = "glCreateShader failed";
        return 0;
    }
    const GLchar* source = text.c_str();
    gl::ShaderSource(shader, 1, &source, nullptr);
    gl::CompileShader(shader);
    GLint status = GL_FALSE;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        infoLog_ = readLog(shader, gl::GetShaderiv, gl::GetShaderInfoLog);
        reportFailure(type == GL_VERTEX_SHADER ? "Vertex shader compilation" : "Fragment shader compilation",
                      infoLog_);
        gl::DeleteShader(shader);
        return 0;
    }
    return shader;
}

bool CShaderProgram::link(const std::string& vertex, const std::string& fragment,
                          const std::vector<CVertexAttribute>& attributes) {
    if (program_ || deferred_) return true;  // a program links once
    if (tDeferLinking && !vertex.empty() && !fragment.empty()) {
        deferred_ = std::make_unique<Deferred>(Deferred{vertex, fragment, attributes, {}});
        return true;
    }
    return linkNow(vertex, fragment, attributes);
}

int CShaderProgram::attributeIndex(const std::string& name) const {
    for (const CVertexAttribute& attribute : attributes_)
        if (attribute.name == name) return attribute.index;
    return -1;
}

const CMatrix4* CShaderProgram::uploadedMatrix4(const std::string& name, bool& transpose) const {
    auto it = matrices4_.find(name);
    if (it == matrices4_.end() || it->second->isDirty()) return nullptr;
    const MatrixList<CMatrix4>& value = it->second->uploaded();
    if (value.matrices.size() != 1) return nullptr;
    transpose = value.transpose;
    return &value.matrices.front();
}

bool CShaderProgram::resolve() const {
    auto* self = const_cast<CShaderProgram*>(this);
    if (!self->deferred_) return program_ != 0;
    const std::unique_ptr<Deferred> deferred = std::move(self->deferred_);
    const bool linked = self->linkNow(deferred->vertex, deferred->fragment, deferred->attributes);
    for (auto& [name, setter] : deferred->setters) setter();
    return linked;
}

bool CShaderProgram::linkNow(const std::string& vertex, const std::string& fragment,
                             const std::vector<CVertexAttribute>& attributes) {
    if (vertex.empty() || fragment.empty()) {
        infoLog_ = "empty shader text";
        return false;
    }
    // A retry after a failure starts from fresh shaders.
    if (vertexShader_) gl::DeleteShader(vertexShader_);
    if (fragmentShader_) gl::DeleteShader(fragmentShader_);
    vertexShader_ = fragmentShader_ = 0;
    infoLog_.clear();

    positionStatement_ = positionStatementOf(vertex);
    mayKeepTarget_ = fragment.find("discard") != std::string::npos ||
                     fragment.find("framebuffer_fetch") != std::string::npos ||
                     fragment.find("gl_LastFrag") != std::string::npos;
    readsTargetCopy_ = targetReadsByCopy_ && fragment.find("gl_LastFragData[0]") != std::string::npos;
    const std::string copyForm = targetReadsByCopy_ ? targetCopyForm(fragment) : std::string();
    const std::string& fragmentText = targetReadsByCopy_ ? copyForm : fragment;
    attributes_ = attributes;
    declared_.clear();
    collectDeclaredUniforms(vertex, declared_);
    collectDeclaredUniforms(fragmentText, declared_);
    const auto started = std::chrono::steady_clock::now();
    struct Tally {
        std::chrono::steady_clock::time_point started;
        ~Tally() {
            gLinkCount.fetch_add(1);
            gLinkNanoseconds.fetch_add(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
                    .count());
        }
    } tally{started};
    vertexShader_ = compile(GL_VERTEX_SHADER, vertex);
    if (!vertexShader_) return false;
    fragmentShader_ = compile(GL_FRAGMENT_SHADER, fragmentText);
    if (!fragmentShader_) return false;

    GLuint program = gl::CreateProgram();
    if (!program) {
        infoLog_ = "glCreateProgram failed";
        return false;
    }
    gl::AttachShader(program, vertexShader_);
    gl::AttachShader(program, fragmentShader_);
    for (const auto& attribute : attributes)
        gl::BindAttribLocation(program, static_cast<GLuint>(attribute.index), attribute.name.c_str());
    gl::LinkProgram(program);
    GLint status = GL_FALSE;
    gl::GetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        infoLog_ = readLog(program, gl::GetProgramiv, gl::GetProgramInfoLog);
        if (infoLog_.empty()) infoLog_ = "link failed";
        reportFailure("Program link", infoLog_);
        gl::DeleteProgram(program);
        return false;
    }

    GLint count = 0;
    gl::GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        GLchar buffer[127] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl::GetActiveUniform(program, static_cast<GLuint>(i), sizeof buffer, &length, &size, &type, buffer);
        std::string name(buffer, static_cast<std::size_t>(std::clamp<GLsizei>(length, 0, sizeof buffer - 1)));
        GLint location = gl::GetUniformLocation(program, name.c_str());
        switch (type) {
            case GL_FLOAT:
                floats_.try_emplace(name, std::make_unique<CUniform1f>(name, location, 0.0f, kFloatMax));
                break;
            case GL_FLOAT_VEC2:
                vectors2_.try_emplace(name,
                                      std::make_unique<CUniform2f>(name, location, CVector2<float>(0, 0),
                                                                   CVector2<float>(kFloatMax, kFloatMax)));
                break;
            case GL_FLOAT_VEC3:
                vectors3_.try_emplace(
                    name, std::make_unique<CUniform3f>(name, location, CVector3(0, 0, 0),
                                                       CVector3(kFloatMax, kFloatMax, kFloatMax)));
                break;
            case GL_FLOAT_VEC4:
                vectors4_.try_emplace(
                    name, std::make_unique<CUniform4f>(name, location, CVector4(0, 0, 0, 0),
                                                       CVector4(kFloatMax, kFloatMax, kFloatMax, kFloatMax)));
                break;
            case GL_FLOAT_MAT3:
                matrices3_.try_emplace(name, std::make_unique<CUniformMatrix3fv>(name, location));
                break;
            case GL_FLOAT_MAT4:
                matrices4_.try_emplace(name, std::make_unique<CUniformMatrix4fv>(name, location));
                break;
            case GL_SAMPLER_2D:
                samplers_.try_emplace(name, std::make_unique<CUniformSampler>(
                                                name, location, 0, std::numeric_limits<std::int32_t>::max()));
                break;
            default:
                break;  // integers, booleans, other samplers: not cached
        }
    }
    if (!attachMembers()) {
        reportFailure("Program link", infoLog_);
        clearUniforms();
        gl::DeleteProgram(program);
        return false;
    }
    program_ = program;
    return true;
}

bool CShaderProgram::attachMembers() {
    bool all = true;
    for (CProgramUniform* member : members_) {
        if (member->attach()) continue;
        all = false;
        infoLog_ += std::string("no uniform ") + member->typeWord() + " " + member->name() +
                    " in the program's text\n";
    }
    if (!all)
        for (CProgramUniform* member : members_) member->detach();
    return all;
}

void CShaderProgram::clearUniforms() {
    dirty_.clear();
    matrices3_.clear();
    matrices4_.clear();
    samplers_.clear();
    floats_.clear();
    vectors2_.clear();
    vectors3_.clear();
    vectors4_.clear();
}

void CShaderProgram::uploadDirtyUniforms() {
    if (dirty_.empty()) return;
    for (auto& [location, uniform] : dirty_) uniform->upload();
    dirty_.clear();
}

IShaderProgram* CShader::createProgram() {
    return new CShaderProgram(targetReadsByCopy_);
}

void CShader::deleteProgram(IShaderProgram* program) {
    if (program && program == current_) {
        current_ = nullptr;
        gl::UseProgram(0);
    }
    delete program;
}

void CShader::unbind() {
    if (!current_) return;
    current_ = nullptr;
    gl::UseProgram(0);
}

void CShader::releaseCompiler() {
    unbind();
    gl::ReleaseShaderCompiler();
}

bool CShader::use(CShaderProgram* program) {
    if (!program) {
        unbind();
        return true;
    }
    if (program != current_) {
        current_ = program;
        if (!program->glName()) return false;
        gl::UseProgram(program->glName());
    } else if (!program->glName()) {
        // Still not linked: GL keeps whatever program was in use before, so nothing may draw.
        return false;
    }
    program->uploadDirtyUniforms();
    return true;
}

void CShader::queryLimits() {
    GLint vectors = 0;
    gl::GetIntegerv(GL_MAX_VARYING_VECTORS, &vectors);
    maxVaryingComponents_ = vectors * 4;
    const GLenum precisions[] = {GL_HIGH_FLOAT, GL_MEDIUM_FLOAT, GL_LOW_FLOAT};
    float* maxima[] = {&highFloatMaximum_, &mediumFloatMaximum_, &lowFloatMaximum_};
    for (int i = 0; i < 3; ++i) {
        GLint range[2] = {0, 0};
        GLint precision = 0;
        gl::GetShaderPrecisionFormat(GL_FRAGMENT_SHADER, precisions[i], range, &precision);
        *maxima[i] = std::ldexp(1.0f, range[1]);
        if (i == 0) supportsHighFloat_ = precision > 0;
    }
}

}  // namespace HM::Graphics
