// Owners of the objects a device makes. `Owned<T>` holds one texture, framebuffer object, vertex
// buffer or vertex-array object and gives it back to the current device when it is reset, given a
// new object, or destroyed, so whoever holds the owner holds the GL name, and dropping the holder
// (a record reset as a whole, a vector cleared, an engine destroyed) leaves no name behind.
// Owners are moved, never copied. They read as the pointer they hold (`->`, comparison with
// null, passing to a function that takes the pointer), so passes use them as plain objects.
//
// Every device object lives on the renderer thread, whose device is current there: the owner
// releases through that device. With no device current nothing can be released; the object is
// then left as it is (the context that made it is gone or not ours).
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "graphics/Graphics.h"

namespace HM::Graphics {

// How each kind of object goes back to the current device.
template <class T>
struct DeviceRelease;

template <>
struct DeviceRelease<ITexture2D> {
    static void release(ITexture2D* texture) {
        if (IDevice* device = currentDevice()) device->texture()->destroyTexture(texture);
    }
};

template <>
struct DeviceRelease<IFramebufferObject> {
    static void release(IFramebufferObject* object) {
        if (IDevice* device = currentDevice()) device->framebuffer()->destroyFramebufferObject(object);
    }
};

template <>
struct DeviceRelease<IVertexBuffer> {
    static void release(IVertexBuffer* buffer) {
        if (IDevice* device = currentDevice()) device->vertexArray()->destroyVertexBuffer(buffer);
    }
};

template <>
struct DeviceRelease<IVertexArrayObject> {
    static void release(IVertexArrayObject* object) {
        if (IDevice* device = currentDevice()) device->vertexArray()->destroyVertexArrayObject(object);
    }
};

template <class T>
class Owned {
public:
    Owned() = default;
    Owned(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): "no object" reads as null
    explicit Owned(T* object) : object_(object) {}
    ~Owned() { reset(); }

    Owned(Owned&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    Owned& operator=(std::nullptr_t) {
        reset();
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    // Releases the held object (if any) and takes `object`.
    void reset(T* object = nullptr) {
        T* old = std::exchange(object_, object);
        if (old != nullptr && old != object) DeviceRelease<T>::release(old);
    }
    // Gives the object up without releasing it.
    [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    operator T*() const { return object_; }  // NOLINT(google-explicit-constructor)

private:
    T* object_ = nullptr;
};

// The objects an array of owners holds, for the passes that take plain pointers.
template <class T, std::size_t N>
std::array<T*, N> pointers(const std::array<Owned<T>, N>& owners) {
    std::array<T*, N> objects{};
    for (std::size_t i = 0; i < N; ++i) objects[i] = owners[i].get();
    return objects;
}
template <class T>
std::vector<T*> pointers(const std::vector<Owned<T>>& owners) {
    std::vector<T*> objects;
    objects.reserve(owners.size());
    for (const Owned<T>& owner : owners) objects.push_back(owner.get());
    return objects;
}

using OwnedTexture = Owned<ITexture2D>;
using OwnedFramebuffer = Owned<IFramebufferObject>;
using OwnedVertexBuffer = Owned<IVertexBuffer>;
using OwnedVertexArray = Owned<IVertexArrayObject>;

}  // namespace HM::Graphics
