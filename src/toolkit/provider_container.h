#pragma once

#include "toolkit/value_notifier.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace quenlo::toolkit {

// A named piece of shared page state: the id it is found by and how its notifier is made on
// first use. N is a ChangeNotifier (often a ValueNotifier<T>).
template <class N>
struct Provider {
    QString id;
    std::function<std::unique_ptr<N>()> create;
};

// A provider whose notifier is a ValueNotifier<T> starting at the value `initial` returns.
template <class T>
Provider<ValueNotifier<T>> valueProvider(QString id, std::function<T()> initial) {
    return {std::move(id), [initial = std::move(initial)] {
                return std::make_unique<ValueNotifier<T>>(initial());
            }};
}

// Holds the notifiers of providers by id, made on first read and kept for the container's life.
// Watching a provider is connecting to its notifier's change. The start-up code makes one for the
// app; a test makes its own. UI thread.
class ProviderContainer {
public:
    ProviderContainer() = default;
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // The provider's notifier, made with its create callback the first time. A second provider
    // with the same id must have the same notifier type.
    template <class N>
    N& read(const Provider<N>& provider) {
        auto it = m_entries.find(provider.id);
        if (it == m_entries.end()) {
            std::unique_ptr<N> made = provider.create();
            Q_ASSERT(made);
            it = m_entries.insert(provider.id, std::shared_ptr<ChangeNotifier>(made.release()));
        }
        N* notifier = dynamic_cast<N*>(it->get());
        Q_ASSERT(notifier != nullptr);
        return *notifier;
    }

    // Calls `onChange` on every change of the provider's notifier while `context` lives; returns
    // the notifier, made when needed.
    template <class N, class F>
    N& watch(const Provider<N>& provider, QObject* context, F&& onChange) {
        N& notifier = read(provider);
        QObject::connect(&notifier, &ChangeNotifier::changed, context, std::forward<F>(onChange));
        return notifier;
    }

    bool contains(const QString& id) const { return m_entries.contains(id); }

private:
    QHash<QString, std::shared_ptr<ChangeNotifier>> m_entries;
};

}  // namespace quenlo::toolkit
