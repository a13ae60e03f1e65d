// Encodes and decodes one ~16 MB mixed Chinese and ASCII text with our GBK codec and, in the same
// run, with glibc iconv ("GBK" <-> "UTF-16LE"), and prints the speed of each and their ratio.
// Speeds are megabytes (10^6) of GBK data per second, the best of several runs; both sides
// allocate their output inside the timed region. Exits non-zero when the outputs differ.

#include "codec/gbk_decoder.h"
#include "codec/gbk_encoder.h"

#include <QByteArray>
#include <QString>

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace {

using quenlo::codec::GbkDecoder;
using quenlo::codec::GbkEncoder;

constexpr qsizetype kTargetBytes = 16 * 1000 * 1000;
constexpr int kRuns = 7;

// Running text: Chinese runs from the level-1 hanzi of GB 2312 (B0A1-D7F9) with Chinese
// punctuation, and ASCII runs of words, digits and spaces, both of varying length.
QString makeText() {
    std::mt19937 random(936);
    QByteArray hanzi;
    for (int lead = 0xB0; lead <= 0xD7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            if (lead != 0xD7 || trail <= 0xF9) hanzi.append(char(lead)).append(char(trail));
    const QString han = GbkDecoder().decodeGbk(hanzi);
    const QString punctuation = QStringLiteral("，。、；：？！“”（）《》");
    const char* const words[] = {"the",  "GBK", "codec",      "http://example.com/a?b=1",
                                 "2024", "mpv", "index.html", "Qt6",
                                 "page", "42",  "\n"};
    QString text;
    qsizetype gbkBytes = 0;
    while (gbkBytes < kTargetBytes) {
        const int hanRun = 2 + int(random() % 30);
        for (int i = 0; i < hanRun; ++i) {
            const bool mark = random() % 10 == 0;
            text.append(mark ? punctuation[random() % punctuation.size()]
                             : han[random() % han.size()]);
        }
        gbkBytes += 2 * hanRun;
        const int asciiRun = 1 + int(random() % 4);
        for (int i = 0; i < asciiRun; ++i) {
            const QLatin1StringView word(words[random() % std::size(words)]);
            text.append(u' ').append(word);
            gbkBytes += 1 + word.size();
        }
    }
    return text;
}

double bestSeconds(const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// One whole-input conversion with a fresh output buffer of the worst-case size, as the codec does.
QByteArray iconvConvert(iconv_t cd, const char* input, size_t size, size_t outCapacity) {
    QByteArray out(qsizetype(outCapacity), Qt::Uninitialized);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input);
    size_t inLeft = size;
    char* outPtr = out.data();
    size_t outLeft = outCapacity;
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
        std::perror("iconv");
        std::exit(1);
    }
    out.truncate(qsizetype(outCapacity - outLeft));
    return out;
}

void report(const char* direction, double megabytes, double ours, double theirs) {
    std::printf("%-7s quenlo %8.1f MB/s   iconv %8.1f MB/s   ratio %.2fx\n", direction,
                megabytes / ours, megabytes / theirs, theirs / ours);
}

}  // namespace

int main() {
    const QString text = makeText();
    const GbkEncoder& encoder = GbkEncoder::shared();
    const QByteArray gbk = encoder.encodeGbk(text);
    const double megabytes = double(gbk.size()) / 1e6;
    std::printf("input: %lld UTF-16 code units, %.1f MB of GBK (best of %d runs)\n",
                static_cast<long long>(text.size()), megabytes, kRuns);

    iconv_t toGbk = iconv_open("GBK", "UTF-16LE");
    iconv_t fromGbk = iconv_open("UTF-16LE", "GBK");
    if (toGbk == iconv_t(-1) || fromGbk == iconv_t(-1)) {
        std::perror("iconv_open GBK");
        return 1;
    }
    const auto* utf16 = reinterpret_cast<const char*>(text.utf16());
    const size_t utf16Bytes = size_t(text.size()) * 2;

    // Both sides must agree before their speeds mean anything.
    const QByteArray iconvGbk = iconvConvert(toGbk, utf16, utf16Bytes, utf16Bytes);
    const QByteArray iconvUtf16 =
        iconvConvert(fromGbk, gbk.constData(), size_t(gbk.size()), size_t(gbk.size()) * 2);
    const QString decoded = GbkDecoder().decodeGbk(gbk);
    if (iconvGbk != gbk || decoded != text ||
        iconvUtf16 != QByteArray(utf16, qsizetype(utf16Bytes))) {
        std::fprintf(stderr, "gbk_bench: quenlo and iconv disagree on the input\n");
        return 1;
    }

    qsizetype sink = 0;
    const double encodeOurs = bestSeconds([&] { sink += encoder.encodeGbk(text).size(); });
    const double encodeIconv =
        bestSeconds([&] { sink += iconvConvert(toGbk, utf16, utf16Bytes, utf16Bytes).size(); });
    const double decodeOurs = bestSeconds([&] { sink += GbkDecoder().decodeGbk(gbk).size(); });
    const double decodeIconv = bestSeconds([&] {
        sink += iconvConvert(fromGbk, gbk.constData(), size_t(gbk.size()), size_t(gbk.size()) * 2)
                    .size();
    });
    iconv_close(toGbk);
    iconv_close(fromGbk);

    report("encode", megabytes, encodeOurs, encodeIconv);
    report("decode", megabytes, decodeOurs, decodeIconv);
    std::printf(
        "goal: at least 1.0x iconv both ways: %s\n",
        encodeIconv / encodeOurs >= 1.0 && decodeIconv / decodeOurs >= 1.0 ? "met" : "not met");
    return sink > 0 ? 0 : 1;
}
