// The exchange library's worksheet records: the format of a cell and a
// cell holding a number or a text. Both are transfer objects that an
// export manager passes to the open export.
#pragma once

#include <vtexchange/TrBase.h>

#include <commonlib/Color4b.h>
#include <commonlib/GString.h>

#include <cstdint>

namespace vtio {

// The format of the cells that follow it: its row and column, the target
// it applies to, the number format, the font face and the colours.
struct TrCellFmt : TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    TrCellFmt(unsigned row = 0, unsigned column = 0, std::int32_t target = 0)
        : row(row), column(column), target(target) {}

    unsigned row;
    unsigned column;
    std::int32_t target;
    std::uint16_t memberMask = 0;
    shr::GString numberFormat;
    shr::GString fontFace;
    shr::Color4b foreground{0, 0, 0, 255};
    shr::Color4b background{255, 255, 255, 255};
};

// One cell: a number or a text at a row and a column counted from 0.
struct TrCell : TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    TrCell(unsigned row, unsigned column, double number) : row(row), column(column), isNumber(true), number(number) {}
    TrCell(unsigned row, unsigned column, const shr::GString& text)
        : row(row), column(column), isNumber(false), text(text) {}

    unsigned row;
    unsigned column;
    bool isNumber;
    double number = 0.0;
    shr::GString text;
};

}  // namespace vtio
