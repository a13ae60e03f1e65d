#include "pages/player/first_context_recorder.h"

#include <map>

namespace quenlo::pages::player {

namespace {

// The first context of every video picture that is still there, made at first use.
std::map<const QObject*, BuildContext>& firstContextByVideoView() {
    static std::map<const QObject*, BuildContext> contexts;
    return contexts;
}

}  // namespace

FirstContextRecorder::FirstContextRecorder(const QObject* owner,
                                           toolkit::ValueNotifier<BuildContext>& context)
    : m_owner(owner), m_context(context) {}

FirstContextRecorder::~FirstContextRecorder() {
    // The key is the picture's address: a later picture at the same address must not find this
    // one's context.
    firstContextByVideoView().erase(m_owner);
}

void FirstContextRecorder::build(QWidget* current) {
    if (!m_context.value().isNull()) return;
    m_context.setValue(BuildContext(current));
    firstContextByVideoView().try_emplace(m_owner, current);
}

void FirstContextRecorder::restoreFirstContext() {
    m_context.setValue(BuildContext(firstContextOf(m_owner)));
}

QWidget* FirstContextRecorder::firstContextOf(const QObject* owner) {
    const auto& contexts = firstContextByVideoView();
    const auto it = contexts.find(owner);
    return it == contexts.end() ? nullptr : it->second.data();
}

}  // namespace quenlo::pages::player
