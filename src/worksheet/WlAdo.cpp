// Database import over Qt SQL.
#include "worksheet/WlAdo.h"

#include "worksheet/WksDoc.h"
#include "worksheet/WlConnectDlg.h"
#include "worksheet/WlDialog.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <commonlib/Logger.h>
#include <mfcwnd/CWnd.h>
#include <mfcwnd/ListCtrl.h>
#include <mfcwnd/WaitCursor.h>
#include <mfcwnd/WinApp.h>

#include <QApplication>
#include <QWidget>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <cstdio>

namespace wkslib2 {

namespace {

constexpr const char16_t* kAdoSource = u"wlado";

// One static slot serves both reading and setting, since it is returned by reference. Null means
// that wlChooseAndLoadTable runs RunTableDialog.
WlTableDialogFn& TableDialog()
{
    static WlTableDialogFn run = nullptr;
    return run;
}

// The password parts "PWD=" and "Password=" of a connection string: where
// each value starts and ends (a value in braces runs to the closing brace).
struct Span {
    int start, end;
};
// Finds the values by position, with end exclusive. In "DSN=x;PWD=ab;UID=u" the match ";PWD=" ends
// at 10 and the next semicolon is at 12, which gives {10, 12}. The key must stand at the start or
// after a semicolon, so "OLDPWD=" does not count. The spans come in ascending order of their
// start.
std::vector<Span> PasswordValues(const QString& s)
{
    static const QRegularExpression key("(^|;)\\s*(PWD|Password)\\s*=", QRegularExpression::CaseInsensitiveOption);
    std::vector<Span> spans;
    auto it = key.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int start = m.capturedEnd(0);
        int end = start;
        // A value in braces may contain semicolons, so it is not cut at the first one. If the
        // closing brace is missing, the value runs to the end of the string, which masks more
        // rather than less.
        if (end < s.size() && s[end] == '{') {
            const int close = s.indexOf('}', end);
            end = close < 0 ? s.size() : close + 1;
        } else {
            const int semi = s.indexOf(';', end);
            end = semi < 0 ? s.size() : semi;
        }
        spans.push_back({start, end});
    }
    return spans;
}

// Takes a QMetaType id, either of a value or of a field. Booleans count as numbers, so they load
// as 1 or 0.
bool IsNumericType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Days since 30 December 1899, the serial date of worksheet cells.
double SerialDate(const QDateTime& when)
{
    // Both moments are taken as UTC, which keeps the clock reading as it stands: a daylight saving
    // change between them would otherwise shift the result by an hour. Noon on 1 January 1900 is
    // 216000000 ms after the epoch, which gives 2.5. Earlier dates come out negative.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const QDateTime utc(when.date(), when.time(), Qt::UTC);
    return static_cast<double>(epoch.msecsTo(utc)) / 86400000.0;
}

// Fills in three forms of one date: the serial number, the display pattern and the finished text.
// PutFieldValue writes the number with the pattern, or just the text when the layer has no date
// support.
WlVariant DateValue(const QDateTime& when, bool hasTime)
{
    WlVariant v;
    v.kind = WlVariant::Date;
    v.number = SerialDate(when);
    const QLocale locale;
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    if (hasTime) pattern += ' ' + locale.timeFormat(QLocale::ShortFormat);
    v.datePattern = FromQString(pattern);
    v.text = FromQString(locale.toString(when, pattern));
    return v;
}

// Qt keeps connections in a process-wide register by name, so each CWLADO takes a new number for
// its own name. The counter is atomic so that two threads cannot draw the same one.
std::atomic<int> g_connectionNumber{0};

}  // namespace

