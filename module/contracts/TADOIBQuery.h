// Read-only lookup query through the host's shared database connection.
#pragma once

#include "cht_framework_export.h"
#include "platform/dataset/ClientDataSet.h"

#include <QSqlDatabase>
#include <QStringList>

namespace cht::framework {

/// How a database text reads as connection settings.
struct TDatabaseSettings {
    QString driver; // "QSQLITE" or "QPSQL"
    QString databaseName;
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options; // driver connect options ("sslmode=require", ...)
};

/// The host's shared database module: one connection for every lookup of every screen.
class CHT_FRAMEWORK_EXPORT dtmDBGeral {
public:
    /// Reads "sqlite:FILE" (or a bare file name), "postgresql://user:password@host:port/db?..."
    /// and "host=... port=... dbname=... user=..." texts; raises EServerError for an empty one.
    static TDatabaseSettings ParseSettings(const QString& database);
    /// "sqlite:FILE" or a PostgreSQL connection string ("postgresql://..." or "host=...
    /// dbname=...").
    static void Configure(const QString& database);
    /// The shared connection, opened on first use; raises EServerError in Portuguese on failure.
    static QSqlDatabase Database();
    static QString Configured();
};

/// A query whose rows land in a client data set (with persistent fields defined before Open, or
/// the columns' own when none are): Close and Open again read the tables afresh.
class CHT_FRAMEWORK_EXPORT TADOIBQuery : public cht::platform::TClientDataSet {
public:
    explicit TADOIBQuery(QString name = {});
    QStringList SQL;
    /// Runs SQL read-only and loads its rows; an open query stays as it is.
    void Open();
    void Close();
    bool Active() const { return active(); }
};

} // namespace cht::framework
