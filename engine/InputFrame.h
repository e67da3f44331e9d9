// One input picture for the engine: the buffer, the part of it that is drawn, the size it is
// drawn at, how it is turned and laid out, and its time.
#pragma once

#include "engine/MediaTime.h"
#include "graphics/Graphics.h"

struct InputFrame {
    MediaTime time{};
    // The buffer's size in pixels; rows are packed.
    int bufferWidth = 0;
    int bufferHeight = 0;
    // The rectangle of the buffer that is drawn.
    int cropX = 0;
    int cropY = 0;
    int cropWidth = 0;
    int cropHeight = 0;
    // The size the crop is drawn at (before the orientation turns it).
    int outputWidth = 0;
    int outputHeight = 0;
    // 0..7: up, down, left, right and their mirrored forms.
    int orientation = 0;
    // 0 RGB, 1 BGRA, 2 RGBA (8 bits a channel).
    int pixelLayout = 2;
    // The pixels (setInputPixels) or the pixel buffer (setInputPixelBuffer); each setter reads
    // only its own.
    const void* pixels = nullptr;
    HM::Graphics::PixelBufferRef pixelBuffer{};

    // The whole buffer drawn upright at its own size.
    static InputFrame whole(MediaTime time, int width, int height, int pixelLayout, const void* pixels) {
        return {.time = time,
                .bufferWidth = width,
                .bufferHeight = height,
                .cropWidth = width,
                .cropHeight = height,
                .outputWidth = width,
                .outputHeight = height,
                .pixelLayout = pixelLayout,
                .pixels = pixels};
    }
};
