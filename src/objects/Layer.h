// One layer of the project: id, name, visibility and lock. The drawable
// objects carry only the id byte and find the layer through the document.
#pragma once

#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <winapi/wintypes.h>

#include <memory>
#include <vector>

class CLayer : public CObject {
    DECLARE_SERIAL(CLayer)
public:
    CLayer();
    explicit CLayer(BYTE id);

    BYTE GetID() const { return m_Id; }
    // Sets the id and the name "Layer - <id>".
    void SetIdAndDefaultName(BYTE id);
    const CString& GetName() const { return m_Name; }
    void SetName(const char16_t* name) { m_Name = name; }
    const CString& GetFormatField() const { return m_FormatField; }
    void SetFormatField(const char16_t* field) { m_FormatField = field; }
    // The layer's project-file record (LayerRecord.cpp).
    void Serialize(CArchive& ar) override;

    int m_Visible = 1;
    int m_Locked = 0;
    int m_Reserved1 = 1;
    int m_Active = 0;
    BYTE m_Id = 1;
    CString m_Name;
    CString m_FormatField;
    int m_Reserved2 = 0;
};

// The document's layers in layer order: the first is the top one.
using CLayerList = std::vector<std::shared_ptr<CLayer>>;

// The layer of that name, or empty.
std::shared_ptr<CLayer> FindLayerByName(const CLayerList& layers, const char16_t* name);

// The lowest id from 1 to 254 that no layer of the current document uses;
// 0 when every id is taken (LayerRecord.cpp).
BYTE FindUnusedLayerId();
// The same over the given layers.
BYTE FindUnusedLayerId(const CLayerList& layers);
