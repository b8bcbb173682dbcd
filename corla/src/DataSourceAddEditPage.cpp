/*
 * A wizard page that takes the name, type and URL of a data source and tidies the URL while it is
 * typed. Each edit ends in completeChanged, on which the wizard asks isComplete again; an edit of
 * the URL first passes through onUrlChanged, which may write a cleaned text back into the field. A
 * flag marks that write, so the signal it causes is not processed as a new edit. The web view at
 * the bottom serves as a message area.
 */
#include "DataSourceAddEditPage.h"

#include "FlagGuard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QUrlQuery>
#include <QWebView>

namespace corla {

namespace Ui {

// Builds the form row by row, with the web view across both columns in the last one. Texts are set
// by retranslateUi, which needs all the labels to exist already.
void AddEditPage::setupUi(QWizardPage* page)
{
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("AddEditPage"));
    page->resize(400, 300);
    page->setMinimumSize(400, 300);
    formLayout = new QFormLayout(page);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    nameLabel = new QLabel(page);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    formLayout->setWidget(0, QFormLayout::LabelRole, nameLabel);
    nameLineEdit = new QLineEdit(page);
    nameLineEdit->setObjectName(QStringLiteral("nameLineEdit"));
    formLayout->setWidget(0, QFormLayout::FieldRole, nameLineEdit);
    typeLabel = new QLabel(page);
    typeLabel->setObjectName(QStringLiteral("typeLabel"));
    formLayout->setWidget(1, QFormLayout::LabelRole, typeLabel);
    typeComboBox = new QComboBox(page);
    typeComboBox->setObjectName(QStringLiteral("typeComboBox"));
    formLayout->setWidget(1, QFormLayout::FieldRole, typeComboBox);
    uRLLabel = new QLabel(page);
    uRLLabel->setObjectName(QStringLiteral("uRLLabel"));
    formLayout->setWidget(2, QFormLayout::LabelRole, uRLLabel);
    uRLLineEdit = new QLineEdit(page);
    uRLLineEdit->setObjectName(QStringLiteral("uRLLineEdit"));
    formLayout->setWidget(2, QFormLayout::FieldRole, uRLLineEdit);
    webView = new QWebView(page);
    webView->setObjectName(QStringLiteral("webView"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(webView->sizePolicy().hasHeightForWidth());
    webView->setSizePolicy(policy);
    webView->setMaximumSize(16777215, 16777215);
    webView->setUrl(QUrl(QStringLiteral("about:blank")));
    formLayout->setWidget(3, QFormLayout::SpanningRole, webView);
    retranslateUi(page);
    QWidget::setTabOrder(nameLineEdit, typeComboBox);
    QWidget::setTabOrder(typeComboBox, uRLLineEdit);
}

void AddEditPage::retranslateUi(QWizardPage* page)
{
    page->setWindowTitle(QCoreApplication::translate("AddEditPage", "Add Data Source"));
    nameLabel->setText(QCoreApplication::translate("AddEditPage", "Name"));
    typeLabel->setText(QCoreApplication::translate("AddEditPage", "Type"));
    uRLLabel->setText(QCoreApplication::translate("AddEditPage", "URL"));
}

}  // namespace Ui

DataSourceAddEditPage::DataSourceAddEditPage(QWidget* parent, std::shared_ptr<Ui::AddEditPage> ui)
    : QWizardPage(parent), m_ui(std::move(ui))
{
    m_ui->setupUi(this);
}

// The wizard calls this each time the page is reached by going forward. Unique connections keep a
// second visit from doubling the signals, and the flag keeps the field from being registered
// twice.
void DataSourceAddEditPage::initializePage()
{
    connect(m_ui->nameLineEdit, &QLineEdit::textChanged, this, &DataSourceAddEditPage::completeChanged,
            Qt::UniqueConnection);
    connect(m_ui->typeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DataSourceAddEditPage::completeChanged, Qt::UniqueConnection);
    connect(m_ui->uRLLineEdit, &QLineEdit::textChanged, this, &DataSourceAddEditPage::onUrlChanged,
            Qt::UniqueConnection);
    if (!m_fieldRegistered) {
        registerField(QStringLiteral("dataSourceUrl"), m_ui->uRLLineEdit, "text", SIGNAL(textChanged(QString)));
        m_fieldRegistered = true;
    }
}

// Removes the WMS capabilities request from a pasted URL, leaving the base address: the query
// "SERVICE=WMS&map=a&REQUEST=GetCapabilities" becomes "map=a". A text that is no valid URL or has
// no query is left as typed.
void DataSourceAddEditPage::onUrlChanged(const QString& url)
{
    // Our own rewrite comes back here; it is final, whatever the parser
    // would make of it a second time.
    if (m_rewriting) {
        emit completeChanged();
        return;
    }
    QUrl u(m_ui->uRLLineEdit->text().trimmed(), QUrl::TolerantMode);
    QString s = url;
    if (u.isValid() && u.hasQuery()) {
        const QList<QPair<QString, QString>> items = QUrlQuery(u).queryItems(QUrl::PrettyDecoded);
        QList<QPair<QString, QString>> kept;
        for (const auto& item : items) {
            const QString key = item.first.toLower();
            const QString value = item.second.toLower();
            // Name and value must both match, ignoring case, so "service=WFS" stays.
            if (key == QLatin1String("service") && value == QLatin1String("wms")) continue;
            if (key == QLatin1String("request") && value == QLatin1String("getcapabilities")) continue;
            kept.append(item);
        }
        // The query is replaced only when an entry was dropped, so otherwise it is not rebuilt
        // from its parts.
        if (kept != items) {
            QUrlQuery query;
            query.setQueryItems(kept);
            u.setQuery(query);
        }
        s = u.toString(QUrl::PrettyDecoded);
    }
    // Nothing to rewrite, and setText with the same text would send no signal, so completeChanged
    // has to be emitted here.
    if (s == url) {
        emit completeChanged();
        return;
    }
    // setText calls this slot again before it returns, so the guard must live until the end of the
    // method; the nested call then emits completeChanged.
    FlagGuard rewriting(m_rewriting);
    m_ui->uRLLineEdit->setText(s);
}

// The page is complete with a name and a URL that parses; an empty URL is not valid. When the URL
// field is disabled, only the name counts. With the field enabled, each check also blanks the
// message area, so a message shown earlier lasts only until the next check.
bool DataSourceAddEditPage::isComplete() const
{
    bool ok = true;
    if (m_ui->uRLLineEdit->isEnabled()) {
        ok = QUrl(m_ui->uRLLineEdit->text(), QUrl::TolerantMode).isValid();
        ShowMessage(QString(), QString(), QColor(255, 255, 255));
    }
    return !m_ui->nameLineEdit->text().isEmpty() && ok;
}

// Builds a small page around the two texts. Both are escaped, so markup in them appears as plain
// characters, and the background takes the page's own colour so that the view blends in.
void DataSourceAddEditPage::ShowMessage(const QString& heading, const QString& body, const QColor& headingColour) const
{
    const QString background = palette().color(backgroundRole()).name();
    QString html = QStringLiteral("<html><head><style>");
    html += QStringLiteral("h1 {color: %1; font-size:14pt}").arg(headingColour.name());
    html += QStringLiteral("body { background-color: %1; font-family:").arg(background) +
            QStringLiteral("\"MS Shell Dlg\"") + QStringLiteral("; font-size:10pt}");
    html += QStringLiteral("</style></head><body>");
    html += QStringLiteral("<h1>%1</h1>").arg(heading.toHtmlEscaped());
    html += body.toHtmlEscaped();
    html += QStringLiteral("</body></html>");
    m_ui->webView->setHtml(html, QUrl());
}

}  // namespace corla
