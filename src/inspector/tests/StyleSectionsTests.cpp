// "Line Properties", "Fill Properties" and "Symbol Properties" over an
// attribute held elsewhere, edited through their rows as a user does, the
// symbol picker, and the sections in the Layer Formatter.
#include "inspector/AttributeRows.h"
#include "inspector/StyleSections.h"
#include "inspector/SymbolPicker.h"

#include <plotix_test/ModalAnswer.h>
#include <plotix_test/RecordingPresenter.h>
#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/ui/LayerFormatDlg.h"
#include "objects/AttrConvert.h"
#include "objects/DrawPolyline.h"
#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/ui/tests/UiTestSupport.h"

#include <mfc/Exceptions.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <shrgui/TableCtl.h>
#include <vtpi/PageUnits.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The tree is created with this id and the message map below listens for it; with different ids no
// change would reach OnChanged.
constexpr UINT kTreeId = 1355;

using plotix_test::RecordingPresenter;

// The owner of the tree: a committed change goes to the row's section.
class Host : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    // Counts notifications as they arrive, before the section has its say, so a refused value
    // counts too.
    int changes = 0;

protected:
    void OnChanged(NMHDR* header, LRESULT*)
    {
        ++changes;
        // The notification's header is the start of the larger NMOPTIONTREE record, which carries
        // the changed row.
        vtpi::COptionTreeItem* item = reinterpret_cast<vtpi::NMOPTIONTREE*>(header)->otiItem;
        try {
            // The section is the row's owner and writes the value into its attribute; a row
            // without an owner is counted and goes no further.
            if (item && item->GetOwner()) item->GetOwner()->OnItemChanged(item);
        } catch (CUserException* e) {
            // MFC throws its exceptions as pointers, so the catcher frees them. The exception
            // stops here, as it must not unwind through the tree and Qt's signal code.
            e->Delete();  // a refused value: the message was shown
        }
    }
};
BEGIN_MESSAGE_MAP(Host, CWnd)
ON_NOTIFY(vtpi::OT_NOTIFY_ITEMCHANGED, kTreeId, OnChanged)
END_MESSAGE_MAP()

class StyleSections : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        plotix_err::CErrorReporter::Instance();
        // Messages go to boxes while the test runs, so no message box can block it and a test can
        // check that none appeared.
        previous = plotix_err::SetMessagePresenter(&boxes);
        // The page units are global, so each test starts from inches and TearDown sets inches
        // again.
        Units(1);
        ASSERT_TRUE(host.CreateEx(0, nullptr, u"host", WS_OVERLAPPED, 0, 0, 400, 600, nullptr, nullptr));
        ASSERT_TRUE(tree.Create(WS_VISIBLE, CRect(0, 0, 400, 600), &host, 0, kTreeId));
        tree.SetNotify(TRUE, &host);
        host.ShowWindow(SW_SHOW);
    }
    // The tree goes before the host that is its parent. The old presenter is put back here, before
    // the fixture's members are destroyed, or the program would be left pointing at a dead boxes.
    void TearDown() override
    {
        tree.DestroyWindow();
        host.DestroyWindow();
        Units(1);
        plotix_err::SetMessagePresenter(previous);
    }
    // 1 inches, 2 centimetres, for the program and the tree alike.
    static void Units(int units)
    {
        GetGlobalOptions().SetPageUnits(static_cast<WORD>(units));
        vtpi::SetPageUnits(units);
    }
    template <class Row = vtpi::COptionTreeItem>
    static Row* RowOf(vtpi::CPISection* s, UINT id)
    {
        // Null both for a row the section does not have and for a row of another type than Row.
        return dynamic_cast<Row*>(s->GetPropItem(id));
    }
    // Types a number into a spinner row and leaves it.
    static void Type(vtpi::CPISection* s, UINT id, const QString& text)
    {
        auto* row = RowOf(s, id);
        // A failed ASSERT leaves this helper but not the calling test, which runs on to its own
        // checks.
        ASSERT_NE(row, nullptr);
        auto* edit = row->GetEditor()->findChild<QLineEdit*>(QStringLiteral("value"));
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        // setText does not emit editingFinished; the signal is sent by hand and commits the value
        // as leaving the field would.
        emit edit->editingFinished();
    }
    static void Choose(vtpi::CPISection* s, UINT id, int index)
    {
        auto* box = qobject_cast<QComboBox*>(RowOf(s, id)->GetEditor());
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated, the signal of a user's choice, so
        // it is sent here.
        emit box->activated(index);
    }

    RecordingPresenter boxes;
    plotix_err::IMessagePresenter* previous = nullptr;
    Host host;
    vtpi::COptionTree tree;
};

