#pragma once

#include "audio/TranscriptionPipeline.h"

#include <QDateTime>
#include <QString>

// The words of the line that stands in the transcript for speech that could
// not be recognised, so that nothing said is lost without a trace.
namespace LostSpeech {

// Why, in a few words: the recogniser's own message when it failed.
// `quitting`: the program was ending when time ran out.
QString reason(const TranscriptionPipeline::Unrecognized& speech, bool quitting);

// "（12:01:05–12:01:11 的语音未能识别：<reason>）", in local time.
QString markerText(const QDateTime& from, const QDateTime& to, const QString& reason);

} // namespace LostSpeech
