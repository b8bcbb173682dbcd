// "Assign Coordinate System": edits a copy of a calibration: Cartesian or
// projected world coordinates, the Cartesian axis types and units, and the
// earth coordinate system of its projection part, chosen in a tree of the
// predefined systems, the user's favourites (kept in "UserCS.vtj" in the
// application data folder) and custom systems. The caller takes the copy
// after OK.
#pragma once

#include "calib/CalibrationObject.h"

#include <shrgui/DialogResize.h>

#include <crskernel/CSList.h>

#include <QHash>
#include <QString>

#include <unordered_map>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

struct CRSTreeItemData {
    std::int32_t flags = 0;
    std::int32_t index = 0;
    const gcs::CSDef* system = nullptr;
    QTreeWidgetItem* item = nullptr;
};

class CCRSSelectDlg : public shrgui::CDialogResize {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 416,
        IDC_CARTESIAN = 1297,
        IDC_PROJECTED = 1298,
        IDC_X_AXIS = 1471,
        IDC_Y_AXIS = 1472,
        IDC_UNITS = 1473,
        IDC_TREE = 1469,
        IDC_TREE_LABEL = 1480,
        IDC_NEW = 1476,
        IDC_MODIFY = 1482,
        IDC_ADD_FAVORITE = 1474,
        IDC_REMOVE_FAVORITE = 1475,
        IDC_DESCRIPTION = 1014,
    };
    enum : std::int32_t {
        CRSITEM_GROUP = 1,
        CRSITEM_SYSTEM = 2,
        CRSITEM_PREDEFINED = 4,
        CRSITEM_FAVORITE = 8,
        CRSITEM_CUSTOM = 16,
    };
    static constexpr const char16_t* kFavoritesFile = u"UserCS.vtj";

    // A null calibration is an internal error.
    CCRSSelectDlg(const CCalibrationObject* calibration, CWnd* parent);
    ~CCRSSelectDlg() override;

    CCalibrationObject& GetCalibration() { return m_calibration; }
    // The favourites file: "UserCS.vtj" in the user's application data folder.
    static CString GetFavoritesPath();

    // ---- the tree, for the dialog's callers and tests
    QTreeWidget* GetTree() const { return m_tree; }
    QTreeWidgetItem* GetPredefinedRoot() const { return m_predefinedItem; }
    QTreeWidgetItem* GetFavoritesRoot() const { return m_favoritesItem; }
    QTreeWidgetItem* GetCustomRoot() const { return m_customItem; }
    bool IsGroupItem(QTreeWidgetItem* item) const { return HasFlag(item, CRSITEM_GROUP); }
    bool IsSystemItem(QTreeWidgetItem* item) const { return HasFlag(item, CRSITEM_SYSTEM); }
    bool IsPredefinedItem(QTreeWidgetItem* item) const { return HasFlag(item, CRSITEM_PREDEFINED); }
    bool IsFavoriteItem(QTreeWidgetItem* item) const { return HasFlag(item, CRSITEM_FAVORITE); }
    bool IsCustomItem(QTreeWidgetItem* item) const { return HasFlag(item, CRSITEM_CUSTOM); }
    const gcs::CSDef* GetItemSystem(QTreeWidgetItem* item) const;
    // Inserts a "|"-path below parent: groups for all pieces but the last,
    // reused when a child of the same text exists, and always a new leaf.
    QTreeWidgetItem* InsertSystemPath(const CString& name, std::int32_t leafFlags, int index, const gcs::CSDef* system,
                                      QTreeWidgetItem* parent);
    // Selects the item (null clears the selection) as the user would.
    void SelectItem(QTreeWidgetItem* item);
    const gcs::CSList& GetFavorites() const { return m_favorites; }
    // Adds every known system that is no user system below "Predefined".
    void FillPredefined();
    const gcs::CSList& GetCustom() const { return m_custom; }

    void OnNew();
    void OnModify();
    void OnAddToFavorites();
    void OnRemoveFromFavorites();
    void OnSelChanged();

    // The part after the last "|", or the whole name.
    static CString ShortSystemName(const CString& name);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCartesian();
    void OnProjected();
    void OnXAxis();
    void OnYAxis();
    void OnUnits();

private:
    bool HasFlag(QTreeWidgetItem* item, std::int32_t flag) const;
    const CRSTreeItemData* Record(QTreeWidgetItem* item) const;
    QTreeWidgetItem* InsertTreeItem(const CString& name, QTreeWidgetItem* parent, std::int32_t flags, int index,
                                    const gcs::CSDef* system);
    QTreeWidgetItem* InsertTreeItem(const QString& text, QTreeWidgetItem* parent, std::int32_t flags, int index,
                                    const gcs::CSDef* system);
    void FillFavorites();
    void FillCustom();
    void FillList(QTreeWidgetItem* root, const gcs::CSList& list, std::int32_t leafFlags);
    // Deletes the children of the root, with their records and group look-ups.
    void ClearBranch(QTreeWidgetItem* root);
    void LoadFavorites();
    // False, after saying so with the file's name, when the file could not be written.
    bool SaveFavorites();
    void AddCurrentToCustom();
    void SelectCurrentSystem();
    QTreeWidgetItem* FindSystemItem(const gcs::CSDef& system) const;
    void UpdateSpaceType();
    void UpdateDescription();
    // Runs the Define dialog on the copy's projection part; true on OK with its definition.
    bool RunDefine(gcs::GCSDef& out);
    void AddCustomFromDefine();
    // The tree's item of the selection, or null.
    QTreeWidgetItem* SelectedItem() const;
    void EnableControl(int id, bool enable);

    CCalibrationObject m_calibration;
    gcs::CSList m_favorites;
    gcs::CSList m_custom;
    CString m_favoritesPath;
    QTreeWidget* m_tree = nullptr;
    CComboBox m_xAxis, m_yAxis, m_units;
    QTreeWidgetItem* m_predefinedItem = nullptr;
    QTreeWidgetItem* m_favoritesItem = nullptr;
    QTreeWidgetItem* m_customItem = nullptr;
    std::vector<CRSTreeItemData> m_records;
    // The group nodes below each node by their exact text.
    std::unordered_map<QTreeWidgetItem*, QHash<QString, QTreeWidgetItem*>> m_groups;
};