TEST_F(StyleSections, LineWidthIsTypedInPageUnits)
{
    // A width is inches x 1000000. Centimetres are turned into inches with 0.3937, which is
    // slightly less than 1/2.54, so 1.27 cm ends one unit short of the 500000 that half an inch
    // gives.
    struct Case {
        int units;
        const char* typed;
        LONG width;
    } cases[] = {
        {1, "0.5", 500000},
        {1, "0.25", 250000},
        {1, "0.51", 500000},  // the spinner holds it at half an inch
        {2, "1.27", 499999},  // 1.27 x 0.3937 inches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Units(c.units);
        CLineAttr line;
        // The section of the turn before points at a CLineAttr that went with that turn, so it is
        // removed before the new one is built.
        tree.DeleteAllItems();
        auto* s = new CPILineDlgSection(&tree, &line, u"Line Properties");
        Type(s, IDC_PI_LINE_WIDTH, QString::fromLatin1(c.typed));
        EXPECT_EQ(line.m_width, c.width);
    }
    // The 0.51 was limited without a message.
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(StyleSections, LineRowsWriteIntoTheAttribute)
{
    CLineAttr line;
    line.m_width = 1234;
    auto* s = new CPILineDlgSection(&tree, &line, u"Line Properties");
    // The rows for the line ends are not part of a new section; they exist once AddLineEndItems
    // has been called.
    EXPECT_EQ(RowOf(s, IDC_PI_LINE_START), nullptr);
    s->AddLineEndItems();
    EXPECT_NE(RowOf(s, IDC_PI_LINE_SCALE), nullptr);

    Type(s, IDC_PI_OPACITY, QStringLiteral("50"));
    // Opacity is typed in per cent and stored as 0 to 255 with the fraction dropped: 50 x 255 /
    // 100 = 127.5 becomes 127. Converted back that is 49.8, yet the row must go on showing 50.
    EXPECT_EQ(line.m_opacity, 127);
    EXPECT_EQ(RowOf<vtpi::COptionTreeItemSpinner>(s, IDC_PI_OPACITY)->GetValue(), 50);
    // For the caps the index in the list is the stored value.
    Choose(s, IDC_PI_LINE_START, 2);
    Choose(s, IDC_PI_LINE_END, 4);
    EXPECT_EQ(line.m_startCap, 2);
    EXPECT_EQ(line.m_endCap, 4);
    Type(s, IDC_PI_LINE_SCALE, QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(line.m_capScale, 2.5);

    // a picked style brings its dashes, not its colour or width
    auto* style = RowOf<COptionTreeItemVTLine>(s, IDC_PI_LINE_STYLE);
    ASSERT_NE(style, nullptr);
    EXPECT_FALSE(style->ValueChanged());
    // As with the colour row, setting the style marks the row as changed, but the attribute is
    // written when OnSelEndOK reports the pick.
    style->SetLegacyStyle(CLineAttr::STYLE_INVISIBLE);
    EXPECT_TRUE(style->ValueChanged());
    style->OnSelEndOK(0, 0);
    EXPECT_EQ(line.m_style, CLineAttr::STYLE_INVISIBLE);
    EXPECT_EQ(line.m_width, 1234);
    // Opacity, start cap, end cap, scale and style: one notification each, and none for
    // SetLegacyStyle.
    EXPECT_EQ(host.changes, 5);
}

TEST_F(StyleSections, FillOpacityPatternAndReadOnlyRows)
{
    CFillAttr fill;
    fill.m_patternIndex = 1;
    fill.m_fgColor = RGB(1, 2, 3);
    fill.m_coverMode = 1;
    auto* s = new CPIFillDlgSection(&tree, &fill, u"Fill Properties");
    Type(s, IDC_PI_OPACITY, QStringLiteral("50"));
    EXPECT_EQ(fill.m_fgAlpha, 127);
    EXPECT_EQ(RowOf<vtpi::COptionTreeItemSpinner>(s, IDC_PI_OPACITY)->GetValue(), 50);
    Type(s, IDC_PI_BACK_OPACITY, QStringLiteral("100"));
    EXPECT_EQ(fill.m_bgAlpha, 255);

    // What can be edited depends on the pattern: neither row for 1, the scale for 9, scale and
    // cover mode for 10.
    struct Case {
        int pattern;
        bool scale, cover;  // editable
    } cases[] = {{1, false, false}, {9, true, false}, {10, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        fill.m_patternIndex = c.pattern;
        // The pattern was written straight into the attribute, behind the section's back;
        // Initialize makes the rows read it again and set their read-only state.
        s->Initialize();
        EXPECT_EQ(RowOf(s, IDC_PI_FILL_SCALE)->IsReadOnly() == FALSE, c.scale);
        EXPECT_EQ(RowOf(s, IDC_PI_FILL_COVER)->IsReadOnly() == FALSE, c.cover);
    }

    // a new pattern keeps the colours and the cover mode
    CFillAttr other;
    other.m_patternIndex = 10;
    other.m_fgColor = RGB(200, 0, 0);
    other.m_coverMode = 2;
    auto* pattern = RowOf<COptionTreeItemVTFill>(s, IDC_PI_FILL_PATTERN);
    ASSERT_NE(pattern, nullptr);
    pattern->SetFill(CFillData(other));
    pattern->OnSelEndOK(0, 0);
    // The expected index is taken through the same CFillData conversion that the row uses, not
    // written as 10.
    EXPECT_EQ(fill.m_patternIndex, CFillAttr(CFillData(other)).m_patternIndex);
    EXPECT_EQ(fill.m_fgColor, RGB(1, 2, 3));
    EXPECT_EQ(fill.m_coverMode, 1);

    // Here the list index is not the stored value: index 1 stands for cover mode 2.
    Choose(s, IDC_PI_FILL_COVER, 1);
    EXPECT_EQ(fill.m_coverMode, 2);
}

TEST_F(StyleSections, SymbolSizeFillAndOpacity)
{
    Units(2);
    CMarkerAttr marker;
    auto* s = new CPISymbolDlgSection(&tree, &marker, u"Symbol Properties");
    Type(s, IDC_PI_SYMBOL_SIZE, QStringLiteral("10.16"));
    // 10.16 cm is 3.999992 inches with the factor 0.3937, not 4. The expectation repeats the
    // calculation and its cut to a whole number, so rounding cannot set the two apart.
    EXPECT_EQ(marker.m_size, static_cast<LONG>(10.16 * 0.3937 * 1000000.0));
    Type(s, IDC_PI_SYMBOL_FILL_OPACITY, QStringLiteral("50"));
    EXPECT_EQ(marker.m_fillAlpha, 127);

    auto* check = RowOf<vtpi::COptionTreeItemCheckBox>(s, IDC_PI_SYMBOL_DRAW_FILL);
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->GetCheck());
    auto* box = qobject_cast<QCheckBox*>(check->GetEditor());
    ASSERT_NE(box, nullptr);
    // A new marker is drawn filled, so one click clears the box. The flag has the opposite sense:
    // an empty box sets FLAG_NO_FILL.
    box->click();
    EXPECT_TRUE(marker.m_flags & CMarkerAttr::FLAG_NO_FILL);
    // The section passes the new marker on to the symbol row, which must not take this for a pick
    // of its own.
    EXPECT_FALSE(RowOf<COptionTreeItemVTSymbol>(s, IDC_PI_SYMBOL)->ValueChanged()) << "the symbol row follows";
    EXPECT_EQ(RowOf(s, IDC_PI_SYMBOL)->GetTooltipText(), CString(u"Symbol : Index 0"));
}

using plotix_test::WhenPopup;

// Finds a control by the number in its plxCtrlId property. A widget without the property reads as
// 0, so 0 is no usable id to search for.
QWidget* ControlOf(QWidget* dialog, int id)
{
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (w->property("plxCtrlId").toInt() == id) return w;
    return nullptr;
}

TEST_F(StyleSections, SymbolPickerTakesTheClickedSymbol)
{
    CMarkerAttr marker;
    auto* s = new CPISymbolDlgSection(&tree, &marker, u"Symbol Properties");
    auto* row = RowOf<COptionTreeItemVTSymbol>(s, IDC_PI_SYMBOL);
    ASSERT_NE(row, nullptr);
    const int before = host.changes;

    // a click outside the panel picks nothing
    WhenPopup([](QWidget* panel) { QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(-20, -20)); });
    row->Click();
    EXPECT_EQ(CMarkerData(marker).GetCode(), 0);
    EXPECT_EQ(host.changes, before);

    // The answer has to be waiting before Click is called, since the panel opens and is dealt with
    // inside that call.
    WhenPopup([](QWidget* panel) {
        QWidget* grid = ControlOf(panel, CSymbolSelDlg::IDC_GRID);
        ASSERT_NE(grid, nullptr);
        // From the Qt widget back to the window object that wraps it, because the table knows
        // where its cells lie.
        auto* table = dynamic_cast<shrgui::CTableCtl*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(grid)));
        ASSERT_NE(table, nullptr);
        RECT r{};
        ASSERT_TRUE(table->GetItemRect(7, r));
        // The middle of cell 7. The marker starts at code 0, so the 7 expected below can come from
        // this click alone.
        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    });
    row->Click();
    EXPECT_EQ(CMarkerData(marker).GetCode(), 7);
    EXPECT_EQ(host.changes, before + 1);
}