QString SqliteFile(const QString& connection)
{
    // Everything after "Database=" is the file, semicolons included, so
    // "Driver=QSQLITE;Database=data.db" gives "data.db". A string of another form, or with no
    // file, gives an empty result, which OpenDB takes to mean ODBC.
    static const QRegularExpression form("^\\s*Driver\\s*=\\s*QSQLITE\\s*;\\s*Database\\s*=(.*)$",
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(connection);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// ---- values ----

WlVariant WlVariantFromField(const QVariant& value, int fieldType)
{
    WlVariant v;
    if (!value.isValid() || value.isNull()) return v;
    // The value's own type decides first; the declared field type matters only for text that may
    // really be a number.
    const int type = value.userType();
    if (type == QMetaType::QByteArray) {
        // a binary field of any size: its kind, never its bytes
        v.kind = WlVariant::Text;
        v.text = u"Array of VT_UI1";
        return v;
    }
    if (IsNumericType(type)) {
        v.kind = WlVariant::Number;
        v.number = value.toDouble();
        return v;
    }
    // A time of exactly midnight counts as no time, so only the date is shown.
    if (type == QMetaType::QDateTime) return DateValue(value.toDateTime(), value.toDateTime().time() != QTime(0, 0));
    if (type == QMetaType::QDate) return DateValue(QDateTime(value.toDate(), QTime(0, 0)), false);
    // The time is put on the epoch day, so the serial number is only the fraction of a day: 18:00
    // becomes 0.75.
    if (type == QMetaType::QTime) return DateValue(QDateTime(QDate(1899, 12, 30), value.toTime()), true);
    if (type == QMetaType::QString && IsNumericType(fieldType)) {
        // a high-precision decimal comes as its digits
        bool ok = false;
        // OpenRecordset asks for high precision, so a driver may deliver a number as a string. The
        // declared type tells the digits "12.50" of a decimal field, which become 12.5, from the
        // same characters in a text field, which stay text. Digits that do not parse are kept as
        // text as well.
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok) {
            v.kind = WlVariant::Number;
            v.number = d;
            return v;
        }
    }
    v.text = FromQString(value.toString());
    // An empty string is treated like a missing value, not as empty text.
    v.kind = v.text.IsEmpty() ? WlVariant::None : WlVariant::Text;
    return v;
}

shr::GString WlVariantListText(const WlVariant& value)
{
    if (value.kind != WlVariant::Number) return value.text;
    char buffer[400];
    // "%lf" writes six decimals, so 2.5 is listed as "2.500000". The largest double has 309 digits
    // before the point; with sign, point and decimals that is 317 characters, which fits the
    // buffer.
    std::snprintf(buffer, sizeof buffer, "%lf", value.number);
    return shr::GString(buffer);
}

shr::GString QuoteSqlIdentifier(const shr::GString& name)
{
    shr::GString quoted = name;
    // Inside a quoted SQL name a double quote is written twice: a"b becomes "a""b".
    quoted.Replace(u"\"", u"\"\"");
    return u"\"" + quoted + u"\"";
}

shr::GString MaskConnectionString(const shr::GString& connection)
{
    QString s = ToQString(connection);
    const std::vector<Span> spans = PasswordValues(s);
    // Goes from the last span to the first: "***" can differ in length from the value, and a
    // replacement would move the positions of all spans behind it.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) s.replace(it->start, it->end - it->start, "***");
    return FromQString(s);
}

shr::GString MaskPasswords(const shr::GString& message, const shr::GString& connection)
{
    const QString c = ToQString(connection);
    QString text = ToQString(message);
    // a driver may echo the whole string, or only the password
    text.replace(c, ToQString(MaskConnectionString(connection)));
    // This pass must follow the replacement of the whole string: once a password was masked alone,
    // the full string would no longer be found in the text.
    for (const Span& span : PasswordValues(c)) {
        QString value = c.mid(span.start, span.end - span.start);
        // The braces only delimit the value, and a driver may quote the password without them: for
        // "{a;b}" the text searched for is "a;b".
        if (value.startsWith('{') && value.endsWith('}')) value = value.mid(1, value.size() - 2);
        // An empty search text would match between all characters, so blank values are skipped.
        if (!value.trimmed().isEmpty()) text.replace(value, "***");
    }
    return FromQString(text);
}

// ---- the connection ----

CWLADO::CWLADO() : m_name(QString("wkslib-db-%1").arg(++g_connectionNumber)) {}

CWLADO::~CWLADO()
{
    // The statement and the connection have to be let go before the name is removed, because Qt
    // expects no query or handle to be using a connection that it removes. The name is registered
    // only once OpenDB has got that far, hence the check.
    CloseDB();
    m_pRecordset.reset();
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::removeDatabase(m_name);
}

bool CWLADO::IsOpen() const
{
    // The false keeps Qt from opening the connection merely because it is looked up.
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

bool CWLADO::OpenDB(const shr::GString& lpszConnectionStr, const shr::GString& lpszUserName, const shr::GString& lpszPassword,
                    long)
{
    if (!CloseDB()) return false;
    // Stored before anything can fail, because ReportComError needs it to mask passwords in the
    // driver's message.
    m_connection = lpszConnectionStr;
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Wkslib opening database %s", MaskConnectionString(lpszConnectionStr).GetString());
    const QString connection = ToQString(lpszConnectionStr);
    const QString file = SqliteFile(connection);
    const bool sqlite = !file.isEmpty();
    {
        // CloseDB leaves the name registered, so a second OpenDB on the same object finds the old
        // connection and uses it again. The block ends the life of the local handle before the
        // function returns.
        QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                         : QSqlDatabase::addDatabase(sqlite ? "QSQLITE" : "QODBC", m_name);
        // A connection keeps the driver it was added with. Going from a SQLite file to an ODBC
        // source therefore means removing it and adding it anew, and the handle is emptied first
        // so that it does not hold the connection being removed.
        if (db.driverName() != (sqlite ? "QSQLITE" : "QODBC")) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            db = QSqlDatabase::addDatabase(sqlite ? "QSQLITE" : "QODBC", m_name);
        }
        // Qt gives an invalid handle when it has no such driver plugin. Trying to open it would
        // give a less helpful message.
        if (!db.isValid()) {
            shr::GString text;
            text.Format(u"The database driver %s is not available", sqlite ? u"QSQLITE" : u"QODBC");
            return ReportError(kAdoSource, __LINE__, text);
        }
        // the ODBC driver puts "DSN=" in front of a string that names no driver
        // or server, so a string that starts with it goes without
        static const QRegularExpression dsn("^\\s*DSN\\s*=", QRegularExpression::CaseInsensitiveOption);
        QString odbc = connection;
        // "DSN=Sales;UID=u" is passed as "Sales;UID=u", to which the driver adds its prefix again.
        // A string with "DRIVER=", "SERVER=" or ".dsn" in it is passed unchanged.
        if (!odbc.contains("DRIVER=", Qt::CaseInsensitive) && !odbc.contains("SERVER=", Qt::CaseInsensitive) &&
            !odbc.contains(".dsn", Qt::CaseInsensitive))
            odbc.remove(dsn);
        db.setDatabaseName(sqlite ? file : odbc);
        if (!db.open(ToQString(lpszUserName), ToQString(lpszPassword))) return ReportComError(db.lastError());
    }
    return true;
}

bool CWLADO::CloseDB()
{
    // a driver keeps no statement of a closed connection
    m_pRecordset.reset();
    // The connection is closed but stays registered under its name. With nothing open this does
    // nothing and still returns true.
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) db.close();
    }
    return true;
}

