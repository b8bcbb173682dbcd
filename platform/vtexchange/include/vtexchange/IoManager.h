// The exchange library's manager as far as an export goes: the records of
// an export are handed to the sink of the open export one by one, and each
// answers 0 or an error code.
#pragma once

#include <vtexchange/GraphicsExport.h>
#include <vtexchange/TrCell.h>

namespace vtio {

// The receiving end of an open export.
class IExport {
public:
    virtual ~IExport() = default;
    // 0 when the record was taken, otherwise an error code.
    virtual int ReceiveObject(const TrBase& record) = 0;
};

class IoManager {
public:
    // The code of a record sent while no export is open.
    static constexpr int kErrNoExport = -1;

    virtual ~IoManager() = default;

    // Connects the sink of the open export (null closes it).
    void ConnectExport(IExport* sink) { m_export = sink; }
    IExport* GetExport() const { return m_export; }

    // Sends one record to the open export: 0 when it was taken, else the
    // export's error code (kErrNoExport without an export).
    virtual int ExportObject(const TrBase& record) { return m_export ? m_export->ReceiveObject(record) : kErrNoExport; }

    // The drawing surfaces of the open export.
    GraphicsExport& GetGraphicsExport() { return m_graphics; }
    const GraphicsExport& GetGraphicsExport() const { return m_graphics; }

private:
    IExport* m_export = nullptr;
    GraphicsExport m_graphics;
};

}  // namespace vtio
