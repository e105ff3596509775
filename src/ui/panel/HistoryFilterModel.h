#pragma once

#include "app/SessionListModel.h"

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The history list as the browser shows it: the sessions of the state's
// history model that match `query` (title, term names, line text), newest
// first, with each row's texts ready. It follows the source as it changes.
class HistoryFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SessionListModel* sessions READ sessions WRITE setSessions NOTIFY sessionsChanged)
    // As typed; matching trims and lower-cases it.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Beyond the history model's own roles.
    enum Role {
        CountTextRole = Qt::UserRole + 100, // "N 句 · M 词"
        DateLineRole,                       // the start date and time, " · ", the source
    };
    Q_ENUM(Role)

    explicit HistoryFilterModel(QObject* parent = nullptr);

    SessionListModel* sessions() const;
    void setSessions(SessionListModel* sessions);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    int count() const { return rowCount(); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sessionsChanged();
    void queryChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString query_;
    QString normalized_;
};
