// The conversion of legacy single-line texts into multi-line texts.
#include "DisplayList.h"

#include "AttrConvert.h"
#include "DrawMText.h"
#include "DrawText.h"
#include "TextAttr.h"

#include <commonlib/Logger.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

thread_local TextPassWatch* t_textPassWatch = nullptr;

// Text sizes of legacy texts are world units; on the page they take the
// page's share of the limits, less a margin of 15 %.
double TextImportFactor(const IObjectDocument& doc)
{
    const CRect page = doc.GetPageRect();
    const double w = doc.GetLimitsWidth(), h = doc.GetLimitsHeight();
    const double f = h < w ? (page.Width() - 0.15 * page.Width()) / w : (page.Height() - 0.15 * page.Height()) / h;
    return std::fabs(f / doc.GetLogPerInch());
}

// The multi-line text that takes the legacy text's place, or null when it
// has nothing to show.
std::unique_ptr<CDrawMText> MakeMText(CDrawText& text, double factor)
{
    if (text.GetText().IsEmpty() || !text.GetTextAttr()) return nullptr;
    text.ScaleForImport(factor);
    const CFontData font(*text.GetTextAttr());
    plotix::MtxArrayLegacy array(text.GetPlainText(), font.GetFace(), font.GetHeight(), font.GetColor(),
                                 font.GetStyle(), font.GetLegacyAlignment());
    array.m_backColor = font.GetBackColor();
    auto mtext = std::make_unique<CDrawMText>(*text.GetLogicalPoints(), *text.GetRealPoints(), &array);
    mtext->SetMatrix(text.GetMatrix(), 0);
    mtext->SetLayer(text.GetLayer());
    mtext->GetDataAttributes() = text.GetDataAttributes();  // the text's data values go with it
    return mtext;
}

void ConvertList(CDisplayList& list, double factor)
{
    std::vector<CDrawObject*> replaced;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObject* obj = list.GetNext(pos);
        obj->Deselect();
        if (auto* text = dynamic_cast<CDrawText*>(obj)) {
            if (std::unique_ptr<CDrawMText> mtext = MakeMText(*text, factor)) {
                list.InsertBefore(mtext.get(), text);  // checks the layer before it takes the object
                mtext.release()->Deselect();
            } else {
                // Left in the list it would fail the next reprojection.
                shr::g_Logger.SendVA(shr::LOG_WARNING, u"A single-line text without text was removed.");
            }
            replaced.push_back(text);
        }
        ConvertList(obj->GetLabels(), factor);
    }
    for (CDrawObject* text : replaced) list.DeleteObject(text);
}

}  // namespace

TextPassWatch::TextPassWatch() : m_outer(t_textPassWatch) { t_textPassWatch = this; }

TextPassWatch::~TextPassWatch()
{
    t_textPassWatch = m_outer;
    if (m_outer && m_needed) m_outer->m_needed = true;
}

void TextPassWatch::Note(const CDrawObject& obj)
{
    TextPassWatch* watch = t_textPassWatch;
    if (watch && !watch->m_needed)
        watch->m_needed = obj.GetSelectState() != 0 || obj.IsKindOf(RUNTIME_CLASS(CDrawText));
}

void CDisplayList::ConvertTextToMText()
{
    IObjectDocument* doc = GetDoc(true);
    ConvertList(*this, doc ? TextImportFactor(*doc) : 0.0);
}