bool CWLADO::OpenRecordset(const shr::GString& query)
{
    if (!IsOpen()) return false;
    m_pRecordset = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_name, false));
    // LoadQuery jumps to the last record and back to count them, which a forward-only query cannot
    // do.
    m_pRecordset->setForwardOnly(false);
    // Has to be set before exec. It keeps decimals from being rounded to double by the driver;
    // WlVariantFromField later converts them with the help of m_fieldTypes.
    m_pRecordset->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!m_pRecordset->exec(ToQString(query))) return ReportComError(m_pRecordset->lastError());
    const QSqlRecord record = m_pRecordset->record();
    // The declared types are remembered per query because a decimal that arrives as a string no
    // longer shows that it is a number.
    m_fieldTypes.clear();
    for (int i = 0; i < record.count(); ++i) m_fieldTypes.push_back(static_cast<int>(record.field(i).type()));
    return true;
}

bool CWLADO::GetTableNames(std::vector<shr::GString>& names)
{
    names.clear();
    if (!IsOpen()) return false;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    const QStringList tables = db.tables(QSql::Tables) + db.tables(QSql::Views);
    // tables() returns just a list, so only lastError tells a failure from a database without
    // tables. On failure names stays empty.
    if (db.lastError().isValid()) return ReportComError(db.lastError());
    for (const QString& t : tables) names.push_back(FromQString(t));
    return true;
}

