// The gradient combo box: an owner-drawn drop-down list of colour
// gradients, each drawn as a sample strip with its name, filled from the
// presets of "Gradient.ini"; callers may add gradients and plain text
// entries of their own and look up the entry of a gradient.
//
// "Gradient.ini" is text: the header "#Gradient 1"; between definitions
// blank lines and lines starting with "#" are skipped; a definition is a
// name (plain or in double quotes), an unused integer and the stop count
// n (at least 2), followed directly by n stop lines "position red green
// blue [alpha]" (position 0 to 1, never decreasing; colours 0 to 255,
// alpha 255 when left out). Names are UTF-8 (other bytes are read as
// Windows-1252).
#pragma once

#include <commonlib/BufferedFile.h>
#include <mfcwnd/Controls.h>
#include <vtrender/Gradient.h>

#include <functional>
#include <memory>
#include <vector>

namespace plvc {

struct GradientPreset {
    CString name;
    std::vector<vtd::GradientStop> stops;
};

// Why a read stopped early: message 2022 (a bad line) or 2227 (stops out
// of order), and the line (the header is line 1; the line after the last
// one when the file ends inside a definition).
struct GradientFileError {
    UINT message = 0;
    long line = 0;
};

// Reads presets from the file's text and hands each to `add` in order;
// false with the error that ended the read (presets before it were added).
bool ReadGradientPresets(shr::CBufferedFile& file, const std::function<void(GradientPreset&&)>& add,
                         GradientFileError& error);

}  // namespace plvc

class CGradientComboBox : public CComboBox {
    DECLARE_DYNAMIC(CGradientComboBox)
public:
    // One entry: a gradient (for presets a linear one) and its name.
    struct GradientInfo {
        std::unique_ptr<vtd::Gradient> gradient;
        CString name;
    };

    CGradientComboBox();
    ~CGradientComboBox() override;

    // Appends the presets of "Gradient.ini" (message 5015 when it is not found).
    void AddPresets();
    // Appends the entry (the box takes it over) with an item of empty text;
    // the item's index.
    int AddItem(GradientInfo* entry);
    // Appends a plain text entry; the item's index.
    int AddItem(const CString& text);
    // Deletes the entry and its item; the number of items left.
    int RemoveItem(int index);
    // The entry at the index; null for a text entry or an index out of range.
    GradientInfo* GetItem(int index) const;
    // The first entry whose gradient has the same stops (count, positions
    // and colours); -1 for a null gradient or when there is none.
    int FindItem(const vtd::Gradient* gradient) const;

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

protected:
    void PreSubclassWindow() override;
    // Appends the presets of the file; false (after the message box) when
    // the file is bad or cannot be read.
    bool LoadGradientPresets(const CString& path);

private:
    std::vector<std::unique_ptr<GradientInfo>> m_entries;
};
