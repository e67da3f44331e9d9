// Program types: one class per program family, its uniforms declared as members.
//
//     class ThresholdProgram final : public HM::Graphics::CTypedProgram {
//     public:
//         using CTypedProgram::CTypedProgram;
//         Uniform1f threshold{*this, "uThreshold"};
//         Sampler image{*this, "img1", 1};  // a sampler member names its texture unit
//     };
//
// A member finds its uniform once, when the program links (at once, or at the first use of a
// program whose link was deferred), and from then on a set goes straight to the cached uniform:
// no name is looked up at a draw. A value equal to the one the graphics processor has is not
// uploaded again (the same dirty tracking as the setters by name, on the same uniform objects,
// so the two may be mixed). A set before the link is kept and applied when the program links.
//
// A member whose uniform the program's texts do not declare, or declare with another type, fails
// the link: infoLog() names it ("no uniform <type> <name> in the program's text"), link() or
// resolve() returns false, and nothing is ever drawn with the program. A uniform the texts declare
// but the compiler dropped (declared and never read) is not an error: setting it does nothing.
// A family whose variants leave a uniform out says so per member (the last constructor argument,
// `declared`, computed from the options the type is made with): such a member is not looked for.
//
// A program type is made by the shaders/ builders (shaders::createTypedProgramInSlot) and handed
// back typed by engine::ProgramCache::build and ProgramCache::programAs.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "graphics/Shader.h"

namespace HM::Graphics {

// One typed member of a program type (registers itself with the program it is declared in).
class CProgramUniform {
public:
    CProgramUniform(const CProgramUniform&) = delete;
    CProgramUniform& operator=(const CProgramUniform&) = delete;
    virtual ~CProgramUniform() = default;
    const char* name() const { return name_; }
    // True once the program linked and its text has the uniform (false also for a dropped one).
    virtual bool found() const = 0;

protected:
    // A member not `declared` is one this variant of the family leaves out of its text: it is not
    // looked for at link, and setting it does nothing.
    CProgramUniform(CShaderProgram& program, const char* name, bool declared)
        : program_(program), name_(name), declared_(declared) {
        if (declared) program.addMember(this);
    }
    friend class CShaderProgram;
    // Finds the uniform in the linked program and applies a value set before; false when the
    // texts do not declare it (or declare it with another type).
    virtual bool attach() = 0;
    virtual void detach() = 0;
    // The GLSL type word, for the link message.
    virtual const char* typeWord() const = 0;

    CShaderProgram& program_;
    const char* name_;
    bool declared_;
};

// A member holding one value of the cached uniform type U.
template <class U>
class CProgramUniformOf : public CProgramUniform {
public:
    using Value = std::remove_cvref_t<decltype(std::declval<const U&>().uploaded())>;

    CProgramUniformOf(CShaderProgram& program, const char* name, const char* typeWord, bool declared)
        : CProgramUniform(program, name, declared), typeWord_(typeWord) {}

