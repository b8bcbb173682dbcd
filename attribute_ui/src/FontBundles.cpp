/*
 * Converts font and marker bundles to one-line quoted text, reads font lines back, and fills a
 * combo box with the system's font families. The writers look colour names up in the global colour
 * table, format the line and cut it to the caller's buffer. Reading goes the other way: face,
 * colour name, flags and height are scanned in that order, then InitFontBundle builds the bundle.
 * The Modify functions merge chosen fields of one bundle into another under a bit mask.
 */
#include <plvc/ColorTable.h>
#include <plvc/FontBundles.h>
#include <plvc/LibraryState.h>

#include "TextUtil.h"

#include <fontfaces/Faces.h>
#include <mfc/Format.h>

#include <QComboBox>
#include <QFont>
#include <QFontInfo>
#include <QRegularExpression>

#include <algorithm>
#include <string>

namespace plvc {

namespace {

constexpr int kTextMax = 260;
constexpr int kColorNameMax = 30;

CString ColorName(COLORREF color)
{
    char16_t name[kColorNameMax + 1] = {};
    GetGlobalColorTable()->LookupRGB(color, name, kColorNameMax + 1);
    return CString(name);
}

// The values are taken by copy: the bundles are packed, so a reference to
// one of their numbers could be misaligned.
template <typename... Args>
CString Fmt(const char16_t* format, Args... args)
{
    return CString(mfc::Format(format, args...));
}

// The text form into the caller's buffer, never more than 260 characters with the terminator.
void Put(const CString& text, char16_t* out, int size) { CopyText(text, out, std::min(size, kTextMax)); }

}  // namespace

void FONTITEM::SetFace(const char16_t* text) { CopyText(text ? text : u"", face, kFaceCapacity); }

void InitFontBundle(FONTBUNDLE& b, WORD second, WORD flags, double height, COLORREF color)
{
    b.flags = flags;
    b.second = second;
    b.height = height;
    b.color = color;
    b.last = 0;
}

// Each mask bit selects one field of src; unselected fields keep their value in b. Mask bits 1 to
// 32 pick groups inside flags, the higher ones whole members. With mask 2, b.flags 21 and
// src.flags 8, bits 4 and 8 are cleared and 8 is taken over, which gives 25.
void ModifyFontBundle(FONTBUNDLE& b, WORD mask, const FONTBUNDLE& src)
{
    auto take = [&](WORD maskBit, WORD flagBits) {
        if (mask & maskBit) b.flags = static_cast<WORD>((b.flags & ~flagBits) | (src.flags & flagBits));
    };
    take(1, 1 | 2);
    take(2, 4 | 8);
    take(4, 16);
    take(8, 32);
    take(16, 64);
    take(32, 128);
    if (mask & 64) b.second = src.second;
    if (mask & 128) b.height = src.height;
    if (mask & 0x100) b.color = src.color;
}

void FontBundleToAscii(const FONTBUNDLE& b, const FONTITEM& item, char16_t* out, int size)
{
    Put(Fmt(u"\"%s\" \"%s\" %u %G", CString(item.face), ColorName(b.color), unsigned{b.flags}, b.height), out, size);
}

// b and item are written only after the whole line has parsed, so a false return leaves both
// untouched. Null text, a missing part or a colour name that the table does not know gives false.
bool AsciiToFontBundle(const char16_t* text, FONTBUNDLE& b, FONTITEM& item)
{
    if (!text) return false;
    std::u16string_view rest(text);
    std::u16string face, colorName;
    std::size_t used = ScanQuoted(rest, FONTITEM::kFaceCapacity - 1, face);
    if (!used) return false;
    std::size_t more = ScanQuoted(rest.substr(used), kColorNameMax - 1, colorName);
    if (!more) return false;
    used += more;
    long flags = 0;
    more = ScanLong(rest.substr(used), flags);
    if (!more) return false;
    used += more;
    double height = 0;
    if (!ScanDouble(rest.substr(used), height)) return false;
    const COLORREF color = GetGlobalColorTable()->LookupName(colorName.c_str());
    if (color == 0xFFFFFFFFu) return false;
    item.SetFace(face.c_str());
    item.style = 0;
    item.last = 0;
    // Keeps the low 16 bits of the scanned number, so 65552 arrives as 16.
    InitFontBundle(b, 0, static_cast<WORD>(static_cast<unsigned long>(flags) & 0xFFFF), height, color);
    return true;
}

void InitMarkerBundle(MARKERBUNDLE& b, SHORT styleMarker, SHORT code, double size, COLORREF fill, COLORREF line,
                      DWORD flags)
{
    b.styleMarker = styleMarker;
    b.code = code;
    b.size = size;
    b.fill = fill;
    // The low 24 bits hold the colour and the top byte the flags, so flags must come already
    // shifted: colour 0x0000FF with flags 0x02000000 is stored as 0x020000FF.
    b.line = (line & 0xFFFFFF) | flags;
}

void ModifyMarkerBundle(MARKERBUNDLE& b, WORD mask, const MARKERBUNDLE& src)
{
    if (mask & 1) b.styleMarker = src.styleMarker;
    if (mask & 2) b.code = src.code;
    if (mask & 4) b.size = src.size;
    if (mask & 8) b.fill = src.fill;
}

void MarkerBundleToAscii(const MARKERBUNDLE& b, const FONTITEM& item, char16_t* out, int size)
{
    // Zero means a black line without flags, and the shorter form leaves out both the line colour
    // and the flag number.
    if (b.line == 0) {
        Put(Fmt(u"\"%s\" \"%s\" %d %g", CString(item.face), ColorName(b.fill), int{b.code}, b.size), out, size);
        return;
    }
    Put(Fmt(u"\"%s\" \"%s\" \"%s\" %lu %d %g", CString(item.face), ColorName(b.fill),
                               ColorName(b.line & 0xFFFFFF), static_cast<unsigned long>(b.line >> 24), int{b.code}, b.size),
        out, size);
}

void FillFaceList(QComboBox* combo, const char16_t* face)
{
    if (!combo) return;
    const typo::CSystemFaceInfo& faces = typo::CSystemFaceInfo::Instance();
    for (std::size_t i = 0; i < faces.GetNumItems(); ++i) {
        const QString name = QString::fromStdU16String(faces.GetFaceInfo(i)->GetFamilyName().str());
        // A family with several faces is listed once. The row stores the index of the face that
        // added it, since rows and face indices drift apart after a skip.
        if (combo->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0) continue;
        combo->addItem(name, QVariant::fromValue<qulonglong>(i));
    }
    const QString wanted = face ? QString::fromStdU16String(face) : QString();
    const auto find = [combo](const QString& name) {
        return combo->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    };
    int selected = wanted.isEmpty() ? -1 : find(wanted);
    if (selected < 0 && !wanted.isEmpty()) {
        // the family drawn in its place, listed alone or with its foundry ("C059 [UKWN]")
        const QString drawn = QFontInfo(QFont(wanted)).family();
        selected = find(drawn);
        const QRegularExpression foundry(QStringLiteral(" \\[[^\\]]*\\]$"));
        for (int i = 0; selected < 0 && i < combo->count(); ++i)
            if (QString(combo->itemText(i)).remove(foundry) == drawn) selected = i;
    }
    // Without a match the first row is chosen, and an empty list gets no selection.
    combo->setCurrentIndex(selected >= 0 ? selected : (combo->count() ? 0 : -1));
}

}  // namespace plvc