bool CWLADO::GetFieldNames(std::vector<shr::GString>& names)
{
    names.clear();
    if (!m_pRecordset) return false;
    const QSqlRecord record = m_pRecordset->record();
    for (int i = 0; i < record.count(); ++i) names.push_back(FromQString(record.fieldName(i)));
    return true;
}

bool CWLADO::GetTableFieldNames(const shr::GString& table, std::vector<shr::GString>& names)
{
    names.clear();
    if (!IsOpen()) return false;
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    // The query is run only for the description of its columns, so an empty table gives its field
    // names too. It is a separate statement and leaves the current recordset alone.
    if (!query.exec(ToQString(u"SELECT * FROM " + QuoteSqlIdentifier(table)))) return ReportComError(query.lastError());
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) names.push_back(FromQString(record.fieldName(i)));
    return true;
}

// Writes the field names in the given row and the records below it. The result tells whether the
// query ran and its fields could be read: stopping early, for lack of rows or through the progress
// display, still returns true and keeps the rows already written.
bool CWLADO::LoadQuery(const shr::GString& query, HWKS window, int row, int column, bool showProgress)
{
    // Negative positions are moved to the first row or column.
    row = std::max(row, 0);
    column = std::max(column, 0);
    if (!OpenRecordset(query)) return false;
    std::vector<shr::GString> fields;
    if (!GetFieldNames(fields)) return false;
    // fields beyond the sheet's last column have no cells
    const int fieldCount = std::min(static_cast<int>(fields.size()), std::max(0, Wl().lastColumn - column + 1));
    // With a last column of 31 and a start at column 30, 31 - 30 + 1 = 2 fields fit; a start
    // beyond the last column leaves none.
    for (int i = 0; i < fieldCount; ++i) wks2::wksSetCell(window, row, column + i, fields[i]);
    // A result without records is a success: the sheet has the field names and nothing below them.
    if (fieldCount == 0 || !m_pRecordset->first()) {
        m_pRecordset->finish();
        return true;
    }
    // the client-side cursor knows the count: SQLite reports no size
    m_pRecordset->last();
    // at() counts from zero, so a last position of 249 means 250 records. There is at least one
    // here, so the fraction below never divides by zero.
    const int recordCount = m_pRecordset->at() + 1;
    m_pRecordset->first();
    CSafeWksLibProgress progress(u"Loading Data", 1, 1);
    int item = 0;
    // The row buffer is used again for each record. All three members of every cell are assigned
    // each time, so nothing is left over from the record before.
    std::vector<wks2::WKSCELLVALUE> cells(static_cast<std::size_t>(fieldCount));
    std::vector<int> dates;  // the fields of this record that hold dates
    int done = 0;
    for (int dataRow = row + 1;; ++dataRow) {
        // Tested before writing, so no record goes past the last row. Rows count from zero, hence
        // the + 1 in the message.
        if (dataRow > Wl().lastRow) {
            shr::GString text;
            text.Format(u"The worksheet has no room for records beyond row %d; the rest of the records were not loaded.",
                        Wl().lastRow + 1);
            ReportWarning(kAdoSource, __LINE__, text);
            break;
        }
        // a record goes in as one row of cells; dates with their formats cell by cell
        dates.clear();
        for (int i = 0; i < fieldCount; ++i) {
            WlVariant v = FieldValue(i);
            wks2::WKSCELLVALUE& cell = cells[static_cast<std::size_t>(i)];
            // A date goes into the row as an empty cell for now, and its field number is noted for
            // the second step.
            cell.type = v.kind == WlVariant::Number ? wks2::WKS_CELL_NUMBER
                        : v.kind == WlVariant::Text ? wks2::WKS_CELL_TEXT
                                                    : wks2::WKS_CELL_EMPTY;
            cell.number = v.number;
            cell.text = std::move(v.text);
            if (v.kind == WlVariant::Date) dates.push_back(i);
        }
        wks2::wksSetRowCells(window, dataRow, column, cells.data(), fieldCount);
        // Has to come after the whole row: the other way round, the row's empty cells would
        // overwrite the dates.
        for (int i : dates) PutFieldValue(window, i, dataRow, column + i, false, nullptr, item);
        ++done;
        // The records already loaded stay in the sheet when SetFraction returns false and ends the
        // loop.
        if (showProgress && !progress.SetFraction(static_cast<double>(done) / recordCount)) break;
        if (!m_pRecordset->next()) break;
    }
    // Releases the result set but keeps the query object for the next use.
    m_pRecordset->finish();
    return true;
}

