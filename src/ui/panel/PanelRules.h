#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The panel's layout rules as QML calls them: the split between transcript
// and terms (see TermsSplit) and the follow rule of its lists (see
// ScrollFollow).
class PanelRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(double initialTermsHeight READ initialTermsHeight CONSTANT)

public:
    explicit PanelRules(QObject* parent = nullptr) : QObject(parent) {}

    static double initialTermsHeight();
    // The cap on the term list for a split of `splitHeight`.
    Q_INVOKABLE static double maxTermsHeight(double splitHeight);
    // The stored height after a drag of `delta` (positive upwards).
    Q_INVOKABLE static double clampTermsHeight(double termsHeight, double delta, double maximum);
    // The height the term list is drawn at.
    Q_INVOKABLE static double shownTermsHeight(double termsHeight, double maximum);
    // Whether a list is at its bottom: `scrolled` is contentY − originY.
    Q_INVOKABLE static bool atBottom(double contentHeight, double scrolled, double viewHeight);
};
