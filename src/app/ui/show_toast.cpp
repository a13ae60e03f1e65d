/*
 * Finds the toast host for a widget and gives it the text with options coloured from that widget's
 * palette; without a host, the text goes to the debug log instead.
 */
#include "app/ui/show_toast.h"

#include "base/app_log.h"
#include "toolkit/toast_host.h"

namespace quenlo::app {

QLabel* showToast(const QString& text, const QWidget* context) {
    toolkit::ToastHost* host = toolkit::ToastHost::of(context);
    if (host == nullptr) {
        base::logDebug(QStringLiteral("toast without a toast host: ") + text);
        return nullptr;
    }
    // The palette carries the theme's roles: tool tips are the inverse surface colours.
    const QPalette palette = context->palette();
    toolkit::ToastOptions options;
    options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    // Qt's y axis points down, so a negative offset lifts the toast from the bottom edge.
    options.offset = {0, -30};
    options.background = palette.color(QPalette::ToolTipBase);
    options.textColor = palette.color(QPalette::ToolTipText);
    options.cornerRadius = 10;
    return host->show(text, options);
}

}  // namespace quenlo::app