bool CWLADO::PreviewQuery(const shr::GString& query, CListCtrl* list)
{
    if (!list || !OpenRecordset(query)) return false;
    std::vector<shr::GString> fields;
    if (!GetFieldNames(fields)) return false;
    QWidget* main = AfxGetApp() && AfxGetApp()->m_pMainWnd ? AfxGetApp()->m_pMainWnd->GetWidget() : nullptr;
    // Columns are ten average characters wide, measured in the main window's font or, without one,
    // in the application's.
    const int average = QFontMetrics(main ? main->font() : QApplication::font()).averageCharWidth();
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) list->InsertColumn(i, fields[i], LVCFMT_LEFT, 10 * average);
    if (!fields.empty() && m_pRecordset->first()) {
        // Shows ten records at most; fewer when next() finds no more.
        for (int record = 1; record <= 10; ++record) {
            int item = record - 1;
            // Field 0 inserts the list item and stores the index it got in item, which the
            // record's other fields then use. The fields must therefore go in ascending order.
            for (int i = 0; i < static_cast<int>(fields.size()); ++i) PutFieldValue(nullptr, i, 0, i, true, list, item);
            if (!m_pRecordset->next()) break;
        }
    }
    m_pRecordset->finish();
    return true;
}

WlVariant CWLADO::FieldValue(int field) const
{
    // A field number outside the recorded types gets the unknown type, which is not numeric, so
    // its strings stay text.
    const int type = field >= 0 && field < static_cast<int>(m_fieldTypes.size()) ? m_fieldTypes[static_cast<std::size_t>(field)]
                                                                               : static_cast<int>(QMetaType::UnknownType);
    return WlVariantFromField(m_pRecordset->value(field), type);
}

