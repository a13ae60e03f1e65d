// Encodes and decodes one ~16 MB mixed Chinese and ASCII text with our GBK codec and, in the same
// run, with glibc iconv ("GBK" <-> "UTF-16LE"), and prints the speed of each and their ratio.
// Speeds are megabytes (10^6) of GBK data per second, the median of alternating rounds after the
// same warm-up; both sides allocate their output inside the timed region. Goals: decoding at least
// 1.5x and encoding at least 2x iconv's speed. Exits 2 when the outputs differ.

#include "codec/gbk_decoder.h"
#include "codec/gbk_encoder.h"

#include "bench_verdicts.h"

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
constexpr int kWarmups = 1;
constexpr int kRounds = 7;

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

}  // namespace

int main() {
    using quenlo::bench::Verdicts;
    Verdicts verdicts("gbk_bench");
    const QString text = makeText();
    const GbkEncoder& encoder = GbkEncoder::shared();
    const QByteArray gbk = encoder.encodeGbk(text);
    const double megabytes = double(gbk.size()) / 1e6;
    std::printf("input: %lld UTF-16 code units, %.1f MB of GBK (median of %d alternating rounds)\n",
                static_cast<long long>(text.size()), megabytes, kRounds);

    iconv_t toGbk = iconv_open("GBK", "UTF-16LE");
    iconv_t fromGbk = iconv_open("UTF-16LE", "GBK");
    if (toGbk == iconv_t(-1) || fromGbk == iconv_t(-1))
        return verdicts.couldNotRun("iconv has no GBK conversion");
    const auto* utf16 = reinterpret_cast<const char*>(text.utf16());
    const size_t utf16Bytes = size_t(text.size()) * 2;

    // Both sides must agree before their speeds mean anything.
    const QByteArray iconvGbk = iconvConvert(toGbk, utf16, utf16Bytes, utf16Bytes);
    const QByteArray iconvUtf16 =
        iconvConvert(fromGbk, gbk.constData(), size_t(gbk.size()), size_t(gbk.size()) * 2);
    const QString decoded = GbkDecoder().decodeGbk(gbk);
    if (iconvGbk != gbk || decoded != text ||
        iconvUtf16 != QByteArray(utf16, qsizetype(utf16Bytes)))
        return verdicts.couldNotRun("quenlo and iconv disagree on the input");

    qsizetype sink = 0;
    const auto speeds = [megabytes](std::vector<double> seconds) {
        for (double& s : seconds) s = megabytes / s;
        return quenlo::bench::spreadOf(seconds);
    };
    const auto timed = [](const std::function<void()>& run) {
        return [run] { return quenlo::bench::secondsOf(run); };
    };
    const auto encode = quenlo::bench::alternate(
        kWarmups, kRounds, timed([&] { sink += encoder.encodeGbk(text).size(); }),
        timed([&] { sink += iconvConvert(toGbk, utf16, utf16Bytes, utf16Bytes).size(); }));
    const auto decode = quenlo::bench::alternate(
        kWarmups, kRounds, timed([&] { sink += GbkDecoder().decodeGbk(gbk).size(); }), timed([&] {
            sink +=
                iconvConvert(fromGbk, gbk.constData(), size_t(gbk.size()), size_t(gbk.size()) * 2)
                    .size();
        }));
    iconv_close(toGbk);
    iconv_close(fromGbk);
    if (sink <= 0) return verdicts.couldNotRun("the conversions gave nothing");

    using quenlo::bench::describe;
    const auto judge = [&](const char* name, const quenlo::bench::PairedRounds& rounds,
                           double bound) {
        const auto ours = speeds(rounds.ours);
        const auto iconv = speeds(rounds.peer);
        verdicts.ratio(name, ours.median, describe(ours, "MB/s"), iconv.median,
                       describe(iconv, "MB/s") + " iconv", Verdicts::Op::AtLeast, bound);
    };
    judge("gbk_decode", decode, 1.5);
    judge("gbk_encode", encode, 2.0);
    return verdicts.finish();
}
