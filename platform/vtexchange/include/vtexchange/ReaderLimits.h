// GDAL's readers set limits on what they take from a file, against damaged
// or hostile files: the size of an XML token, of a GeoJSON object, of a
// line of CSV or MapInfo text, a CSV's columns. A whole file past one of
// them is read in part or refused. While an object of this class is alive,
// those limits are lifted for the thread, so that an import or a read-back
// takes whatever the file holds (its size is what bounds the memory).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vtio {

class UnlimitedReaders {
public:
    UnlimitedReaders();
    ~UnlimitedReaders();
    UnlimitedReaders(const UnlimitedReaders&) = delete;
    UnlimitedReaders& operator=(const UnlimitedReaders&) = delete;

private:
    // The thread's own settings before, to be put back (set or not).
    std::vector<std::pair<bool, std::string>> m_before;
};

}  // namespace vtio
