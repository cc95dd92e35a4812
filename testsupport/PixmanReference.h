// SPDX-License-Identifier: MIT

#pragma once

// pixman's separable-convolution Lanczos-3, shrinking a picture by a whole
// factor: an independent implementation of the kernel resampler's job, which
// a test compares the resampler's pixels with and a benchmark its speed.
// pixman integrates the kernel over each source pixel instead of sampling it
// at the pixel's centre, quantises positions to 16 sub-pixel phases and its
// weights to 16.16 fixed point, so its pixels differ from an exact
// Lanczos-3 by a few levels at hard edges.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ravlo::test {

class PixmanDownscale {
public:
    // How the shrunk picture lands on the target: replacing its pixels, or
    // blended over them.
    enum class Op { replace, over };

    // source and target are a8r8g8b8 pixels, row after row without gaps,
    // premultiplied as pixman takes them; target is sourceWidth / factor by
    // sourceHeight / factor. Both stay the caller's and must outlive this.
    PixmanDownscale(std::uint32_t* source, int sourceWidth, int sourceHeight, std::uint32_t* target,
                    int factor);
    ~PixmanDownscale();
    PixmanDownscale(const PixmanDownscale&) = delete;
    PixmanDownscale& operator=(const PixmanDownscale&) = delete;

    void run(Op op);

private:
    struct Images;
    std::unique_ptr<Images> images_;
};

// Turns straight-alpha pixels into the premultiplied ones pixman takes,
// rounding to the nearest level.
void premultiply(std::uint32_t* pixels, std::size_t count);

} // namespace ravlo::test
