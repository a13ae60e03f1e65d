/*
 * Draws one drive entry as a glyph with its name, and in the list form a dimmer second line for
 * size and remark. The constructor builds one form for good, so a change of layout needs new
 * tiles. The tap action is a stored callback, run when the left button is released.
 */
#include "pages/drive/pan_file_tile.h"

#include "toolkit/icon_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quenlo::pages::drive {

namespace {

// -1 is tested first because it also passes the <= 0 test and would get the folder icon.
toolkit::IconRole iconOf(const runtime::PanFile& file) {
    if (file.type == -1) return toolkit::IconRole::DriveParent;
    if (file.type <= 0) return toolkit::IconRole::DriveFolder;
    if (file.type == 10) return toolkit::IconRole::DriveVideo;
    return toolkit::IconRole::DriveFile;
}

QLabel* elidedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setToolTip(text);
    label->setText(text);
    label->setMinimumWidth(10);
    // Ignored keeps the text's width out of the layout, so a long name is cut off rather than
    // widening the tile; the tooltip holds all of it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

PanFileTile::PanFileTile(runtime::PanFile file, bool gridMode, std::function<void()> onTap,
                         QWidget* parent)
    : QWidget(parent), m_file(std::move(file)), m_gridMode(gridMode), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    const toolkit::IconGlyph glyph = toolkit::iconFor(iconOf(m_file));
    if (m_gridMode) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 8, 4, 8);
        column->addWidget(toolkit::makeGlyphLabel(glyph, 48, {}, this), 0, Qt::AlignHCenter);
        QLabel* name = elidedLabel(m_file.name, this);
        name->setAlignment(Qt::AlignHCenter);
        column->addWidget(name);
        return;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(toolkit::makeGlyphLabel(glyph, 28, {}, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(elidedLabel(m_file.name, this));
    const QString details =
        QStringList{m_file.size, m_file.remark}.join(QStringLiteral("  ")).trimmed();
    if (!details.isEmpty()) {
        QLabel* line = elidedLabel(details, this);
        line->setEnabled(false);  // the dimmer text colour
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
}

void PanFileTile::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the tile and let go outside it counts as no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
        m_onTap();
}

}  // namespace quenlo::pages::drive
