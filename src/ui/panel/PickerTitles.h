#pragma once

#include "app/AudioSource.h"
#include "app/StateEnums.h"
#include "audio/AudioInputDevice.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the header's second row shows: the audio-source pill, the language
// pill and the scene-and-terms pill (title, icon, highlight).
namespace PickerTitles {

QString sourcePillTitle(const AudioSource& source, const std::vector<AudioInputDevice>& devices);
// The titles a row too short for the whole ones shows instead, before any
// is cut: the source without its device ("系统+外部", "外部声音"), the scene
// without its term count, the term count without "词库" ("3 词").
QString sourcePillShortTitle(const AudioSource& source);
QString scenePillShortTitle(const QString& scenePrompt, const QStringList& userTerms);
QString sourceIcon(AudioSource::Kind kind);
bool sourceHighlighted(AudioSource::Kind kind);

// "中英自动", "中文", "英文".
QString languageTitle(StateEnums::AudioLanguage language);

// A scene or a term list is set.
bool sceneIsSet(const QString& scenePrompt, const QStringList& userTerms);
QString sceneIcon(const QString& scenePrompt, const QStringList& userTerms);
// Names are cut by user-perceived characters, never inside one.
QString scenePillTitle(const QString& scenePrompt, const QStringList& userTerms);

// The scene pill as a screen reader names it: "行业与词库：" and its title,
// which is said once when it is that name already.
QString scenePillName(const QString& title);

// A preset's name as the scene pill shows it: whole below 8 characters,
// otherwise its first 6 and "…".
QString presetShortName(const QString& name);

// A device name made shorter for the pill: "麦克风" becomes "麦".
QString shortDeviceName(const QString& name);

} // namespace PickerTitles
