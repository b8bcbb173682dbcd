// CThinImageProcessing: reduces the dark strokes of a binarised matrix
// (0 ink, 255 background, two-pixel background frame) to lines one pixel
// wide. The raster commands combine its stages into their methods:
// ZhangSuenThin (standard), EnhancedThin (table-driven), and
// RemoveEndPixels + ApplyTemplateSweeps + ZhangSuenThin (best).
//
// Each stage works in place, checks the frame on entry (an internal error
// when it is missing) and returns false when the user cancelled through
// the gauge, leaving the matrix part-way for the caller to discard. The
// pre-clean and template stages mark removed ink with 1, which later
// stages count as background.
#pragma once

#include "RasterVectorProcessing.h"

#include <array>
#include <cstdint>

class CThinImageProcessing : public CRasterVectorProcessing {
public:
    CThinImageProcessing() = default;
    ~CThinImageProcessing() override = default;

    bool ZhangSuenThin(CMatrix<unsigned char>& matrix);
    bool EnhancedThin(CMatrix<unsigned char>& matrix);
    // Pre-clean: removes isolated pixels, line ends and corner tips (they become 1).
    bool RemoveEndPixels(CMatrix<unsigned char>& matrix);
    // Three template sweeps (5, 3, 1); matched pixels become 1.
    bool ApplyTemplateSweeps(CMatrix<unsigned char>& matrix);

    // ---- pixel operations on (i, j), which must lie inside the frame
    static int CountNonZeroNeighbours(const CMatrix<unsigned char>& matrix, int i, int j);
    static int CountZeroNeighbours(const CMatrix<unsigned char>& matrix, int i, int j);
    // 0-to-1 steps around N, NE, E, SE, S, SW, W, NW, N.
    static int CountTransitions(const CMatrix<unsigned char>& matrix, int i, int j);
    static int ConnectivityNumber(const CMatrix<unsigned char>& matrix, int i, int j);
    // Marks the pixel 2 at the first template that matches for the sweep value.
    static void MatchTemplates(CMatrix<unsigned char>& matrix, int i, int j, int sweep);
    static void ApplyDeletions(CMatrix<unsigned char>& matrix, CMatrix<unsigned char>& flags);
    static void RemoveStaircasePixels(const CMatrix<unsigned char>& matrix, CMatrix<unsigned char>& flags, int rule);
    // One pass of the enhanced thinning from source into destination; the
    // number of deleted pixels, or kPassCancelled.
    std::int64_t EnhancedPass(int pass, CMatrix<unsigned char>& destination, const CMatrix<unsigned char>& source);

    // The deletion table of the enhanced thinning, by neighbourhood code
    // (NW 1, N 2, NE 4, E 8, SE 16, S 32, SW 64, W 128): 0 keeps, 1 deletes
    // in even passes, 2 in odd passes, 3 in every pass.
    static const std::array<std::uint8_t, 256> kDeletionTable;
    static constexpr std::int64_t kPassCancelled = INT64_MAX;
    static constexpr int kStandardPasses = 10;
    static constexpr int kEnhancedPasses = 11;

private:
    // Shows the text, restarts the gauge and sets it to 0 of 100.
    void StartStep(const CString& text);
};
