#include "pages/player/info_sheet.h"

#include "app/text_forms.h"
#include "app/ui_texts.h"
#include "base/json.h"
#include "platform/system_clipboard.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quenlo::pages::player {

namespace {

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

QString field(const char* name) {
    return QStringLiteral("<b>%1:&nbsp;&nbsp;</b>").arg(QLatin1String(name));
}

QString link(const char* target, const QString& text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(target), text);
}

}  // namespace

MediaInfo mediaInfo(const VideoPlayerSession& session) {
    const PlayerPageHolder& h = session.holder();
    MediaInfo info;
    if (h.kind() == PlayerPageKind::Vod) info.itemId = itemText(h.videoItem.value(), "vod_id");
    const quenlo::player::VideoParams& params = session.videoParams.value();
    info.width = params.w;
    info.height = params.h;
    info.aspect = params.aspect;
    const base::ValueMap& urls = h.urls.value();
    info.address = QStringLiteral("-");
    if (!urls.empty()) {
        const base::Value* chosen = &urls.begin()->second;
        if (urls.size() > 1 && urls.contains(h.selectedLine.value()))
            chosen = &urls.at(h.selectedLine.value());
        info.address = chosen->textOr(QString());
    }
    info.headers = base::toJsonText(base::Value(h.headers.value()));
    return info;
}

QString mediaInfoMarkup(const MediaInfo& info) {
    QString markup;
    if (info.itemId) markup += field("Vid") + link("cp3", escaped(*info.itemId)) + "<br>";
    markup += field("Size") +
              QStringLiteral("%1x%2").arg(info.width.value_or(0)).arg(info.height.value_or(0));
    markup += "<br>" + field("Aspect") + QString::number(info.aspect.value_or(0.0), 'f', 2);
    markup +=
        "<br>" + field("Url") + link("cp1", escaped(app::insertZeroWidthSpaces(info.address)));
    markup +=
        "<br>" + field("Headers") + link("cp2", escaped(app::insertZeroWidthSpaces(info.headers)));
    return markup;
}

InfoSheet::InfoSheet(VideoPlayerSession& session, QWidget* parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("infoSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_text->setMinimumWidth(360);
    layout->addWidget(m_text);
    connect(m_text, &QLabel::linkActivated, this, &InfoSheet::copyLink);
    connect(&m_session.videoParams, &toolkit::ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
}

void InfoSheet::refresh() {
    m_text->setText(mediaInfoMarkup(mediaInfo(m_session)));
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
