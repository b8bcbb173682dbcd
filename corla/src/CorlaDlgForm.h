// The widgets of the main dialog, built in code with the object names,
// texts, sizes and tab order that the dialog's code and its tests look up.
#pragma once

#include <QCoreApplication>

class QButtonGroup;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QSlider;
class QSplitter;
class QTreeView;
class QWebView;
class QWidget;

namespace corla {

class CollapsibleGroupBox;

struct CorlaDlgForm {
    Q_DECLARE_TR_FUNCTIONS(Dialog)
public:
    QSplitter* splitter = nullptr;
    CollapsibleGroupBox* dataSourceGroupEmpty = nullptr;
    CollapsibleGroupBox* dataSourceGroup = nullptr;
    QTreeView* sourceTree = nullptr;
    QLabel* notOurServersText = nullptr;
    CollapsibleGroupBox* arealGroupEmpty = nullptr;
    CollapsibleGroupBox* arealGroup = nullptr;
    QRadioButton* arealExtDataSrc = nullptr;
    QRadioButton* arealExtCenter = nullptr;
    QLineEdit* arealExtCenterRadius = nullptr;
    QComboBox* arealExtCenterRadiusUnits = nullptr;
    QLineEdit* arealExtCenterLong = nullptr;
    QLineEdit* arealExtCenterLat = nullptr;
    QRadioButton* arealExtBound = nullptr;
    QLineEdit* arealExtBoundWest = nullptr;
    QLineEdit* arealExtBoundNorth = nullptr;
    QLineEdit* arealExtBoundSouth = nullptr;
    QLineEdit* arealExtBoundEast = nullptr;
    QButtonGroup* buttonGroup = nullptr;
    CollapsibleGroupBox* scaleGroupEmpty = nullptr;
    CollapsibleGroupBox* scaleGroup = nullptr;
    QSlider* scaleSlider = nullptr;
    QLabel* scaleText = nullptr;
    QGroupBox* previewGroup = nullptr;
    QWebView* previewBrowser = nullptr;
    CollapsibleGroupBox* infoGroupEmpty = nullptr;
    CollapsibleGroupBox* infoGroup = nullptr;
    QPlainTextEdit* infoLog = nullptr;
    QWidget* layoutWidget = nullptr;
    QProgressBar* progressBar = nullptr;
    QDialogButtonBox* okCancelBox = nullptr;

    // Builds the widgets on the dialog (object name "Dialog"), with the
    // section swaps and Cancel's reject connected.
    void setupUi(QDialog* dialog);
};

}  // namespace corla
