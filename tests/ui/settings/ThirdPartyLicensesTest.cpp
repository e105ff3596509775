// The licence sheet names every open-source component the program ships or
// links, each with its licence.
#include "ui/settings/ThirdPartyLicenses.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The components named on the sheet, "1. name — licence" lines.
QStringList components() {
    QStringList names;
    static const QRegularExpression item(QStringLiteral("^\\d+\\. (.+) — (.+)$"));
    for (const QString& line : ThirdPartyLicenses::lines()) {
        if (const auto match = item.match(line); match.hasMatch()) {
            names.append(match.captured(1));
        }
    }
    return names;
}

TEST(ThirdPartyLicenses, KeepsTheOriginalListAndAddsWhatThisBuildUses) {
    const QStringList lines = ThirdPartyLicenses::lines();
    // The text is the lines joined by single line breaks, with none after the last, so both forms
    // of the sheet carry the same content.
    EXPECT_EQ(ThirdPartyLicenses::text(), lines.join(QLatin1Char('\n')));
    EXPECT_FALSE(ThirdPartyLicenses::text().endsWith(QLatin1Char('\n')));
    EXPECT_EQ(lines.constFirst(),
              QStringLiteral("Quillmere 使用了以下第三方开源软件组件（许可声明照录原文）："));
    EXPECT_EQ(lines.constLast(),
              QStringLiteral("THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED."));
    // Every component line is a numbered name, an em dash between spaces and
    // a licence, followed by its holders.
    qsizetype numbered = 0;
    // Leaves out the opening sentence and the closing warranty line, which are checked above. The
    // bound also keeps the lines[i + 1] below inside the list.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        // Blank lines and lines indented by three spaces belong to the component above them;
        // whatever remains has to be a component's heading.
        if (lines[i].isEmpty() || lines[i].startsWith(QStringLiteral("   "))) {
            continue;
        }
        // Counting before comparing makes the numbers run from 1 without gaps: the third heading
        // found must start with "3. ".
        ++numbered;
        EXPECT_TRUE(lines[i].startsWith(QString::number(numbered) + QStringLiteral(". "))) << lines[i].toStdString();
        EXPECT_TRUE(lines[i + 1].startsWith(QStringLiteral("   Copyright"))) << lines[i].toStdString();
    }
    const QStringList named = components();
    EXPECT_EQ(named.size(), numbered);
    EXPECT_EQ(named.mid(0, 5),
              (QStringList{QStringLiteral("whisper.cpp / ggml"), QStringLiteral("Silero VAD"),
                           QStringLiteral("sherpa-onnx"), QStringLiteral("ONNX Runtime"),
                           QStringLiteral("SenseVoice-Small")}));
    // Fixed positions: a line added to or taken from the components before this notice shifts it
    // and fails here.
    EXPECT_EQ(lines.mid(10, 4),
              (QStringList{QStringLiteral("   Licensed under the Apache License, Version 2.0 (the \"License\");"),
                           QStringLiteral("   you may not use this file except in compliance with the License."),
                           QStringLiteral("   http://www.apache.org/licenses/LICENSE-2.0"), QString()}));
    for (const char* linked : {"Qt 6", "libcurl", "libsoxr", "libpulse", "libsecret", "GLib", "libxcb",
                               "SQLite", "simdjson", "Material Design Icons", "WebRTC audio processing", "zlib"}) {
        // filter() looks for a substring, so "libpulse" finds the longer name that has it in
        // brackets, and a second component containing the same text would fail the count.
        EXPECT_EQ(named.filter(QString::fromLatin1(linked)).size(), 1) << linked;
    }
}

TEST(ThirdPartyLicenses, NameEveryLibraryTheProgramLinks) {
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    if (readelf.isEmpty()) {
        GTEST_SKIP() << "readelf (binutils) is not installed";
    }
    QProcess process;
    // Lists the dynamic section of the built program, which names the libraries it links directly,
    // not those that they load in turn.
    process.start(readelf, {QStringLiteral("-d"), QStringLiteral(QUILLMERE_PROGRAM)});
    // Also false when readelf could not be started, so the exit code below belongs to a finished
    // run.
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Captures what stands in the brackets, for example libcurl.so.4 from "(NEEDED) Shared
    // library: [libcurl.so.4]".
    static const QRegularExpression needed(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
    QStringList libraries;
    for (auto it = needed.globalMatch(QString::fromUtf8(process.readAllStandardOutput())); it.hasNext();) {
        libraries.append(it.next().captured(1));
    }
    // With no libraries the loop at the end would check nothing and pass.
    ASSERT_FALSE(libraries.isEmpty());

    // Which entry of the sheet covers a library; the C and C++ runtime is
    // the system's own and needs none.
    const struct {
        // The closing dot ends the library's name: "libc." does not match libcurl.so.4. "libQt6"
        // has no dot because it stands for all the Qt modules.
        const char* prefix;
        const char* component;
    } owners[] = {
        {"libQt6", "Qt 6"},
        {"libcurl.", "libcurl"},
        {"libsoxr.", "libsoxr"},
        {"libpulse.", "PulseAudio client library (libpulse)"},
        {"libsecret-1.", "libsecret"},
        {"libglib-2.0.", "GLib (GLib, GObject, GIO)"},
        {"libgobject-2.0.", "GLib (GLib, GObject, GIO)"},
        {"libgio-2.0.", "GLib (GLib, GObject, GIO)"},
        {"libxcb.", "libxcb"},
        {"libsqlite3.", "SQLite"},
        {"libsimdjson.", "simdjson"},
        {"libsherpa-onnx-c-api.", "sherpa-onnx"},
        {"libonnxruntime.", "ONNX Runtime"},
        {"libwebrtc_audio_processing.", "WebRTC audio processing (echo cancellation)"},
        {"libz.", "zlib"},
        {"libc.", nullptr},
        {"libm.", nullptr},
        {"libstdc++.", nullptr},
        {"libgcc_s.", nullptr},
        {"ld-linux", nullptr},
    };
    const QStringList named = components();
    for (const QString& library : libraries) {
        const auto owner = std::ranges::find_if(
            owners, [&](const auto& o) { return library.startsWith(QString::fromLatin1(o.prefix)); });
        // A newly linked library stops the test here until it has a row above; a row that names a
        // component also needs that component on the sheet.
        ASSERT_NE(owner, std::end(owners)) << library.toStdString() << " is linked but not on the licence sheet";
        if (owner->component != nullptr) {
            // Unlike filter() in the test before, contains() on a string list wants the complete
            // name, so the rows must spell it just as the sheet does.
            EXPECT_TRUE(named.contains(QString::fromUtf8(owner->component))) << owner->component;
        }
    }
}

} // namespace
