#include "toolkit/image_blur.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quenlo::toolkit {

namespace {

// Four planes of floats (alpha, red, green, blue), row after row.
using Planes = std::array<std::vector<float>, 4>;

// Blurs every row of `from` (rows of `length` values, `lines` of them) and writes the result
// transposed into `to`: value i of row l lands at i * lines + l. Two calls blur both axes and
// bring the picture back into its rows, and every pass reads and writes along rows.
void blurRowsTransposed(const Planes& from, Planes& to, int length, int lines,
                        const std::vector<float>& kernel) {
    const int radius = int(kernel.size() / 2);
    std::vector<float> padded(static_cast<std::size_t>(length + 2 * radius));
    std::vector<float> sum(static_cast<std::size_t>(length));
    for (std::size_t c = 0; c < 4; ++c) {
        for (int l = 0; l < lines; ++l) {
            const float* row = from[c].data() + std::size_t(l) * std::size_t(length);
            // Beyond the ends the end values repeat.
            std::fill(padded.begin(), padded.begin() + radius, row[0]);
            std::copy(row, row + length, padded.begin() + radius);
            std::fill(padded.begin() + radius + length, padded.end(), row[length - 1]);
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (std::size_t k = 0; k < kernel.size(); ++k) {
                const float weight = kernel[k];
                const float* in = padded.data() + k;
                for (int i = 0; i < length; ++i) sum[std::size_t(i)] += weight * in[i];
            }
            float* out = to[c].data();
            for (int i = 0; i < length; ++i)
                out[std::size_t(i) * std::size_t(lines) + std::size_t(l)] = sum[std::size_t(i)];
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
    const int w = source.width();
    const int h = source.height();
    const std::size_t count = std::size_t(w) * std::size_t(h);
    Planes rows, columns;
    for (std::size_t c = 0; c < 4; ++c) {
        rows[c].resize(count);
        columns[c].resize(count);
    }
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
            rows[0][at] = float(qAlpha(line[x]));
            rows[1][at] = float(qRed(line[x]));
            rows[2][at] = float(qGreen(line[x]));
            rows[3][at] = float(qBlue(line[x]));
        }
    }
    blurRowsTransposed(rows, columns, w, h, kernel);  // columns: w rows of h values
    blurRowsTransposed(columns, rows, h, w, kernel);  // back to h rows of w values
    const auto channel = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
            line[x] = qRgba(channel(rows[1][at]), channel(rows[2][at]), channel(rows[3][at]),
                            channel(rows[0][at]));
        }
    }
    return source;
}

}  // namespace quenlo::toolkit
