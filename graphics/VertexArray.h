// Vertex buffers, 16-bit index buffers and in-memory vertex array objects, with a manager that
// caches the bound array buffer, element buffer and the object applied last, so drawing the
// same object again makes no set-up calls.
#pragma once

#include "graphics/Graphics.h"

#include <cstdint>
#include <vector>

namespace HM::Graphics {

class CVertexArray;
class CDevice;

class CVertexBuffer final : public IVertexBuffer {
public:
    CVertexBuffer(CVertexArray& owner, bool isStatic, int vertexCount, int stride, const void* data);
    ~CVertexBuffer() override;
    CVertexBuffer(const CVertexBuffer&) = delete;
    CVertexBuffer& operator=(const CVertexBuffer&) = delete;

    void* map() override;
    bool write(int firstVertex, int vertexCount, const void* data) override;
    bool unmap() override;
    bool reset(int vertexCount, const void* data) override;

    std::uint32_t glName() const { return name_; }
    int vertexCount() const { return vertexCount_; }
    int stride() const { return stride_; }

private:
    std::size_t byteSize(int vertexCount) const;

    CVertexArray& owner_;
    std::uint32_t name_ = 0;
    int vertexCount_;
    int stride_;
    bool static_;
    void* mapped_ = nullptr;
};

class CIndexBuffer final : public IIndexBuffer {
public:
    CIndexBuffer(CVertexArray& owner, int indexCount, const std::uint16_t* data);
    ~CIndexBuffer() override;
    CIndexBuffer(const CIndexBuffer&) = delete;
    CIndexBuffer& operator=(const CIndexBuffer&) = delete;
    int indexCount() const override { return indexCount_; }
    std::uint32_t glName() const { return name_; }

private:
    CVertexArray& owner_;
    std::uint32_t name_ = 0;
    int indexCount_;
};

class CVertexArrayObject final : public IVertexArrayObject {
public:
    explicit CVertexArrayObject(int attributeCount);

    bool setAttribute(IVertexBuffer* buffer, int index, int componentCount, VertexComponentType type,
                      bool normalized, std::int64_t stride, std::int64_t offset) override;
    bool setAttribute(IVertexBuffer* buffer, int index, int componentCount, VertexComponentType type,
                      bool normalized, std::int64_t stride, std::int64_t offset, int divisor) override;
    void disableAttribute(int index) override;
    void setIndexBuffer(IIndexBuffer* buffer) override;

    std::uint32_t enabledMask() const { return enabled_; }
    int vertexCount() const { return vertexCount_; }

private:
    friend class CVertexArray;
    struct Entry {
        CVertexBuffer* buffer = nullptr;
        int componentCount = 0;
        int divisor = 0;
        std::uint32_t type = 0;
        bool normalized = false;
        std::int64_t stride = 0;
        std::int64_t offset = 0;
    };
    std::vector<Entry> attributes_;
    int vertexCount_ = 0;
    std::uint32_t enabled_ = 0;
    std::uint8_t changes_ = 0;  // bit 0: attribute layout, bit 1: index buffer
    CIndexBuffer* indexBuffer_ = nullptr;
};

class CVertexArray final : public IVertexArray {
public:
    CVertexArray() = default;

    IVertexBuffer* createVertexBuffer(bool isStatic, int vertexCount, int stride, const void* data) override;
    void destroyVertexBuffer(IVertexBuffer* buffer) override;
    IIndexBuffer* createIndexBuffer(int indexCount, const std::uint16_t* data) override;
    void destroyIndexBuffer(IIndexBuffer* buffer) override;
    IVertexArrayObject* createVertexArrayObject() override;
    void destroyVertexArrayObject(IVertexArrayObject* object) override;
    float lineWidth() const override { return lineWidth_; }
    void setLineWidth(float width) override;

    void queryLimits();
    int maxAttributes() const { return maxAttributes_; }
    // The device told when an object is destroyed (it may have been declared a covering quad).
    void setDevice(CDevice* device) { device_ = device; }

    // Draw forms: apply the object, then issue the draw (nothing for an empty range).
    void draw(CVertexArrayObject& object, PrimitiveType primitive);
    void drawRange(CVertexArrayObject& object, PrimitiveType primitive, int first, int count);
    void drawInstanced(CVertexArrayObject& object, PrimitiveType primitive, int instances);
    void drawRangeInstanced(CVertexArrayObject& object, PrimitiveType primitive, int first, int count,
                            int instances);

    // Binding through the cache (a buffer without a GL name is never bound).
    void bindArrayBuffer(CVertexBuffer* buffer);
    void bindElementBuffer(CIndexBuffer* buffer);
    void forgetArrayBuffer(CVertexBuffer* buffer);
    void forgetElementBuffer(CIndexBuffer* buffer);

private:
    void apply(CVertexArrayObject& object);
    CDevice* device_ = nullptr;

    float lineWidth_ = 1.0f;
    int maxAttributes_ = 0;
    CVertexBuffer* arrayBuffer_ = nullptr;
    CIndexBuffer* elementBuffer_ = nullptr;
    CVertexArrayObject* applied_ = nullptr;
};

}  // namespace HM::Graphics
