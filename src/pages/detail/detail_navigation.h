#pragma once

// The navigator moves of a detail page: pushing a route after removing the pages above the
// nearest one that passes a route test, and the item-id router's page over a navigator. UI
// worker.

#include "runtime/item_router.h"
#include "toolkit/navigator.h"

#include <QPointer>

#include <any>
#include <memory>

namespace quenlo::pages::detail {

// Pops pages from the top while the test removes them (and a page is left below), then pushes.
void pushRemovingWhile(toolkit::Navigator& navigator, runtime::RouteTest test, const QString& name,
                       std::any argument);

// The router's view of the navigator above `context`; does nothing once that is gone.
class NavigatorRoutePage : public runtime::ItemRoutePage {
public:
    explicit NavigatorRoutePage(QWidget* context) : m_context(context) {}
    void pushRoute(const runtime::ItemRoute& route) override;
    void popWhile(runtime::RouteTest test) override;
    void showToast(const QString& text) override;
    QString uiText(const QString& key, const QString& fallback) const override;

private:
    QPointer<QWidget> m_context;
};

}  // namespace quenlo::pages::detail
