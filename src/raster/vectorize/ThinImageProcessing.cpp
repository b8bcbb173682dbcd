/*
 * Thins ink strokes to narrow lines in two independent ways and prepares a matrix for thinning.
 * The standard way flips the matrix to 1 for ink and 0 for background, flags removable pixels in a
 * second matrix, applies the flags after each scan and flips the result back. The table-driven way
 * passes the picture back and forth between two buffers and looks up each pixel's neighbourhood
 * code. The pre-clean and template stages mark a pixel 2 while scanning and turn the marks into 1
 * afterwards. What counts as ink thus depends on the stage.
 */
#include "ThinImageProcessing.h"

#include "view/ProgressGauge.h"

#include <mfc/Format.h>
#include <plotix_err/ErrorReporter.h>

#include <cstring>
#include <utility>

const std::array<std::uint8_t, 256> CThinImageProcessing::kDeletionTable = {
    0, 0, 0, 1, 0, 0, 1, 3, 0, 0, 3, 1, 1, 0, 1, 3,  // 0
    0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 3, 0, 3, 3,  // 16
    0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,  // 32
    0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 2, 2,  // 48
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 64
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80
    2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,  // 96
    3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 3, 0, 2, 0,  // 112
    0, 0, 3, 1, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 1,  // 128
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  // 144
    3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 160
    2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 176
    2, 3, 1, 3, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 1,  // 192
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 208
    2, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,  // 224
    3, 3, 0, 1, 0, 0, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0,  // 240
};

namespace {

// The ten templates over the 5 x 5 window, rows -2 to +2, columns -2 to +2:
// '0' needs 0, '1' needs 1, '.' is not tested. Tested when the sweep value
// reaches the threshold.
struct Template {
    // Sweep 5 tries all ten templates, sweep 3 the six with 0, 2 and 3, and sweep 1 the two with
    // 0.
    int threshold;
    const char* rows[5];
};
// The centre is '0' in every template, so only an ink pixel can match. A '1' asks for exactly the
// value 1, the mark of an earlier removal; background of 255 does not satisfy it.
constexpr Template kTemplates[10] = {
    {0, {"00100", "00100", "00000", "00000", ".000."}},
    {2, {"01100", "00100", "00000", "00000", ".000."}},
    {3, {"00110", "00100", "00000", "00000", ".000."}},
    {4, {"01100", "01100", "00000", "00000", ".000."}},
    {5, {"00110", "00110", "00000", "00000", ".000."}},
    {0, {".....", "00000", "00000", "00100", "00100"}},
    {2, {".000.", "00000", "00000", "00100", "01100"}},
    {3, {".000.", "00000", "00000", "00100", "00110"}},
    {4, {".000.", "00000", "00000", "01100", "01100"}},
    {5, {".000.", "00000", "00000", "00110", "00110"}},
};

// Neighbour values of (i, j) in the order N, NE, E, SE, S, SW, W, NW.
void Neighbours(const CMatrix<unsigned char>& m, int i, int j, unsigned char out[8])
{
    const unsigned char* up = m.RowPtr(i - 1);
    const unsigned char* row = m.RowPtr(i);
    const unsigned char* down = m.RowPtr(i + 1);
    out[0] = up[j];
    out[1] = up[j + 1];
    out[2] = row[j + 1];
    out[3] = down[j + 1];
    out[4] = down[j];
    out[5] = down[j - 1];
    out[6] = row[j - 1];
    out[7] = up[j - 1];
}

}  // namespace

void CThinImageProcessing::StartStep(const CString& text)
{
    if (!m_pProgress) return;
    ShowText(text);
    m_pProgress->SetCount(0, 100);
}

int CThinImageProcessing::CountNonZeroNeighbours(const CMatrix<unsigned char>& matrix, int i, int j)
{
    unsigned char v[8];
    Neighbours(matrix, i, j, v);
    int n = 0;
    for (unsigned char x : v) n += x != 0;
    return n;
}

int CThinImageProcessing::CountZeroNeighbours(const CMatrix<unsigned char>& matrix, int i, int j)
{
    return 8 - CountNonZeroNeighbours(matrix, i, j);
}

