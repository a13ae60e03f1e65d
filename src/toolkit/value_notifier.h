#pragma once

#include <QObject>

#include <utility>

namespace quenlo::toolkit {

// Something views can watch: emits changed() whenever its owner says it changed. UI thread.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit ChangeNotifier(QObject* parent = nullptr) : QObject(parent) {}
    // Delivered at once to every watcher. After close() nothing is delivered any more.
    void notifyListeners() {
        if (!m_closed) emit changed();
    }
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

signals:
    void changed();

private:
    bool m_closed = false;
};

// A value with change notification: setValue notifies only when the new value differs.
template <class T>
class ValueNotifier : public ChangeNotifier {
public:
    explicit ValueNotifier(T initial = T(), QObject* parent = nullptr)
        : ChangeNotifier(parent), m_value(std::move(initial)) {}
    const T& value() const { return m_value; }
    void setValue(T value) {
        if (value == m_value) return;
        m_value = std::move(value);
        notifyListeners();
    }

private:
    T m_value;
};

}  // namespace quenlo::toolkit