// Puts one field of the current record either in the list or in a cell, as toList says. The window
// and row play no part for the list, and list and item play none for the cell.
bool CWLADO::PutFieldValue(HWKS window, int field, int row, int column, bool toList, CListCtrl* list, int& item)
{
    if (!m_pRecordset) return false;
    const WlVariant v = FieldValue(field);
    if (toList) {
        if (!list) return false;
        const shr::GString text = WlVariantListText(v);
        // the record's item exists even when its first field is empty, so the
        // other fields always have an item to fill
        if (field == 0)
            item = list->InsertItem(item, text);
        else if (!text.IsEmpty())
            list->SetItemText(item, column, text);
        return true;
    }
    switch (v.kind) {
    case WlVariant::None:
        // A missing value leaves the cell as it was and counts as success.
        return true;
    case WlVariant::Number:
        wks2::wksSetCell(window, row, column, v.number);
        return true;
    case WlVariant::Text:
        wks2::wksSetCell(window, row, column, v.text);
        return true;
    case WlVariant::Date:
        // Without date support the date is stored as text in the locale's short form, not as a
        // serial number.
        if (!Wl().dateTimeSupport) {
            wks2::wksSetCell(window, row, column, v.text);
            return true;
        }
        {
            wks2::WKSFORMAT format;
            // The cell's present format is read first so that only the number type and the pattern
            // change. The number is written last: if the format fails, the cell does not end up
            // showing a bare serial such as 2.5.
            if (!wks2::wksGetCellFormat(window, row, column, format)) return false;
            format.numberType = 4;
            format.text = v.datePattern;
            if (!wks2::wksSetCellFormat(window, row, column, format)) return false;
            return wks2::wksSetCell(window, row, column, v.number);
        }
    }
    return true;
}

bool CWLADO::ReportComError(const QSqlError& error)
{
    // The database's own text is preferred, as it says more about the cause than the combined
    // text.
    const QString description = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    shr::GString message;
    if (description.contains("Data source name not found")) {
        message = u"Unable to connect to the ODBC database driver.\n"
                  u"You must have an appropriate ODBC driver installed.\n"
                  u"If you have a 64-bit ODBC driver installed, you must also use the 64-bit version of your Vantrel "
                  u"Software product.";
    } else {
        const QString code = error.nativeErrorCode().isEmpty() ? QString("0") : error.nativeErrorCode();
        const QString meaning = error.driverText().isEmpty() ? QString("(none)") : error.driverText();
        // The name may not be registered, so it is checked before the driver is asked for.
        const QString source = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false).driverName() : QString();
        message.Format(u"%s\n\nPerform an Internet search on '%s' for more information.\n\nCode meaning = %s\nSource = %s\n",
                       FromQString(description.isEmpty() ? QString("(no description)") : description).GetString(),
                       FromQString(code).GetString(), FromQString(meaning).GetString(),
                       FromQString(source.isEmpty() ? QString("(unknown)") : source).GetString());
    }
    // Both forms of the message pass through the masking, since the driver's text may repeat the
    // connection string. Callers return the result of ReportError as their own.
    return ReportError(kAdoSource, __LINE__, MaskPasswords(message, m_connection));
}

// ---- entry functions ----

void wlSetTableDialog(WlTableDialogFn run)
{
    // Setting null brings back RunTableDialog.
    TableDialog() = run;
}

INT_PTR RunTableDialog(CWLADO& ado, int row, int column, shr::GString& table, shr::GString& query);

