// Makes the program's help from the pages of the user's guide written in
// Markdown: each page as HTML with an anchor at every heading, its links to
// the other pages of the help turned to their HTML pages (and links to
// pages the help does not hold to its contents), the pictures it shows
// copied beside it, the contents page "index.htm" (the guide's own
// index.md, or else a list of the pages), the map of help topics and the
// help file that start-up locates. A map line whose page or place the help
// does not hold, or a picture that is missing, fails the run.
//
//   plotix_help_pages <help file> <page folder> <title> <topics.map> <page.md>...
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>
#include <vector>

namespace {

// A heading's anchor as the documentation's links write it: lower case,
// punctuation dropped, blanks turned to hyphens.
QString Slug(const QString& heading)
{
    QString slug;
    for (const QChar c : heading.toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) slug += c;
        else if (c.isSpace()) slug += QLatin1Char('-');
    }
    return slug;
}

QString PageName(const QString& markdown) { return QFileInfo(markdown).completeBaseName() + QStringLiteral(".htm"); }

// The link target in the help: a page of the help (with its anchor), an
// anchor of the same page, or the contents for any other page; addresses
// with a scheme stay as they are.
QString HelpTarget(const QString& href, const QSet<QString>& pages)
{
    const QUrl url(href);
    if (!url.scheme().isEmpty() || href.startsWith(QLatin1Char('#'))) return href;
    const QString file = QFileInfo(url.path()).fileName();
    if (!file.endsWith(QStringLiteral(".md"))) return href;
    if (!pages.contains(file)) return QStringLiteral("index.htm");
    return PageName(file) + (url.hasFragment() ? QLatin1Char('#') + url.fragment() : QString());
}

// The text with every "<" outside code written as an entity: the pages
// mean "<name>" as the text it is, never as an HTML tag.
QString EscapeTags(const QString& markdown)
{
    QString out;
    bool fenced = false;
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QStringLiteral("```"))) fenced = !fenced;
        if (fenced || line.startsWith(QStringLiteral("    "))) {
            out += line + QLatin1Char('\n');
            continue;
        }
        // code spans: between runs of the same number of backticks
        int code = 0;
        for (int i = 0; i < line.size();) {
            if (line[i] == QLatin1Char('`')) {
                int run = 0;
                while (i + run < line.size() && line[i + run] == QLatin1Char('`')) ++run;
                if (code == 0) code = run;
                else if (code == run) code = 0;
                out += line.mid(i, run);
                i += run;
                continue;
            }
            out += code == 0 && line[i] == QLatin1Char('<') ? QStringLiteral("&lt;") : QString(line[i]);
            ++i;
        }
        out += QLatin1Char('\n');
    }
    return out;
}

