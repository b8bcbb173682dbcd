// The option tree's rows of a drawing attribute: a colour, a fill, a line
// style and a symbol, each shown as a small sample with its name. A click
// on the activated row opens the attribute library's picker; a pick becomes
// the row's value and the tree hears of it, a cancelled picker changes
// nothing.
//
// A value set from outside (the sections fill and refresh the rows with
// it) is also the last reported one, so it never counts as a change.
#pragma once

#include <commonlib/Color4b.h>
#include <plvc/FillData.h>
#include <plvc/LineData.h>
#include <plvc/MarkerData.h>
#include <vtpi/OptionTree.h>

// Item types of the rows.
enum : int {
    OT_ITEM_VTLINE = 1018,
    OT_ITEM_VTFILL = 1019,
    OT_ITEM_VTSYMBOL = 1020,
    OT_ITEM_VTCOLOR = 1021,
};

class COptionTreeItemVTColor : public vtpi::COptionTreeItemVTDlgBtn {
public:
    COptionTreeItemVTColor();
    void SetColor(COLORREF color, BYTE opacity = 255);
    COLORREF GetColor() const { return m_color; }
    BYTE GetOpacity() const { return m_opacity; }

    void DrawAttribute(CDC* dc, const RECT& rect) override;
    BOOL ValueChanged() override;
    // "%s : %s, RGB(%i,%i,%i)": label, colour name, red, green, blue.
    CString GetTooltipText() override;
    // The colour's name in the global colour table.
    CString GetColorName() const;

protected:
    void BtnClicked() override;

private:
    COLORREF m_color = 0;
    BYTE m_opacity = 255;
    COLORREF m_reportedColor = 0;
    BYTE m_reportedOpacity = 255;
};

class COptionTreeItemVTFill : public vtpi::COptionTreeItemVTDlgBtn {
public:
    COptionTreeItemVTFill();
    void SetFill(const plvc::CFillData& fill);
    const plvc::CFillData& GetFill() const { return m_fill; }
    // The pattern picker without pictures.
    void SetNoPictures(bool noPictures) { m_noPictures = noPictures; }

    void DrawAttribute(CDC* dc, const RECT& rect) override;
    BOOL ValueChanged() override;
    // "%s : %s": label, fill name.
    CString GetTooltipText() override;

protected:
    void BtnClicked() override;

private:
    plvc::CFillData m_fill;
    plvc::CFillData m_reported;
    bool m_noPictures = false;
};

class COptionTreeItemVTLine : public vtpi::COptionTreeItemVTDlgBtn {
public:
    COptionTreeItemVTLine();
    void SetLine(const plvc::CLineData& line);
    const plvc::CLineData& GetLine() const { return m_line; }
    // Picks a style by its legacy number (the picker's answer).
    void SetLegacyStyle(int style);

    void DrawAttribute(CDC* dc, const RECT& rect) override;
    BOOL ValueChanged() override;
    // "%s : %s": label, style name.
    CString GetTooltipText() override;
    CString GetStyleName() const;

protected:
    void BtnClicked() override;

private:
    plvc::CLineData m_line;
    plvc::CLineData m_reported;
};

class COptionTreeItemVTSymbol : public vtpi::COptionTreeItemVTDlgBtn {
public:
    COptionTreeItemVTSymbol();
    void SetSymbol(const plvc::CMarkerData& symbol);
    const plvc::CMarkerData& GetSymbol() const { return m_symbol; }
    // The symbol set the picker shows (-1: the built-in one).
    void SetSetIndex(int index) { m_setIndex = index; }
    int GetSetIndex() const { return m_setIndex; }
    // Picks a symbol by its code (the picker's answer).
    void SetCode(int code);

    void DrawAttribute(CDC* dc, const RECT& rect) override;
    BOOL ValueChanged() override;
    // "%s : Index %i": label, character code.
    CString GetTooltipText() override;

protected:
    void BtnClicked() override;

private:
    plvc::CMarkerData m_symbol;
    plvc::CMarkerData m_reported;
    int m_setIndex = -1;
};
