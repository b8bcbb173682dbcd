/*
 * Reads gradient presets from a text file and shows them in an owner-drawn combo box.
 * ReadGradientPresets parses line by line and hands each finished preset to a callback, which
 * LoadGradientPresets uses to build an entry and add it as a row. m_entries runs parallel to the
 * rows of the list, with an entry for a preset and null for a plain text row. Additions and
 * removals must therefore change both at the same index, because drawing and lookup go by it.
 */
#include <plvc/GradientComboBox.h>

#include "LocalUtil.h"

#include <plvc/DrawSamples.h>
#include <plvc/FillData.h>
#include <plvc/Folders.h>

#include <commonlib/Logger.h>
#include <commonlib/ParseString.h>

#include <boost/numeric/conversion/cast.hpp>

#include <charconv>

IMPLEMENT_DYNAMIC(CGradientComboBox, CComboBox)

namespace plvc {

namespace {

constexpr UINT kBadFormat = 2022;
constexpr UINT kOutOfOrder = 2227;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(std::string_view& s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
}

// One "%d" conversion: blanks, an optional sign and digits; false when
// there is no number or it does not fit an int.
bool ScanInt(std::string_view& s, int& value)
{
    SkipBlanks(s);
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes no leading plus, so it was stripped above; a minus right after it, as in
    // "+-5", is refused here. Apart from blanks, s moves on only after success.
    if (ec != std::errc() || (digits.size() < s.size() && !digits.empty() && digits.front() == '-')) return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return true;
}

// One "%lf" conversion, the same whatever the user's locale.
bool ScanDouble(std::string_view& s, double& value)
{
    SkipBlanks(s);
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc()) return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return true;
}

// Accepts an optional UTF-8 byte order mark, then "#Gradient" and the format number 1. "#Gradient
// 1" passes, "#Gradient 2" does not.
bool IsHeader(std::string_view line)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (line.substr(0, kBom.size()) == kBom) line.remove_prefix(kBom.size());
    constexpr std::string_view kTag = "#Gradient";
    if (line.substr(0, kTag.size()) != kTag) return false;
    line.remove_prefix(kTag.size());
    int format = 0;
    return ScanInt(line, format) && format == 1;
}

// A stop line: position, red, green, blue and an optional alpha.
bool ParseStop(std::string_view line, vtd::GradientStop& stop)
{
    double position = 0;
    int rgba[4] = {0, 0, 0, 255};
    if (!ScanDouble(line, position)) return false;
    if (!(position >= 0.0 && position <= 1.0)) return false;  // NaN fails too
    for (int k = 0; k < 4; ++k) {
        // Only the fourth number may be missing: the loop then ends and the alpha stays at its
        // preset 255, so "0.5 255 0 0" is opaque red at the middle.
        if (!ScanInt(line, rgba[k])) {
            if (k < 3) return false;
            break;
        }
        if (rgba[k] < 0 || rgba[k] > 255) return false;
    }
    stop.position = static_cast<float>(position);
    stop.color = shr::Color4b(static_cast<BYTE>(rgba[0]), static_cast<BYTE>(rgba[1]), static_cast<BYTE>(rgba[2]),
                              static_cast<BYTE>(rgba[3]));
    return true;
}

}  // namespace

// A preset is a line with a name and two integers, the second being the stop count, followed by
// that many stop lines. error is set only when the result is false, and presets passed to add
// before a failure stay with the caller.
bool ReadGradientPresets(shr::CBufferedFile& file, const std::function<void(GradientPreset&&)>& add,
                         GradientFileError& error)
{
    long lineNumber = 0;
    std::string line;
    bool cut = false;
    auto next = [&] {
        if (!file.ReadLine(line, &cut)) return false;
        ++lineNumber;
        return true;
    };
    auto fail = [&](UINT message, long at) {
        error = GradientFileError{message, at};
        return false;
    };

    if (!next() || cut || !IsHeader(line)) return fail(kBadFormat, 1);
    while (next()) {
        std::string_view rest(line);
        SkipBlanks(rest);
        if (rest.empty() || rest.front() == '#') continue;
        // Tested after the comment check, so a comment line that reports cut is skipped instead of
        // failing the file.
        if (cut) return fail(kBadFormat, lineNumber);
        std::string name;
        const std::size_t used = shr::ParseString(rest, name);
        if (used == 0) return fail(kBadFormat, lineNumber);
        rest.remove_prefix(used);
        int unused = 0, count = 0;
        if (!ScanInt(rest, unused) || !ScanInt(rest, count) || count < 2) return fail(kBadFormat, lineNumber);

        // The count only bounds the loop: the stops grow with the lines
        // actually read, so a huge count in a short file ends at its end.
        GradientPreset preset;
        preset.name = CString(mfc::FromUtf8Or1252(name));
        for (int k = 0; k < count; ++k) {
            // The file ended inside a preset, so the error points just past the last line read.
            // Blank and comment lines are not skipped between stops.
            if (!next()) return fail(kBadFormat, lineNumber + 1);
            vtd::GradientStop stop;
            if (cut || !ParseStop(line, stop)) return fail(kBadFormat, lineNumber);
            // Positions may repeat but not fall: 0, 0.5, 0.5, 1 is accepted, while 0, 0.5, 0.4 is
            // not.
            if (!preset.stops.empty() && stop.position < preset.stops.back().position)
                return fail(kOutOfOrder, lineNumber);
            preset.stops.push_back(stop);
        }
        add(std::move(preset));
    }
    return true;
}

}  // namespace plvc

