#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// What a session records: system audio, one microphone, or both. The two
// microphone cases carry the input device's persistent uid.
struct AudioSource {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString deviceUID MEMBER deviceUID)

public:
    enum class Kind { System, Microphone, SystemAndMic };
    Q_ENUM(Kind)

    Kind kind = Kind::System;
    QString deviceUID{}; // empty for System

    static AudioSource system() { return {}; }
    static AudioSource microphone(const QString& uid) { return {Kind::Microphone, uid}; }
    static AudioSource systemAndMic(const QString& uid) { return {Kind::SystemAndMic, uid}; }

    bool includesSystemAudio() const { return kind != Kind::Microphone; }
    bool includesMicrophone() const { return kind != Kind::System; }

    friend bool operator==(const AudioSource& a, const AudioSource& b) {
        return a.kind == b.kind && (a.kind == Kind::System || a.deviceUID == b.deviceUID);
    }
};

Q_DECLARE_METATYPE(AudioSource)
