/*
 * Builds the wizard's three pages and turns them into a data source record and back. The type box
 * on the first page steers the rest: its index picks a row of kDataSourceTypes, from which
 * typeChanged sets the fields and nextId the page order. LoadDataSource comes before running the
 * wizard for an existing record, GetDataSource after it. What the pages cannot show travels in
 * m_loaded from the one to the other.
 */
#include "DataSourceWizard.h"

#include "DataSourceAddEditPage.h"
#include "DataSourceInfoPage.h"
#include "Exceptions.h"
#include "PageResources.h"
#include "TextConversion.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <iterator>

namespace corla {

namespace {

constexpr const char16_t* kDataSourceWizardSource = u"src/DataSourceWizard";
constexpr int kTypeCount = static_cast<int>(std::size(kDataSourceTypes));

QString Text(const char16_t* text) { return QString::fromUtf16(text); }

}  // namespace

namespace Ui {

void EditKeyPage::setupUi(QWizardPage* page)
{
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("EditKeyPage"));
    page->resize(400, 300);
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    licenseKeyLabel = new QLabel(page);
    licenseKeyLabel->setObjectName(QStringLiteral("licenseKeyLabel"));
    formLayout->setWidget(0, QFormLayout::LabelRole, licenseKeyLabel);
    licenseKeyLineEdit = new QLineEdit(page);
    licenseKeyLineEdit->setObjectName(QStringLiteral("licenseKeyLineEdit"));
    licenseKeyLineEdit->setMinimumHeight(22);
    formLayout->setWidget(0, QFormLayout::FieldRole, licenseKeyLineEdit);
    // The form layout was made without a parent; adding it here hands it to the page's layout, so
    // the page owns it along with the widgets.
    verticalLayout->addLayout(formLayout);
    retranslateUi(page);
}

void EditKeyPage::retranslateUi(QWizardPage* page)
{
    page->setWindowTitle(QCoreApplication::translate("EditKeyPage", "Edit License Key"));
    licenseKeyLabel->setText(QCoreApplication::translate("EditKeyPage", "License Key"));
}

}  // namespace Ui

DataSourceWizard::DataSourceWizard(std::shared_ptr<shr::IHelp> help, const char* helpTopic)
    : QWizard(nullptr), m_help(std::move(help)), m_helpTopic(helpTopic)
{
    InitPageResources();
    setWizardStyle(QWizard::ClassicStyle);

    m_addEditUi = std::make_shared<Ui::AddEditPage>();
    m_addEditPage = new DataSourceAddEditPage(this, m_addEditUi);
    // Entries go in by table order, so the box's index is also the row's index. The box is filled
    // before its signal is connected: the first entry moves the index from -1 to 0, when the other
    // pages do not exist yet. The typeChanged(0) call further down makes up for that signal.
    for (const DataSourceType& row : kDataSourceTypes) m_addEditUi->typeComboBox->addItem(Text(row.displayName));
    setPage(AddEditPageId, m_addEditPage);
    connect(m_addEditUi->typeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DataSourceWizard::typeChanged);

    auto* keyPage = new QWizardPage(this);
    m_keyUi = std::make_shared<Ui::EditKeyPage>();
    m_keyUi->setupUi(keyPage);
    setPage(KeyPageId, keyPage);

    m_infoPage = new DataSourceInfoPage(this, std::make_shared<Ui::InfoPage>());
    setPage(InfoPageId, m_infoPage);

    setOptions(QWizard::IgnoreSubTitles | QWizard::NoBackButtonOnStartPage | QWizard::HaveHelpButton);
    typeChanged(0);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(this, &QWizard::helpRequested, this, &DataSourceWizard::onHelp);
    setWindowIcon(QIcon(QStringLiteral(":/QtTest/dialog/corla-dlg-icon.png")));
    setMinimumSize(450, 400);
    setMaximumSize(900, 700);
}

const DataSourceType& DataSourceWizard::CheckedRow(int index) const
{
    if (index < 0 || index >= kTypeCount) ThrowInternal(kDataSourceWizardSource, __LINE__);
    return kDataSourceTypes[index];
}

