#pragma once

#include "app/AudioCapture.h"
#include "app/LiveSession.h"
#include "audio/AudioInputDevice.h"
#include "ui/settings/ChoiceMenuRow.h"
#include "ui/settings/PartBoundModel.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// What the audio tab's first two cards show and do: the three capture cards,
// the microphone chooser and the language options. It keeps nothing of its
// own; everything is derived from the session's source and language and the
// capture's devices, so a change made in the panel or by a command shows here
// at once.
class AudioTabModel : public PartBoundModel {
    Q_OBJECT
    QML_ELEMENT
    // The source and language captured; the microphones listed.
    Q_PROPERTY(LiveSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(AudioCapture* audioCapture READ audioCapture WRITE setAudioCapture NOTIFY
                   audioCaptureChanged)
    // Each card: mode, icon, title, caption (two lines).
    Q_PROPERTY(QVariantList captureCards READ captureCards CONSTANT)
    // Each option: language, title.
    Q_PROPERTY(QVariantList languageOptions READ languageOptions CONSTANT)
    Q_PROPERTY(CaptureMode captureMode READ captureMode NOTIFY changed)
    Q_PROPERTY(bool showsMicrophoneArea READ showsMicrophoneArea NOTIFY changed)
    Q_PROPERTY(bool showsHeadphonesNote READ showsHeadphonesNote NOTIFY changed)
    Q_PROPERTY(bool hasInputDevices READ hasInputDevices NOTIFY changed)
    Q_PROPERTY(QString microphoneTitle READ microphoneTitle NOTIFY changed)
    // The chooser's menu, built from the device list each time it opens.
    Q_PROPERTY(MenuSource* microphoneMenu READ microphoneMenu CONSTANT)

public:
    // The capture cards, derived from the source and never stored.
    enum class CaptureMode { SystemOnly, DualMeeting, MicOnly };
    Q_ENUM(CaptureMode)

    explicit AudioTabModel(QObject* parent = nullptr);

    LiveSession* session() const { return session_; }
    void setSession(LiveSession* session);
    Q_SIGNAL void sessionChanged();
    AudioCapture* audioCapture() const { return audioCapture_; }
    void setAudioCapture(AudioCapture* audioCapture);
    Q_SIGNAL void audioCaptureChanged();

    static QVariantList captureCards();
    static QVariantList languageOptions();

    CaptureMode captureMode() const;
    bool showsMicrophoneArea() const;
    bool showsHeadphonesNote() const;
    bool hasInputDevices() const;
    QString microphoneTitle() const;
    MenuSource* microphoneMenu() const { return microphoneMenu_; }

    // A capture card: system audio alone, or a microphone mode with the
    // device in use, the first listed one otherwise. With no device listed it
    // asks for the list once and takes its first device when the list
    // arrives; still none, nothing changes. The future finishes once the
    // choice is made or dropped.
    Q_INVOKABLE QFuture<void> selectCaptureMode(CaptureMode mode);
    // A microphone from the menu; the microphone mode stays as it is.
    Q_INVOKABLE void selectMicrophone(const QString& uid);
    Q_INVOKABLE void refreshDevices();
    // Also when it is already the language (the session ignores that).
    Q_INVOKABLE void selectLanguage(StateEnums::AudioLanguage language);

    // The rules, for a source and the device list as the parts hold them.
    static CaptureMode captureModeFor(const AudioSource& source);
    // The source's uid, even when the device has left the list; for system
    // audio the first listed device's, or empty.
    static QString currentMicrophoneUID(const AudioSource& source,
                                        const std::vector<AudioInputDevice>& devices);
    // The device a microphone mode uses: the current one when listed, else
    // the first; none for an empty list.
    static std::optional<AudioInputDevice>
    deviceForMicrophoneMode(const AudioSource& source,
                            const std::vector<AudioInputDevice>& devices);
    // The chooser's title: the current device's name, else the first
    // device's, else "默认麦克风".
    static QString microphoneTitle(const AudioSource& source,
                                   const std::vector<AudioInputDevice>& devices);
    // One row per device in list order, the current one checked; a row
    // selects its device's uid.
    static std::vector<ChoiceMenuRow>
    microphoneMenuRows(const AudioSource& source, const std::vector<AudioInputDevice>& devices);

private:
    void follow() override;

    QPointer<LiveSession> session_;
    QPointer<AudioCapture> audioCapture_;
    MenuSource* microphoneMenu_ = nullptr;
};
