// A shader program that only records the float and vec2 uniforms set on it, for tests of what
// a pass hands its programs.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/Graphics.h"

namespace test_support {

// Records the uniforms set on it.
class RecordingProgram : public HM::Graphics::IShaderProgram {
public:
    std::map<std::string, float> floats;
    std::map<std::string, CVector2<float>> pairs;

    void setUniform(const std::string&, int, bool, const CMatrix4*) override {}
    void setUniformSampler(const std::string&, int) override {}
    void setUniform1f(const std::string& name, float value) override { floats[name] = value; }
    void setUniform2f(const std::string& name, const CVector2<float>& value) override { pairs[name] = value; }
    bool link(const std::ostringstream&, const std::string&,
              const std::vector<HM::Graphics::CVertexAttribute>&) override {
        return false;
    }
    bool link(const std::string&, const std::ostringstream&,
              const std::vector<HM::Graphics::CVertexAttribute>&) override {
        return false;
    }
    bool link(const std::ostringstream&, const std::ostringstream&,
              const std::vector<HM::Graphics::CVertexAttribute>&) override {
        return false;
    }
    bool link(const std::string&, const std::string&,
              const std::vector<HM::Graphics::CVertexAttribute>&) override {
        return false;
    }
    const std::string& infoLog() const override { return log; }
    std::string log;
};

}  // namespace test_support
