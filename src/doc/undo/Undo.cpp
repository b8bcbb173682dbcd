#include "Undo.h"

#include "UndoDocRecords.h"
#include "UndoImageRecords.h"
#include "UndoRecords.h"
#include "UndoTracking.h"
#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"

#include "objects/DisplayList.h"
#include "objects/DrawObject.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>

#include <cstring>
#include <memory>

namespace {

struct UndoName {
    int code;
    const char16_t* text;
};

// The string table of the step names (7321 and 7322 have none).
constexpr UndoName kUndoNames[] = {
    {7300, u"Edit"},
    {7301, u"Rotate"},
    {7302, u"Move"},
    {7303, u"Reshape"},
    {7304, u"Properties"},
    {7305, u"Zoom"},
    {7306, u"Deletion"},
    {7307, u"Align"},
    {7308, u"Move to Front"},
    {7309, u"Move to Back"},
    {7310, u"Combine"},
    {7311, u"Break Apart"},
    {7312, u"Creation"},
    {7313, u"Resize"},
    {7314, u"Paste"},
    {7315, u"Move Forward"},
    {7316, u"Move Backward"},
    {7317, u"Data Attributes"},
    {7318, u"Image Registration"},
    {7319, u"Import"},
    {7320, u"ID"},
    {7323, u"Options"},
    {7324, u"Detach"},
    {7325, u"Project Limits"},
    {7326, u"Tablet Calibration"},
    {7327, u"Raster Calibration"},
    {7328, u"Projection"},
    {7329, u"Calibration"},
    {7330, u"Delete Layer"},
    {7331, u"Move Layer"},
    {7332, u"Coordinate Conversion"},
    {7333, u"Polyline - Polygon Conversion"},
    {7334, u"Combine Polylines"},
    {7335, u"Polyline Snapping"},
    {7336, u"Trim Line"},
    {7337, u"Break Line"},
    {7338, u"Polyline Intersections"},
    {7339, u"Undershoot Polyline"},
    {7340, u"Overshoot Polylines"},
    {7341, u"Split Islands/Lakes"},
    {7342, u"Smooth and Thinning"},
    {7343, u"Polygon Creation"},
    {7344, u"Image modification"},
    {7345, u"New Image"},
    {7346, u"Storage coordinate conversion."},
    {7347, u"Resample Polyline"},
    {7348, u"Layer Change"},
    {7349, u"Object ID"},
    {7350, u"Replicate"},
    {7351, u"Color Replacement"},
    {7352, u"Graticule Edits"},
    {7353, u"Grid Edits"},
    {7354, u"Image Clipping"},
    {7355, u"Georeference Image Import"},
    {7356, u"Add Layer"},
    {7357, u"Add Image Clipping"},
    {7358, u"Remove Image Clipping"},
    {7359, u"Union Polygons"},
    {7360, u"Intersect Polygons"},
    {7361, u"Vertex Modification"},
    {7362, u"Plot Color"},
    {7363, u"Reverse Point Direction"},
    {7364, u"Combine Islands/Lakes"},
    {7365, u"Move Layer"},
    {7366, u"Curve to Points"},
    {7367, u"Points to Curve"},
    {7368, u"Difference Areas"},
    {7369, u"Vectorize Image"},
    {7370, u"Object Property"},
    {7371, u"Divide Polygon"},
    {7372, u"Image Mosaic"},
    {7373, u"Pixel Replacement"},
    {7374, u"Visibility"},
    {7375, u"Data Elevation"},
};

struct UndoNameRegistrar {
    UndoNameRegistrar()
    {
        for (const UndoName& n : kUndoNames) AfxRegisterString(static_cast<UINT>(n.code), n.text);
    }
};
const UndoNameRegistrar g_registerUndoNames;

unsigned long long g_nextSerial = 1;

}  // namespace

CString GetUndoName(int code)
{
    CString name;
    if (code < 0 || !name.LoadString(static_cast<UINT>(code))) return CString();
    return name;
}

// ---------------------------------------------------------------------------
// CUndoRecord

CUndoRecord::CUndoRecord(void* location) : m_pLoc(location) { TrackUndoAddress(location); }

CUndoRecord::CUndoRecord(void* location, const void* source, int count) : CUndoRecord(location)
{
    if (count > 0) {
        m_nBytes = count;
        m_pData = new BYTE[static_cast<std::size_t>(count)]();
        if (source) std::memcpy(m_pData, source, static_cast<std::size_t>(count));
        TrackUndoAddress(m_pData);
    }
}

CUndoRecord::~CUndoRecord()
{
    UntrackUndoAddress(m_pData);
    delete[] m_pData;
}

void CUndoRecord::CheckLocation() const { Passert(IsTrackedOk(m_pLoc)); }

bool CUndoRecord::Undo(CPlotixView*, CUndo* redo)
{
    Passert(m_pLoc == nullptr || IsTrackedOk(m_pLoc));
    if (redo) redo->AddRecord(new CUndoRecord(m_pLoc, m_pLoc, m_nBytes));
    if (m_pLoc && m_pData) std::memcpy(m_pLoc, m_pData, static_cast<std::size_t>(m_nBytes));
    return true;
}

