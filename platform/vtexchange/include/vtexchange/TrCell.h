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

    // The font of the cell in the layout of a Windows logical font.
    struct Font {
        std::int32_t height = 0;
        std::int32_t width = 0;
        std::int32_t escapement = 0;
        std::int32_t orientation = 0;
        std::int32_t weight = 0;
        std::uint8_t italic = 0;
        std::uint8_t underline = 0;
        std::uint8_t strikeOut = 0;
        std::uint8_t charSet = 0;
        std::uint8_t outPrecision = 0;
        std::uint8_t clipPrecision = 0;
        std::uint8_t quality = 0;
        std::uint8_t pitchAndFamily = 0;
        char16_t faceName[32] = {};
    };

    unsigned row;
    unsigned column;
    std::int32_t target;
    std::uint16_t memberMask = 0;
    // Alignments, wrap and the like: three small fields and two more.
    std::uint8_t small[5] = {};
    // Two measures of the cell (the receiver's own units).
    std::int32_t numbers[2] = {};
    shr::Color4b foreground{0, 0, 0, 255};
    shr::Color4b background{255, 255, 255, 255};
    shr::GString numberFormat;
    shr::GString fontFace;
    Font font;
};

// The start of a worksheet export: the sheet's name, eleven numbers of the
// receiver's own (0 by default), the number of records and of fields that
// follow at most, and the code of the worksheet format.
struct TrInitWksExp : TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    explicit TrInitWksExp(const shr::GString& sheetName = u"Sheet1") : sheetName(sheetName) {}

    double numbers[11] = {};
    shr::GString sheetName;
    std::uint32_t recordCount = 0;
    std::uint32_t fieldCount = 0;
    std::int32_t formatCode = 0;
};

// The start of a phase of a worksheet export: the formats (false) or the
// data (true).
struct TrPhase : TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    explicit TrPhase(bool data = false) : data(data) {}
    bool data;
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
