#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The panel's layout rules as QML calls them: the split between transcript
// and terms (see TermsSplit), the follow rule of its lists (see
// ScrollFollow) and what its live line says.
class PanelRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(double initialTermsHeight READ initialTermsHeight CONSTANT)

public:
    explicit PanelRules(QObject* parent = nullptr) : QObject(parent) {}

    static double initialTermsHeight();
    // The cap on the term list for a split of `splitHeight` holding
    // `chrome` besides its lists (see TermsSplit).
    Q_INVOKABLE static double maxTermsHeight(double splitHeight, double chrome);
    // The least height of the split (see TermsSplit); the banners take no
    // more than the panel leaves beside it, and scroll beyond.
    Q_INVOKABLE static double minimumSplitHeight(bool termsExpanded, double termsHeight,
                                                 double chrome);
    // Whether the term list's body gives way to the banners, which have
    // `sharedHeight` to share with the split (see TermsSplit::termsGiveWay).
    Q_INVOKABLE static bool termsGiveWay(bool bannersShown, bool termsExpanded, bool keptOpen,
                                         bool guideWithoutCards, double bannersHeight,
                                         double sharedHeight, double termsHeight, double chrome,
                                         double cardHeight);
    // The product name in the toolbar, `brandWidth` wide at the desktop's
    // size, beside buttons that leave it `room`: where it does not fit, the
    // icon buttons close up by `closingUp` and the name is drawn smaller,
    // as long as it need not go below `smallestScale` of its size; else it
    // goes. `brandScale` is the size it is drawn at, a few percent in hand
    // (smaller type is not quite proportionally narrower: its glyphs snap
    // to whole pixels).
    Q_INVOKABLE static bool brandClosesUp(double room, double brandWidth, double closingUp,
                                          double smallestScale);
    Q_INVOKABLE static double brandScale(double room, double brandWidth, double closingUp,
                                         double smallestScale);
    // The stored height after a drag of `delta` (positive upwards).
    Q_INVOKABLE static double clampTermsHeight(double termsHeight, double delta, double maximum);
    // The height the term list is drawn at.
    Q_INVOKABLE static double shownTermsHeight(double termsHeight, double maximum);
    // Whether a list is at its bottom: `scrolled` is contentY − originY.
    Q_INVOKABLE static bool atBottom(double contentHeight, double scrolled, double viewHeight);
    // The quick-start guide's third step: text appears offline only with
    // the offline engine, and only once its model is on the machine (it is
    // downloaded once); a remote engine sends the audio out.
    Q_INVOKABLE static QString quickStartStartDetail(bool remoteEngine, bool modelInstalled);
    // The guide's way to the AI settings: that plain transcription works
    // without a language model is said only while a recogniser can run (the
    // remote engine, or the offline one with its model on the machine).
    Q_INVOKABLE static QString aiSetupHintText(bool remoteEngine, bool modelInstalled);
    // The transcript pane's heading: the live session's, or while a saved
    // session is shown, that it is one.
    Q_INVOKABLE static QString transcriptTitle(bool savedSession);
    // What a running session's empty transcript says: that it listens, or
    // while the recogniser keeps failing (the band above says why), that
    // text comes once it recognises again.
    Q_INVOKABLE static QString listeningText(bool recognizerFailing);
    // The live line under the transcript: the interim text, or while a
    // stopped session's last words are still being recognised, a word that
    // they are coming.
    Q_INVOKABLE static QString liveLine(const QString& interimText, bool finishingSpeech);
};