// ---------------------------------------------------------------------------
// CUndo

CUndo::CUndo(int code, CDisplayList* list) : m_Code(code), m_pList(list), m_Serial(g_nextSerial++) {}

CUndo::~CUndo()
{
    for (INT_PTR i = 0; i < m_Records.GetSize(); ++i) delete m_Records[i];
    m_Records.RemoveAll();
}

void CUndo::AddRecord(CUndoRecord* record)
{
    if (record) m_Records.Add(record);
}

void CUndo::AddMoveRecords(CDisplayList* list, int dx, int dy)
{
    if (!list) return;
    for (CDrawObject* obj = list->GetLastSelected(); obj; obj = list->GetPrevSelected(obj))
        AddRecord(new CUndoMoveObj(obj, dx, dy));
}

void CUndo::AddMove(CDrawObject& obj, int dx, int dy) { AddRecord(new CUndoMoveObj(&obj, dx, dy)); }

void CUndo::AddCoordRecord(CDrawObject* obj)
{
    Passert(obj);
    if (obj->Type() == VTOBJ_BITMAP || obj->Type() == VTOBJ_BACKDROP) {
        // Images keep their pixels and world extents in records of their own.
        AddRecord(new CUndoModBitmap(obj));
        return;
    }
    AddRecord(new CUndoCoordChange(obj, obj->GetRealPoints(), obj->GetLogicalPoints(), obj->GetPointCount()));
}

void CUndo::AddArrangeRecord(CDrawObject* obj)
{
    Passert(obj);
    CDisplayList* list = obj->m_pDisplayList;
    CDrawObject* below = list ? list->GetPrevObject(obj) : nullptr;
    AddRecord(new CUndoArrange(obj, below, list));
}

void CUndo::AddObjectStateRecords(CDrawObject* obj)
{
    if (obj) AddObjectState(*obj);
}

void CUndo::BuildDeletion(const std::vector<std::pair<CDrawObject*, CDrawObject*>>& topFirst)
{
    Passert(m_pList);
    for (const auto& [o, below] : topFirst) AddRecord(new CUndoDelete(o, below, m_pList));
    m_Flags |= FLAG_DESELECT | FLAG_REFRESH;
}

CRect CUndo::ChangeSelected(CDisplayList& list, const std::function<void(CDrawObject&)>& change)
{
    auto owned = std::make_unique<CUndoObjectStates>();
    owned->Reserve(static_cast<int>(list.GetCount()));
    CUndoObjectStates* states = owned.get();
    const int first = GetRecordCount();
    CRect extents;
    try {
        extents = list.ChangeSelected([&](CDrawObject& obj) {
            // the states go ahead of the records that the changes add
            if (owned) {
                AddRecord(owned.get());
                owned.release();
            }
            states->AddUnregistered(obj);
            change(obj);
        });
    } catch (...) {
        // the objects changed so far can still be undone
        if (!owned) states->Finish(0);
        throw;
    }
    if (!owned) {
        // the records were sized for every object of the list
        states->Finish(0);
        for (int i = first + 1; i < GetRecordCount(); ++i) GetRecord(i)->FitRoom();
    }
    return extents;
}

