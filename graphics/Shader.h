// Shader programs with cached uniforms, and the shader manager that tracks the program in use.
#pragma once

#include "graphics/Graphics.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace HM::Graphics {

// A uniform of a linked program: the value the graphics processor has (uploaded) and the one
// set since (pending). Only a pending value that differs from the uploaded one is dirty.
class CUniform {
public:
    CUniform(std::string name, std::int32_t location) : name_(std::move(name)), location_(location) {}
    virtual ~CUniform() = default;
    const std::string& name() const { return name_; }
    std::int32_t location() const { return location_; }
    bool isDirty() const { return dirty_; }
    // Uploads the pending value when dirty (the program must be in use).
    virtual void upload() = 0;

protected:
    std::string name_;
    std::int32_t location_;
    bool dirty_ = false;
};

// One value uploaded with one glUniform call. Upload(location, value) makes the call.
template <class T, void (*Upload)(std::int32_t, const T&)>
class CUniformValue final : public CUniform {
public:
    CUniformValue(std::string name, std::int32_t location, T uploaded, T pending)
        : CUniform(std::move(name), location), uploaded_(uploaded), pending_(pending) {}
    // True when the new value differs from the uploaded one (a NaN always does).
    bool set(const T& value) {
        dirty_ = value != uploaded_;
        pending_ = value;
        return dirty_;
    }
    void upload() override {
        if (!dirty_) return;
        dirty_ = false;
        uploaded_ = pending_;
        Upload(location_, uploaded_);
    }
    const T& uploaded() const { return uploaded_; }
    const T& pending() const { return pending_; }

private:
    T uploaded_;
    T pending_;
};

template <class M>
struct MatrixList {
    std::vector<M> matrices;
    bool transpose = false;
};

template <class M, void (*Upload)(std::int32_t, const MatrixList<M>&)>
class CUniformMatrixList final : public CUniform {
public:
    using CUniform::CUniform;
    bool set(int count, bool transpose, const M* matrices) {
        const std::size_t n = count > 0 && matrices ? static_cast<std::size_t>(count) : 0;
        bool differs =
            uploaded_.matrices.empty() || uploaded_.transpose != transpose || uploaded_.matrices.size() != n;
        for (std::size_t i = 0; !differs && i < n; ++i) differs = matrices[i] != uploaded_.matrices[i];
        dirty_ = differs;
        pending_.matrices.assign(matrices, matrices + n);
        pending_.transpose = transpose;
        return dirty_;
    }
    void upload() override {
        if (!dirty_) return;
        dirty_ = false;
        uploaded_ = pending_;
        Upload(location_, uploaded_);
    }
    const MatrixList<M>& uploaded() const { return uploaded_; }

private:
    MatrixList<M> uploaded_;
    MatrixList<M> pending_;
};

namespace detail {
void upload1f(std::int32_t location, const float& v);
void upload2f(std::int32_t location, const CVector2<float>& v);
void upload3f(std::int32_t location, const CVector3& v);
void upload4f(std::int32_t location, const CVector4& v);
void upload1i(std::int32_t location, const std::int32_t& v);
void uploadMatrix3(std::int32_t location, const MatrixList<CMatrix3>& v);
void uploadMatrix4(std::int32_t location, const MatrixList<CMatrix4>& v);
}  // namespace detail

using CUniform1f = CUniformValue<float, detail::upload1f>;
using CUniform2f = CUniformValue<CVector2<float>, detail::upload2f>;
using CUniform3f = CUniformValue<CVector3, detail::upload3f>;
using CUniform4f = CUniformValue<CVector4, detail::upload4f>;
using CUniformSampler = CUniformValue<std::int32_t, detail::upload1i>;
using CUniformMatrix3fv = CUniformMatrixList<CMatrix3, detail::uploadMatrix3>;
using CUniformMatrix4fv = CUniformMatrixList<CMatrix4, detail::uploadMatrix4>;

class CProgramUniform;
class CProgramMatrix4;

// A linked program. Its uniforms are set by name (looked up in maps) or, in a program type made
// from CTypedProgram (graphics/TypedProgram.h), through members resolved once at link.
class CShaderProgram : public IShaderProgram {
public:
    CShaderProgram() = default;
    // Made in the copy form: a fragment text that reads its target is linked in its copy form
    // (targetCopyForm), and the device hands it a copy of the target at each draw.
    explicit CShaderProgram(bool targetReadsByCopy) : targetReadsByCopy_(targetReadsByCopy) {}
    ~CShaderProgram() override;
    CShaderProgram(const CShaderProgram&) = delete;
    CShaderProgram& operator=(const CShaderProgram&) = delete;

