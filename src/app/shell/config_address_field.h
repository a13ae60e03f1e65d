#pragma once

#include "runtime/config_address_history.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace quenlo::app {

// The configuration address field: a line prefilled with the current address (its password
// masked) and, while it has focus, one dropdown under it on the window's overlay listing the
// addresses used before (each with a remove button). Submitting the line or tapping an address
// stores it as `api_url`, remembers it and starts the app over from the splash page. The list's
// buttons take the keyboard (Tab from the line, Return or Space to press them). The dropdown goes
// when the focus leaves both the line and the list, or when the field goes away. UI thread;
// `history` is shared with the calls still writing when the field goes.
class ConfigAddressField : public QWidget {
    Q_OBJECT
public:
    struct Decoration {
        QString label;
        QString hint;
        QColor removeColor{};  // the theme's error colour for the remove buttons
    };
    ConfigAddressField(std::shared_ptr<runtime::ConfigAddressHistory> history,
                       Decoration decoration, QWidget* parent = nullptr);
    ~ConfigAddressField() override;

    QLineEdit* lineEdit() const { return m_edit; }
    // The dropdown on the overlay, null while none is shown.
    QWidget* dropdown() const { return m_dropdown; }
    const runtime::ConfigAddressHistory& history() const { return *m_history; }
    // Resolves once the history has been read after creation.
    bool historyLoaded() const { return m_loaded; }

    // Applies an address (the submit action and a tap in the list).
    void applyAddress(const QString& address);
    // A tap on an address of the list: closes the dialog on top, then applies it.
    void selectAddress(const QString& address);
    void removeAddress(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<void> loadHistory(QPointer<ConfigAddressField> field);
    static QCoro::Task<void> apply(std::shared_ptr<runtime::ConfigAddressHistory> history,
                                   QPointer<ConfigAddressField> field, QPointer<QWidget> navigator,
                                   QString address);
    void showDropdown();
    void removeDropdown();
    void rebuildDropdown();
    void linkTabOrder();

    std::shared_ptr<runtime::ConfigAddressHistory> m_history;
    QLineEdit* m_edit;
    QPointer<QWidget> m_dropdown;
    QString m_current;  // the stored address, unmasked
    QColor m_removeColor;
    bool m_loaded = false;
    bool m_rebuilding = false;  // while the list moves the focus out of the rows it replaces
};

}  // namespace quenlo::app
