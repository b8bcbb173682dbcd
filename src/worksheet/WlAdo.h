// Database import: one database connection over Qt SQL that lists tables
// and fields, runs a query and writes a header row and every record into a
// worksheet window, and the import entry functions of the document.
//
// The connection string stays opaque: "Driver=QSQLITE;Database=<file>"
// opens that file with the SQLite driver, any other string goes unchanged
// to the ODBC driver. Passwords inside it never reach a log or a message.
#pragma once

#include "worksheet/WksLib.h"

#include <QVariant>

#include <memory>
#include <vector>

class CListCtrl;
class CWnd;
class QSqlError;
class QSqlQuery;

namespace wkslib2 {

// A field value as the import writes it: nothing, a number, a text, or a
// date (its serial day number, display text and cell pattern).
struct WlVariant {
    enum Kind { None, Number, Text, Date };
    Kind kind = None;
    double number = 0;
    shr::GString text;
    shr::GString datePattern;
};
// fieldType: the type the driver declares for the field (a numeric field
// whose value comes as a string is a high-precision decimal).
WlVariant WlVariantFromField(const QVariant& value, int fieldType);
// "%lf" for numbers, the text otherwise.
shr::GString WlVariantListText(const WlVariant& value);

// The file of a "Driver=QSQLITE;Database=<file>" string; empty for any other.
QString SqliteFile(const QString& connection);

// An SQL identifier in double quotes, every embedded quote doubled.
shr::GString QuoteSqlIdentifier(const shr::GString& name);
// The connection string with the values of "PWD=" and "Password=" (any case) masked.
shr::GString MaskConnectionString(const shr::GString& connection);
// A message with every password of the connection string masked.
shr::GString MaskPasswords(const shr::GString& message, const shr::GString& connection);

class CWLADO {
public:
    CWLADO();
    virtual ~CWLADO();
    CWLADO(const CWLADO&) = delete;
    CWLADO& operator=(const CWLADO&) = delete;

    virtual bool OpenDB(const shr::GString& lpszConnectionStr, const shr::GString& lpszUserName,
                        const shr::GString& lpszPassword, long lOptions);
    virtual bool LoadQuery(const shr::GString& query, HWKS window, int row, int column, bool showProgress);
    virtual bool PreviewQuery(const shr::GString& query, CListCtrl* list);
    virtual bool CloseDB();
    virtual bool GetTableNames(std::vector<shr::GString>& names);
    virtual bool GetFieldNames(std::vector<shr::GString>& names);
    virtual bool GetTableFieldNames(const shr::GString& table, std::vector<shr::GString>& names);
    // Into a cell, or into the list's item (field 0 inserts the item and sets item).
    virtual bool PutFieldValue(HWKS window, int field, int row, int column, bool toList, CListCtrl* list, int& item);
    virtual bool ReportComError(const QSqlError& error);

    const shr::GString& ConnectionString() const { return m_connection; }

private:
    bool IsOpen() const;
    // The current record's field as the import writes it.
    WlVariant FieldValue(int field) const;
    // Runs the query on the recordset with a scrollable cursor.
    bool OpenRecordset(const shr::GString& query);

    QString m_name;  // the connection's name in Qt SQL, unique per object
    shr::GString m_connection;
    std::unique_ptr<QSqlQuery> m_pRecordset;
    std::vector<int> m_fieldTypes;  // the declared type of each field of the recordset
};

// The table dialog, replaceable so that the import can be driven without one.
// Answers IDOK with the table and the query, else IDCANCEL.
using WlTableDialogFn = INT_PTR (*)(CWLADO& ado, int row, int column, shr::GString& table, shr::GString& query);
void wlSetTableDialog(WlTableDialogFn run);

bool wlImportDatabase(HWKS window, int row, int column, shr::GString* table, shr::GString* connection, shr::GString* query);
bool wlImportDatabaseTable(HWKS window, int row, int column, const shr::GString& connection, shr::GString* table,
                           shr::GString* query);
bool wlImportDatabaseQuery(HWKS window, int row, int column, bool showProgress, const shr::GString& connection,
                           const shr::GString& query);
bool wlChooseAndLoadTable(CWLADO& ado, const shr::GString& connection, HWKS window, int row, int column, bool showProgress,
                          shr::GString* table, shr::GString* connectionOut, shr::GString* query);

// Record of notification 10003.
struct WlDatabaseLoaded {
    const char16_t* connection;
    const char16_t* query;
};

}  // namespace wkslib2