void DataSourceWizard::typeChanged(int index)
{
    const DataSourceType& row = CheckedRow(index);
    Ui::AddEditPage& ui = *m_addEditUi;
    // The label's enabled state still tells whether the previous type had a server, so it is read
    // before it is set below. Going from a server type to one without clears the old name and
    // address.
    if (ui.uRLLabel->isEnabled() && !row.hasServer) {
        ui.nameLineEdit->clear();
        ui.uRLLineEdit->clear();
    }
    if (!row.hasServer) ui.nameLineEdit->setText(Text(row.displayName));
    ui.uRLLabel->setEnabled(row.hasServer);
    // The address of a locked record stays locked.
    ui.uRLLineEdit->setEnabled(row.hasServer && m_editable);
    if (QWizardPage* page = currentPage()) page->setFinalPage(!row.hasServer && !row.needsLicenseKey);
}

// With a server and no key the order is 0, 2, end; with both it is 0, 1, 2, end; with a key alone
// 0, 1, end; with neither, page 0 is the last. The end is -1, as QWizard expects.
int DataSourceWizard::nextId() const
{
    const DataSourceType& row = CheckedRow(m_addEditUi->typeComboBox->currentIndex());
    const int cur = currentId();
    int next = cur + 1;
    if (cur == AddEditPageId) next = row.needsLicenseKey ? KeyPageId : InfoPageId;
    if (next == InfoPageId && !row.hasServer) return -1;
    return next > InfoPageId ? -1 : next;
}

void DataSourceWizard::LoadDataSource(const DataSource& ds)
{
    int index = -1;
    for (int i = 0; i < kTypeCount; ++i) {
        if (ds.type == Text(kDataSourceTypes[i].type)) {
            index = i;
            break;
        }
    }
    if (index < 0) ThrowInternal(kDataSourceWizardSource, __LINE__, QStringToGString(QStringLiteral("Unknown data source type '%1'").arg(ds.type)));

    Ui::AddEditPage& ui = *m_addEditUi;
    // Set before the index changes, because that may run typeChanged, which uses it to lock the
    // address. The texts follow afterwards, since typeChanged can clear or replace them.
    m_editable = ds.userEditable;
    ui.typeComboBox->setCurrentIndex(index);
    for (QWidget* field : {static_cast<QWidget*>(ui.typeComboBox), static_cast<QWidget*>(ui.nameLineEdit),
                           static_cast<QWidget*>(ui.uRLLineEdit), static_cast<QWidget*>(m_keyUi->licenseKeyLineEdit)})
        field->setEnabled(ds.userEditable);
    ui.nameLineEdit->setText(ds.title);
    ui.uRLLineEdit->setText(ds.url);
    m_keyUi->licenseKeyLineEdit->setText(ds.licenseKey);
    m_addEditPage->initializePage();
    // Setting an unchanged index sends no signal, and the loop above enabled the address by
    // userEditable alone. This call brings the type's own rules back in.
    typeChanged(index);
    setField(QStringLiteral("dataSourceUrl"), ds.url);
    m_loaded = ds;
}

DataSource DataSourceWizard::GetDataSource() const
{
    const DataSourceType& row = CheckedRow(m_addEditUi->typeComboBox->currentIndex());
    DataSource ds;
    ds.title = m_addEditUi->nameLineEdit->text();
    ds.type = Text(row.type);
    ds.url = m_addEditUi->uRLLineEdit->text();
    // What the pages do not show stays as it was loaded: an edit keeps the
    // source's favourites and stored parameters.
    ds.favorites = m_loaded.favorites;
    ds.params = m_loaded.params;
    ds.licenseKey = row.needsLicenseKey ? m_keyUi->licenseKeyLineEdit->text() : m_loaded.licenseKey;
    // For an added source a key is requested at each call, so take the record once and keep it.
    ds.key = m_loaded.key.isEmpty() ? NewDataSourceKey() : m_loaded.key;
    return ds;
}

int DataSourceWizard::ExecInfo(const DataSource& ds)
{
    setOptions(QWizard::NoBackButtonOnLastPage);
    LoadDataSource(ds);
    setStartId(InfoPageId);
    // The button reads "OK" but still rejects the dialog, so exec() returns Rejected when the
    // operator closes the information normally.
    setButtonText(QWizard::CancelButton, tr("OK"));
    setButtonLayout({QWizard::Stretch, QWizard::CancelButton, QWizard::HelpButton});
    return exec();
}

void DataSourceWizard::onHelp()
{
    if (m_help) m_help->ShowHelp(QStringToGString(QString::fromLatin1(m_helpTopic)), shr::GString());
}

}  // namespace corla