    void setUniform(const std::string& name, int count, bool transpose, const CMatrix4* matrices) override;
    void setUniformSampler(const std::string& name, int textureUnit) override;
    void setUniform1f(const std::string& name, float value) override;
    void setUniform2f(const std::string& name, const CVector2<float>& value) override;

    bool link(const std::ostringstream& vertex, const std::string& fragment,
              const std::vector<CVertexAttribute>& attributes) override;
    bool link(const std::string& vertex, const std::ostringstream& fragment,
              const std::vector<CVertexAttribute>& attributes) override;
    bool link(const std::ostringstream& vertex, const std::ostringstream& fragment,
              const std::vector<CVertexAttribute>& attributes) override;
    bool link(const std::string& vertex, const std::string& fragment,
              const std::vector<CVertexAttribute>& attributes) override;
    const std::string& infoLog() const override {
        resolve();
        return infoLog_;
    }

    // Uploads the dirty uniforms in location order (the program must be in use).
    void uploadDirtyUniforms();

    std::uint32_t glName() const {
        resolve();
        return program_;
    }
    // Compiles and links a program whose link was deferred, then sets the uniforms set on it
    // meanwhile; nothing for any other program. True when the program is linked.
    bool resolve() const;
    bool linkPending() const { return deferred_ != nullptr; }
    // The vertex and fragment texts of a program whose link is still deferred (null when linked).
    const std::string* pendingVertexText() const { return deferred_ ? &deferred_->vertex : nullptr; }
    const std::string* pendingFragmentText() const { return deferred_ ? &deferred_->fragment : nullptr; }
    // The sampler uniforms by name (draw preparation rebinds their units).
    const std::map<std::string, std::unique_ptr<CUniformSampler>>& samplers() const { return samplers_; }
    std::size_t dirtyCount() const { return dirty_.size(); }

    // What the device's rule for dropping a covered clear needs from the program (known once it
    // is linked; the texts are looked at once, at link).
    // The one statement of the vertex text that writes gl_Position, blanks removed; empty when
    // the text writes it more than once, through a swizzle or an operator other than "=".
    const std::string& positionStatement() const { return positionStatement_; }
    // True when the fragment text may leave a pixel of its target as it was ("discard") or reads
    // the target (framebuffer fetch). Words in comments count too: the rule errs on keeping.
    bool mayKeepTarget() const { return mayKeepTarget_; }
    // Linked in the copy form: each draw needs a copy of the target in kTargetCopySampler.
    bool readsTargetCopy() const {
        resolve();
        return readsTargetCopy_;
    }
    // The index `name` was bound to at link, or -1.
    int attributeIndex(const std::string& name) const;
    // The value last uploaded to a mat4 uniform holding one matrix, or none.
    const CMatrix4* uploadedMatrix4(const std::string& name, bool& transpose) const;

protected:
    // A typed member registers itself when constructed (graphics/TypedProgram.h).
    friend class CProgramUniform;
    template <class U>
    friend class CProgramUniformOf;
    friend class CProgramMatrix4;
    void addMember(CProgramUniform* member) { members_.push_back(member); }
    // The cached uniform `name` of the type U, or null (not active, or of another type).
    template <class U>
    U* cachedUniform(const std::string& name) {
        auto& map = mapOf<U>();
        auto it = map.find(name);
        return it == map.end() ? nullptr : it->second.get();
    }
    // Sets a cached uniform, marking it dirty when it differs from the uploaded value.
    template <class U, class... A>
    void setCached(U& uniform, const A&... value) {
        if (uniform.set(value...))
            dirty_.emplace(uniform.location(), &uniform);
        else
            dirty_.erase(uniform.location());  // set back to what GL has: nothing to upload
    }
    // True when the text declares `name` but the compiler dropped it (no active uniform of any type).
    bool declaredButDropped(const std::string& name) const {
        return declared_.contains(name) && !activeUnderAnyType(name);
    }

private:
    template <class U>
    std::map<std::string, std::unique_ptr<U>>& mapOf() {
        if constexpr (std::is_same_v<U, CUniformMatrix3fv>)
            return matrices3_;
        else if constexpr (std::is_same_v<U, CUniformMatrix4fv>)
            return matrices4_;
        else if constexpr (std::is_same_v<U, CUniformSampler>)
            return samplers_;
        else if constexpr (std::is_same_v<U, CUniform1f>)
            return floats_;
        else if constexpr (std::is_same_v<U, CUniform2f>)
            return vectors2_;
        else if constexpr (std::is_same_v<U, CUniform3f>)
            return vectors3_;
        else
            return vectors4_;
    }
    // Resolves every typed member against the active uniforms; false (names in infoLog_) when a
    // member's uniform is not in the texts or is there with another type.
    bool attachMembers();
    void clearUniforms();

