/*
 * Translates between the audio tab's cards and the session's audio source. Reading goes from the
 * source's kind and device uid, together with the capture's device list, to a card, a title and
 * menu rows. Choosing a card or microphone builds a new source and sets it on the session, whose
 * change signal then refreshes the view. One choice may finish later: a microphone mode picked
 * while no device is listed waits for a refreshed list. Either part may be missing, and the
 * getters then fall back to defaults.
 */
#include "ui/settings/AudioTabModel.h"

#include "app/FieldTables.h"
#include "app/MainThreadPost.h"

#include <QVariantMap>

namespace {

using CaptureMode = AudioTabModel::CaptureMode;

// The pairing of mode and kind is read both ways: captureCards builds the cards from it, and
// captureModeFor looks up the mode of a source.
struct CaptureCard {
    CaptureMode mode;
    AudioSource::Kind kind; // its icon and title are the source's
    const char* caption;    // UTF-8, two lines
};

// In the order the cards stand in their row.
constexpr CaptureCard captureCardTable[] = {
    {CaptureMode::SystemOnly, AudioSource::Kind::System,
     "网课、视频、播客等\n仅采集电脑播放的声音"},
    {CaptureMode::MicOnly, AudioSource::Kind::Microphone,
     "个人口述、线下会议\n仅采集麦克风输入声音"},
    {CaptureMode::DualMeeting, AudioSource::Kind::SystemAndMic,
     "线上语音与视频会议\n自动区分「我」与「对方」"},
};

} // namespace

// The menu asks for its rows through the first callback, which reads the source and devices at
// that moment. It yields no rows unless both parts are set; a chosen row's uid goes to
// selectMicrophone.
AudioTabModel::AudioTabModel(QObject* parent) : PartBoundModel(parent) {
    microphoneMenu_ = choiceMenu(
        [this] {
            return session_ && audioCapture_
                       ? microphoneMenuRows(session_->source(), audioCapture_->inputDevices())
                       : std::vector<ChoiceMenuRow>{};
        },
        [this](const QString& uid) { selectMicrophone(uid); });
}

void AudioTabModel::setSession(LiveSession* session) {
    if (replacePart(session_, session)) {
        Q_EMIT sessionChanged();
    }
}

void AudioTabModel::setAudioCapture(AudioCapture* audioCapture) {
    if (replacePart(audioCapture_, audioCapture)) {
        Q_EMIT audioCaptureChanged();
    }
}

// The properties notified by `changed` depend on the source and the device list. The language is
// not followed, as no property here reads it.
void AudioTabModel::follow() {
    changeOn(session_.get(), &LiveSession::sourceChanged);
    changeOn(audioCapture_.get(), &AudioCapture::inputDevicesChanged);
}

QVariantList AudioTabModel::captureCards() {
    QVariantList cards;
    for (const CaptureCard& card : captureCardTable) {
        // Icon and title come from the shared source table, so the card shows what that table
        // holds for the same kind.
        const FieldTables::SourceRow& source =
            FieldTables::rowOf(FieldTables::sourceKinds, card.kind);
        cards.push_back(QVariantMap{
            {QStringLiteral("mode"), int(card.mode)},
            {QStringLiteral("icon"), QString::fromLatin1(source.icon)},
            {QStringLiteral("title"), QString::fromUtf8(source.label)},
            {QStringLiteral("caption"), QString::fromUtf8(card.caption)},
        });
    }
    return cards;
}

QVariantList AudioTabModel::languageOptions() {
    QVariantList options;
    for (const auto& option : FieldTables::audioLanguages) {
        options.push_back(QVariantMap{
            {QStringLiteral("language"), int(option.value)},
            {QStringLiteral("title"), QString::fromUtf8(option.label)},
        });
    }
    return options;
}

CaptureMode AudioTabModel::captureMode() const {
    // Without a session the system card counts as selected.
    return session_ ? captureModeFor(session_->source()) : CaptureMode::SystemOnly;
}

bool AudioTabModel::showsMicrophoneArea() const {
    return session_ && session_->source().includesMicrophone();
}

// Narrower than showsMicrophoneArea: the microphone alone shows the chooser but not this note.
bool AudioTabModel::showsHeadphonesNote() const {
    return session_ && session_->source().kind == AudioSource::Kind::SystemAndMic;
}

bool AudioTabModel::hasInputDevices() const {
    return audioCapture_ && !audioCapture_->inputDevices().empty();
}

QString AudioTabModel::microphoneTitle() const {
    return session_ && audioCapture_
               ? microphoneTitle(session_->source(), audioCapture_->inputDevices())
               : QString();
}

