#pragma once

#include "app/HistorySearch.h"
#include "app/SessionListModel.h"

#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The history list as the browser shows it: the sessions of the state's
// history model that match `query` (title, term names, line text), newest
// first, with each row's texts ready. It follows the source as it changes.
//
// Titles and term names are in the list and match at once; lines are read
// from the files on the search's own threads, and the sessions whose lines
// match join the list as they are found. `searching` holds meanwhile. A new
// query stops the search for the old one.
class HistoryFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SessionListModel* sessions READ sessions WRITE setSessions NOTIFY sessionsChanged)
    // As typed; matching trims and lower-cases it.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)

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
    bool searching() const { return search_.running(); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sessionsChanged();
    void queryChanged();
    void countChanged();
    void searchingChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // Searches the lines of the source's rows first..last that the title and
    // term names do not match already.
    void searchLines(int first, int last);
    void restartSearch();
    void takeMatches(const QStringList& fileNames);
    void refilterNow();

    QString query_;
    QString normalized_;
    // Files whose lines match the normalised query.
    QSet<QString> lineMatches_;
    HistorySearch search_;
    // Matches arrive in bursts; the list is filtered again once per burst.
    QTimer refilter_;
    QList<QMetaObject::Connection> sourceConnections_;
};
