/*
 * Words a gap in the transcript: reason() turns the pipeline's cause into a phrase, and
 * markerText() sets a given phrase beside two local clock times.
 */
#include "app/LostSpeech.h"

#include "data/TextGraphemes.h"

namespace LostSpeech {

namespace {

// A transport error's description runs to a sentence and its detail; the
// marker keeps the start of it.
constexpr qsizetype reasonLength = 60;

QString clockTime(const QDateTime& at) {
    return at.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString reason(const TranscriptionPipeline::Unrecognized& speech, bool quitting) {
    using Why = TranscriptionPipeline::Unrecognized::Why;
    switch (speech.why) {
    case Why::Failed: {
        // Line breaks and runs of blanks become single spaces; a message of blanks alone ends up
        // empty and gets the general text.
        const QString error = speech.error.simplified();
        if (error.isEmpty()) {
            return QStringLiteral("识别服务多次出错");
        }
        if (TextGraphemes::cutAfter(error, reasonLength)) {
            return TextGraphemes::left(error, reasonLength) + QStringLiteral("…");
        }
        return error;
    }
    case Why::Backlog:
        return QStringLiteral("识别跟不上，等待识别的语音超过 2 分钟");
    case Why::OutOfTime:
        return quitting ? QStringLiteral("退出时仍未识别完")
                        : QStringLiteral("停止后未能及时识别完");
    }
    return {};
}

QString markerText(const QDateTime& from, const QDateTime& to, const QString& reason) {
    // One arg() call fills the three places in a single pass, so a "%1" inside the reason stays as
    // it is.
    return QStringLiteral("（%1–%2 的语音未能识别：%3）")
        .arg(clockTime(from), clockTime(to), reason);
}

} // namespace LostSpeech
