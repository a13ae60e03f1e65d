#include "server/js_regexp.h"

#include "server/server_error.h"

#include <quickjs.h>

#include <stdexcept>
extern "C" {
#include <libregexp.h>
}

namespace quenlo::server {

// libregexp reaches its memory and stack checks through a JSContext; a bare runtime with a raw
// context (no intrinsics) serves every expression of one thread. Expressions keep it alive, so it
// outlives the last one even at thread exit.
struct JsRegExp::Engine {
    JSRuntime* runtime = nullptr;
    JSContext* context = nullptr;

    Engine() : runtime(JS_NewRuntime()), context(JS_NewContextRaw(runtime)) {}
    ~Engine() {
        JS_FreeContext(context);
        JS_FreeRuntime(runtime);
    }
    static std::shared_ptr<Engine> forThisThread() {
        thread_local std::weak_ptr<Engine> current;
        auto engine = current.lock();
        if (!engine) {
            engine = std::make_shared<Engine>();
            current = engine;
        }
        return engine;
    }
};

JsRegExp::JsRegExp(const QString& source) : m_engine(Engine::forThisThread()) {
    const QByteArray utf8 = source.toUtf8();
    char error[128] = {};
    int length = 0;
    JS_UpdateStackTop(m_engine->runtime);
    m_bytecode = lre_compile(&length, error, sizeof error, utf8.constData(), size_t(utf8.size()), 0,
                             m_engine->context);
    if (!m_bytecode)
        throw FormatError(QStringLiteral("Invalid regular expression /%1/: %2")
                              .arg(source, QString::fromUtf8(error)));
}

JsRegExp::~JsRegExp() {
    if (m_bytecode) js_free_rt(m_engine->runtime, m_bytecode);
}

int JsRegExp::groupCount() const {
    return lre_get_capture_count(m_bytecode) - 1;
}

std::optional<std::vector<std::optional<QString>>> JsRegExp::firstMatch(const QString& subject,
                                                                        qsizetype start) const {
    const int slotCount = lre_get_capture_count(m_bytecode) * 2;
    std::vector<uint8_t*> capture(size_t(slotCount), nullptr);
    const auto* text = reinterpret_cast<const uint8_t*>(subject.utf16());
    JS_UpdateStackTop(m_engine->runtime);
    // 1: the subject is 16-bit code units.
    m_lastSpan.reset();
    const int rc = lre_exec(capture.data(), m_bytecode, text, int(start), int(subject.size()), 1,
                            m_engine->context);
    if (rc < 0) throw std::runtime_error("regular expression match ran out of memory or stack");
    if (rc != 1) return std::nullopt;
    std::vector<std::optional<QString>> groups;
    for (int i = 0; i < slotCount; i += 2) {
        if (!capture[size_t(i)] || !capture[size_t(i) + 1]) {
            groups.emplace_back();
            continue;
        }
        const qsizetype begin = (capture[size_t(i)] - text) / 2;
        const qsizetype end = (capture[size_t(i) + 1] - text) / 2;
        if (i == 0) m_lastSpan = Span{begin, end};
        groups.emplace_back(subject.mid(begin, end - begin));
    }
    return groups;
}

}  // namespace quenlo::server