void CUndo::Build(CPlotixDoc& doc, CPlotixView* view, CDrawObject* obj)
{
    auto eachSelectedTopFirst = [this](auto fn) {
        if (!m_pList) return;
        for (POSITION pos = m_pList->GetTailPosition(); pos;)
            if (CDrawObject* o = m_pList->GetPrev(pos); o->IsSelected()) fn(o);
    };

    switch (m_Code) {
    case 7305:
        Passert(view);
        AddRecord(new CUndoZoom(view));
        break;
    case 7306: {
        Passert(m_pList);
        // The given object (else the top-most selected one) and every
        // selected one below it, top first, each with the object below it;
        // one pass down the list.
        POSITION pos = obj ? m_pList->Find(obj) : m_pList->GetTailPosition();
        bool given = obj != nullptr;
        std::vector<std::pair<CDrawObject*, CDrawObject*>> going;
        while (pos) {
            CDrawObject* o = m_pList->GetPrev(pos);
            if (!given && !o->IsSelected()) continue;
            given = false;
            POSITION at = pos;
            going.emplace_back(o, at ? m_pList->GetPrev(at) : nullptr);
        }
        BuildDeletion(going);
        break;
    }
    case 7308:
    case 7309:
    case 7315:
    case 7316:
        eachSelectedTopFirst([this](CDrawObject* o) { AddArrangeRecord(o); });
        m_Flags |= FLAG_REFRESH;
        break;
    case 7312:
    case 7364:
    case 7372: {
        Passert(m_pList);
        CDrawObject* o = obj ? obj : m_pList->GetLastObject();
        if (o) AddRecord(new CUndoCreate(o, m_pList));
        m_Flags |= FLAG_DESELECT | FLAG_REFRESH;
        break;
    }
    case 7314:
    case 7350:
        eachSelectedTopFirst([this](CDrawObject* o) { AddRecord(new CUndoCreate(o, m_pList)); });
        break;
    case 7304:
        // one record in one pass down the list (looking each object up
        // again is quadratic)
        if (m_pList) {
            auto states = std::make_unique<CUndoObjectStates>();
            states->AddSelected(*m_pList);
            if (states->GetCount() > 0) AddRecord(states.release());
        }
        m_Flags |= FLAG_REFRESH;
        break;
    case 7318:
    case 7326:
    case 7328:
    case 7332:
        AddRecord(new CUndoReProject(doc));
        for (POSITION pos = doc.m_DispList.GetHeadPosition(); pos;) AddCoordRecord(doc.m_DispList.GetNext(pos));
        AddRecord(new CUndoReProject(doc));
        if (view) AddRecord(new CUndoZoom(view));
        break;
    case 7325:
        if (view) {
            AddRecord(new CUndoZoom(view));
            AddProjLimitsRecord(doc);
        }
        break;
    case 7329:
        Passert(view);
        AddRecord(new CUndoCalibration(doc.GetTabCalib()));
        m_Flags |= FLAG_REFRESH;
        break;
    case 7331:
        eachSelectedTopFirst([this](CDrawObject* o) {
            CDisplayList* own = o->m_pDisplayList;
            AddRecord(new CUndoLayerArrange(o, own ? own->GetPrevObject(o) : nullptr, own, o->GetLayer()));
        });
        m_Flags |= FLAG_REFRESH | FLAG_LAYERS;
        break;
    case 7344:
    case 7345:
    case 7351:
        AddRecord(new CUndoModBitmap(obj));
        m_Flags |= FLAG_REFRESH;
        break;
    case 7317:
    case 7319:
        m_Flags |= FLAG_DESELECT | FLAG_REFRESH;
        break;
    case 7365:
        m_Flags |= FLAG_REFRESH | FLAG_LAYERS;
        break;
    case 7301: case 7302: case 7303: case 7323: case 7330:
    case 7333: case 7334: case 7335: case 7336: case 7337: case 7338: case 7339: case 7340:
    case 7341: case 7342: case 7343:
    case 7347: case 7348: case 7349: case 7352: case 7353:
    case 7355: case 7356: case 7357: case 7358: case 7359: case 7360: case 7361: case 7362: case 7363:
    case 7366: case 7367: case 7368: case 7369: case 7370: case 7371:
    case 7373: case 7374: case 7375:
        // The caller adds its own records.
        m_Flags |= FLAG_REFRESH;
        break;
    default:
        Passert(!"Unknown undo command!");
    }
}

void CUndo::AddProjLimitsRecord(CPlotixDoc& doc) { AddRecord(new CUndoProjLimits(doc)); }

bool CUndo::Perform(CPlotixDoc& doc, CPlotixView* view, int mode)
{
    IDocViewHooks* hooks = GetDocViewHooks();
    auto inverse = std::make_unique<CUndo>(m_Code, m_pList);
    inverse->m_Flags = m_Flags;

    bool ok = true;
    bool marksModified = false;
    for (INT_PTR i = m_Records.GetSize() - 1; i >= 0 && ok; --i) {
        CUndoRecord* rec = m_Records[i];
        if (i < 10)
            shr::g_Logger.SendVA(shr::LOG_INFO, u"undo,rec:=%d,typeid=%s", static_cast<int>(i),
                                 CString::FromUtf8(rec->GetRecordName()));
        ok = rec->Undo(view, inverse.get());
        if (!marksModified) marksModified = rec->MarksModified();
    }

    if (hooks) hooks->InvalidateLogicalRect(view, nullptr, false, 0);
    if (marksModified) {
        doc.SetModifiedFlag(TRUE);
        doc.UpdateAllViews(nullptr, 0, nullptr);
    }

    if (mode == PERFORM_UNDO)
        doc.GetRedoList().AddHead(inverse.release());
    else
        doc.GetUndoList().AddHead(inverse.release());

    if (m_Flags & FLAG_DESELECT) doc.m_DispList.DeselectAll();
    if ((m_Flags & FLAG_LAYERS) && hooks) {
        hooks->FillLayerPane(&doc);
        if (std::shared_ptr<CLayer> layer = doc.GetCurrentLayer()) hooks->RegroupLayer(doc, layer->GetID());
    }
    if (m_Flags & FLAG_REFRESH) {
        if (hooks) hooks->InvalidateLogicalRect(view, nullptr, true, 0);
        doc.UpdateAllViews(view, 0, &doc.m_DataListMgr);
    }
    if (hooks && hooks->IsCoordPaneOpen()) {
        hooks->ShowObjectVertices(nullptr);
        hooks->ShowObjectVertices(doc.m_DispList.GetFirstSelected());
    }
    if (hooks) hooks->UpdateSelectionStatus(view);
    return ok;
}
