/*
 * Chooses and builds the sections of the property pane. The pane reaches the one stateless maker
 * through the interface registered by InstallPropertySections. Sections for selected objects are
 * given the display list, while those for the digitizing commands mostly edit the document's
 * default attributes in place. Each section is created with new and never stored here, because its
 * constructor attaches it to the tree.
 */
#include "PropertySections.h"

#include "DataAttrSections.h"
#include "LabelSections.h"
#include "MarkerItemSection.h"
#include "StyleSections.h"
#include "TextSections.h"

#include "doc/PlotixDoc.h"
#include "view/PropertyInspectorPane.h"

namespace {

// The commands AddDigitizeDefaults knows. The three drawing ids are also passed to
// CPINewLabelPosition, so that section can tell which command it serves.
enum : UINT { ID_DRAW_POLYGON = 9022, ID_DRAW_POLYLINE = 9023, ID_DRAW_SYMBOL = 9024, ID_ASSIGN_ATTRIBUTES = 33107 };

// Just a null title takes the fallback; an empty one is kept as it is.
CString TitleOr(const char16_t* title, const char16_t* fallback) { return title ? title : fallback; }

class SectionMaker final : public IPropertySectionMaker {
public:
    // The title is optional. Fill, Symbol, MultiLineText, RegularText and LabelPosition ignore it,
    // since their constructors are given none.
    void AddSection(PropertySection section, vtpi::COptionTree& tree, CDisplayList& list, const char16_t* title) override
    {
        // the tree owns every section made here
        switch (section) {
        case PropertySection::DataAttributes:
            new CPIEditDataAttrs(&tree, &list, TitleOr(title, u"Data Attributes"));
            break;
        case PropertySection::Line: new CPILineSection(&tree, &list, TitleOr(title, u"Line Properties")); break;
        case PropertySection::LineWithEnds:
            (new CPILineSection(&tree, &list, TitleOr(title, u"Line Properties")))->AddLineEndItems();
            break;
        case PropertySection::Fill: new CPIFillSection(&tree, &list); break;
        case PropertySection::Symbol: new CPISymbolSection(&tree, &list); break;
        case PropertySection::MultiLineText:
            // one text edits its formatted text too; one or several their
            // face, size, colour, opacity and styles
            if (list.GetSelCount() == 1) new CPIComplexTextSection(&tree, &list);
            new CPITextSection(&tree, &list);
            break;
        case PropertySection::RegularText: new CPIRegularTextSection(&tree, &list); break;
        case PropertySection::LabelPosition: new CPILabelPosition(&tree, &list); break;
        case PropertySection::PolylineItem:
            new CPIPolylineItemSection(&tree, &list, TitleOr(title, u"Polyline Item Properties"));
            break;
        case PropertySection::PolygonItem:
            new CPIPolygonItemSection(&tree, &list, TitleOr(title, u"Polygon Item Properties"));
            break;
        case PropertySection::SymbolItem:
            new CPILayerVisibilityOnlySection(&tree, &list, TitleOr(title, u"Symbol Item Properties"));
            break;
        case PropertySection::TextItem:
            new CPILayerVisibilityOnlySection(&tree, &list, TitleOr(title, u"Text Item Properties"));
            break;
        case PropertySection::PostItem:
            new CPIPostItemSection(&tree, &list, TitleOr(title, u"Post Map Item Properties"));
            break;
        }
    }

    void AddBitmapItemSection(vtpi::COptionTree& tree, CDisplayList& list, const char16_t* title) override
    {
        new CPIBitmapItemSection(&tree, &list, TitleOr(title, u"Image Item Properties"));
    }

    // The style sections receive the addresses of the document's own default attributes, so an
    // edit changes the defaults at once and the document must outlive the sections. The polyline
    // alone gets line end rows. An unknown command leaves the tree as it was.
    void AddDigitizeDefaults(UINT commandId, vtpi::COptionTree& tree, CPlotixDoc& doc) override
    {
        switch (commandId) {
        case ID_DRAW_POLYGON:
            AddDataSections(tree, u"Digitize Data Attributes", false);
            new CPILineDlgSection(&tree, &doc.GetDefaultLineAttr(), u"Line Properties");
            new CPIFillDlgSection(&tree, &doc.GetDefaultFillAttr(), u"Fill Properties");
            new CPINewLabelPosition(&tree, ID_DRAW_POLYGON);
            break;
        case ID_DRAW_POLYLINE:
            AddDataSections(tree, u"Digitize Data Attributes", false);
            (new CPILineDlgSection(&tree, &doc.GetDefaultLineAttr(), u"Line Properties"))->AddLineEndItems();
            new CPINewLabelPosition(&tree, ID_DRAW_POLYLINE);
            break;
        case ID_DRAW_SYMBOL:
            AddDataSections(tree, u"Digitize Data Attributes", false);
            new CPISymbolDlgSection(&tree, &doc.GetDefaultMarkerAttr(), u"Symbol Properties");
            new CPINewLabelPosition(&tree, ID_DRAW_SYMBOL);
            break;
        case ID_ASSIGN_ATTRIBUTES: AddDataSections(tree, u"New Data Attributes", true); break;
        default: break;
        }
    }

private:
    // The entry section comes first and the increment settings follow it. The flag is true just
    // for assigning attributes and false for the drawing commands.
    static void AddDataSections(vtpi::COptionTree& tree, const char16_t* title, bool noCreateSeveral)
    {
        new CPINewDataEntryDlgSection(&tree, title);
        new CPINewAutoIncrDlgSection(&tree, u"Increment Settings", noCreateSeveral);
    }
};

}  // namespace

void InstallPropertySections()
{
    // The maker is registered by address, so it has to live on after this function returns. A
    // second call would register the same object again.
    static SectionMaker maker;
    SetPropertySectionMaker(&maker);
}
