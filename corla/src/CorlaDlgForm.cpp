/*
 * Creates the main dialog's widgets and stores pointers to them in the form, through which
 * CorlaDlg reads and drives them. setupUi stacks the sections in a vertical splitter, from data
 * sources down to the button row, with small helpers that create, name and size the widgets. Four
 * sections come as a pair, a bare header and a full box, and a click on one swaps it for the
 * other. The area's number fields and radius units start disabled, and CorlaDlg enables them to
 * suit the chosen mode. Pairing and tab order come last because they need the widgets to exist.
 */
#include "CorlaDlgForm.h"

#include "CollapsibleGroupBox.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWebView>

namespace corla {
namespace {

// The parent goes in as the last constructor argument, so W needs a constructor that ends with it.
// That parent then owns the widget, and nothing here deletes one. The name becomes the object
// name, by which findChild can reach widgets that have no member, such as the labels.
template <typename W, typename... Args>
W* Make(QWidget* parent, const char* name, Args&&... args)
{
    W* widget = new W(std::forward<Args>(args)..., parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Each call appends to the splitter, so the order of the calls in setupUi is the order on screen
// from top to bottom.
CollapsibleGroupBox* MakeSection(QSplitter* splitter, const char* name, const QString& title)
{
    auto* box = Make<CollapsibleGroupBox>(splitter, name);
    box->setTitle(title);
    box->setFlat(true);
    // A plain QGroupBox emits clicked only through its check box. With that turned off, the swaps
    // in PairSection depend on CollapsibleGroupBox to emit the signal.
    box->setCheckable(false);
    splitter->addWidget(box);
    return box;
}

// The widest text the extent boxes are given: a sign, three whole digits
// and the rest of the 14 significant ones.
constexpr const char* kWidestExtent = "-179.99999999999";

// An extent box, disabled: 100 pixels at the least (the dialog's narrowest
// width has room for that), and as wide as its frame and margins around the
// widest number need wherever the row has the room.
QLineEdit* MakeExtentEdit(QWidget* parent, const char* name)
{
    // The length measured for is that of NumberText in CorlaDlgArea.cpp, which writes 14
    // significant digits. If that count changes, kWidestExtent has to change with it.
    auto* edit = Make<QLineEdit>(parent, name);
    edit->setEnabled(false);
    QStyleOptionFrame option;
    // The option takes font, state and palette from the edit, so the style measures this very
    // widget and not a default one.
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QMargins margins = edit->textMargins();
    // the line edit's own two pixels on either side, and the cursor's one
    const int text = edit->fontMetrics().horizontalAdvance(QLatin1String(kWidestExtent)) + 4 + 1 +
                     margins.left() + margins.right();
    // The style adds its own frame around the text, so the result follows the platform's look and
    // the font rather than a fixed number.
    const QSize size = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                       QSize(text, edit->fontMetrics().height()), edit);
    // The smaller of the two keeps the minimum from passing the maximum. If the style asks for 130
    // pixels, the box may range from 100 to 130; if it asks for 90, both limits are 90.
    edit->setMinimumWidth(std::min(100, size.width()));
    edit->setMaximumWidth(size.width());
    return edit;
}

// A field of the centre row, which shares its row with the radius units and
// two labels in the dialog's narrowest width.
QLineEdit* MakeCentreEdit(QWidget* parent, const char* name)
{
    auto* edit = Make<QLineEdit>(parent, name);
    edit->setEnabled(false);
    // Longer numbers scroll inside the 64 pixels. A wider field would have to find its room in a
    // row that must fit a dialog 572 pixels wide.
    edit->setFixedWidth(64);
    return edit;
}

// The full box hides itself for the header and the header for the full box.
void PairSection(CollapsibleGroupBox* header, CollapsibleGroupBox* full)
{
    QObject::connect(full, &QGroupBox::clicked, full, &QWidget::hide);
    QObject::connect(full, &QGroupBox::clicked, header, &QWidget::show);
    QObject::connect(header, &QGroupBox::clicked, full, &QWidget::show);
    QObject::connect(header, &QGroupBox::clicked, header, &QWidget::hide);
}

}  // namespace

// Meant to run once for a dialog: a second call would build a second set of widgets and point the
// members at it. The members do not own anything; the widgets go with the dialog, and the pointers
// must not be used after that.
void CorlaDlgForm::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("Dialog"));
    dialog->resize(572, 750);
    // The dialog opens at its minimum width and can only grow wider, so each row has to fit in 572
    // pixels less the margins.
    dialog->setMinimumSize(572, 600);
    dialog->setSizeGripEnabled(true);
    dialog->setModal(true);
    // tr looks texts up in the context "Dialog", which the header declares. Changing a source text
    // or that context loses its translation.
    dialog->setWindowTitle(tr("Download Online Maps"));
    auto* dialogLayout = new QVBoxLayout(dialog);

