// Where the engine opens the transliteration library. The build writes the
// path into a small source file of its own (translit_path.cpp.in), one per
// path, so that module variants with another path relink instead of
// recompiling the engine.
#ifndef TRANSLIT_PATH_H
#define TRANSLIT_PATH_H

__attribute__((visibility("hidden"))) extern const char TRANSLIT_LIBRARY_PATH[];

#endif
