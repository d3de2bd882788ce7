// Writes a language library's table as langtable fuzz input (fuzz/LangTableBytes.h).
//   langtable_seed LIBRARY.so OUT
#include <dlfcn.h>

#include <cstdio>
#include <fstream>

#include "fuzz/LangTableBytes.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    void* lib = dlopen(argv[1], RTLD_NOW);
    auto entry = lib ? reinterpret_cast<VistrelLangEntry>(dlsym(lib, VISTREL_LANGUAGE_ENTRY)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "%s: no language table\n", argv[1]);
        return 1;
    }
    std::ofstream(argv[2], std::ios::binary) << fuzz::langTableToBytes(*entry());
    return 0;
}
