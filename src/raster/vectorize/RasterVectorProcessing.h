// CRasterVectorProcessing: turns a thinned byte matrix into pixel chains
// and repairs them. TraceLines follows every stroke of ink into a chain;
// SnapLineEnds, CombineLineSegments and CleanLineSegments snap loose ends
// onto nearby ends, merge chains that continue one another and drop short
// stubs; CreatePolygons (RasterVectorPolygons.cpp) outlines the faces of
// the chain network. The endpoint operations the passes share
// (RasterVectorEndpoints.cpp) ask a CChainEndIndex instead of scanning the
// list, with the same answers and ties as a scan in slot order.
//
// Matrix values while tracing: 0 to 128 are ink (128 marks a pixel where a
// stroke stopped), 129 to 254 start pixels that are not ink, 255 background
// or traced. Every pass that takes a matrix first checks its two-pixel
// background frame (an internal error otherwise) and then reads without
// bounds tests. Passes report to the gauge and return at the next progress
// check after a cancel, keeping what they changed.
#pragma once

#include "raster/ImageProcessing.h"

#include "VectorResult.h"

#include <mfc/CString.h>

#include <vector>

class CChainEndIndex;

class CRasterVectorProcessing : public CImageProcessing {
public:
    CRasterVectorProcessing() = default;
    virtual ~CRasterVectorProcessing() = default;

    // ---- tracing and clean-up
    // Appends one chain per traced stroke; consumes the traced pixels.
    void TraceLines(CMatrix<unsigned char>& matrix, CVectorResultList& list);
    // Moves chain ends onto the nearest chain end within `tolerance` pixels.
    void SnapLineEnds(CVectorResultList& list, int tolerance);
    // Merges chains that meet end to end away from junctions.
    void CombineLineSegments(CVectorResultList& list);
    // Deletes chains of at most `maxPoints` points unless they bridge two junctions.
    void CleanLineSegments(CVectorResultList& list, int maxPoints);
    // Appends a closed chain for every face of the network of chains between junctions.
    void CreatePolygons(CVectorResultList& list, CVectorResultList& polygons);

    // The next pixel of a stroke, or p itself; sets m_direction.
    CPoint StepToNextPixel(const CMatrix<unsigned char>& matrix, CPoint p);
    static int CountInkNeighbours(const CMatrix<unsigned char>& matrix, CPoint p);
    static bool HasAdjacentInkNeighbours(const CMatrix<unsigned char>& matrix, CPoint p);

    // ---- endpoint operations; each builds an index over the list for one answer
    // Points where the ends of at least three chains meet, in order of discovery.
    static void FindJunctionPoints(const CVectorResultList& list, std::vector<CPoint>& junctions);
    static bool IsJunctionPoint(const std::vector<CPoint>& junctions, CPoint p);
    // The chain whose end is nearest to the chain's first (atStart) or last
    // point within the tolerance, and that end's index (0 or its last; -1
    // when none). Null at once when another chain already ends there.
    static CVectorResultItem* FindNearestEnd(const CVectorResultList& list, const CVectorResultItem* chain,
                                             bool atStart, int& index, int tolerance);
    // The only other chain with an end at p, else null.
    static CVectorResultItem* FindSoleChainAt(const CVectorResultList& list, const CVectorResultItem* chain, CPoint p);
    // Merges `other` into `chain` at their shared end p and deletes `other`.
    static void JoinChainsAt(CVectorResultList& list, CVectorResultItem* chain, CVectorResultItem* other, CPoint p);
    // The chain starting at p with the smallest clockwise turn from the
    // direction p -> previous (lowest slot on ties), skipping chains that run
    // straight back to previous; its slot goes to index (untouched when none).
    static CVectorResultItem* FindNextChainByTurn(const CArray<CVectorResultItem*>& chainSlots, CPoint p,
                                                  CPoint previous, int& index);

    // ---- the same over an index kept by a pass
    static void FindJunctionPoints(const CArray<CVectorResultItem*>& chainSlots, const CChainEndIndex& ends,
                                   std::vector<CPoint>& junctions);
    static CVectorResultItem* FindNearestEnd(const CArray<CVectorResultItem*>& chainSlots, const CChainEndIndex& ends,
                                             const CVectorResultItem* chain, bool atStart, int& index, int tolerance);
    static CVectorResultItem* FindSoleChainAt(const CArray<CVectorResultItem*>& chainSlots, const CChainEndIndex& ends,
                                              const CVectorResultItem* chain, CPoint p);
    static void JoinChainsAt(CVectorResultList& list, CChainEndIndex& ends, CVectorResultItem* chain,
                             CVectorResultItem* other, CPoint p);
    static CVectorResultItem* FindNextChainByTurn(const CArray<CVectorResultItem*>& chainSlots,
                                                  const CChainEndIndex& ends, CPoint p, CPoint previous, int& index);

    // Direction of the last tracing step: 0 up, 1 left, 2 down, 3 right, -1 diagonal or none.
    int m_direction = -1;

private:
    // Follows a stroke from c (whose next pixel is n), appending to the pending trace.
    void Walk(CMatrix<unsigned char>& matrix, CVectorResultList& list, CPoint c, CPoint n);
};