    splitter = Make<QSplitter>(dialog, "splitter");
    splitter->setOrientation(Qt::Vertical);
    splitter->setOpaqueResize(true);
    splitter->setHandleWidth(5);
    // Dragging a handle cannot squeeze a section away; it stops at the section's minimum size.
    // Sections are folded through their headers instead.
    splitter->setChildrenCollapsible(false);
    dialogLayout->addWidget(splitter);

    // The data sources.
    dataSourceGroupEmpty = MakeSection(splitter, "dataSourceGroupEmpty", tr("Select Data Source"));
    dataSourceGroupEmpty->setMinimumHeight(18);
    dataSourceGroup = MakeSection(splitter, "dataSourceGroup", tr("Select Data Source (right click for options)"));
    dataSourceGroup->setMinimumSize(400, 175);
    auto* sourceLayout = new QVBoxLayout(dataSourceGroup);
    sourceLayout->setSizeConstraint(QLayout::SetMaximumSize);
    sourceTree = Make<QTreeView>(dataSourceGroup, "sourceTree");
    sourceTree->setToolTip(tr("Right click for options."));
    sourceTree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    sourceTree->setDragEnabled(true);
    sourceTree->setAcceptDrops(true);
    sourceTree->setDragDropMode(QAbstractItemView::DragDrop);
    sourceTree->setDropIndicatorShown(true);
    sourceTree->setSelectionMode(QAbstractItemView::SingleSelection);
    sourceTree->setIconSize(QSize(16, 16));
    sourceTree->setIndentation(10);
    // The view measures one row and takes its height for the rest, which is fast but right only
    // while rows are equally high. Turning word wrap on or mixing icon sizes would break that.
    sourceTree->setUniformRowHeights(true);
    sourceTree->setAnimated(false);
    sourceTree->setAllColumnsShowFocus(true);
    sourceTree->setWordWrap(false);
    sourceTree->header()->setVisible(true);
    sourceTree->header()->setDefaultSectionSize(150);
    sourceTree->header()->setStretchLastSection(true);
    sourceLayout->addWidget(sourceTree);
    notOurServersText = Make<QLabel>(dataSourceGroup, "notOurServersText");
    notOurServersText->setText(tr("NOTE: Download speeds will vary and servers may be unresponsive. These data sources "
                                  "are on external servers which are out of our control."));
    // The height does not follow the text, so a longer note or translation that wraps past 26
    // pixels is cut off.
    notOurServersText->setFixedHeight(26);
    notOurServersText->setWordWrap(true);
    sourceLayout->addWidget(notOurServersText);

    // The area.
    arealGroupEmpty = MakeSection(splitter, "arealGroupEmpty", tr("Select Area to Download"));
    arealGroupEmpty->setMinimumHeight(17);
    arealGroup = MakeSection(splitter, "arealGroup", tr("Select Area to Download"));
    arealGroup->setMaximumHeight(150);
    // Three modes and two rows of coordinates in at most 150 pixels.
    auto* areaLayout = new QVBoxLayout(arealGroup);
    areaLayout->setSpacing(2);
    areaLayout->setContentsMargins(9, 4, 9, 2);
    arealExtDataSrc = Make<QRadioButton>(arealGroup, "arealExtDataSrc");
    arealExtDataSrc->setText(tr("Entire data source extents"));
    arealExtDataSrc->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    areaLayout->addWidget(arealExtDataSrc);

