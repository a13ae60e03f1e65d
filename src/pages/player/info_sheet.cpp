/*
 * Shows a page's media facts as one label of markup text and copies the value behind a pressed
 * link. A snapshot is gathered from the session and turned into markup, and the label is rebuilt
 * when the video parameters change; a new line selection alone does not rebuild it. Links carry
 * short ids, so a press gathers a new snapshot and copies the plain value, not the escaped,
 * breakable text on screen.
 */
#include "pages/player/info_sheet.h"

#include "app/text_forms.h"
#include "app/ui_texts.h"
#include "base/json.h"
#include "platform/system_clipboard.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quenlo::pages::player {

MediaInfo mediaInfo(const VideoPlayerSession& session) {
    const PlayerPageHolder& h = session.holder();
    MediaInfo info;
    // On other kinds of page the id stays empty, which drops the "Vid" row and makes "cp3" copy
    // nothing.
    if (h.kind() == PlayerPageKind::Vod) info.itemId = itemText(h.videoItem.value(), "vod_id");
    const quenlo::player::VideoParams& params = session.videoParams.value();
    info.width = params.w;
    info.height = params.h;
    info.aspect = params.aspect;
    const base::ValueMap& urls = h.urls.value();
    info.address = QStringLiteral("-");
    if (!urls.empty()) {
        const base::Value* chosen = &urls.begin()->second;
        // With lines a and b and b selected, b's address is taken; a selection that is not among
        // the lines leaves the first in map order.
        if (urls.size() > 1 && urls.contains(h.selectedLine.value()))
            chosen = &urls.at(h.selectedLine.value());
        info.address = chosen->textOr(QString());
    }
    info.headers = base::toJsonText(base::Value(h.headers.value()));
    return info;
}

QString mediaInfoMarkup(const MediaInfo& info) {
    using detail::markupLink;
    QString markup;
    if (info.itemId)
        markup += QStringLiteral("[b]Vid:  [/b]") +
                  markupLink(QStringLiteral("cp3"), *info.itemId) + "\n";
    // Values not yet known print as zeros: "0x0" here and "0.00" for the aspect. A known aspect of
    // 16:9 prints as "1.78".
    markup += QStringLiteral("[b]Size:  [/b]%1x%2")
                  .arg(info.width.value_or(0))
                  .arg(info.height.value_or(0));
    markup +=
        QStringLiteral("\n[b]Aspect:  [/b]") + QString::number(info.aspect.value_or(0.0), 'f', 2);
    markup += QStringLiteral("\n[b]Url:  [/b]") +
              markupLink(QStringLiteral("cp1"), app::insertZeroWidthSpaces(info.address));
    markup += QStringLiteral("\n[b]Headers:  [/b]") +
              markupLink(QStringLiteral("cp2"), app::insertZeroWidthSpaces(info.headers));
    return markup;
}

InfoSheet::InfoSheet(VideoPlayerSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_markup([this](const QString& target) { copyLink(target); }) {
    setObjectName(QStringLiteral("infoSheet"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(40, 24, 40, 24);
    setMinimumWidth(440);
    // With the sheet as the context object the connection ends when the sheet goes, so a session
    // that lives on does not call into a deleted sheet.
    connect(&m_session.videoParams, &toolkit::ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
}

void InfoSheet::refresh() {
    // On the first run this deletes null, which does nothing. Later, deleting the old label also
    // takes it out of the layout, so a pointer got from text() is good only until the next
    // refresh.
    delete m_text;
    QFont font = this->font();
    font.setWeight(QFont::Medium);
    m_text = m_markup.buildMarkupText(mediaInfoMarkup(mediaInfo(m_session)), font,
                                      palette().color(QPalette::Link), this);
    m_text->setObjectName(QStringLiteral("infoText"));
    m_layout->addWidget(m_text);
}

void InfoSheet::copyLink(const QString& target) {
    const MediaInfo info = mediaInfo(m_session);
    QString value;
    if (target == QLatin1String("cp1"))
        value = info.address;
    else if (target == QLatin1String("cp2"))
        value = info.headers;
    else if (target == QLatin1String("cp3") && info.itemId)
        value = *info.itemId;
    else
        return;
    platform::setClipboardPlainText(value);
    if (m_session.holder().kind() == PlayerPageKind::Vod)
        m_session.toast.show(
            app::lookupUiText(QStringLiteral("复制成功!"), QStringLiteral("shareCopyOk")), 1500);
}

}  // namespace quenlo::pages::player
