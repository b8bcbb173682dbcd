// The PROJ context that the coordinate-system stand-ins share. The program
// is single-threaded; PROJ's own logging is off, errors are reported by the
// callers.
#pragma once

struct pj_ctx;

namespace gcs {

pj_ctx* ProjContext();

}  // namespace gcs
