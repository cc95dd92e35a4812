// SPDX-License-Identifier: MIT

#include "testsupport/PixmanReference.h"

#include <cstdlib>
#include <pixman.h>

namespace ravlo::test {

// Wraps two pixman images around the caller's pixel buffers and shrinks one into the other. The
// constructor does all the setup once, putting scale, filter and edge handling on the source
// image, so run only composites and can be repeated. Images owns the pixman handles but not the
// pixels, and its destructor accepts handles that were never created.
struct PixmanDownscale::Images {
    pixman_image_t* source = nullptr;
    pixman_image_t* target = nullptr;
    int targetWidth = 0;
    int targetHeight = 0;

    ~Images() {
        if (source != nullptr) {
            pixman_image_unref(source);
        }
        if (target != nullptr) {
            pixman_image_unref(target);
        }
    }
};

PixmanDownscale::PixmanDownscale(std::uint32_t* source, int sourceWidth, int sourceHeight,
                                 std::uint32_t* target, int factor)
    : images_(std::make_unique<Images>()) {
    // Rounds down: 101 pixels at factor 4 give 25, and the last source column lies outside the
    // area the target maps to.
    images_->targetWidth = sourceWidth / factor;
    images_->targetHeight = sourceHeight / factor;
    images_->source = pixman_image_create_bits(PIXMAN_a8r8g8b8, sourceWidth, sourceHeight, source,
                                               sourceWidth * 4);
    images_->target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, images_->targetWidth, images_->targetHeight,
                                 target, images_->targetWidth * 4);
    pixman_transform_t scale;
    // The transform maps target positions to source positions, so shrinking by 4 takes a scale of
    // 4, not 1/4.
    pixman_transform_init_scale(&scale, pixman_int_to_fixed(factor), pixman_int_to_fixed(factor));
    pixman_image_set_transform(images_->source, &scale);
    int count = 0;
    // The two 4s are bits of sub-pixel position per axis, giving 16 phases each.
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &count, pixman_int_to_fixed(factor), pixman_int_to_fixed(factor), PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_LANCZOS3, 4, 4);
    // pixman keeps a copy of the filter's parameters.
    pixman_image_set_filter(images_->source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
    std::free(params);
    // Near the border the kernel reaches outside the picture; repeating the edge pixels keeps
    // transparent black from being mixed in.
    pixman_image_set_repeat(images_->source, PIXMAN_REPEAT_PAD);
}

// Defined here because unique_ptr needs the complete Images type to delete it.
PixmanDownscale::~PixmanDownscale() = default;

void PixmanDownscale::run(Op op) {
    pixman_image_composite32(op == Op::over ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, images_->source,
                             nullptr, images_->target, 0, 0, 0, 0, 0, 0, images_->targetWidth,
                             images_->targetHeight);
}

void premultiply(std::uint32_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = pixels[i];
        const std::uint32_t a = p >> 24;
        auto channel = [&](int shift) {
            // Adding 127 before dividing rounds to nearest: 200 at alpha 128 gives 25727 / 255 =
            // 100.
            return ((((p >> shift) & 0xFF) * a + 127) / 255) << shift;
        };
        pixels[i] = (a << 24) | channel(16) | channel(8) | channel(0);
    }
}

} // namespace ravlo::test
