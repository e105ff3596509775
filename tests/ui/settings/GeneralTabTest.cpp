#include "support/QtPrinters.h"
#include "AppHarness.h"
#include "data/DataFolder.h"
#include "ui/settings/GeneralTab.h"
#include "ui/settings/ThirdPartyLicenses.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

namespace {

QStringList selectedTitles(const GeneralTab& tab) {
    QStringList titles;
    for (const QVariant& option : tab.windowModes()) {
        const QVariantMap map = option.toMap();
        if (map[QStringLiteral("selected")].toBool()) {
            titles.append(map[QStringLiteral("title")].toString());
        }
    }
    return titles;
}

TEST(GeneralTab, TheVersionLineNamesTheVersionAndTheTray) {
    EXPECT_EQ(GeneralTab::versionLine(), QStringLiteral("版本 ") + AppState::appVersion() +
                                             QStringLiteral(" · 常驻系统托盘的实时语音伴读、术语解释与结构化纪要工具"));
}

TEST(GeneralTab, TheWindowModeMarkFollowsTheStateWhoeverChangesIt) {
    AppHarness harness;
    AppState& state = harness.make();
    GeneralTab tab;
    tab.setState(&state);
    QSignalSpy marks(&tab, &GeneralTab::windowModesChanged);
    QStringList titles;
    for (const QVariant& option : tab.windowModes()) {
        titles.append(option.toMap()[QStringLiteral("title")].toString());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("托盘窗口"), QStringLiteral("独立窗口"), QStringLiteral("置顶窗口")}));
    EXPECT_EQ(selectedTitles(tab), QStringList{QStringLiteral("托盘窗口")});

    state.assignWindowMode(AppState::WindowMode::Floating); // as the panel's pin does
    EXPECT_EQ(marks.count(), 1);
    EXPECT_EQ(selectedTitles(tab), QStringList{QStringLiteral("置顶窗口")});
}

TEST(GeneralTab, TheLoginSwitchShowsWhatTheLoginItemIsAfterwards) {
    AppHarness harness;
    AppState& state = harness.make();
    GeneralTab tab;
    tab.setState(&state);
    QSignalSpy switched(&tab, &GeneralTab::launchAtLoginChanged);

    tab.toggleLaunchAtLogin();
    EXPECT_TRUE(tab.launchAtLogin());
    EXPECT_TRUE(harness.loginItem->enabled);
    tab.toggleLaunchAtLogin();
    EXPECT_FALSE(tab.launchAtLogin());

    // A refusal leaves the switch where the login item is, and still tells
    // the switch, which moved when it was tapped.
    harness.loginItem->failWith = QStringLiteral("无法写入自启动项");
    switched.clear();
    tab.toggleLaunchAtLogin();
    EXPECT_FALSE(tab.launchAtLogin());
    EXPECT_GE(switched.count(), 1);
    EXPECT_EQ(state.notice(), QStringLiteral("开机自启设置失败：无法写入自启动项"));
}

TEST(GeneralTab, OpeningTheDataFolderMakesItFirst) {
    AppHarness harness;
    AppState& state = harness.make();
    QDir(DataFolder::path()).removeRecursively();
    GeneralTab tab;
    tab.setState(&state);
    tab.openDataFolder();
    EXPECT_TRUE(QDir(DataFolder::path()).exists());
    tab.openDataFolder();
    ASSERT_EQ(harness.desktop->opened.size(), 2u);
    EXPECT_EQ(harness.desktop->opened.back(), QUrl::fromLocalFile(DataFolder::path()));
}

TEST(ThirdPartyLicenses, KeepsTheOriginalListAndAddsWhatThisBuildUses) {
    const QStringList lines = ThirdPartyLicenses::lines();
    EXPECT_EQ(ThirdPartyLicenses::text(), lines.join(QLatin1Char('\n')));
    EXPECT_FALSE(ThirdPartyLicenses::text().endsWith(QLatin1Char('\n')));
    EXPECT_EQ(lines.constFirst(),
              QStringLiteral("Quillmere uses the following third-party open-source software components:"));
    EXPECT_EQ(lines.constLast(),
              QStringLiteral("THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED."));
    // Every component line is a numbered name, an em dash between spaces and
    // a licence, followed by at least one indented line.
    QStringList components;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty() || line.startsWith(QStringLiteral("   "))) {
            continue;
        }
        if (i == 0 || i == lines.size() - 1) {
            continue;
        }
        EXPECT_TRUE(line.startsWith(QString::number(components.size() + 1) + QStringLiteral(". "))) << line.toStdString();
        ASSERT_TRUE(line.contains(QStringLiteral(" — "))) << line.toStdString();
        EXPECT_FALSE(line.section(QStringLiteral(" — "), 1).trimmed().isEmpty());
        ASSERT_LT(i + 1, lines.size());
        EXPECT_TRUE(lines[i + 1].startsWith(QStringLiteral("   Copyright"))) << line.toStdString();
        components.append(line.section(QStringLiteral(" — "), 0, 0).section(QLatin1Char(' '), 1));
    }
    EXPECT_EQ(components.mid(0, 5),
              (QStringList{QStringLiteral("whisper.cpp / ggml"), QStringLiteral("Silero VAD"),
                           QStringLiteral("sherpa-onnx"), QStringLiteral("ONNX Runtime"),
                           QStringLiteral("SenseVoice-Small")}));
    EXPECT_EQ(lines.mid(10, 4),
              (QStringList{QStringLiteral("   Licensed under the Apache License, Version 2.0 (the \"License\");"),
                           QStringLiteral("   you may not use this file except in compliance with the License."),
                           QStringLiteral("   http://www.apache.org/licenses/LICENSE-2.0"), QString()}));
    for (const char* linked : {"Qt 6", "libcurl", "libsoxr", "libpulse", "libsecret", "GLib", "libxcb",
                               "Material Design Icons"}) {
        EXPECT_TRUE(components.filter(QString::fromLatin1(linked)).size() == 1) << linked;
    }
}

} // namespace
