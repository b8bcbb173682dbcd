// The readers behind IoManager::ImportFromFile: each sends the transfer
// objects of an open dataset to the importer; false after an error sent to
// the manager's error sink.
#pragma once

#include <commonlib/GString.h>

class GDALDataset;

namespace vtio {
class IoManager;
class IImport;
}  // namespace vtio

namespace vtio::detail {

bool ReadVector(IoManager& io, IImport& importer, GDALDataset& ds, const shr::GString& path);
bool ReadRaster(IoManager& io, IImport& importer, GDALDataset& ds, const shr::GString& path);
// Band 1 of a raster as a lattice of values (grid files).
bool ReadLattice(IoManager& io, IImport& importer, GDALDataset& ds, const shr::GString& path);

}  // namespace vtio::detail