QFuture<void> AudioTabModel::selectCaptureMode(CaptureMode mode) {
    if (!session_) {
        return QtFuture::makeReadyFuture();
    }
    // System audio needs no device, so this is settled before the capture part is required.
    if (mode == CaptureMode::SystemOnly) {
        session_->setSource(AudioSource::system());
        return QtFuture::makeReadyFuture();
    }
    if (!audioCapture_) {
        return QtFuture::makeReadyFuture();
    }
    // Captures the mode by value because the continuation below may use this after the function
    // has returned.
    const auto sourceFor = [mode](const AudioInputDevice& device) {
        return mode == CaptureMode::DualMeeting ? AudioSource::systemAndMic(device.uid)
                                                : AudioSource::microphone(device.uid);
    };
    // Switching between the two microphone modes keeps the device in use if it is still listed.
    // With devices A and B and a source on B, B is kept; if B is gone, A is taken.
    if (const auto device =
            deviceForMicrophoneMode(session_->source(), audioCapture_->inputDevices())) {
        session_->setSource(sourceFor(*device));
        return QtFuture::makeReadyFuture();
    }
    // The sound server answers on a worker; the tab may be gone by then
    // (QFuture::then with the tab as context asserts when it is).
    return continueOnMainThread(this, audioCapture_->refreshInputDevices(), [this, sourceFor] {
        // Everything is checked again, since a part may have been replaced or destroyed while the
        // list was being fetched, and the new list may be empty too.
        if (session_ && audioCapture_ && !audioCapture_->inputDevices().empty()) {
            session_->setSource(sourceFor(audioCapture_->inputDevices().front()));
        }
    });
}

// Keeps system audio in the mix if it is there now; from any other kind, system audio alone
// included, the result is a plain microphone source. The uid is passed on without a look at the
// device list.
void AudioTabModel::selectMicrophone(const QString& uid) {
    if (!session_) {
        return;
    }
    session_->setSource(session_->source().kind == AudioSource::Kind::SystemAndMic
                            ? AudioSource::systemAndMic(uid)
                            : AudioSource::microphone(uid));
}

void AudioTabModel::refreshDevices() {
    if (audioCapture_) {
        (void)audioCapture_->refreshInputDevices();
    }
}

void AudioTabModel::selectLanguage(StateEnums::AudioLanguage language) {
    if (session_) {
        session_->setLanguage(language);
    }
}

// A kind without a card falls back to SystemOnly.
CaptureMode AudioTabModel::captureModeFor(const AudioSource& source) {
    for (const CaptureCard& card : captureCardTable) {
        if (card.kind == source.kind) {
            return card.mode;
        }
    }
    return CaptureMode::SystemOnly;
}

QString AudioTabModel::currentMicrophoneUID(const AudioSource& source,
                                            const std::vector<AudioInputDevice>& devices) {
    if (source.includesMicrophone()) {
        return source.deviceUID;
    }
    return devices.empty() ? QString() : devices.front().uid;
}

// Looks for the current uid first and falls back to the first device. With devices A and B, a
// source on B gives B, while a source on an unplugged C, or system audio, gives A.
std::optional<AudioInputDevice>
AudioTabModel::deviceForMicrophoneMode(const AudioSource& source,
                                       const std::vector<AudioInputDevice>& devices) {
    const QString uid = currentMicrophoneUID(source, devices);
    for (const AudioInputDevice& device : devices) {
        if (device.uid == uid) {
            return device;
        }
    }
    // front() on an empty vector is undefined, so this has to come before it.
    if (devices.empty()) {
        return std::nullopt;
    }
    return devices.front();
}

QString AudioTabModel::microphoneTitle(const AudioSource& source,
                                       const std::vector<AudioInputDevice>& devices) {
    if (const auto device = deviceForMicrophoneMode(source, devices)) {
        return device->name;
    }
    return QStringLiteral("默认麦克风");
}

std::vector<ChoiceMenuRow>
AudioTabModel::microphoneMenuRows(const AudioSource& source,
                                  const std::vector<AudioInputDevice>& devices) {
    // Compares with the source's own uid and not with the fallback device. When the source names
    // an unplugged C, no row is checked, although microphoneTitle already shows the first device.
    // For system audio the first row is checked.
    const QString current = currentMicrophoneUID(source, devices);
    std::vector<ChoiceMenuRow> rows;
    for (const AudioInputDevice& device : devices) {
        rows.push_back({device.name, device.uid == current, false, device.uid});
    }
    return rows;
}
