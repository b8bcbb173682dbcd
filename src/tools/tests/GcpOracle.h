// GDAL's control-point transformer as the outside oracle of the tests that
// fit georeferences: "gdaltransform -gcp ... -order N" run over points.
#pragma once

#include "calib/CalibrationObject.h"

#include <plotix_test/Calibration.h>

#include <cstdio>
#include <string>
#include <vector>

// The world positions that the polynomial of the order fitted to the
// control points gives the points; empty when gdaltransform cannot run.
inline std::vector<DPoint2> GdalTransform(const std::vector<CCalibPoint>& gcps, int order,
                                          const std::vector<DPoint2>& at)
{
    std::string command = "printf '";
    for (const DPoint2& p : at) {
        char buf[100];
        std::snprintf(buf, sizeof buf, "%.12g %.12g\\n", p.x, p.y);
        command += buf;
    }
    command += "' | gdaltransform -output_xy -order " + std::to_string(order);
    for (const CCalibPoint& g : gcps) {
        char buf[200];
        std::snprintf(buf, sizeof buf, " -gcp %.12g %.12g %.12g %.12g", g.m_SrcX, g.m_SrcY, g.m_WorldX, g.m_WorldY);
        command += buf;
    }
    command += " 2>/dev/null";
    std::vector<DPoint2> out;
    if (FILE* f = popen(command.c_str(), "r")) {
        double x = 0, y = 0;
        while (std::fscanf(f, "%lf %lf", &x, &y) == 2) out.emplace_back(x, y);
        pclose(f);
    }
    return out;
}