// Expects an open connection and closes it after loading. A cancelled dialog returns false without
// touching the output strings and without a notification.
bool wlChooseAndLoadTable(CWLADO& ado, const shr::GString& connection, HWKS window, int row, int column, bool showProgress,
                          shr::GString* table, shr::GString* connectionOut, shr::GString* query)
{
    std::vector<shr::GString> names;
    ado.GetTableNames(names);
    // A failed listing also leaves names empty and so ends here.
    if (names.empty()) return ReportError(kAdoSource, __LINE__, u"No database tables are available");
    shr::GString chosenTable, chosenQuery;
    INT_PTR result = IDCANCEL;
    {
        shr::ScopedLogMessage scope(u"Wkslib Load Database dialog");
        WlTableDialogFn run = TableDialog() ? TableDialog() : &RunTableDialog;
        result = run(ado, row, column, chosenTable, chosenQuery);
        shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Wkslib Load Database dialog (returned %lld)", static_cast<long long>(result));
    }
    if (result != IDOK) return false;
    bool loaded = false;
    {
        CWaitCursor wait;
        loaded = ado.LoadQuery(chosenQuery, window, row, column, showProgress);
        ado.CloseDB();
    }
    // Each output may be null when the caller does not want it. They are filled after an accepted
    // dialog even if the load failed; the return value tells the two apart.
    if (table) *table = chosenTable;
    if (connectionOut) *connectionOut = connection;
    if (query) *query = chosenQuery;
    shr::GString plain = connection;
    plain.Remove(u'"');
    // The record only points into plain and chosenQuery, so a receiver that needs the texts after
    // wlNotify returns must copy them. The connection goes in without its double quotes, while
    // connectionOut keeps them.
    WlDatabaseLoaded record{plain.GetString(), chosenQuery.GetString()};
    wlNotify(window, WLN_DATABASE_LOADED, &record);
    return loaded;
}

bool wlImportDatabase(HWKS window, int row, int column, shr::GString* table, shr::GString* connection, shr::GString* query)
{
    CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    const shr::GString chosen = DBConnectionChooser(main).ChooseConnection();
    // An empty choice ends the import quietly.
    if (chosen.IsEmpty()) return false;
    CWLADO ado;
    if (!ado.OpenDB(chosen, {}, {}, 0)) return false;
    return wlChooseAndLoadTable(ado, chosen, window, row, column, true, table, connection, query);
}

bool wlImportDatabaseTable(HWKS window, int row, int column, const shr::GString& connection, shr::GString* table,
                           shr::GString* query)
{
    CWLADO ado;
    if (!ado.OpenDB(connection, {}, {}, 0)) return false;
    // The caller already has the connection string, so none is handed back.
    return wlChooseAndLoadTable(ado, connection, window, row, column, true, table, nullptr, query);
}

bool wlImportDatabaseQuery(HWKS window, int row, int column, bool showProgress, const shr::GString& connection,
                           const shr::GString& query)
{
    CWLADO ado;
    if (!ado.OpenDB(connection, {}, {}, 0)) return false;
    CWaitCursor wait;
    // Runs the given query without a dialog, and sends no database notification.
    const bool loaded = ado.LoadQuery(query, window, row, column, showProgress);
    ado.CloseDB();
    return loaded;
}

// ---- the document's imports ----

bool CWksDoc::LoadDatabaseQuery(int row, int column, bool showProgress, const shr::GString& connection,
                                const shr::GString& query)
{
    const bool loaded = wlImportDatabaseQuery(m_hWorksheet, row, column, showProgress, connection, query);
    SetModifiedFlag(TRUE);
    return loaded;
}

bool CWksDoc::LoadDatabase(int row, int column, const shr::GString& connection, shr::GString* title, shr::GString* query)
{
    shr::GString table;
    const bool loaded = wlImportDatabaseTable(m_hWorksheet, row, column, connection, &table, query);
    // The document takes the chosen table's name as its title only after a successful load.
    if (loaded) {
        SetTitle(table);
        if (title) *title = table;
    }
    SetModifiedFlag(TRUE);
    return loaded;
}

bool CWksDoc::LoadDatabaseAtActiveCell(HWKS viewWindow, shr::GString* title, shr::GString* connection, shr::GString* query)
{
    int row = 0, column = 0;
    // The view serves only to find the start cell, while the data goes in through the document's
    // own window. Without a view or an active cell the import starts at the top left cell.
    if (!viewWindow || !wks2::wksGetActiveCell(viewWindow, row, column)) row = column = 0;
    shr::GString table;
    const bool loaded = wlImportDatabase(m_hWorksheet, row, column, &table, connection, query);
    if (loaded) {
        SetTitle(table);
        if (title) *title = table;
    }
    SetModifiedFlag(TRUE);
    return loaded;
}

}  // namespace wkslib2
