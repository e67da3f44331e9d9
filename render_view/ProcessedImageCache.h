// The container's cached rendering of the current picture, for sharing and transitions. A cached
// picture is handed out only while nothing that changes the drawing has been submitted to the
// engine since it was rendered (the render view's content generation), so a parameter, picture,
// face or mode change never leaves a stale picture behind, whether or not it redrew. The cache is
// read and written under its own lock, never from the renderer queue.
#pragma once

#include <cstdint>
#include <mutex>

#include "media/Image.h"

namespace render_view {

class GraphicsView;

class ProcessedImageCache {
public:
    // The current picture as rendered now: the cached one when still current, else a new render
    // (null when the engine has no picture).
    media::ImageRef image(GraphicsView& view);
    void clear();
    // How many renders the cache asked for (tests).
    int renderCount() const { return renders_; }

private:
    std::mutex mutex_;
    media::ImageRef image_;
    std::uint64_t generation_ = 0;
    int renders_ = 0;
};

}  // namespace render_view