    struct Deferred {
        std::string vertex;
        std::string fragment;
        std::vector<CVertexAttribute> attributes;
        std::map<std::string, std::function<void()>> setters;  // the last value, by name and type
    };
    bool linkNow(const std::string& vertex, const std::string& fragment,
                 const std::vector<CVertexAttribute>& attributes);
    // Keeps a uniform's setting for after a deferred link; false (nothing kept) when linked.
    bool deferSet(const std::string& key, std::function<void()> setter);
    std::uint32_t compile(std::uint32_t type, const std::string& text);
    bool activeUnderAnyType(const std::string& name) const;
    template <class U, class... A>
    void set(std::map<std::string, std::unique_ptr<U>>& map, const std::string& name, const A&... value);

    std::uint32_t program_ = 0;
    std::uint32_t vertexShader_ = 0;
    std::uint32_t fragmentShader_ = 0;
    std::map<std::int32_t, CUniform*> dirty_;
    std::map<std::string, std::unique_ptr<CUniformMatrix3fv>> matrices3_;
    std::map<std::string, std::unique_ptr<CUniformMatrix4fv>> matrices4_;
    std::map<std::string, std::unique_ptr<CUniformSampler>> samplers_;
    std::map<std::string, std::unique_ptr<CUniform1f>> floats_;
    std::map<std::string, std::unique_ptr<CUniform2f>> vectors2_;
    std::map<std::string, std::unique_ptr<CUniform3f>> vectors3_;
    std::map<std::string, std::unique_ptr<CUniform4f>> vectors4_;
    std::string infoLog_;
    std::set<std::string> declared_;  // every uniform the text declares, read or not
    std::string positionStatement_;
    bool mayKeepTarget_ = true;
    bool targetReadsByCopy_ = false;
    bool readsTargetCopy_ = false;
    std::vector<CVertexAttribute> attributes_;
    std::unique_ptr<Deferred> deferred_;
    std::vector<CProgramUniform*> members_;  // the typed members, in declaration order
};

class CShader final : public IShader {
public:
    CShader() = default;
    ~CShader() override = default;

    IShaderProgram* createProgram() override;
    void deleteProgram(IShaderProgram* program) override;
    void unbind() override;
    void releaseCompiler() override;
    int maxVaryingComponents() const override { return maxVaryingComponents_; }
    float highFloatMaximum() const override { return highFloatMaximum_; }
    float mediumFloatMaximum() const override { return mediumFloatMaximum_; }
    float lowFloatMaximum() const override { return lowFloatMaximum_; }
    bool supportsHighFloat() const override { return supportsHighFloat_; }
    bool targetReadsByCopy() const override { return targetReadsByCopy_; }

    // Makes the program current and uploads its dirty uniforms; none stops using programs.
    // False for a program that is not linked: nothing may be drawn then.
    bool use(CShaderProgram* program);
    CShaderProgram* currentProgram() const { return current_; }
    // Asks GL for the varying and precision limits (context current).
    void queryLimits();
    // Programs made from now on read their target from a copy of it (the driver cannot fetch it,
    // or the copy form is asked for).
    void setTargetReadsByCopy(bool byCopy) { targetReadsByCopy_ = byCopy; }

private:
    bool targetReadsByCopy_ = false;
    CShaderProgram* current_ = nullptr;
    int maxVaryingComponents_ = 0;
    float highFloatMaximum_ = 0.0f;
    float mediumFloatMaximum_ = 0.0f;
    float lowFloatMaximum_ = 0.0f;
    bool supportsHighFloat_ = false;
};

}  // namespace HM::Graphics