// ---- in the Layer Formatter

class FormatterSections : public StyleSections {
protected:
    void SetUp() override
    {
        StyleSections::SetUp();
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        const DPoint2 pts[2] = {DPoint2(0, 0), DPoint2(10, 10)};
        CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(), 1);
        // The line needs room for the document's fields before a value can be put into the first.
        line->SetAttributeCount(doc->GetFieldCount(), nullptr);
        line->SetAttribute(0, u"Gravel");
        doc->m_DispList.AddTail(line);
        InstallSchemeStyleSections();
        dlg = std::make_unique<CLayerFormatDlg>(*doc);
        ASSERT_TRUE(dlg->Create(nullptr));
    }
    // Takes things down in reverse: the dialog holds a reference to the document and goes before
    // it, and the settings are withdrawn once the document is gone.
    void TearDown() override
    {
        SetSchemeAttributeSections(nullptr);
        dlg->DestroyWindow();
        dlg.reset();
        doc.reset();
        SetDocSettings(nullptr);
        StyleSections::TearDown();
    }

    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<CLayerFormatDlg> dlg;
};

TEST_F(FormatterSections, AnItemsFillLineAndSymbolAreEditedInTheTree)
{
    // Auto-create makes the items from the values found in the drawing: one line with one value
    // gives one item.
    dlg->SendMessage(WM_COMMAND, ID_FORMAT_AUTO_CREATE);
    auto* list = qobject_cast<QListWidget*>(dlg->m_ItemList.GetWidget());
    ASSERT_EQ(list->count(), 1);
    // Selecting the item fills the option tree with the keyword section and the three style
    // sections.
    list->setCurrentRow(0);
    vtpi::COptionTree& options = dlg->m_OptionTree;
    ASSERT_EQ(options.GetSectionCount(), 4);
    const char16_t* titles[] = {u"Keyword Properties", u"Fill Properties", u"Line Properties", u"Symbol Properties"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(options.GetSection(i)->GetLabelText(), CString(titles[i])) << i;
    auto* line = dynamic_cast<CPILineDlgSection*>(options.GetSection(2));
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->GetPropItem(IDC_PI_LINE_START), nullptr) << "with the line ends";

    // Apply goes off after applying; an edit in a style section turns it on again
    dlg->SendMessage(WM_COMMAND, IDC_FORMAT_APPLY);
    EXPECT_FALSE(dlg->GetDlgItem(IDC_FORMAT_APPLY)->IsWindowEnabled());
    Type(line, IDC_PI_LINE_WIDTH, QStringLiteral("0.25"));
    // The edit first lands in the dialog's own copy of the scheme; the line in the document gets
    // the width with the second Apply.
    CSchemeKeyWordItems* item = dlg->m_Formatter.m_KeywordScheme.m_Items.GetHead();
    EXPECT_EQ(item->m_LineAttr.m_width, 250000);
    EXPECT_TRUE(dlg->GetDlgItem(IDC_FORMAT_APPLY)->IsWindowEnabled());
    dlg->SendMessage(WM_COMMAND, IDC_FORMAT_APPLY);
    EXPECT_EQ(doc->m_DispList.GetFirstObject()->GetLineAttr()->m_width, 250000);
}

}  // namespace
