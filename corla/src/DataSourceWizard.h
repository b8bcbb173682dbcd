// The modal wizard through which the operator adds a data source (an online
// map server) to the catalogue, edits or views one, or looks at a server's
// information. Page 0 takes the name, type and address
// (DataSourceAddEditPage), page 1 a licence key for the types that need one,
// and page 2 tests the server (DataSourceInfoPage). The kinds of source are
// rows of a small type table; the page order and the state of page 0 follow
// from the chosen row. A new kind of source is one more row there.
//
// The catalogue's context menu (CatalogueMenu) makes one wizard per use:
// run it for an add, LoadDataSource and run it for an edit or a view, or
// ExecInfo for the server information.
#pragma once

#include "DataSource.h"

#include <commonlib/IHelp.h>

#include <QWizard>

#include <memory>

class QFormLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWizardPage;

namespace corla {

class DataSourceAddEditPage;
class DataSourceInfoPage;

namespace Ui {
struct AddEditPage;

// Page 1: the map server's own access key.
struct EditKeyPage {
    QVBoxLayout* verticalLayout = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* licenseKeyLabel = nullptr;
    QLineEdit* licenseKeyLineEdit = nullptr;

    void setupUi(QWizardPage* page);
    void retranslateUi(QWizardPage* page);
};

}  // namespace Ui

struct DataSourceType {
    const char16_t* type;         // the record's `type`
    const char16_t* displayName;  // the entry of page 0's type box
    bool hasServer;               // a typed server address, tested on page 2
    bool needsLicenseKey;         // asks for a key on page 1
};

inline constexpr DataSourceType kDataSourceTypes[] = {
    {u"WMS", u"WMS: Web Map Service", true, false},
};

class DataSourceWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { AddEditPageId = 0, KeyPageId = 1, InfoPageId = 2 };

    DataSourceWizard(std::shared_ptr<shr::IHelp> help, const char* helpTopic);

    // Fills the pages from a record; its fields are locked when it is not
    // user-editable. An internal error for a type in no row of the table.
    void LoadDataSource(const DataSource& ds);
    // The record of the pages. A loaded record keeps its key, favourites,
    // parameters and (for a type without a key field) licence key; a new
    // one gets a new key.
    DataSource GetDataSource() const;
    // Runs the wizard as the read-only server information of `ds`: the test
    // page alone, with "OK" and Help.
    int ExecInfo(const DataSource& ds);

    int nextId() const override;

    DataSourceAddEditPage* AddEditPage() const { return m_addEditPage; }
    DataSourceInfoPage* InfoPage() const { return m_infoPage; }
    const Ui::AddEditPage& AddEditUi() const { return *m_addEditUi; }
    const Ui::EditKeyPage& KeyUi() const { return *m_keyUi; }

public slots:
    void typeChanged(int index);
    void onHelp();

private:
    // The table row of the type box's entry; an internal error when none.
    const DataSourceType& CheckedRow(int index) const;

    std::shared_ptr<shr::IHelp> m_help;
    const char* const m_helpTopic;
    DataSource m_loaded;  // the loaded record; its key is empty until LoadDataSource
    bool m_editable = true;
    std::shared_ptr<Ui::AddEditPage> m_addEditUi;
    std::shared_ptr<Ui::EditKeyPage> m_keyUi;
    DataSourceAddEditPage* m_addEditPage = nullptr;
    DataSourceInfoPage* m_infoPage = nullptr;
};

}  // namespace corla
