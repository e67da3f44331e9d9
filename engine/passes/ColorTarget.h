// The target of the colour passes: a texture on colour attachment 0 of a framebuffer object, drawn
// over the whole texture.
#pragma once

#include "graphics/Graphics.h"

namespace engine::passes {

// The layer loop has just cleared the layer picture to the layer's background (or transparent
// black). A further clear to the device's opaque clear colour would paint opaque black outside a
// face placement, so the colour passes draw over the loop's clear instead.
constexpr bool kKeepLayerBackground = false;

// Attaches the texture to the framebuffer object's colour attachment 0, binds it, optionally
// clears colour, and sets the viewport to the texture's size.
inline void drawInto(HM::Graphics::IDevice& device, HM::Graphics::IFramebufferObject* framebuffer,
                     HM::Graphics::ITexture2D* texture, bool clear) {
    framebuffer->attachTexture(HM::Graphics::AttachmentPoint::COLOR_ATTACHMENT0, texture);
    device.framebuffer()->bind(framebuffer);
    if (clear) device.clear(true, false);
    device.setViewport(0, 0, texture->width(), texture->height());
}

}  // namespace engine::passes
