/*
 * Turns an update state into the card's sentence, badge, action row and buttons, and the release
 * notes into styled text. badge(), statusSentence() and actionRow() switch on the state's kind,
 * and others build on them: badgeText() goes by badge(), buttons() by actionRow(). notesMarkup()
 * makes links only of what isWebAddress() accepts, the same test UpdateCard applies before opening
 * one, so a change to that rule affects both.
 */
#include "ui/settings/UpdateCardText.h"

#include <QRegularExpression>

#include <cmath>

namespace UpdateCardText {

namespace {

using Kind = UpdateUIState::Kind;

} // namespace

QString currentVersion(const QString& appVersion) {
    return QStringLiteral("当前版本 v") + appVersion;
}

Badge badge(const UpdateUIState& state) {
    // There is no default label, so a compiler's switch warning can point out a kind added later.
    // The version badge stays from the first offer through download and installation.
    switch (state.kind) {
    case Kind::UpToDate:
        return Badge::UpToDate;
    case Kind::Available:
    case Kind::Downloading:
    case Kind::VerifyingAndInstalling:
    case Kind::ReadyToInstall:
        return Badge::NewVersion;
    case Kind::Idle:
    case Kind::Checking:
    case Kind::Failed:
        break;
    }
    return Badge::None;
}

QString badgeText(const UpdateUIState& state) {
    switch (badge(state)) {
    case Badge::UpToDate:
        return QStringLiteral("已是最新");
    case Badge::NewVersion:
        return QStringLiteral("新版本 v") + state.versionText();
    case Badge::None:
        break;
    }
    return {};
}

QString statusSentence(const UpdateUIState& state, const Capabilities& can) {
    const QString v = state.versionText();
    // Only Idle looks at serviceConfigured, and only Available and ReadyToInstall look at
    // canInstall; the other sentences are the same on every machine.
    switch (state.kind) {
    case Kind::Idle:
        if (!can.serviceConfigured) {
            return QStringLiteral("未配置更新服务：此版本没有设置在线更新地址，无法检查新版本。");
        }
        return QStringLiteral("点击右侧「检查更新」获取最新功能与 Linux 兼容性改进。");
    case Kind::Checking:
        return QStringLiteral("正在连接官方版本服务检查最新版本…");
    case Kind::UpToDate:
        return QStringLiteral("您当前使用的已是最新版本（上次检查：") + timeOfDay(state.checkedAt) +
               QStringLiteral("）。");
    case Kind::Available:
        if (!can.canInstall) {
            return QStringLiteral("检测到新版本 Quillmere v") + v +
                   QStringLiteral("，本平台不支持自动安装，请在浏览器中下载安装包后手动更新。");
        }
        return QStringLiteral("检测到新版本 Quillmere v") + v +
               QStringLiteral("，点击下方按钮即可自动下载、替换安装并重启，无需手动操作。");
    case Kind::Downloading:
        return QStringLiteral("正在下载 Quillmere v") + v + QStringLiteral(" 更新包（") +
               QString::number(downloadPercent(state.progress)) + QStringLiteral("%）…");
    case Kind::VerifyingAndInstalling:
        return QStringLiteral("正在静默解包并校验 v") + v +
               QStringLiteral(" 代码签名，即将自动替换安装并重启 Quillmere…");
    case Kind::ReadyToInstall:
        if (!can.canInstall) {
            return QStringLiteral("v") + v +
                   QStringLiteral(
                       " 更新包已下载，本平台不支持自动安装，请在浏览器中下载安装包后手动更新。");
        }
        return QStringLiteral("v") + v + QStringLiteral(" 更新包已下载并校验就绪，点击即可自动替换安装并重启。");
    case Kind::Failed:
        // The message is shown as it stands, so an empty one leaves the sentence empty.
        return state.message;
    }
    return {};
}

// Takes a fraction from 0 to 1 and does not clamp it: 0.42 gives 42, and 1.2 would give 120.
int downloadPercent(double progress) {
    // std::round takes halves away from zero: 0.985 gives 99.
    return int(std::round(progress * 100.0));
}

QString timeOfDay(const QDateTime& at) {
    // An invalid time formats as an empty string.
    return at.toLocalTime().toString(QStringLiteral("HH:mm"));
}

ActionRow actionRow(const UpdateUIState& state) {
    switch (state.kind) {
    case Kind::ReadyToInstall:
        return ActionRow::Install;
    case Kind::VerifyingAndInstalling:
        return ActionRow::Installing;
    case Kind::Downloading:
        return ActionRow::Downloading;
    // Failed lands here too, so a failure whose state still holds a manifest offers the update or
    // the download page again.
    default:
        return ActionRow::Offer;
    }
}

std::vector<Button> buttons(const UpdateUIState& state, const Capabilities& can) {
    // The row alone cannot decide this: actionRow() gives Offer for idle and up to date as well,
    // where there may be nothing to offer.
    if (!state.manifest) {
        return {};
    }
    switch (actionRow(state)) {
    case ActionRow::Installing:
        return {};
    case ActionRow::Downloading:
        return {Button::CancelDownload};
    case ActionRow::Install:
        // std::vector is spelled out because a bare braced list cannot be an operand of the
        // conditional operator. The order matters to UpdateCard::downloadPageLeads(), which looks
        // at the first button.
        return can.canInstall ? std::vector{Button::InstallNow, Button::DownloadPage}
                              : std::vector{Button::DownloadPage};
    case ActionRow::Offer:
        break;
    }
    return can.canInstall ? std::vector{Button::UpdateNow, Button::DownloadPage}
                          : std::vector{Button::DownloadPage};
}

QString buttonTitle(Button button) {
    switch (button) {
    case Button::UpdateNow:
        return QStringLiteral("一键更新并自动重启");
    case Button::InstallNow:
        return QStringLiteral("立即自动安装并重启");
    case Button::DownloadPage:
        return QStringLiteral("浏览器下载安装包");
    case Button::CancelDownload:
        break;
    }
    return QStringLiteral("取消");
}

QString notesHeading(const UpdateUIState& state) {
    return QStringLiteral("v") + state.versionText() + QStringLiteral(" 更新说明");
}

bool showsNotes(const UpdateUIState& state) {
    return state.manifest && !state.manifest->releaseNotes.isEmpty();
}

QString checkButtonLabel(const UpdateUIState& state) {
    return checkButtonSpins(state) ? QStringLiteral("正在检查…") : QStringLiteral("检查更新");
}

// The state is unnamed because it plays no part: busy and the configured service decide alone.
bool checkButtonEnabled(const UpdateUIState&, bool busy, const Capabilities& can) {
    return !busy && can.serviceConfigured;
}

bool checkButtonSpins(const UpdateUIState& state) {
    return state.kind == Kind::Checking;
}

// Walks the notes once, writing the text between matches through plain() and each match as a link.
// Matching runs on the raw notes, since escaping first would turn an address's & into &amp;. In
// the pattern the greedy run may take closing punctuation, but the last character class refuses
// it, so the match backs off: an address ending in "/x)." is matched up to the x, and the bracket
// and full stop become plain text.
QString notesMarkup(const QString& notes) {
    // Up to the first blank, or a character that cannot stand in an address
    // as written in prose; a trailing full stop or bracket stays text.
    static const QRegularExpression address(QStringLiteral(
        R"(https?://[^\s<>"'\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]+[^\s<>"'.,;:!?)\]}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}])"));
    QString markup;
    // Index of the first character not yet written to the markup.
    qsizetype from = 0;
    const auto plain = [&markup](QStringView text) {
        // Escaping comes before the line breaks are replaced; the other way round, the <br> tags
        // would be escaped and show as text.
        markup +=
            text.toString().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    };
    for (auto it = address.globalMatch(notes); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // With a match at 3 to 20, this writes characters 0 to 2, and from then becomes 20.
        plain(QStringView(notes).sliced(from, match.capturedStart() - from));
        const QUrl url(match.captured(), QUrl::StrictMode);
        const QString shown = match.captured().toHtmlEscaped();
        // A match that fails the test stays as escaped text. The two-argument arg() fills both
        // places in one pass; chained calls could take a %2F in the encoded address for the second
        // place marker.
        if (isWebAddress(url)) {
            // Encoded, the address holds no quote, blank or angle bracket.
            markup += QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(QString::fromLatin1(url.toEncoded()), shown);
        } else {
            markup += shown;
        }
        from = match.capturedEnd();
    }
    // The rest after the last match, or the whole notes when nothing matched.
    plain(QStringView(notes).sliced(from));
    return markup;
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // The scheme alone is not enough: "https:page" parses as a path without a host and is refused.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace UpdateCardText
