/*
 * Fills the table from plain text, gives that text back, and stores and loads the table as a
 * versioned record. Loading checks the version and the element count before it sizes anything,
 * reads the elements into a separate vector and only then replaces the table's own. The owner's
 * extra data comes last in both directions, through a virtual hook. The default hooks at the end
 * give the built-in font, answer false or do nothing.
 */
#include <textlayoutctl/MTXArray.h>

#include <commonlib/Exception.h>
#include <mfc/Format.h>

namespace tlx {

void CMTXArray::SetText(const CString& text, const MTXDefaultFont& font)
{
    RemoveAll();
    shr::Color4b color;
    color.SetARGB(font.color);
    // One element per UTF-16 unit: a character outside the basic plane takes two elements in a
    // row, both in the same format.
    for (char16_t ch : text.str()) {
        CMTXElement e;
        e.m_char = ch;
        e.m_face = font.face;
        e.m_size = font.height;
        e.m_style = font.style;
        e.m_color = color;
        Add(e);
    }
    m_alignment = font.legacyAlignment;
    m_justification = font.justification;
}

CString CMTXArray::GetText() const
{
    std::u16string s;
    for (const CMTXElement& e : m_data) s.push_back(e.m_char);
    return CString(s.c_str(), static_cast<int>(s.size()));
}

CString CMTXArray::TooLongMessage(ULONGLONG count)
{
    return CString(
        mfc::Format(u"A multi-line text holds %llu characters (line ends included), more than the "
                    u"1,048,576 that one text may hold.",
                    static_cast<unsigned long long>(count)));
}

void CMTXArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // What the reader would refuse is not written.
        if (m_data.size() > kMaxElements)
            throw shr::Exception(u"Plotix", SHR_FILE, __LINE__, TooLongMessage(m_data.size()));
        ar << static_cast<std::int32_t>(kVersion);
        ar.WriteCount(m_data.size());
        for (const CMTXElement& e : m_data)
            ar << static_cast<WORD>(e.m_char) << e.m_face << e.m_size << e.m_style << e.m_color.GetARGB();
        ar << static_cast<std::int32_t>(m_alignment) << static_cast<std::int32_t>(m_justification);
        SerializeExtra(ar, kVersion);
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version < kFirstVersion || version > kVersion) AfxThrowArchiveException(CArchiveException::badSchema);
    // The count is read from the record, so both tests below come before it sizes the vector. A
    // count of exactly kMaxElements still passes.
    const ULONGLONG count = ar.ReadCount();
    // Each element takes at least its character, an empty face, size, style and colour.
    ar.EnsureAvailable(count, 2 + 1 + 8 + 4 + 4);
    if (count > kMaxElements) AfxThrowArchiveException(CArchiveException::badIndex);
    std::vector<CMTXElement> elements(static_cast<std::size_t>(count));
    for (CMTXElement& e : elements) {
        WORD ch = 0;
        DWORD argb = 0;
        ar >> ch >> e.m_face >> e.m_size >> e.m_style >> argb;
        e.m_char = static_cast<char16_t>(ch);
        e.m_color.SetARGB(argb);
    }
    std::int32_t alignment = 0, justification = 0;
    ar >> alignment >> justification;
    // Until here the table keeps its old content, so an exception while the elements are read
    // leaves it unchanged. SerializeExtra runs after the replacement and sees the new content.
    m_data = std::move(elements);
    m_alignment = alignment;
    m_justification = justification;
    SerializeExtra(ar, version);
}

void CMTXArray::GetDefaultFont(MTXDefaultFont& font) const { font = MTXDefaultFont(); }

bool CMTXArray::ChooseColor(int, DWORD&) { return false; }

bool CMTXArray::ChooseBackgroundColor() { return false; }

bool CMTXArray::PrepareBackground(vtd::Graphics&) { return false; }

void CMTXArray::SerializeExtra(CArchive&, int) {}

}  // namespace tlx