int CThinImageProcessing::CountTransitions(const CMatrix<unsigned char>& matrix, int i, int j)
{
    unsigned char v[8];
    Neighbours(matrix, i, j, v);
    int n = 0;
    // The remainder closes the ring from NW back to N. Ink at N, NE and E gives 1; ink at N and S
    // alone gives 2, and deleting such a pixel would cut a stroke.
    for (int k = 0; k < 8; ++k) n += v[k] == 0 && v[(k + 1) % 8] != 0;
    return n;
}

int CThinImageProcessing::ConnectivityNumber(const CMatrix<unsigned char>& matrix, int i, int j)
{
    unsigned char v[8];
    Neighbours(matrix, i, j, v);
    // x1 ... x8: E, NE, N, NW, W, SW, S, SE as 0 (zero) or 1 (non-zero)
    const int x[9] = {v[2] != 0, v[1] != 0, v[0] != 0, v[7] != 0, v[6] != 0, v[5] != 0, v[4] != 0, v[3] != 0,
                      v[2] != 0};
    int n = 0;
    // Each non-zero side neighbour adds 1 unless the next corner and the next side are non-zero
    // too, so a joined group counts once. E and N alone give 1 + 1 = 2; with NE as well, E adds 0
    // and N adds 1. Eight non-zero neighbours give 0, as every term cancels.
    for (int k = 0; k < 8; k += 2) n += x[k] - x[k] * x[k + 1] * x[(k + 2) % 8];
    return n;
}

void CThinImageProcessing::MatchTemplates(CMatrix<unsigned char>& matrix, int i, int j, int sweep)
{
    for (const Template& t : kTemplates) {
        if (t.threshold > sweep) continue;
        bool match = true;
        for (int r = 0; r < 5 && match; ++r) {
            const unsigned char* row = matrix.RowPtr(i - 2 + r);
            for (int c = 0; c < 5; ++c) {
                const char need = t.rows[r][c];
                if (need == '.') continue;
                // The 2 left by a match earlier in the scan equals neither '0' nor '1', so it
                // blocks templates that test that cell until the sweep ends.
                if (row[j - 2 + c] != need - '0') {
                    match = false;
                    break;
                }
            }
        }
        if (match) {
            matrix.RowPtr(i)[j] = 2;
            return;
        }
    }
}

void CThinImageProcessing::ApplyDeletions(CMatrix<unsigned char>& matrix, CMatrix<unsigned char>& flags)
{
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    for (int i = 1; i <= h - 2; ++i) {
        unsigned char* row = matrix.RowPtr(i);
        unsigned char* flag = flags.RowPtr(i);
        for (int j = 1; j <= w - 2; ++j) {
            if (flag[j]) {
                row[j] = 0;
                // The thinning scan sets flags but does not clear them, so each is reset here,
                // ready for the next scan.
                flag[j] = 0;
            }
        }
    }
}

void CThinImageProcessing::RemoveStaircasePixels(const CMatrix<unsigned char>& matrix, CMatrix<unsigned char>& flags,
                                                 int rule)
{
    if (rule != 1 && rule != 3) return;
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    for (int i = 1; i <= h - 2; ++i) {
        unsigned char* flag = flags.RowPtr(i);
        for (int j = 1; j <= w - 2; ++j) {
            unsigned char v[8];
            Neighbours(matrix, i, j, v);
            const bool N = v[0], NE = v[1], E = v[2], SE = v[3], S = v[4], SW = v[5], W = v[6], NW = v[7];
            // Rule 1 removes the corner of a step: ink at N and E alone sets the flag, since those
            // two still touch diagonally without the pixel. Ink at NE or SW, or at both W and S,
            // stops that case. Rule 3 is the same with north and south exchanged.
            bool set;
            if (rule == 1)
                set = N && ((E && !NE && !SW && (!W || !S)) || (W && !NW && !SE && (!E || !S)));
            else
                set = S && ((E && !SE && !NW && (!W || !N)) || (W && !SW && !NE && (!E || !N)));
            flag[j] = set ? 1 : 0;
        }
    }
}

