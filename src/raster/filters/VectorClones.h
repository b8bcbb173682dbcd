#pragma once

// Marks a row function that is also built for AVX2 processors, the version
// chosen when the library loads. Builds with coverage instrumentation (the
// fuzz targets) keep the plain version only: the loader calls the chooser
// before the library's own calls are bound, and the instrumented chooser
// would call the coverage hooks through them.
#if defined(__has_feature)
#if __has_feature(coverage_sanitizer)
#define PLOTIX_NO_CLONES
#endif
#endif
#if defined(PLOTIX_NO_CLONES)
#define PLOTIX_AVX2_CLONES
#else
#define PLOTIX_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
