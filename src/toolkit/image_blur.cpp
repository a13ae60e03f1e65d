#include "toolkit/image_blur.h"

#include <algorithm>
#include <cmath>

namespace quenlo::toolkit {

namespace {

// One pass along rows (horizontal) or columns, from `from` into `to`, both premultiplied ARGB32
// of the same size.
void blurPass(const QImage& from, QImage& to, const std::vector<float>& kernel, bool horizontal) {
    const int radius = int(kernel.size() / 2);
    const int w = from.width();
    const int h = from.height();
    const int length = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    std::vector<QRgb> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = horizontal
                                       ? reinterpret_cast<const QRgb*>(from.constScanLine(l))[i]
                                       : reinterpret_cast<const QRgb*>(from.constScanLine(i))[l];
        for (int i = 0; i < length; ++i) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                const QRgb p = line[std::size_t(std::clamp(i + k, 0, length - 1))];
                const float weight = kernel[std::size_t(k + radius)];
                a += weight * float(qAlpha(p));
                r += weight * float(qRed(p));
                g += weight * float(qGreen(p));
                b += weight * float(qBlue(p));
            }
            const auto channel = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const QRgb out = qRgba(channel(r), channel(g), channel(b), channel(a));
            if (horizontal)
                reinterpret_cast<QRgb*>(to.scanLine(l))[i] = out;
            else
                reinterpret_cast<QRgb*>(to.scanLine(i))[l] = out;
        }
    }
}

}  // namespace

std::vector<float> gaussianKernel(double sigma) {
    if (sigma <= 0) return {};
    const int radius = int(std::ceil(3 * sigma));
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) {
        const double v = std::exp(-(k * k) / (2 * sigma * sigma));
        kernel[std::size_t(k + radius)] = float(v);
        sum += v;
    }
    for (float& v : kernel) v = float(v / sum);
    return kernel;
}

QImage gaussianBlur(const QImage& image, double sigma) {
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull() || sigma <= 0) return source;
    const std::vector<float> kernel = gaussianKernel(sigma);
    QImage across(source.size(), QImage::Format_ARGB32_Premultiplied);
    blurPass(source, across, kernel, true);
    blurPass(across, source, kernel, false);
    return source;
}

}  // namespace quenlo::toolkit
