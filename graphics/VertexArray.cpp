#include "graphics/VertexArray.h"
#include "graphics/Device.h"

#include "platform/gl/GL.h"

#include <algorithm>
#include <cstring>

namespace HM::Graphics {

// ---------------------------------------------------------------------------------------------
// CVertexBuffer

CVertexBuffer::CVertexBuffer(CVertexArray& owner, bool isStatic, int vertexCount, int stride,
                             const void* data)
    : owner_(owner), vertexCount_(vertexCount), stride_(stride), static_(isStatic) {
    gl::GenBuffers(1, &name_);
    owner_.bindArrayBuffer(this);
    const std::size_t size = byteSize(vertexCount_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr,
                   isStatic ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
    if (data && size != 0) {
        void* memory =
            gl::MapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), GL_MAP_WRITE_BIT);
        if (memory) std::memcpy(memory, data, size);
        gl::UnmapBuffer(GL_ARRAY_BUFFER);
    }
}

CVertexBuffer::~CVertexBuffer() {
    owner_.forgetArrayBuffer(this);
    if (name_) gl::DeleteBuffers(1, &name_);
}

std::size_t CVertexBuffer::byteSize(int vertexCount) const {
    if (vertexCount <= 0 || stride_ <= 0) return 0;
    return static_cast<std::size_t>(vertexCount) * static_cast<std::size_t>(stride_);
}

void* CVertexBuffer::map() {
    if (!name_ || mapped_ || static_) return nullptr;
    owner_.bindArrayBuffer(this);
    mapped_ = gl::MapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(byteSize(vertexCount_)),
                                 GL_MAP_WRITE_BIT);
    return mapped_;
}

bool CVertexBuffer::write(int firstVertex, int vertexCount, const void* data) {
    if (!mapped_ || !data || firstVertex < 0 || vertexCount < 0) return false;
    if (static_cast<long long>(firstVertex) + vertexCount > vertexCount_) return false;
    std::memcpy(static_cast<std::uint8_t*>(mapped_) + byteSize(firstVertex), data, byteSize(vertexCount));
    return true;
}

bool CVertexBuffer::unmap() {
    if (!mapped_) return false;
    mapped_ = nullptr;
    gl::UnmapBuffer(GL_ARRAY_BUFFER);
    return true;
}

bool CVertexBuffer::reset(int vertexCount, const void* data) {
    if (!data || vertexCount <= 0 || static_) return false;
    vertexCount_ = vertexCount;
    owner_.bindArrayBuffer(this);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(byteSize(vertexCount_)), nullptr,
                   GL_DYNAMIC_DRAW);
    if (!map()) return false;
    bool written = write(0, vertexCount, data);
    unmap();
    return written;
}

// ---------------------------------------------------------------------------------------------
// CIndexBuffer

CIndexBuffer::CIndexBuffer(CVertexArray& owner, int indexCount, const std::uint16_t* data)
    : owner_(owner), indexCount_(indexCount) {
    gl::GenBuffers(1, &name_);
    owner_.bindElementBuffer(this);
    if (data && indexCount_ > 0)
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount_) * 2, data,
                       GL_STATIC_DRAW);
}

CIndexBuffer::~CIndexBuffer() {
    owner_.forgetElementBuffer(this);
    if (name_) gl::DeleteBuffers(1, &name_);
}

// ---------------------------------------------------------------------------------------------
// CVertexArrayObject

CVertexArrayObject::CVertexArrayObject(int attributeCount)
    : attributes_(static_cast<std::size_t>(std::clamp(attributeCount, 0, 32))) {}

bool CVertexArrayObject::setAttribute(IVertexBuffer* buffer, int index, int componentCount,
                                      VertexComponentType type, bool normalized, std::int64_t stride,
                                      std::int64_t offset) {
    return setAttribute(buffer, index, componentCount, type, normalized, stride, offset, 0);
}

bool CVertexArrayObject::setAttribute(IVertexBuffer* buffer, int index, int componentCount,
                                      VertexComponentType type, bool normalized, std::int64_t stride,
                                      std::int64_t offset, int divisor) {
    auto* b = static_cast<CVertexBuffer*>(buffer);
    if (!b || index < 0 || static_cast<std::size_t>(index) >= attributes_.size()) return false;
    if (vertexCount_ != 0 && b->vertexCount() != vertexCount_) return false;
    if (vertexCount_ == 0) vertexCount_ = b->vertexCount();
    attributes_[static_cast<std::size_t>(index)] =
        Entry{b, componentCount, divisor, glConstant(type), normalized, stride, offset};
    enabled_ |= 1u << index;
    changes_ |= 1;
    return true;
}

void CVertexArrayObject::disableAttribute(int index) {
    if (index < 0 || index >= 32) return;
    enabled_ &= ~(1u << index);
    changes_ |= 1;
}

void CVertexArrayObject::setIndexBuffer(IIndexBuffer* buffer) {
    indexBuffer_ = static_cast<CIndexBuffer*>(buffer);
    changes_ |= 2;
}

// ---------------------------------------------------------------------------------------------
// CVertexArray

void CVertexArray::queryLimits() {
    GLint attributes = 0;
    gl::GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    maxAttributes_ = attributes;
}