bool Write(const QString& path, const QString& html)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(html.toUtf8()) < 0 || !out.flush()) {
        std::fprintf(stderr, "plotix_help_pages: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The picture that the page shows, copied beside the made page under the
// same relative name.
bool CopyPicture(const QString& markdown, const QString& name, const QString& folder)
{
    const QUrl url(name);
    if (!url.scheme().isEmpty() || name.contains(QStringLiteral("..")) || QDir::isAbsolutePath(name)) {
        std::fprintf(stderr, "plotix_help_pages: %s: the picture %s is not beside the page\n", qPrintable(markdown),
                     qPrintable(name));
        return false;
    }
    const QString from = QFileInfo(markdown).dir().filePath(name), to = QDir(folder).filePath(name);
    if (!QFileInfo(from).isFile()) {
        std::fprintf(stderr, "plotix_help_pages: %s: no picture %s\n", qPrintable(markdown), qPrintable(from));
        return false;
    }
    QFile::remove(to);
    if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(from, to)) {
        std::fprintf(stderr, "plotix_help_pages: cannot write %s\n", qPrintable(to));
        return false;
    }
    return true;
}

// The page as HTML; its first heading is its title, the anchors of its
// headings are added to `anchors`.
bool MakePage(const QString& markdown, const QString& folder, const QSet<QString>& pages, QString& title,
              QSet<QString>& anchors)
{
    QFile in(markdown);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "plotix_help_pages: cannot read %s\n", qPrintable(markdown));
        return false;
    }
    QTextDocument doc;
    doc.setMarkdown(EscapeTags(QString::fromUtf8(in.readAll())), QTextDocument::MarkdownDialectGitHub);
    // the changes are gathered first: a changed format may split the fragments
    struct Change {
        int from, to;
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    std::vector<QTextBlock> dropped;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0) {
            if (title.isEmpty()) title = block.text();
            QTextCharFormat anchor;
            anchor.setAnchor(true);
            anchor.setAnchorNames({Slug(block.text())});
            anchors.insert(Slug(block.text()));
            changes.push_back({block.position(), block.position() + block.length() - 1, anchor});
            continue;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && !CopyPicture(markdown, format.toImageFormat().name(), folder)) return false;
            const int from = fragment.position(), to = fragment.position() + fragment.length();
            // code keeps a fixed-pitch font in the HTML (the reader gives
            // code, and only code, a font of its own)
            if (format.fontFixedPitch() || !format.fontFamily().isEmpty()) {
                QTextCharFormat code;
                code.setFontFamily(QStringLiteral("monospace"));
                changes.push_back({from, to, code});
            }
            if (!format.isAnchor() || format.anchorHref().isEmpty()) continue;
            const QString target = HelpTarget(format.anchorHref(), pages);
            if (target == format.anchorHref()) continue;
            // a line that only leads to a page outside the help goes
            if (target == QStringLiteral("index.htm") && fragment.text() == block.text()) {
                dropped.push_back(block);
                break;
            }
            QTextCharFormat link;
            link.setAnchorHref(target);
            changes.push_back({from, to, link});
        }
    }
    for (const Change& change : changes) {
        QTextCursor cursor(&doc);
        cursor.setPosition(change.from);
        cursor.setPosition(change.to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(change.format);
    }
    // from the last, so that the positions before it stay
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
        QTextCursor cursor(*it);
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.removeSelectedText();
    }
    if (title.isEmpty()) title = QFileInfo(markdown).completeBaseName();
    doc.setMetaInformation(QTextDocument::DocumentTitle, title);
    // the reader's own font and size, not the ones of the machine that made the page
    QString html = doc.toHtml("utf-8");
    html.replace(QRegularExpression(QStringLiteral("<body style=\"[^\"]*\">")), QStringLiteral("<body>"));
    return Write(QDir(folder).filePath(PageName(markdown)), html);
}

// The map of help topics checked against the pages and their anchors, and
// written beside them.
bool MakeMap(const QString& source, const QString& folder, const QHash<QString, QSet<QString>>& anchors)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "plotix_help_pages: cannot read %s\n", qPrintable(source));
        return false;
    }
    const QString text = QString::fromUtf8(in.readAll());
    bool good = true;
    int number = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        const QString target = fields.size() >= 2 ? fields[1] : QString();
        const QString page = target.section(QLatin1Char('#'), 0, 0), part = target.section(QLatin1Char('#'), 1);
        if (!anchors.contains(page) || (!part.isEmpty() && !anchors[page].contains(part))) {
            std::fprintf(stderr, "%s:%d: the help holds no page %s\n", qPrintable(source), number, qPrintable(target));
            good = false;
        }
    }
    return good && Write(QDir(folder).filePath(QStringLiteral("topics.map")), text);
}

}  // namespace

int main(int argc, char** argv)
{
    // fonts are not needed, only the document model: no display
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: plotix_help_pages <help file> <page folder> <title> <topics.map> <page.md>...\n");
        return 2;
    }
    const QString helpFile = args[1], folder = args[2], helpTitle = args[3], map = args[4];
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "plotix_help_pages: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    QSet<QString> pages;
    for (int i = 5; i < args.size(); ++i) pages.insert(QFileInfo(args[i]).fileName());

    QString list;
    QHash<QString, QSet<QString>> anchors;
    for (int i = 5; i < args.size(); ++i) {
        QString title;
        if (!MakePage(args[i], folder, pages, title, anchors[PageName(args[i])])) return 1;
        if (PageName(args[i]) != QStringLiteral("index.htm"))
            list += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(PageName(args[i]), title.toHtmlEscaped());
    }
    if (!pages.contains(QStringLiteral("index.md"))) {
        const QString contents = QStringLiteral(
                                     "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                                     "<body>\n<h1>%1</h1>\n<h2>Contents</h2>\n<ul>\n%2</ul>\n</body></html>\n")
                                     .arg(helpTitle.toHtmlEscaped(), list);
        if (!Write(QDir(folder).filePath(QStringLiteral("index.htm")), contents)) return 1;
        anchors[QStringLiteral("index.htm")].insert(QStringLiteral("contents"));
    }
    if (!MakeMap(map, folder, anchors)) return 1;
    // the help file names the folder of its pages
    return Write(helpFile, QStringLiteral("%1: the pages are in the folder %2 beside this file, index.htm first.\n")
                               .arg(helpTitle, QFileInfo(folder).fileName()))
               ? 0
               : 1;
}