    auto* centreRow = new QHBoxLayout;
    arealExtCenter = Make<QRadioButton>(arealGroup, "arealExtCenter");
    arealExtCenter->setText(tr("Within"));
    centreRow->addWidget(arealExtCenter);
    arealExtCenterRadius = MakeCentreEdit(arealGroup, "arealExtCenterRadius");
    centreRow->addWidget(arealExtCenterRadius);
    // The list is left empty here. CorlaDlg::ConnectAreaControls adds the units and relies on
    // finding none before them, as index 1 has to be miles.
    arealExtCenterRadiusUnits = Make<QComboBox>(arealGroup, "arealExtCenterRadiusUnits");
    arealExtCenterRadiusUnits->setEnabled(false);
    centreRow->addWidget(arealExtCenterRadiusUnits);
    auto* label3 = Make<QLabel>(arealGroup, "label_3");
    label3->setText(tr("of Longitude"));
    centreRow->addWidget(label3);
    arealExtCenterLong = MakeCentreEdit(arealGroup, "arealExtCenterLong");
    centreRow->addWidget(arealExtCenterLong);
    auto* label2 = Make<QLabel>(arealGroup, "label_2");
    label2->setText(tr("Latitude"));
    centreRow->addWidget(label2);
    arealExtCenterLat = MakeCentreEdit(arealGroup, "arealExtCenterLat");
    centreRow->addWidget(arealExtCenterLat);
    // The stretch takes up the spare width, so the row stays packed to the left when the dialog
    // grows.
    centreRow->addStretch();
    // The row was made without a parent; adding it hands it over to areaLayout.
    areaLayout->addLayout(centreRow);

    auto* boundRow = new QHBoxLayout;
    arealExtBound = Make<QRadioButton>(arealGroup, "arealExtBound");
    arealExtBound->setText(tr("Specify Latitude/Longitude extents"));
    boundRow->addWidget(arealExtBound);
    boundRow->addStretch();
    areaLayout->addLayout(boundRow);

    // West on the left, North over South in the middle, East on the right.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    // Column 0 is a fixed indent of 20 pixels that sets the coordinates in under their radio
    // button. The expanding spacer in column 7 takes the width the edits leave over.
    grid->addItem(new QSpacerItem(20, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0);
    // Puts the label in the given column and the edit in the next, so each pair uses two columns:
    // West 1 and 2, North and South 3 and 4, East 5 and 6. West and East span both rows and so sit
    // level with the middle of North and South.
    auto addCoordinate = [&](const char* labelName, const QString& text, QLineEdit* edit, int row, int column,
                             int rowSpan) {
        auto* label = Make<QLabel>(arealGroup, labelName);
        label->setText(text);
        grid->addWidget(label, row, column, rowSpan, 1);
        grid->addWidget(edit, row, column + 1, rowSpan, 1);
    };
    arealExtBoundWest = MakeExtentEdit(arealGroup, "arealExtBoundWest");
    arealExtBoundNorth = MakeExtentEdit(arealGroup, "arealExtBoundNorth");
    arealExtBoundSouth = MakeExtentEdit(arealGroup, "arealExtBoundSouth");
    arealExtBoundEast = MakeExtentEdit(arealGroup, "arealExtBoundEast");
    addCoordinate("label_4", tr("West"), arealExtBoundWest, 0, 1, 2);
    addCoordinate("label_5", tr("North"), arealExtBoundNorth, 0, 3, 1);
    addCoordinate("label_6", tr("South"), arealExtBoundSouth, 1, 3, 1);
    addCoordinate("label_7", tr("East"), arealExtBoundEast, 0, 5, 2);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 7);
    areaLayout->addLayout(grid);

    // The group keeps two modes from being checked together, which the mode tests in CorlaDlg rely
    // on. It does not own the buttons, and none is checked here; CorlaDlg::RestoreBounds picks the
    // first one.
    buttonGroup = new QButtonGroup(dialog);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    buttonGroup->setExclusive(true);
    buttonGroup->addButton(arealExtDataSrc);
    buttonGroup->addButton(arealExtCenter);
    buttonGroup->addButton(arealExtBound);

    // The resolution.
    scaleGroupEmpty = MakeSection(splitter, "scaleGroupEmpty", tr("Select Image Resolution to Download"));
    scaleGroupEmpty->setMaximumHeight(17);
    scaleGroup = MakeSection(splitter, "scaleGroup", tr("Select Image Resolution to Download"));
    scaleGroup->setFixedHeight(64);
    auto* scaleLayout = new QHBoxLayout(scaleGroup);
    scaleSlider = Make<QSlider>(scaleGroup, "scaleSlider");
    scaleSlider->setOrientation(Qt::Horizontal);
    // Sixteen positions, 0 to 15, and a page step moves by one just like an arrow key.
    scaleSlider->setRange(0, 15);
    scaleSlider->setPageStep(1);
    scaleSlider->setValue(0);
    scaleSlider->setTickPosition(QSlider::TicksBelow);
    // Slider and text have the same stretch of 1, so they share the row's width evenly.
    scaleLayout->addWidget(scaleSlider, 1);
    scaleText = Make<QLabel>(scaleGroup, "scaleText");
    scaleText->setFrameShape(QFrame::NoFrame);
    scaleText->setTextInteractionFlags(Qt::NoTextInteraction);
    scaleLayout->addWidget(scaleText, 1);

