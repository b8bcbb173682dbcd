/*
 * Keeps the one document pointer shared program-wide, null until SetDocument is called.
 */
#include "CalibServices.h"

namespace calibsvc {

namespace {
ICalibDocument* g_doc = nullptr;
}

void SetDocument(ICalibDocument* doc) { g_doc = doc; }

ICalibDocument* GetDocument() { return g_doc; }

}  // namespace calibsvc
