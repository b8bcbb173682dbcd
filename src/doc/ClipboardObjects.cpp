#include "ClipboardObjects.h"

#include "PlotixDoc.h"

#include "objects/DisplayList.h"
#include "objects/DrawObject.h"

#include <commonlib/Logger.h>
#include <mfc/CArchive.h>
#include <mfc/CFile.h>
#include <mfc/Exceptions.h>

#include <climits>
#include <unordered_set>

bool IsBeingLoaded(const CDrawObject* obj);

namespace {

// The smallest archived object: a two-byte class tag.
constexpr ULONGLONG kMinRecordBytes = 2;

void Discard(CDisplayList& out)
{
    while (!out.IsEmpty()) out.DeleteObject(out.GetFirstObject());
}

bool Refuse(CDisplayList& out)
{
    Discard(out);
    shr::g_Logger.Send(shr::LOG_WARNING, u"The clipboard's object data is damaged; nothing was pasted.");
    return false;
}

}  // namespace

std::vector<std::uint8_t> WriteClipboardObjects(CDisplayList& list)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, 4096);
        ar << static_cast<int>(list.GetSelCount());
        for (POSITION pos = list.GetHeadPosition(); pos;) {
            CDrawObject* obj = list.GetNext(pos);
            if (obj->IsSelected()) ar.WriteObject(obj);
        }
        ar.Close();
    }
    return file.Detach();
}

bool ReadClipboardObjects(const std::uint8_t* data, std::size_t size, CPlotixDoc& doc, BYTE layer,
                          CDisplayList& out)
{
    if (!data || size > UINT_MAX) return false;
    CMemFile file(data, static_cast<UINT>(size));
    try {
        CArchive ar(&file, CArchive::load, 4096);
        ar.m_pDocument = &doc;
        int count = 0;
        ar >> count;
        if (count < 0) AfxThrowArchiveException(CArchiveException::badIndex);
        ar.EnsureAvailable(static_cast<ULONGLONG>(count), kMinRecordBytes);
        for (int i = 0; i < count; ++i) {
            auto* obj = static_cast<CDrawObject*>(ar.ReadObject(RUNTIME_CLASS(CDrawObject)));
            // Each record is an object of its own: a null one, or a reference
            // to an object already read (here or inside another object), is
            // damaged data.
            if (!obj || obj->m_pDisplayList || IsBeingLoaded(obj))
                AfxThrowArchiveException(CArchiveException::badIndex);
            obj->SetLayer(layer);
            out.AddTail(obj);
        }
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        return Refuse(out);
    } catch (...) {
        // a record that its own reader found wrong
        return Refuse(out);
    }
    return true;
}
