// The exchange library's worksheet records: the format of a cell and a
// cell holding a number or a text. Both are transfer objects that an
// export manager passes to the open export.
#pragma once

#include <commonlib/Color4b.h>
#include <commonlib/GString.h>

#include <cstdint>

namespace vtio {

// Any record handed to an export.
struct TrBase {
    enum Kind : std::int32_t { CellFormat = 1, Cell = 2 };
    virtual ~TrBase() = default;
    virtual Kind GetKind() const = 0;
};

// The format of the cells that follow it: its row and column, the target
// it applies to, the number format, the font face and the colours.
struct TrCellFmt : TrBase {
    TrCellFmt(unsigned row = 0, unsigned column = 0, std::int32_t target = 0)
        : row(row), column(column), target(target) {}
    Kind GetKind() const override { return CellFormat; }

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
    TrCell(unsigned row, unsigned column, double number) : row(row), column(column), isNumber(true), number(number) {}
    TrCell(unsigned row, unsigned column, const shr::GString& text)
        : row(row), column(column), isNumber(false), text(text) {}
    Kind GetKind() const override { return Cell; }

    unsigned row;
    unsigned column;
    bool isNumber;
    double number = 0.0;
    shr::GString text;
};

}  // namespace vtio
