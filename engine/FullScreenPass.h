// Drawing one full-screen pass: a program over the engine's unit quad into a target texture.
// Every pass helper skips an empty cache entry (no program): it touches neither the target nor
// any state, and reports false so that the caller can keep its previous picture.
#pragma once

#include "graphics/Graphics.h"

namespace engine {

// Draws the unit quad as a triangle strip with the program. False (nothing drawn) for an empty
// entry or a missing quad.
bool drawQuad(HM::Graphics::IDevice& device, HM::Graphics::IShaderProgram* program,
              HM::Graphics::IVertexArrayObject* quad);

// One pass into `target`: attach it to colour attachment 0, bind, clear colour, viewport of its
// size, input on unit 0, "uInvTextureDimensions" and "uTextureDimensions", draw. False, with
// nothing done, for an empty entry or a missing target.
bool runFullScreenPass(HM::Graphics::IDevice& device, HM::Graphics::IFramebuffer& framebuffers,
                       HM::Graphics::ITexture& textures, HM::Graphics::IShaderProgram* program,
                       HM::Graphics::IVertexArrayObject* quad, HM::Graphics::IFramebufferObject* framebuffer,
                       HM::Graphics::ITexture2D* input, const CVector2<float>& inverseDimensions,
                       const CVector2<float>& dimensions, HM::Graphics::ITexture2D* target);

}  // namespace engine
