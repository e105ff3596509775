/*
 * Acts as an event filter on the target field, turning paste, middle-button paste and drop into
 * calls of insert, which works out the room, cuts the text and edits the field through its own
 * invokable methods. Events it handles are consumed, so the field does not insert the same text
 * again. The target is held weakly, so a destroyed field simply ends the filtering.
 */
#include "ui/panel/PasteLimit.h"

#include "app/LongText.h"
#include "data/TextGraphemes.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

PasteLimit::PasteLimit(QObject* parent) : QObject(parent), limit_(int(LongText::shownCharacters)) {}

void PasteLimit::setTarget(QQuickItem* target) {
    if (target_ == target) {
        return;
    }
    // The old field must lose the filter first, or its events would keep arriving here.
    if (target_) {
        target_->removeEventFilter(this);
    }
    target_ = target;
    if (target_) {
        target_->installEventFilter(this);
    }
    emit targetChanged();
}

void PasteLimit::setLimit(int limit) {
    // A lower limit does not shorten text already in the field; it counts from the next insert.
    if (limit_ != limit) {
        limit_ = limit;
        emit limitChanged();
    }
}

bool PasteLimit::insert(const QString& text, int position) {
    if (!target_ || text.isEmpty()) {
        return true;
    }
    int start = target_->property("selectionStart").toInt();
    int end = target_->property("selectionEnd").toInt();
    // An explicit position collapses the range, so the selection is neither replaced nor counted
    // as freed room.
    if (position >= 0) {
        start = end = position;
    }
    const int length = target_->property("length").toInt();
    // Text about to be replaced gives its room back: limit 100, length 90 and 20 selected leave
    // 30. A field already over its limit yields 0, not a negative room.
    const qsizetype room = std::max(0, limit_ - (length - (end - start)));
    QString kept = text;
    const auto cutAt = text.size() > room ? TextGraphemes::cutAfter(text, room) : std::nullopt;
    if (cutAt) {
        kept = text.first(*cutAt);
    }
    // Removal comes before insertion, so that start still marks the right place. It happens even
    // if nothing of the text is kept.
    if (end > start) {
        QMetaObject::invokeMethod(target_, "remove", Q_ARG(int, start), Q_ARG(int, end));
    }
    if (!kept.isEmpty()) {
        QMetaObject::invokeMethod(target_, "insert", Q_ARG(int, start), Q_ARG(QString, kept));
    }
    if (cutAt) {
        emit cut();
    }
    return !cutAt;
}

int PasteLimit::positionAt(QPointF point) const {
    // Stays -1 if the call fails, which insert takes as no position given.
    int position = -1;
    QMetaObject::invokeMethod(target_, "positionAt", Q_RETURN_ARG(int, position),
                              Q_ARG(qreal, point.x()), Q_ARG(qreal, point.y()));
    return position;
}

bool PasteLimit::eventFilter(QObject* watched, QEvent* event) {
    // Past the first test the target is non-null, since it equals the watched object. Read-only
    // fields keep their own handling.
    if (watched != target_ || target_->property("readOnly").toBool()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            insert(QGuiApplication::clipboard()->text());
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease: {
        // Where the desktop has a selection, the middle button pastes it.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::MiddleButton ||
            !QGuiApplication::clipboard()->supportsSelection()) {
            return false;
        }
        insert(QGuiApplication::clipboard()->text(QClipboard::Selection),
               positionAt(mouse->position()));
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasText()) {
            return false;
        }
        // The drop point, not the cursor, decides where the text goes.
        insert(drop->mimeData()->text(), positionAt(drop->position()));
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}
