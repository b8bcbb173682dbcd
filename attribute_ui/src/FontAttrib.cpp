/*
 * Edits the attributes of a text, and optionally the text itself, in either a dialog or a property
 * page. The common work sits in CFontAttribEditor, whose methods take the hosting window as self;
 * both hosts forward their messages to it, and the page adds an opacity field and calls to
 * SetModified. Handlers record what was touched in m_changed, mostly writing the new value to
 * m_data at once, while alignment and text wait for Exchange. m_ready is set at the end of
 * OnInitDialog, and until then the height, text and opacity handlers ignore changes. A null m_text
 * means that only the attributes are edited.
 */
#include <plvc/FontAttrib.h>

#include <plvc/DrawSamples.h>
#include <plvc/FontBundles.h>
#include <plvc/LibraryState.h>

#include "DialogFields.h"
#include "LocalUtil.h"
#include "PageSupport.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/OwnerDraw.h>
#include <vtrender/Graphics.h>

#include <QComboBox>
#include <QWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace plvc {

using shrgui::CDialogEx;
IMPLEMENT_DYNAMIC(CFontAttribDlg, CDialogEx)
IMPLEMENT_DYNCREATE(CFontPropPage, CPropertyPage)

namespace {

using E = CFontAttribEditor;
// The height of a dialog's frame.
constexpr int kDialogFrame = 3;
const char16_t* const kSampleText = u"Some sample text";

// The vertical list in the order it shows: top, baseline, bottom, centre.
constexpr typo::VAlignment kVerticalOrder[] = {typo::VA_Top, typo::VA_Baseline, typo::VA_Bottom, typo::VA_Center};

// Gives the list row of an alignment: VA_Bottom is row 2. One that is not in the table falls back
// to row 1, the baseline, so the list still has a selection.
int VerticalIndex(typo::VAlignment v)
{
    for (int i = 0; i < 4; ++i)
        if (kVerticalOrder[i] == v) return i;
    return 1;
}

// Builds both layouts from one list, so a control added to the common part shows up in the dialog
// and the page. The page flag moves the columns slightly and chooses the controls that only one of
// them has.
std::vector<DlgItem> TextItems(bool page)
{
    const int x = page ? 6 : 7;
    const int faceWidth = page ? 111 : 105;
    const int pointsX = page ? 126 : 124;
    const int alignX = page ? 120 : 118;
    std::vector<DlgItem> items = {
        {-1, DlgItemKind::Text, u"&Face", x, 3, 60, 8},
        {E::IDC_FACE, DlgItemKind::ComboBox, nullptr, x, 12, faceWidth, 120, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
        {-1, DlgItemKind::Text, u"&Points", pointsX, 3, 40, 8},
        {E::IDC_HEIGHT, DlgItemKind::Edit, u"", pointsX, 13, 40, 12},
        {E::IDC_HEIGHT_SPIN, DlgItemKind::UpDown, nullptr, pointsX + 30, 13, 10, 12, kSpin},
        {-1, DlgItemKind::GroupBox, u"Style", x, 29, faceWidth, 39},
        {E::IDC_BOLD, DlgItemKind::CheckBox, u"&Bold", x + 6, 39, 36, 10},
        {E::IDC_ITALIC, DlgItemKind::CheckBox, u"&Italic", x + 6, 52, 36, 10},
        {E::IDC_STRIKEOUT, DlgItemKind::CheckBox, u"&Strikethrough", x + 44, 39, 60, 10},
        {E::IDC_UNDERLINE, DlgItemKind::CheckBox, u"&Underline", x + 44, 52, 60, 10},
        {E::IDC_ALIGN_GROUP, DlgItemKind::GroupBox, u"&Alignment", alignX, 28, 62, 40},
        {E::IDC_HALIGN, DlgItemKind::ComboBox, nullptr, alignX + 5, 38, 52, 60, CBS_DROPDOWNLIST},
        {E::IDC_VALIGN, DlgItemKind::ComboBox, nullptr, alignX + 5, 52, 52, 60, CBS_DROPDOWNLIST},
        {page ? -1 : E::IDC_COLOR_GROUP, DlgItemKind::GroupBox, u"&Color", x, 73, page ? 65 : 67, 32},
        {E::IDC_COLOR, DlgItemKind::OwnerDrawButton, u"", x + 6, 85, 54, 14}};
    // The page's opacity group takes its room from the sample: the sample group starts at 120 with
    // width 125 here, against 79 with width 164 in the dialog.
    if (page) {
        items.push_back({-1, DlgItemKind::GroupBox, u"Opacity", 74, 73, 43, 32});
        items.push_back({E::IDC_OPACITY, DlgItemKind::Edit, u"", 79, 85, 33, 12});
        // The spinner lies over the right end of the edit: 102 + 10 = 79 + 33.
        items.push_back({E::IDC_OPACITY_SPIN, DlgItemKind::UpDown, nullptr, 102, 85, 10, 12, kSpin | UDS_WRAP});
        items.push_back({-1, DlgItemKind::GroupBox, u"Sample", 120, 73, 125, 32});
        items.push_back({E::IDC_SAMPLE, DlgItemKind::OwnerDrawButton, u"", 124, 82, 117, 20, WS_DISABLED});
    } else {
        items.push_back({E::IDC_SAMPLE_GROUP, DlgItemKind::GroupBox, u"Sample", 79, 73, 164, 32});
        items.push_back({E::IDC_SAMPLE, DlgItemKind::OwnerDrawButton, u"", 83, 82, 156, 20, WS_DISABLED});
    }
    // The text area is kept at the bottom, because the dialog is cut off above this label when
    // there is no text to edit.
    items.push_back({E::IDC_TEXT_LABEL, DlgItemKind::Text, u"P&ress Ctrl-Enter to start a new line:", x, 111, 200, 8});
    items.push_back({E::IDC_TEXT, DlgItemKind::Edit, u"", x, 121, 236, 51, ES_MULTILINE | WS_VSCROLL | WS_HSCROLL});
    // A property sheet brings its own OK and Cancel, so only the dialog needs them.
    if (!page) {
        items.push_back({IDOK, DlgItemKind::DefPushButton, u"OK", 191, 6, 50, 14});
        items.push_back({IDCANCEL, DlgItemKind::PushButton, u"Cancel", 191, 24, 50, 14});
    }
    return items;
}

const DlgTemplate kTextDialog = {CFontAttribDlg::IDD, u"Text Properties", 251, 178, u"MS Sans Serif", 8, TextItems(false)};
const DlgTemplate kTextPage = {CFontPropPage::IDD, u"Text Properties", 250, 178, u"MS Sans Serif", 8, TextItems(true)};

// Without the want-return style, Enter in the text goes to the dialog's
// default button and Ctrl+Enter starts a new line.
class EnterFilter : public QObject {
public:
    // The edit becomes the filter's parent, so Qt deletes the filter along with it. The dialog is
    // only pointed to and must outlive the edit.
    EnterFilter(QPlainTextEdit* edit, CWnd* dialog) : QObject(edit), m_dialog(dialog) {}
    bool eventFilter(QObject* target, QEvent* event) override
    {
        // Returning false passes the event on to the edit; returning true, as below, keeps the
        // edit from seeing it.
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (key->modifiers() & Qt::ControlModifier) {
            static_cast<QPlainTextEdit*>(target)->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        // Posted and not sent, so the key event is finished before the dialog acts on OK and
        // possibly closes.
        m_dialog->PostMessage(WM_COMMAND, IDOK);
        return true;
    }

private:
    CWnd* m_dialog;
};

}  // namespace

// Rounds to the nearest percent: alpha 127 is 49.8 and shows as 50.
int TextAlphaToPercent(BYTE alpha) { return static_cast<int>(std::lround(alpha * 100.0 / 255.0)); }

// Cuts the fraction off: 50 percent is 127.5 and gives 127, where the fill page's
// OpacityPercentToAlpha rounds to 128. A whole percent still comes back unchanged through
// TextAlphaToPercent, since less than one alpha step is lost.
BYTE TextPercentToAlpha(int percent)
{
    return static_cast<BYTE>(std::clamp(static_cast<int>(percent * 255.0 / 100.0), 0, 255));
}

// ---- shared

void CFontAttribEditor::InitText(CWnd* self)
{
    CWnd* text = self->GetDlgItem(IDC_TEXT);
    if (m_text) {
        auto* edit = text ? qobject_cast<QPlainTextEdit*>(text->GetWidget()) : nullptr;
        // With want-return set no filter is installed, and Enter stays with the edit.
        if (edit && !m_wantReturn) edit->installEventFilter(new EnterFilter(edit, self));
        self->SetWindowText(u"Text");
        // Both OnInitDialog methods return FALSE when there is a text, so that this focus is kept.
        if (text) text->SetFocus();
        return;
    }
    for (int id : {IDC_TEXT_LABEL, IDC_TEXT})
        if (CWnd* item = self->GetDlgItem(id)) item->ShowWindow(SW_HIDE);
    // Disabled as well as hidden, so the unused edit cannot take the focus.
    if (text) text->EnableWindow(FALSE);
}

void CFontAttribEditor::InitLists(CWnd* self)
{
    FillFaceList(ComboOf(self, IDC_FACE), m_data.GetFace().GetString());
    if (QComboBox* h = ComboOf(self, IDC_HALIGN)) {
        h->clear();
        h->addItems({"Left", "Center", "Right"});
        // The alignment value is used directly as the row, so the strings above must keep the
        // order of the enumeration, left 0 to right 2.
        h->setCurrentIndex(m_data.GetHAlign());
    }
    if (QComboBox* v = ComboOf(self, IDC_VALIGN)) {
        v->clear();
        // These strings must keep the order of kVerticalOrder, because rows are turned into
        // alignments through that table.
        v->addItems({"Top", "Baseline", "Bottom", "Center"});
        v->setCurrentIndex(VerticalIndex(m_data.GetVAlign()));
    }
    // Bit 1 of the mask allows the horizontal list and bit 2 the vertical one. The group frame
    // goes only when both are off: a mask of 2 hides the horizontal list and keeps the frame.
    if (!(m_alignMask & 1))
        if (CWnd* item = self->GetDlgItem(IDC_HALIGN)) item->ShowWindow(SW_HIDE);
    if (!(m_alignMask & 2))
        if (CWnd* item = self->GetDlgItem(IDC_VALIGN)) item->ShowWindow(SW_HIDE);
    if (!(m_alignMask & 3))
        if (CWnd* item = self->GetDlgItem(IDC_ALIGN_GROUP)) item->ShowWindow(SW_HIDE);
    const HWND h = self->GetSafeHwnd();
    CheckDlgButton(h, IDC_BOLD, m_data.IsBold() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(h, IDC_ITALIC, m_data.IsItalic() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(h, IDC_UNDERLINE, m_data.IsUnderline() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(h, IDC_STRIKEOUT, m_data.IsStrikeout() ? BST_CHECKED : BST_UNCHECKED);
    // Drops bits that filling the controls may have set. The dialog relies on this reset, while
    // the page clears once more after its own controls are set up.
    m_changed = 0;
}

// Tells real edits from those caused by set-up. A true result also means that the sample control
// exists, which OnOpacity depends on.
bool CFontAttribEditor::Ready(CWnd* self) const { return self->GetDlgItem(IDC_SAMPLE) && m_ready; }

// Moves height, text and alignment between the controls and m_data. Face, style and colour are not
// handled here: TakeFace, StyleClicked and the colour handlers store those.
void CFontAttribEditor::Exchange(CDataExchange* dx, int maxHeight)
{
    shrgui::DDX_Spin(dx, IDC_HEIGHT_SPIN, m_sizeSpin, 2.0, maxHeight, 2.0, shrgui::WRAP_AROUND);
    if (m_text) {
        DDX_Text(dx, IDC_TEXT, *m_text);
        // Putting the text into the edit looks like a change, so the bit is cleared after loading.
        // On saving it stays, as it then tells of the user's edit.
        if (!dx->m_bSaveAndValidate) m_changed &= ~TEXT_CHANGED_TEXT;
    }
    double height = m_data.GetHeight();
    DDX_Double(dx, IDC_HEIGHT, height);
    DDV_Range(dx, height, 4, 0.0, static_cast<double>(maxHeight));
    // the whole number taken while typing gives way to the field's exact value
    if (dx->m_bSaveAndValidate && (m_changed & TEXT_CHANGED_HEIGHT)) m_data.SetHeight(static_cast<float>(height));
    if (m_alignMask & 1) {
        int index = m_data.GetHAlign();
        DDX_CBIndex(dx, IDC_HALIGN, index);
        // A list without a selection gives -1, and the range check keeps that from being cast to
        // an alignment.
        if (dx->m_bSaveAndValidate && index >= 0 && index <= 2) m_data.SetHAlign(static_cast<typo::HAlignment>(index));
    }
    if (m_alignMask & 2) {
        int index = VerticalIndex(m_data.GetVAlign());
        DDX_CBIndex(dx, IDC_VALIGN, index);
        if (dx->m_bSaveAndValidate && index >= 0 && index <= 3) m_data.SetVAlign(kVerticalOrder[index]);
    }
}

// Copies the selected face name to m_data; with nothing selected the present face stays.
void CFontAttribEditor::TakeFace(CWnd* self)
{
    QComboBox* list = ComboOf(self, IDC_FACE);
    if (list && list->currentIndex() >= 0) m_data.SetFace(CString(list->currentText().toStdU16String().c_str()));
}

// Sets or clears one style flag according to the box's state after the click, then marks the
// change and repaints the sample. An id that is not in the table changes nothing.
void CFontAttribEditor::StyleClicked(CWnd* self, int id)
{
    struct Box {
        int id;
        std::uint32_t style;
        std::uint32_t changed;
    };
    static constexpr Box kBoxes[] = {{IDC_BOLD, vtd::FS_Bold, TEXT_CHANGED_BOLD},
                                     {IDC_ITALIC, vtd::FS_Italic, TEXT_CHANGED_ITALIC},
                                     {IDC_STRIKEOUT, vtd::FS_Strikeout, TEXT_CHANGED_STRIKEOUT},
                                     {IDC_UNDERLINE, vtd::FS_Underline, TEXT_CHANGED_UNDERLINE}};
    for (const Box& box : kBoxes) {
        if (box.id != id) continue;
        if (IsDlgButtonChecked(self->GetSafeHwnd(), id) == BST_CHECKED) m_data.SetStyle(box.style);
        else m_data.ClearStyle(box.style);
        m_changed |= box.changed;
        if (CWnd* sample = self->GetDlgItem(IDC_SAMPLE)) sample->Invalidate();
    }
}

void CFontAttribEditor::HeightEdited(CWnd* self)
{
    if (!Ready(self)) return;
    std::int32_t value = 0;
    // Only a whole number is taken while typing. The bit below is set even when the field cannot
    // be read as one, so that Exchange later stores the exact value, such as 10.5.
    if (ReadDlgItemInt(self, IDC_HEIGHT, value)) m_data.SetHeight(static_cast<float>(value));
    m_changed |= TEXT_CHANGED_HEIGHT;
}

// Draws a fixed string in the chosen face, style and colour, sized to fit the box. The chosen
// height plays no part, which is why HeightEdited does not repaint the sample.
void CFontAttribEditor::DrawSample(CWnd* self, LPDRAWITEMSTRUCT drawItem) const
{
    CWnd* sample = self->GetDlgItem(IDC_SAMPLE);
    QPainter* p = PainterOf(drawItem->hDC);
    if (!sample || !p) return;
    RECT client{};
    sample->GetClientRect(&client);
    const double width = client.right - client.left;
    const double height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;
    // Paired with the restore at the end, so the clip does not affect later painting; the early
    // returns all come before it.
    p->save();
    p->setClipRect(QRect(client.left, client.top, static_cast<int>(width), static_cast<int>(height)));

    // A copy, because the pixel units and trial height below must not reach m_data.
    CFontData copy(m_data);
    copy.SetUnits(vtd::U_Pixels);
    copy.SetHeight(static_cast<float>(height));
    FontGC font(copy);
    const vtd::TextFormat format(typo::HA_Left, typo::VA_Baseline, 0);
    const shr::Vec2d origin(0.0, height * 0.5 + 1.0);
    vtd::Graphics g(p);
    g.SetFont(font);
    g.SetBrush(vtd::Brush(m_data.GetColor()));
    // The pen is fully transparent, leaving the glyphs without an outline.
    g.SetPen(vtd::Pen(shr::Color4b(0, 0, 0, 0), 0.0));
    // scaled to the box's width, then once more by the measured height
    shr::Box2d bounds = g.GetMathTextBounds(kSampleText, origin, font, format);
    // In a box 200 wide and 20 high, text measuring 400 gets the height 20 * 200 / 400 = 10. An
    // empty measurement skips the step and avoids dividing by zero.
    if (bounds.x1 - bounds.x0 > 0) font.SetHeight(height * (width / (bounds.x1 - bounds.x0)));
    // Measured again because the height has just changed. With a height of 10 and a measured 12.5,
    // the next step sets 10 * 10 / 12.5 = 8.
    bounds = g.GetMathTextBounds(kSampleText, origin, font, format);
    const double h = font.GetHeight();
    if (bounds.y1 - bounds.y0 > 0) font.SetHeight(h * (h / (bounds.y1 - bounds.y0)));
    g.DrawString(kSampleText, origin, font, format, m_data.GetColor());
    p->restore();
}

// ---- the dialog

BEGIN_MESSAGE_MAP(CFontAttribDlg, CDialogEx)
ON_CBN_SELCHANGE(CFontAttribEditor::IDC_FACE, OnFace)
ON_CBN_SELCHANGE(CFontAttribEditor::IDC_HALIGN, OnHAlign)
ON_CBN_SELCHANGE(CFontAttribEditor::IDC_VALIGN, OnVAlign)
ON_CONTROL_RANGE(BN_CLICKED, CFontAttribEditor::IDC_BOLD, CFontAttribEditor::IDC_UNDERLINE, OnStyleBox)
ON_EN_CHANGE(CFontAttribEditor::IDC_HEIGHT, OnHeight)
ON_EN_CHANGE(CFontAttribEditor::IDC_TEXT, OnText)
ON_NOTIFY(BN_VALUECHANGED, CFontAttribEditor::IDC_COLOR, OnColour)
END_MESSAGE_MAP()

CFontAttribDlg::CFontAttribDlg(int templateId, CWnd* parent)
    : shrgui::CDialogEx(PageTemplate(templateId, kTextDialog), parent)
{
}

BOOL CFontAttribDlg::OnInitDialog()
{
    if (!shrgui::CDialogEx::OnInitDialog()) return FALSE;
    AfxEnableContextHelpButton(this);
    InitText(this);
    if (!m_text) {
        // the dialog ends just above the text area
        if (CWnd* item = GetDlgItem(IDC_TEXT_LABEL)) {
            RECT label{};
            item->GetWindowRect(&label);
            POINT top{label.left, label.top};
            ScreenToClient(&top);
            // The label's top is turned from screen to client coordinates, and the height becomes
            // that plus 1 plus the frame: a label at 180 gives 184.
            GetWidget()->setFixedHeight(top.y + 1 + kDialogFrame);
        }
    }
    InitLists(this);
    m_colourButton.Initialize(m_data.GetColor(), m_colourFlag, IDD);
    // Without the colour control the sample takes its place: the sample group moves to the colour
    // group's corner and the sample to 4 pixels right of that edge, at its old height. The sizes
    // stay, since SWP_NOSIZE makes the two zeros ignored. If the template lacks one of the three
    // controls, only the button is hidden.
    if (!m_showColour) {
        CWnd* colourGroup = GetDlgItem(IDC_COLOR_GROUP);
        CWnd* sampleGroup = GetDlgItem(IDC_SAMPLE_GROUP);
        CWnd* sample = GetDlgItem(IDC_SAMPLE);
        m_colourButton.ShowWindow(SW_HIDE);
        if (colourGroup && sampleGroup && sample) {
            colourGroup->ShowWindow(SW_HIDE);
            RECT group{}, sampleGroupRect{}, sampleRect{};
            colourGroup->GetWindowRect(&group);
            sampleGroup->GetWindowRect(&sampleGroupRect);
            sample->GetWindowRect(&sampleRect);
            POINT topLeft{group.left, group.top};
            ScreenToClient(&topLeft);
            POINT sampleTop{sampleRect.left, sampleRect.top};
            ScreenToClient(&sampleTop);
            sampleGroup->SetWindowPos(nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            sample->SetWindowPos(nullptr, topLeft.x + 4, sampleTop.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    EnableDlgItems(this, IDC_UNDERLINE, IDC_UNDERLINE, m_underlineEnabled);
    EnableDlgItems(this, IDC_STRIKEOUT, IDC_STRIKEOUT, m_strikeoutEnabled);
    CenterWindow();
    // Set last, so that edits fired by the set-up above do not count as changes.
    m_ready = true;
    // FALSE tells the framework that InitText has already placed the focus; with TRUE it would
    // move it to the first control.
    return m_text ? FALSE : TRUE;
}

void CFontAttribDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_COLOR, m_colourButton);
    Exchange(dx, m_maxHeight);
}

void CFontAttribDlg::OnOK()
{
    // Exchange does not cover the face, so it is taken here, before the base class saves the other
    // fields and closes the dialog.
    TakeFace(this);
    shrgui::CDialogEx::OnOK();
}

void CFontAttribDlg::OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem)
{
    if (controlId == IDC_SAMPLE && drawItem && (drawItem->itemAction & ODA_DRAWENTIRE)) {
        DrawSample(this, drawItem);
        // The dialog paints the sample entirely by itself; the page hands it on to the base class
        // as well.
        return;
    }
    shrgui::CDialogEx::OnDrawItem(controlId, drawItem);
}

void CFontAttribDlg::OnFace()
{
    TakeFace(this);
    m_changed |= TEXT_CHANGED_FACE;
    if (CWnd* sample = GetDlgItem(IDC_SAMPLE)) sample->Invalidate();
}

// Both alignment handlers only mark the change, as Exchange reads the row on saving. No repaint is
// needed, because the sample is drawn with a fixed alignment.
void CFontAttribDlg::OnHAlign() { m_changed |= TEXT_CHANGED_HALIGN; }
void CFontAttribDlg::OnVAlign() { m_changed |= TEXT_CHANGED_VALIGN; }
// The message map sends the whole id range from IDC_BOLD to IDC_UNDERLINE here, so the ids of all
// four boxes must lie within it.
void CFontAttribDlg::OnStyleBox(UINT id) { StyleClicked(this, static_cast<int>(id)); }
void CFontAttribDlg::OnHeight() { HeightEdited(this); }

void CFontAttribDlg::OnText()
{
    if (Ready(this)) m_changed |= TEXT_CHANGED_TEXT;
}

void CFontAttribDlg::OnColour(NMHDR*, LRESULT* result)
{
    // The button's colour is taken with its alpha, whereas the page keeps the alpha it had.
    m_data.SetColor(m_colourButton.GetColor());
    m_changed |= TEXT_CHANGED_COLOR;
    if (CWnd* sample = GetDlgItem(IDC_SAMPLE)) sample->Invalidate();
    if (result) *result = 0;
}

// ---- the page

BEGIN_MESSAGE_MAP(CFontPropPage, CPropertyPage)
ON_CBN_SELCHANGE(CFontAttribEditor::IDC_FACE, OnFace)
ON_CBN_SELCHANGE(CFontAttribEditor::IDC_HALIGN, OnHAlign)
ON_CBN_SELCHANGE(CFontAttribEditor::IDC_VALIGN, OnVAlign)
ON_CONTROL_RANGE(BN_CLICKED, CFontAttribEditor::IDC_BOLD, CFontAttribEditor::IDC_UNDERLINE, OnStyleBox)
ON_EN_CHANGE(CFontAttribEditor::IDC_HEIGHT, OnHeight)
ON_EN_CHANGE(CFontAttribEditor::IDC_TEXT, OnText)
ON_EN_CHANGE(CFontAttribEditor::IDC_OPACITY, OnOpacity)
ON_NOTIFY(BN_VALUECHANGED, CFontAttribEditor::IDC_COLOR, OnColour)
END_MESSAGE_MAP()

CFontPropPage::CFontPropPage(int templateId) : CPropertyPage(PageTemplate(templateId, kTextPage)) {}

BOOL CFontPropPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    InitText(this);
    InitLists(this);
    m_colourButton.Initialize(m_data.GetColor(), true, IDD);
    // DoDataExchange puts no opacity into the field on loading, so the spinner gets it from the
    // colour's alpha here.
    m_opacitySpin.SetPos(TextAlphaToPercent(m_data.GetColor().a));
    // A second reset, for bits that the colour button and the spinner may have set since
    // InitLists.
    m_changed = 0;
    m_ready = true;
    return m_text ? FALSE : TRUE;
}

void CFontPropPage::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_COLOR, m_colourButton);
    shrgui::DDX_Spin(dx, IDC_OPACITY_SPIN, m_opacitySpin, 0.0, 100.0, 1.0, shrgui::WRAP_AROUND);
    // This only checks the typed number and then drops it; OnOpacity has already stored a valid
    // one as the colour's alpha.
    if (dx->m_bSaveAndValidate) {
        std::int32_t opacity = 0;
        DDX_Int(dx, IDC_OPACITY, opacity);
        DDV_Range(dx, opacity, 4, 0, 100);
    }
    // The page has a fixed height limit of 720, where the dialog passes its own m_maxHeight.
    Exchange(dx, 720);
}

void CFontPropPage::OnOK()
{
    // As in the dialog, the face has to be fetched separately because Exchange leaves it out.
    TakeFace(this);
    CPropertyPage::OnOK();
}

void CFontPropPage::OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem)
{
    if (controlId == IDC_SAMPLE && drawItem && (drawItem->itemAction & ODA_DRAWENTIRE)) DrawSample(this, drawItem);
    CPropertyPage::OnDrawItem(controlId, drawItem);
}

void CFontPropPage::OnFace()
{
    TakeFace(this);
    m_changed |= TEXT_CHANGED_FACE;
    if (CWnd* sample = GetDlgItem(IDC_SAMPLE)) sample->Invalidate();
    SetModified();
}

void CFontPropPage::OnHAlign()
{
    m_changed |= TEXT_CHANGED_HALIGN;
    SetModified();
}

void CFontPropPage::OnVAlign()
{
    m_changed |= TEXT_CHANGED_VALIGN;
    SetModified();
}

void CFontPropPage::OnStyleBox(UINT id)
{
    StyleClicked(this, static_cast<int>(id));
    SetModified();
}

void CFontPropPage::OnHeight()
{
    // HeightEdited makes the same test, but without this one the set-up would already mark the
    // page as modified.
    if (!Ready(this)) return;
    HeightEdited(this);
    SetModified();
}

void CFontPropPage::OnText()
{
    if (!Ready(this)) return;
    m_changed |= TEXT_CHANGED_TEXT;
    SetModified();
}

void CFontPropPage::OnColour(NMHDR*, LRESULT* result)
{
    shr::Color4b colour = m_colourButton.GetColor();
    // Picking a colour changes only red, green and blue; the opacity set on the page is kept.
    colour.a = m_data.GetColor().a;
    m_data.SetColor(colour);
    m_changed |= TEXT_CHANGED_COLOR;
    if (CWnd* sample = GetDlgItem(IDC_SAMPLE)) sample->Invalidate();
    SetModified();
    if (result) *result = 0;
}

void CFontPropPage::OnOpacity()
{
    CWnd* sample = GetDlgItem(IDC_SAMPLE);
    std::int32_t value = 0;
    // Values outside 0 to 100 are ignored while typing and left to the range check on saving.
    // Ready has to pass before the sample is used below, since it also proves that the pointer is
    // not null.
    if (!Ready(this) || !ReadDlgItemInt(this, IDC_OPACITY, value) || value < 0 || value > 100) return;
    shr::Color4b colour = m_data.GetColor();
    colour.a = TextPercentToAlpha(value);
    m_data.SetColor(colour);
    // Opacity is part of the colour, so it shares the colour's change bit.
    m_changed |= TEXT_CHANGED_COLOR;
    sample->Invalidate();
    SetModified();
}

}  // namespace plvc
