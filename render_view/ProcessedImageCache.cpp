#include "render_view/ProcessedImageCache.h"

#include "render_view/GraphicsView.h"

namespace render_view {

media::ImageRef ProcessedImageCache::image(GraphicsView& view) {
    std::lock_guard lock(mutex_);
    // The generation is read before the render is submitted: every change counted up to here is
    // queued ahead of the render, so the picture shows at least those changes.
    const std::uint64_t generation = view.renderer().contentGeneration();
    if (image_ && generation_ == generation) return image_;
    ++renders_;
    image_ = view.drawCurrentImageToImage(true);
    generation_ = generation;
    return image_;
}

void ProcessedImageCache::clear() {
    std::lock_guard lock(mutex_);
    image_.reset();
}

}  // namespace render_view
