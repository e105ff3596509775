/*
 * Turns an optional test result into the text, icon and tone shown beside a test button, then into
 * a map for QML; the two tests differ in how they present a missing result and a failure.
 */
#include "ui/settings/ConnectionTestLine.h"

namespace {

const QString okIcon = QStringLiteral("checkmark.circle.fill");
const QString failedIcon = QStringLiteral("exclamationmark.triangle.fill");

QString toneName(ConnectionTestLine::Tone tone) {
    switch (tone) {
    case ConnectionTestLine::Tone::Success:
        return QStringLiteral("success");
    case ConnectionTestLine::Tone::Error:
        return QStringLiteral("error");
    case ConnectionTestLine::Tone::Warning:
        return QStringLiteral("warning");
    case ConnectionTestLine::Tone::Hint:
        // Hint shares the return after the switch, which also answers for a value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("hint");
}

} // namespace

ConnectionTestLine ConnectionTestLine::forLanguageModel(const std::optional<ConnectionTestResult>& result) {
    if (!result) {
        return {true, QStringLiteral("点击发送一句测试文本，验证密钥与模型是否可正常纠错"), QString(), Tone::Hint};
    }
    return {true, result->message, result->ok ? okIcon : failedIcon, result->ok ? Tone::Success : Tone::Error};
}

ConnectionTestLine ConnectionTestLine::forTranscription(const std::optional<ConnectionTestResult>& result) {
    if (!result) {
        // The member defaults stand here: not visible, no text, no icon.
        return {};
    }
    // A failure has the same icon as in the language-model test; the Warning tone alone sets it
    // apart.
    return {true, result->message, result->ok ? okIcon : failedIcon, result->ok ? Tone::Success : Tone::Warning};
}

QVariantMap ConnectionTestLine::toVariantMap() const {
    return {
        {QStringLiteral("visible"), visible},
        {QStringLiteral("text"), text},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("tone"), toneName(tone)},
    };
}
