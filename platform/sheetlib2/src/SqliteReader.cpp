// SQLite database files: one table through Qt SQL, its field names in row 0 and its records below.
// The table name is quoted as an identifier, never pasted into the statement as it stands.
#include "Internal.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

namespace wks2 {

namespace {

// Doubling the inner quotes keeps them from ending the identifier: a"b becomes "a""b".
QString QuoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

// A connection of its own for one read, removed afterwards.
class Connection {
public:
    // Qt keeps connections in a list by name, and adding a name twice replaces the earlier one; a
    // fresh UUID keeps reads apart. The read-only option has to be set before open to take effect.
    explicit Connection(const shr::GString& path) : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(QString::fromUtf16(path.GetString()));
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        m_open = db.open();
    }
    // The inner block destroys the temporary handle before removeDatabase, which expects that no
    // handle to the connection is left. The argument false keeps the lookup from opening a
    // connection that failed to open.
    ~Connection()
    {
        { QSqlDatabase::database(m_name, false).close(); }
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool IsOpen() const { return m_open; }
    // The handle returned must be gone before this object is destroyed, as the destructor removes
    // the connection behind it.
    QSqlDatabase Db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
};

}  // namespace

// error is set on each path that returns false. The sheet may then hold the rows read so far, and
// chosen is already set if the failure came after the query had run.
bool ReadSqliteTable(const shr::GString& path, const shr::GString& table, Sheet& sheet, shr::GString& chosen, int& error)
{
    if (!QSqlDatabase::isDriverAvailable("QSQLITE")) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    Connection connection(path);
    if (!connection.IsOpen()) {
        error = WKS_ERR_FILE;
        return false;
    }
    bool ok = true;
    {
        // The handle and the query live inside this block, so both are gone when the destructor of
        // connection runs.
        QSqlDatabase db = connection.Db();
        const QStringList tables = db.tables(QSql::Tables);
        QString name;
        if (table.IsEmpty()) {
            if (tables.isEmpty()) ok = false;
            else name = tables.front();
        } else {
            name = QString::fromUtf16(table.GetString());
            // The name must match a listed table exactly, including case. The list holds tables
            // only, so the name of a view is not found.
            if (!tables.contains(name)) ok = false;
        }
        if (!ok) {
            // A file without tables is a format error when no name was asked for; a name that is
            // missing from the list is WKS_ERR_NOT_FOUND.
            error = tables.isEmpty() && table.IsEmpty() ? WKS_ERR_FORMAT : WKS_ERR_NOT_FOUND;
        } else {
            QSqlQuery query(db);
            // Must be set before exec. Records are read once from first to last, so the driver
            // need not keep those already passed.
            query.setForwardOnly(true);
            if (!query.exec("SELECT * FROM " + QuoteIdentifier(name))) {
                error = WKS_ERR_FORMAT;
                ok = false;
            } else {
                const QSqlRecord fields = query.record();
                // Once ok is false, both loops below are skipped, so no cell is written for a
                // table that is too wide.
                if (fields.count() > WKS_MAX_COLUMNS) {
                    error = WKS_ERR_LIMITS;
                    ok = false;
                }
                for (int c = 0; ok && c < fields.count(); ++c) {
                    Cell& cell = sheet.At(0, c);
                    cell.text = fields.fieldName(c).toStdU16String();
                    cell.type = cell.text.empty() ? WKS_CELL_EMPTY : WKS_CELL_TEXT;
                }
                // Row 0 holds the field names, which leaves room for WKS_MAX_ROWS - 1 records.
                int row = 1;
                while (ok && query.next()) {
                    if (row >= WKS_MAX_ROWS) {
                        error = WKS_ERR_LIMITS;
                        ok = false;
                        break;
                    }
                    for (int c = 0; c < fields.count(); ++c) {
                        const QVariant v = query.value(c);
                        // A NULL leaves its cell empty, but the row is still counted, so later
                        // records keep their places.
                        if (v.isNull()) continue;
                        Cell cell;
                        switch (v.type()) {
                        case QVariant::Int:
                        case QVariant::UInt:
                        case QVariant::LongLong:
                        case QVariant::ULongLong:
                        case QVariant::Double:
                        case QVariant::Bool:
                            cell.type = WKS_CELL_NUMBER;
                            // Numbers of each kind are kept as double, which is exact for integers
                            // up to 2^53; a Bool becomes 1 or 0.
                            cell.number = v.toDouble();
                            break;
                        case QVariant::ByteArray:
                            break;  // blobs have no cell form
                        default:
                            cell.text = v.toString().toStdU16String();
                            if (!cell.text.empty()) cell.type = WKS_CELL_TEXT;
                        }
                        // At is called only for a cell with content, so blobs and empty strings
                        // put nothing in the sheet.
                        if (cell.type != WKS_CELL_EMPTY) sheet.At(row, c) = std::move(cell);
                    }
                    ++row;
                }
                chosen = name.toStdU16String();
            }
        }
    }
    if (ok) sheet.Trim();
    return ok;
}

}  // namespace wks2