IVertexBuffer* CVertexArray::createVertexBuffer(bool isStatic, int vertexCount, int stride,
                                                const void* data) {
    return new CVertexBuffer(*this, isStatic, vertexCount, stride, data);
}

void CVertexArray::destroyVertexBuffer(IVertexBuffer* buffer) {
    delete buffer;
}

IIndexBuffer* CVertexArray::createIndexBuffer(int indexCount, const std::uint16_t* data) {
    return new CIndexBuffer(*this, indexCount, data);
}

void CVertexArray::destroyIndexBuffer(IIndexBuffer* buffer) {
    delete buffer;
}

IVertexArrayObject* CVertexArray::createVertexArrayObject() {
    return new CVertexArrayObject(maxAttributes_);
}

void CVertexArray::destroyVertexArrayObject(IVertexArrayObject* object) {
    if (object && object == applied_) applied_ = nullptr;
    if (object && device_ != nullptr) device_->forgetCoveringQuad(object);
    delete object;
}

void CVertexArray::setLineWidth(float width) {
    if (!(width > 0.0f) || width == lineWidth_) return;
    gl::LineWidth(width);
    lineWidth_ = width;
}

void CVertexArray::bindArrayBuffer(CVertexBuffer* buffer) {
    if (!buffer || !buffer->glName() || buffer == arrayBuffer_) return;
    gl::BindBuffer(GL_ARRAY_BUFFER, buffer->glName());
    arrayBuffer_ = buffer;
}

void CVertexArray::bindElementBuffer(CIndexBuffer* buffer) {
    if (!buffer || !buffer->glName() || buffer == elementBuffer_) return;
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->glName());
    elementBuffer_ = buffer;
}

void CVertexArray::forgetArrayBuffer(CVertexBuffer* buffer) {
    if (buffer != arrayBuffer_) return;
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    arrayBuffer_ = nullptr;
}

void CVertexArray::forgetElementBuffer(CIndexBuffer* buffer) {
    if (buffer != elementBuffer_) return;
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    elementBuffer_ = nullptr;
}

void CVertexArray::apply(CVertexArrayObject& object) {
    const bool other = &object != applied_;
    if (!other && object.changes_ == 0) return;
    if (other || (object.changes_ & 1)) {
        for (std::size_t i = 0; i < object.attributes_.size(); ++i) {
            if (!(object.enabled_ & (1u << i))) continue;
            const auto& entry = object.attributes_[i];
            bindArrayBuffer(entry.buffer);
            gl::VertexAttribPointer(static_cast<GLuint>(i), entry.componentCount, entry.type,
                                    entry.normalized ? GL_TRUE : GL_FALSE, static_cast<GLsizei>(entry.stride),
                                    reinterpret_cast<const void*>(static_cast<std::intptr_t>(entry.offset)));
            gl::VertexAttribDivisor(static_cast<GLuint>(i), static_cast<GLuint>(entry.divisor));
        }
    }
    if (other || (object.changes_ & 2)) {
        if (object.indexBuffer_) {
            bindElementBuffer(object.indexBuffer_);
        } else if (elementBuffer_) {
            gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            elementBuffer_ = nullptr;
        }
    }
    object.changes_ = 0;
    applied_ = &object;
}

void CVertexArray::draw(CVertexArrayObject& object, PrimitiveType primitive) {
    apply(object);
    if (object.indexBuffer_)
        gl::DrawElements(glConstant(primitive), object.indexBuffer_->indexCount(), GL_UNSIGNED_SHORT,
                         nullptr);
    else if (object.vertexCount_ != 0)
        gl::DrawArrays(glConstant(primitive), 0, object.vertexCount_);
}

void CVertexArray::drawRange(CVertexArrayObject& object, PrimitiveType primitive, int first, int count) {
    apply(object);
    if (object.indexBuffer_)
        gl::DrawElements(glConstant(primitive), count, GL_UNSIGNED_SHORT,
                         reinterpret_cast<const void*>(static_cast<std::intptr_t>(first) * 2));
    else if (first >= 0 && count > 0)
        gl::DrawArrays(glConstant(primitive), first, count);
}

void CVertexArray::drawInstanced(CVertexArrayObject& object, PrimitiveType primitive, int instances) {
    apply(object);
    if (object.indexBuffer_)
        gl::DrawElementsInstanced(glConstant(primitive), object.indexBuffer_->indexCount(), GL_UNSIGNED_SHORT,
                                  nullptr, instances);
    else if (object.vertexCount_ != 0)
        gl::DrawArraysInstanced(glConstant(primitive), 0, object.vertexCount_, instances);
}

void CVertexArray::drawRangeInstanced(CVertexArrayObject& object, PrimitiveType primitive, int first,
                                      int count, int instances) {
    apply(object);
    if (object.indexBuffer_)
        gl::DrawElementsInstanced(glConstant(primitive), count, GL_UNSIGNED_SHORT,
                                  reinterpret_cast<const void*>(static_cast<std::intptr_t>(first) * 2),
                                  instances);
    else if (first >= 0 && count > 0)
        gl::DrawArraysInstanced(glConstant(primitive), first, count, instances);
}

}  // namespace HM::Graphics