bool CThinImageProcessing::ZhangSuenThin(CMatrix<unsigned char>& matrix)
{
    Passert(HasBackgroundFrame(matrix));
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    StartStep(u"Zhang-Suen Processing...");
    CMatrix<unsigned char> flags(h, w);
    for (int i = 0; i < h; ++i) {
        unsigned char* row = matrix.RowPtr(i);
        // The 1 marks of the earlier stages become background along with 255. From here to the
        // restore step ink is 1 and background 0, and a cancel before then leaves the matrix
        // wholly or partly in that form.
        for (int j = 0; j < w; ++j) row[j] = row[j] == 0 ? 1 : 0;
        if (!ProgressCheck(i, h)) return false;
    }

    for (int pass = 1;; ++pass) {
        StartStep(CString(mfc::Format(u"Thinning Pass #%i", pass)));
        bool changed = false;
        for (int sub = 0; sub < 2; ++sub) {
            for (int i = 1; i <= h - 2; ++i) {
                if (!ProgressCheck(sub == 0 ? i / 2 : i / 2 + h / 2, h)) return false;
                const unsigned char* row = matrix.RowPtr(i);
                unsigned char* flag = flags.RowPtr(i);
                for (int j = 1; j <= w - 2; ++j) {
                    if (row[j] != 1) continue;
                    unsigned char v[8];
                    Neighbours(matrix, i, j, v);
                    int count = 0;
                    for (unsigned char x : v) count += x != 0;
                    // Fewer than two ink neighbours means a line end or a lone pixel, more than
                    // six the inside of a stroke, and several transitions a link between separate
                    // parts; all of these stay.
                    if (count < 2 || count > 6 || CountTransitions(matrix, i, j) != 1) continue;
                    const int N = v[0], E = v[2], S = v[4], W = v[6];
                    // The first sub-pass can take pixels open at N or W, or at both E and S; the
                    // second swaps the pairs. In a horizontal stroke two rows high, the upper row
                    // is open at N and goes, while the lower row has ink at N, E and W and stays.
                    // Testing both conditions in one scan would take both rows.
                    const bool keep = sub == 0 ? (N * E * W != 0 || N * S * W != 0) : (N * E * S != 0 || E * S * W != 0);
                    if (keep) continue;
                    flag[j] = 1;
                    changed = true;
                }
            }
            ApplyDeletions(matrix, flags);
            if (sub == 0 && !changed) break;
        }
        // The cap leaves thick strokes wide: a horizontal bar 30 rows high loses its top and
        // bottom row in each pass, so along its length ten rows remain after ten passes.
        if (!changed || pass >= kStandardPasses) break;
    }

    StartStep(u"Thinning Post Processing...");
    RemoveStaircasePixels(matrix, flags, 1);
    if (!ProgressCheck(20, 100)) return false;
    ApplyDeletions(matrix, flags);
    if (!ProgressCheck(40, 100)) return false;
    // Rule 3 must see the deletions of rule 1. In a step of ink at (0,0), (0,1), (1,1), (1,2),
    // rule 1 takes (1,1) and rule 3 then keeps (0,1); judged from the same state, (0,1) would go
    // too and the line would split.
    RemoveStaircasePixels(matrix, flags, 3);
    if (!ProgressCheck(60, 100)) return false;
    ApplyDeletions(matrix, flags);
    if (!ProgressCheck(80, 100)) return false;

    StartStep(u"Restore Thinned Data...");
    for (int i = 0; i < h; ++i) {
        unsigned char* row = matrix.RowPtr(i);
        for (int j = 0; j < w; ++j) row[j] = row[j] == 1 ? 0 : 255;
        if (!ProgressCheck(i, h)) return false;
    }
    return true;
}