    void set(const Value& value) {
        if (uniform_ != nullptr)
            program_.setCached(*uniform_, value);
        else if (!attached_ && declared_)
            pending_ = value;  // applied at link
    }
    bool found() const override { return uniform_ != nullptr; }
    // The value set last (uploaded or still to be), none when nothing was set or the uniform is
    // not in the program.
    std::optional<Value> value() const {
        if (uniform_ != nullptr) return uniform_->pending();
        return pending_;
    }

protected:
    bool attach() override {
        uniform_ = program_.cachedUniform<U>(name_);
        if (uniform_ == nullptr && !program_.declaredButDropped(name_)) return false;
        attached_ = true;
        if (uniform_ != nullptr && pending_) program_.setCached(*uniform_, *pending_);
        pending_.reset();
        return true;
    }
    void detach() override {
        uniform_ = nullptr;
        attached_ = false;
    }
    const char* typeWord() const override { return typeWord_; }

private:
    const char* typeWord_;
    U* uniform_ = nullptr;
    bool attached_ = false;
    std::optional<Value> pending_;
};

// A mat4 member holding one matrix.
class CProgramMatrix4 final : public CProgramUniform {
public:
    CProgramMatrix4(CShaderProgram& program, const char* name, bool declared = true)
        : CProgramUniform(program, name, declared) {}
    void set(const CMatrix4& matrix, bool transpose = false) {
        if (uniform_ != nullptr)
            program_.setCached(*uniform_, 1, transpose, &matrix);
        else if (!attached_ && declared_)
            pending_ = std::make_pair(matrix, transpose);
    }
    bool found() const override { return uniform_ != nullptr; }

protected:
    bool attach() override {
        uniform_ = program_.cachedUniform<CUniformMatrix4fv>(name_);
        if (uniform_ == nullptr && !program_.declaredButDropped(name_)) return false;
        attached_ = true;
        if (uniform_ != nullptr && pending_)
            program_.setCached(*uniform_, 1, pending_->second, &pending_->first);
        pending_.reset();
        return true;
    }
    void detach() override {
        uniform_ = nullptr;
        attached_ = false;
    }
    const char* typeWord() const override { return "mat4"; }

private:
    CUniformMatrix4fv* uniform_ = nullptr;
    bool attached_ = false;
    std::optional<std::pair<CMatrix4, bool>> pending_;
};

// The base of every program type. Every engine program's vertex text has the quad's matrix
// "uModelViewProjectionMatrix"; the builder sets it once.
class CTypedProgram : public CShaderProgram {
public:
    struct Uniform1f : CProgramUniformOf<CUniform1f> {
        Uniform1f(CShaderProgram& p, const char* name, bool declared = true)
            : CProgramUniformOf(p, name, "float", declared) {}
    };
    struct Uniform2f : CProgramUniformOf<CUniform2f> {
        Uniform2f(CShaderProgram& p, const char* name, bool declared = true)
            : CProgramUniformOf(p, name, "vec2", declared) {}
    };
    struct Uniform3f : CProgramUniformOf<CUniform3f> {
        Uniform3f(CShaderProgram& p, const char* name, bool declared = true)
            : CProgramUniformOf(p, name, "vec3", declared) {}
    };
    struct Uniform4f : CProgramUniformOf<CUniform4f> {
        Uniform4f(CShaderProgram& p, const char* name, bool declared = true)
            : CProgramUniformOf(p, name, "vec4", declared) {}
    };
    using Matrix4 = CProgramMatrix4;
    // A sampler member: the texture unit it reads is fixed when the program is made.
    struct Sampler : CProgramUniformOf<CUniformSampler> {
        Sampler(CShaderProgram& p, const char* name, int unit, bool declared = true)
            : CProgramUniformOf(p, name, "sampler2D", declared), unit_(unit) {
            set(unit);
        }
        int unit() const { return unit_; }

    private:
        int unit_;
    };

    // The samplers "img0" ... "img3" on units 0 ... 3; those in `units` (or with their bit set in
    // `unitBits`, bit N for unit N) are declared.
    struct Images {
        Images(CShaderProgram& p, std::initializer_list<int> units) : Images(p, bitsOf(units)) {}
        Images(CShaderProgram& p, unsigned unitBits)
            : img0(p, "img0", 0, (unitBits & 1u) != 0),
              img1(p, "img1", 1, (unitBits & 2u) != 0),
              img2(p, "img2", 2, (unitBits & 4u) != 0),
              img3(p, "img3", 3, (unitBits & 8u) != 0) {}
        Sampler img0, img1, img2, img3;

        static unsigned bitsOf(std::initializer_list<int> units) {
            unsigned bits = 0;
            for (int u : units)
                if (u >= 0 && u < 4) bits |= 1u << u;
            return bits;
        }
    };

    explicit CTypedProgram(bool targetReadsByCopy) : CShaderProgram(targetReadsByCopy) {}

    Matrix4 modelViewProjection{*this, "uModelViewProjectionMatrix"};
};

}  // namespace HM::Graphics