CGradientComboBox::CGradientComboBox() = default;
CGradientComboBox::~CGradientComboBox() = default;

void CGradientComboBox::AddPresets()
{
    CString path;
    if (!plvc::LocateFile(u"Gradient.ini", path, true)) {
        plvc::ErrorBox(5015, u"Gradient.ini");
        return;
    }
    LoadGradientPresets(path);
}

// A file that cannot be opened is only logged, while a parse error brings up a message box with
// the line number. Rows added before the faulty line remain in the list.
bool CGradientComboBox::LoadGradientPresets(const CString& path)
{
    shr::CBufferedFile file;
    if (!file.Open(path.ToUtf8())) {
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Cannot read %s", path.GetString());
        return false;
    }
    plvc::GradientFileError error;
    const bool ok = plvc::ReadGradientPresets(
        file,
        [this](plvc::GradientPreset&& preset) {
            auto entry = std::make_unique<GradientInfo>();
            auto gradient = std::make_unique<vtd::LinearGradient>(shr::Vec2d(0, 0), shr::Vec2d(1, 0));
            gradient->SetStops(std::move(preset.stops));
            entry->gradient = std::move(gradient);
            entry->name = preset.name;
            AddItem(entry.release());
        },
        error);
    if (ok) return true;
    if (error.message == 2227) return plvc::ErrorBox(2227, static_cast<unsigned>(error.line), path.GetString());
    return plvc::ErrorBox(2022, error.line, path.GetString());
}

// Takes ownership at once, so the entry is freed if AddString fails. The string stays empty
// because DrawItem takes the name from the entry. The index AddString returns decides the place in
// m_entries, which keeps the two in step even when the row is not appended.
int CGradientComboBox::AddItem(GradientInfo* entry)
{
    std::unique_ptr<GradientInfo> owned(entry);
    const int index = AddString(u"");
    if (index < 0) return index;
    m_entries.insert(m_entries.begin() + index, std::move(owned));
    return index;
}

int CGradientComboBox::AddItem(const CString& text)
{
    const int index = AddString(text);
    if (index < 0) return index;
    // The null entry keeps later indices aligned and tells DrawItem to fetch the text from the
    // list itself.
    m_entries.insert(m_entries.begin() + index, nullptr);
    return index;
}

int CGradientComboBox::RemoveItem(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) return GetCount();
    m_entries.erase(m_entries.begin() + index);
    return DeleteString(static_cast<UINT>(index));
}

// Returns null for a text row as well as for a bad index. The combo box keeps ownership, so the
// pointer dies with the row.
CGradientComboBox::GradientInfo* CGradientComboBox::GetItem(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) return nullptr;
    return m_entries[static_cast<std::size_t>(index)].get();
}

// Compares the stops alone, exactly and in order; the first matching row wins, and null or no
// match gives -1.
int CGradientComboBox::FindItem(const vtd::Gradient* gradient) const
{
    if (!gradient) return -1;
    const std::vector<vtd::GradientStop>& want = gradient->GetStops();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const GradientInfo* entry = m_entries[i].get();
        if (!entry || !entry->gradient) continue;
        const std::vector<vtd::GradientStop>& have = entry->gradient->GetStops();
        if (have.size() != want.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < have.size() && same; ++k)
            same = have[k].position == want[k].position && have[k].color == want[k].color;
        if (same) return static_cast<int>(i);
    }
    return -1;
}

void CGradientComboBox::PreSubclassWindow()
{
    CComboBox::PreSubclassWindow();
    // Index -1 addresses the selection field, which gets the same height as a list row.
    SetItemHeight(-1, static_cast<UINT>(GetItemHeight(0)));
}

void CGradientComboBox::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    // The empty selection field (index -1) is not within the list.
    if (drawItem->itemID >= m_entries.size()) return;
    const int index = boost::numeric_cast<int>(static_cast<std::size_t>(drawItem->itemID));
    CDC* dc = mfcwnd::DCFromHandle(drawItem->hDC);
    if (!dc) return;
    const CRect item(drawItem->rcItem);
    const bool selected = drawItem->itemState & ODS_SELECTED;
    dc->FillSolidRect(item, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));

    // The sample takes the left third: a row 150 pixels wide at left 0 is sampled from 1 to 50 and
    // its text starts at 55.
    const CRect sample(item.left + 1, item.top + 1, item.left + item.Width() / 3, item.bottom - 1);
    const GradientInfo* entry = m_entries[static_cast<std::size_t>(index)].get();
    if (entry && entry->gradient) {
        plvc::CFillData fill;
        fill.SetStyle(vtd::BS_Gradient);
        fill.SetGradient(*entry->gradient);
        plvc::DrawRectFill(dc, fill, plvc::Box2d(sample));
    } else {
        dc->Rectangle(sample);
    }

    CString text;
    if (entry)
        text = entry->name;
    else
        GetLBText(index, text);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    CRect textBox(item.left + item.Width() / 3 + 5, item.top, item.right, item.bottom);
    dc->DrawText(text, &textBox, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}
