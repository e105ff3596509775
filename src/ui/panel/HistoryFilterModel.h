#pragma once

#include "app/HistorySearch.h"
#include "app/SessionListModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The history list as the browser shows it: the sessions of the state's
// history model that match `query` (title, term names, line text), newest
// first, with each row's texts ready. It follows the source as it changes.
//
// The history index answers the query (HistorySearch); the sessions it
// names join the list as each batch of them arrives, and `searching` holds
// meanwhile. `answering` holds only until the full-text indexes have
// answered: while they still fill, the sessions not in them yet are looked
// through afterwards, and what that finds joins the list when it arrives.
// A query that extends the last one (the first key extends the empty query,
// which lists everything) only checks the sessions the last one matched,
// and the list drops the others once; one the last query extends keeps
// those and adds what else matches. A new query stops the search for the
// old one. Where the index cannot answer, the files of the listed sessions
// do; a damaged index is told of (indexDamaged()) for whoever keeps it to
// make it anew.
class HistoryFilterModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SessionListModel* sessions READ sessions WRITE setSessions NOTIFY sessionsChanged)
    // As typed; matching trims and lower-cases it.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool answering READ answering NOTIFY answeringChanged)

public:
    // Beyond the history model's own roles.
    enum Role {
        CountTextRole = Qt::UserRole + 100, // "N 句 · M 词"
        DateLineRole,                       // the start date and time, " · ", the source
    };
    Q_ENUM(Role)

    explicit HistoryFilterModel(QObject* parent = nullptr);

    SessionListModel* sessions() const { return source_; }
    void setSessions(SessionListModel* sessions);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    int count() const { return int(rows_.size()); }
    bool searching() const { return search_.running(); }
    bool answering() const { return search_.answering(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sessionsChanged();
    void queryChanged();
    void countChanged();
    void searchingChanged();
    void answeringChanged();
    // A search found the index of that generation damaged, as `failure`
    // says: once for each such index.
    void indexDamaged(quint64 generation, const QString& failure);

private:
    bool matches(const HistoryEntry& entry) const;
    void setMatched(qint64 key, bool matched);
    // The keys of the source's rows first..last.
    std::vector<qint64> keysOf(int first, int last) const;
    // Searches for the query among the source's sessions, or those of
    // `within`, in the index the source's keys come from.
    quint64 search(std::optional<std::vector<qint64>> within = std::nullopt);
    void searchAll();
    // Checks those sessions again: until the search ends they keep what
    // they had.
    void recheck(std::vector<qint64> keys);
    void takeMatches(quint64 search, const std::vector<qint64>& keys);
    // A check of sessions again has its answer for those in the full-text
    // indexes: they hold the query or not; the others keep what they had.
    void takeAnswer(quint64 search, const std::vector<qint64>& pending);
    void searchFinished(quint64 search);
    // Shows the source's rows that match now, in as few steps as it can.
    void refilter();

    QPointer<SessionListModel> source_;
    QList<QMetaObject::Connection> sourceConnections_;
    QString query_;
    QString normalized_;
    // By key: the session holds the normalised query.
    std::vector<bool> matched_;
    // Searches that check sessions again, with what they check and what of
    // it they found so far.
    struct Recheck {
        std::vector<qint64> keys;
        std::vector<qint64> found;
    };
    QHash<quint64, Recheck> rechecks_;
    // The source rows shown, in order.
    std::vector<int> rows_;
    HistorySearch search_;
};
