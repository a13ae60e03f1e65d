#pragma once

// One entry of a drive directory: an icon by its kind (directory, "..", video, other file), its
// name and, in the list layout, its size and remark. A click runs the tap action. UI worker.

#include "runtime/result_loaders.h"

#include <QWidget>

#include <functional>

namespace quenlo::pages::drive {

class PanFileTile : public QWidget {
    Q_OBJECT
public:
    PanFileTile(runtime::PanFile file, bool gridMode, std::function<void()> onTap,
                QWidget* parent = nullptr);
    const runtime::PanFile& file() const { return m_file; }
    bool gridMode() const { return m_gridMode; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    runtime::PanFile m_file;
    bool m_gridMode;
    std::function<void()> m_onTap;
};

}  // namespace quenlo::pages::drive