    // The preview.
    previewGroup = Make<QGroupBox>(splitter, "previewGroup");
    previewGroup->setTitle(tr("Preview"));
    previewGroup->setMinimumHeight(55);
    previewGroup->setFlat(true);
    splitter->addWidget(previewGroup);
    auto* previewLayout = new QVBoxLayout(previewGroup);
    previewBrowser = Make<QWebView>(previewGroup, "previewBrowser");
    previewBrowser->setMinimumHeight(50);
    previewBrowser->setStyleSheet(QStringLiteral("/* background:transparent; */"));
    previewBrowser->setUrl(QUrl(QStringLiteral("about:blank")));
    previewLayout->addWidget(previewBrowser);

    // The log.
    infoGroupEmpty = MakeSection(splitter, "infoGroupEmpty", tr("Log"));
    infoGroupEmpty->setMaximumHeight(18);
    infoGroup = MakeSection(splitter, "infoGroup", tr("Log"));
    auto* infoLayout = new QVBoxLayout(infoGroup);
    infoLog = Make<QPlainTextEdit>(infoGroup, "infoLog");
    // The 521 pixels leave 51 of the dialog's narrowest width for the margins around the log.
    infoLog->setMinimumSize(521, 50);
    // In a scroll area the mouse is over the viewport, so the cursor is set there and not on the
    // edit itself.
    infoLog->viewport()->setCursor(Qt::IBeamCursor);
    infoLayout->addWidget(infoLog);

    // The buttons.
    layoutWidget = Make<QWidget>(splitter, "layoutWidget");
    splitter->addWidget(layoutWidget);
    auto* buttons = new QHBoxLayout(layoutWidget);
    buttons->setObjectName(QStringLiteral("BottomButtonLayout"));
    buttons->setContentsMargins(0, 0, 0, 0);
    progressBar = Make<QProgressBar>(layoutWidget, "progressBar");
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    progressBar->setMaximumHeight(21);
    // Only the horizontal policy changes: the bar takes the width beside the buttons and keeps its
    // style's vertical behaviour.
    progressBar->setSizePolicy(QSizePolicy::Expanding, progressBar->sizePolicy().verticalPolicy());
    buttons->addWidget(progressBar);
    okCancelBox = Make<QDialogButtonBox>(layoutWidget, "okCancelBox");
    okCancelBox->setOrientation(Qt::Horizontal);
    // The Ok button must stay in this set, because CorlaDlg::SetOkEnabled fetches it with button()
    // and uses the pointer without a null check.
    okCancelBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    okCancelBox->setMaximumHeight(23);
    buttons->addWidget(okCancelBox);

    PairSection(dataSourceGroupEmpty, dataSourceGroup);
    PairSection(arealGroupEmpty, arealGroup);
    PairSection(scaleGroupEmpty, scaleGroup);
    PairSection(infoGroupEmpty, infoGroup);
    QObject::connect(okCancelBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    // Each call places its second widget right after its first, so the calls form a chain and
    // their order counts. A new widget goes in by splitting one link into two. Qt ignores a pair
    // that is not in the same window, so this has to follow the building of the tree.
    QWidget::setTabOrder(sourceTree, arealExtDataSrc);
    QWidget::setTabOrder(arealExtDataSrc, arealExtCenter);
    QWidget::setTabOrder(arealExtCenter, arealExtCenterRadius);
    QWidget::setTabOrder(arealExtCenterRadius, arealExtCenterRadiusUnits);
    QWidget::setTabOrder(arealExtCenterRadiusUnits, arealExtBound);
    QWidget::setTabOrder(arealExtBound, arealExtBoundWest);
    QWidget::setTabOrder(arealExtBoundWest, arealExtBoundNorth);
    QWidget::setTabOrder(arealExtBoundNorth, arealExtBoundSouth);
    QWidget::setTabOrder(arealExtBoundSouth, arealExtBoundEast);
    QWidget::setTabOrder(arealExtBoundEast, previewBrowser);
}

}  // namespace corla
