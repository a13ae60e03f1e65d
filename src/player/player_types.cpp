/*
 * Gives the player's records their text forms and makes changed copies of the track selection.
 * Each toText chains calls on a temporary TextForm: the head opens the text, field() appends one
 * label and value at a time, and done() closes the bracket and returns the string. The order of
 * the calls is the order of the output, and formatField decides how a single value looks.
 */
#include "player/player_types.h"

#include "player/text_form.h"

namespace quenlo::player {

namespace {

// "Name(first, ..." style builder for the records' text forms.
class TextForm {
public:
    // The head carries the opening bracket and, for most records, the first label too, which is
    // why the first field() call passes an empty label.
    explicit TextForm(const char* head) : m_text(QString::fromLatin1(head)) {}
    // The label brings its own separator, such as ", index: "; nothing is added between fields.
    // Returning *this allows the chain, which must end in done() within the same expression, since
    // the builder is a temporary.
    template <class T>
    TextForm& field(const char* label, const T& value) {
        m_text += QString::fromLatin1(label) + formatField(value);
        return *this;
    }
    QString done() const { return m_text + QLatin1Char(')'); }

private:
    QString m_text;
};

constexpr const char* trackKindName(TrackKind kind) {
    switch (kind) {
        case TrackKind::Video:
            return "VideoTrack(";
        case TrackKind::Audio:
            return "AudioTrack(";
        case TrackKind::Subtitle:
            return "SubtitleTrack(";
    }
    // No enumerator gets here; a new TrackKind needs its own case above.
    return "";
}

}  // namespace

QString MediaPlaylist::toText() const {
    return TextForm("Playlist(medias: ").field("", medias).field(", index: ", index).done();
}

// The values have no labels and are told apart by position. Devices that compare equal by name can
// still print differently, as the description is included.
QString AudioDevice::toText() const {
    return TextForm("AudioDevice(").field("", name).field(", ", description).done();
}

// Absent fields keep their place: an empty record prints "AudioParams(format: null, sampleRate:
// null, channels: null, channelCount: null, hrChannels: null)".
QString AudioParams::toText() const {
    return TextForm("AudioParams(format: ")
        .field("", format)
        .field(", sampleRate: ", sampleRate)
        .field(", channels: ", channels)
        .field(", channelCount: ", channelCount)
        .field(", hrChannels: ", hrChannels)
        .done();
}

// The labels are the record's field names, not the engine's keys: hwPixelformat here is read from
// "hw-pixelformat".
QString VideoParams::toText() const {
    return TextForm("VideoParams(pixelformat: ")
        .field("", pixelformat)
        .field(", hwPixelformat: ", hwPixelformat)
        .field(", w: ", w)
        .field(", h: ", h)
        .field(", dw: ", dw)
        .field(", dh: ", dh)
        .field(", aspect: ", aspect)
        .field(", par: ", par)
        .field(", colormatrix: ", colormatrix)
        .field(", colorlevels: ", colorlevels)
        .field(", primaries: ", primaries)
        .field(", gamma: ", gamma)
        .field(", sigPeak: ", sigPeak)
        .field(", light: ", light)
        .field(", chromaLocation: ", chromaLocation)
        .field(", rotate: ", rotate)
        .field(", stereoIn: ", stereoIn)
        .field(", averageBpp: ", averageBpp)
        .field(", alpha: ", alpha)
        .done();
}

QString PlayerLog::toText() const {
    return TextForm("PlayerLog(prefix: ")
        .field("", prefix)
        .field(", level: ", level)
        .field(", text: ", text)
        .done();
}

// One body serves the three kinds, and only the head differs. The id, title and language are
// unlabelled, so an absent title still prints null to keep the language third.
template <TrackKind Kind>
QString Track<Kind>::toText() const {
    return TextForm(trackKindName(Kind))
        .field("", id)
        .field(", ", title)
        .field(", ", language)
        .field(", external: ", external)
        .field(", externalFilename: ", externalFilename)
        .field(", image: ", image)
        .field(", albumart: ", albumart)
        .field(", codec: ", codec)
        .field(", decoder: ", decoder)
        .field(", w: ", w)
        .field(", h: ", h)
        .field(", channelscount: ", channelscount)
        .field(", channels: ", channels)
        .field(", samplerate: ", samplerate)
        .field(", fps: ", fps)
        .field(", bitrate: ", bitrate)
        .field(", rotate: ", rotate)
        .field(", par: ", par)
        .field(", audiochannels: ", audiochannels)
        .done();
}

// The header declares these instantiations extern, so other units rely on the ones made here,
// after toText is defined. Without them the link would fail. A new kind needs a line in both
// places.
template struct Track<TrackKind::Video>;
template struct Track<TrackKind::Audio>;
template struct Track<TrackKind::Subtitle>;

QString Tracks::toText() const {
    return TextForm("Tracks(video: ")
        .field("", video)
        .field(", audio: ", audio)
        .field(", subtitle: ", subtitle)
        .done();
}

SelectedTracks copySelectedTracks(const SelectedTracks& tracks, std::optional<VideoTrack> video,
                                  std::optional<AudioTrack> audio,
                                  std::optional<SubtitleTrack> subtitle) {
    SelectedTracks copy = tracks;
    // A replacement takes over the whole track and is not merged: passing VideoTrack::noTrack()
    // also drops the old title and codec, while audio and subtitle stay as they were.
    if (video) copy.video = std::move(*video);
    if (audio) copy.audio = std::move(*audio);
    if (subtitle) copy.subtitle = std::move(*subtitle);
    return copy;
}

// The head is "Track(", not the type's name; a single track prints its kind instead, as in
// "AudioTrack(".
QString SelectedTracks::toText() const {
    return TextForm("Track(video: ")
        .field("", video)
        .field(", audio: ", audio)
        .field(", subtitle: ", subtitle)
        .done();
}

}  // namespace quenlo::player