std::int64_t CThinImageProcessing::EnhancedPass(int pass, CMatrix<unsigned char>& destination,
                                                const CMatrix<unsigned char>& source)
{
    const int h = source.GetYSize(), w = source.GetXSize();
    const bool even = pass % 2 == 0;
    std::int64_t deleted = 0;
    for (int i = 1; i <= h - 1; ++i) {
        if (!ProgressCheck(i, h - 1)) return kPassCancelled;
        const unsigned char* src = source.RowPtr(i);
        unsigned char* dst = destination.RowPtr(i);
        for (int j = 1; j <= w - 1; ++j) {
            const unsigned char v = src[j];
            // This test must come before the neighbour reads. The loops run to the last row and
            // column, where i + 1 and j + 1 lie outside the matrix, and the background frame is
            // what stops those cells here.
            if (v == 255) {
                dst[j] = 255;
                continue;
            }
            const unsigned char* up = source.RowPtr(i - 1);
            const unsigned char* down = source.RowPtr(i + 1);
            // Anything but 255 counts as ink here, even 1. Ink at N and S alone gives 2 + 32 = 34.
            const int code = (up[j - 1] != 255) * 1 + (up[j] != 255) * 2 + (up[j + 1] != 255) * 4 +
                             (src[j + 1] != 255) * 8 + (down[j + 1] != 255) * 16 + (down[j] != 255) * 32 +
                             (down[j - 1] != 255) * 64 + (src[j - 1] != 255) * 128;
            const std::uint8_t entry = kDeletionTable[static_cast<std::size_t>(code)];
            if (entry == 3 || (entry == 1 && even) || (entry == 2 && !even)) {
                dst[j] = 255;
                ++deleted;
            } else {
                // The destination still holds an older state, so kept pixels are written too. Row
                // 0 and column 0 are not written and rely on both buffers starting as equal
                // copies.
                dst[j] = v;
            }
        }
    }
    return deleted;
}

bool CThinImageProcessing::EnhancedThin(CMatrix<unsigned char>& matrix)
{
    Passert(HasBackgroundFrame(matrix));
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    StartStep(u"Enhanced Zhang Processing Pass 1...");
    CMatrix<unsigned char> work(h, w);
    std::memcpy(work.Data(), matrix.Data(), matrix.GetElementCount());
    int k = 0;
    std::int64_t deleted = 0;
    do {
        StartStep(CString(mfc::Format(u"Enhanced Zhang Processing Pass %i...", k + 1)));
        // Pass 0 reads the work copy and writes the matrix, pass 1 goes the other way, and so on
        // in turn.
        deleted = k % 2 == 0 ? EnhancedPass(k, matrix, work) : EnhancedPass(k, work, matrix);
        if (deleted == kPassCancelled) return false;
        ++k;
    } while (deleted > 0 && k <= kEnhancedPasses - 1);
    // k passes ran; the last one wrote the work copy when k is even.
    if (k % 2 == 0) std::memcpy(matrix.Data(), work.Data(), matrix.GetElementCount());
    return true;
}

bool CThinImageProcessing::RemoveEndPixels(CMatrix<unsigned char>& matrix)
{
    Passert(HasBackgroundFrame(matrix));
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    // Ink is 0 here, so ConnectivityNumber looks at the background around the pixel. With ink at E
    // alone it gives 1 and the pixel goes; with ink at E and W it gives 2 and the pixel stays.
    // With ink at E and S alone it gives 1, and those two still touch diagonally once the pixel is
    // gone.
    for (int i = 2; i <= h - 3; ++i) {
        unsigned char* row = matrix.RowPtr(i);
        for (int j = 2; j <= w - 3; ++j)
            if (row[j] == 0 && CountZeroNeighbours(matrix, i, j) <= 2 && ConnectivityNumber(matrix, i, j) < 2) row[j] = 2;
    }
    for (std::size_t n = 0; n < matrix.GetElementCount(); ++n)
        if (matrix.Data()[n] == 2) matrix.Data()[n] = 1;
    return true;
}

bool CThinImageProcessing::ApplyTemplateSweeps(CMatrix<unsigned char>& matrix)
{
    Passert(HasBackgroundFrame(matrix));
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    // Each sweep uses fewer templates but sees the removals of the sweeps before it as 1. The
    // window reaches two pixels each way, so with h = 10 the rows 2 to 7 read rows 0 to 9.
    for (int sweep : {5, 3, 1}) {
        for (int i = 2; i <= h - 3; ++i)
            for (int j = 2; j <= w - 3; ++j)
                if (matrix.RowPtr(i)[j] == 0) MatchTemplates(matrix, i, j, sweep);
        for (int i = 2; i <= h - 3; ++i) {
            unsigned char* row = matrix.RowPtr(i);
            for (int j = 2; j <= w - 3; ++j)
                if (row[j] == 2) row[j] = 1;
        }
    }
    return true;
}
