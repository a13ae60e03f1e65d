#pragma once

#include <QImage>

#include <vector>

namespace quenlo::toolkit {

// The weights of a Gaussian of `sigma` pixels sampled at -r..r with r = ceil(3 sigma), summing
// to 1. An empty list for sigma <= 0.
std::vector<float> gaussianKernel(double sigma);

// The image blurred by a Gaussian of `sigma` pixels along both axes. Pixels beyond the edges
// repeat the edge pixel, so a picture's border does not darken. The result is premultiplied
// ARGB32; sigma <= 0 or a null image give the image converted as it is.
QImage gaussianBlur(const QImage& image, double sigma);

}  // namespace quenlo::toolkit
