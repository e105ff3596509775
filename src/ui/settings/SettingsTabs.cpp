/*
 * Keeps one constant table of tabs, from which the sidebar rows and the window title are read.
 */
#include "ui/settings/SettingsTabs.h"

namespace SettingsTabs {

namespace {

using Tab = StateEnums::SettingsTab;

constexpr Info tabs[] = {
    {Tab::Audio, "音频与转写", "音频源、麦克风与转写引擎", "waveform.and.mic"},
    {Tab::AI, "AI 模型", "术语解释、错词校准与纪要模型", "sparkles"},
    {Tab::Domain, "行业与词库", "16 套行业模板与同音纠错词库", "character.book.closed"},
    {Tab::General, "通用", "窗口偏好、开机自启", "checkmark.seal"},
};

} // namespace

std::span<const Info> all() {
    return tabs;
}

const Info& info(StateEnums::SettingsTab tab) {
    for (const Info& entry : tabs) {
        if (entry.tab == tab) {
            return entry;
        }
    }
    // A value without a row gets the audio tab's, so the returned reference always points into the
    // table.
    return tabs[0];
}

QString name(StateEnums::SettingsTab tab) {
    return QString::fromUtf8(info(tab).name);
}

QString windowTitle(StateEnums::SettingsTab tab) {
    return QStringLiteral("Quillmere 设置 — ") + name(tab);
}

} // namespace SettingsTabs
