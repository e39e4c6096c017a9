// The program links ICU's code statically and keeps only ICU's data shared. Linked to
// libicuuc.so and libicui18n.so, `quenwick --report` spent most of its start in the dynamic
// loader (2,600 symbol lookups, both libraries bound at once) and in the page faults of two large
// libraries used sparsely; linked in, only the ICU code the program calls is mapped and no symbol
// of it is looked up at run time.
#include "app/icu_data.h"

#ifdef QUENWICK_STATIC_ICU
#include <dlfcn.h>
#include <unicode/udata.h>
#include <unicode/utypes.h>

// ICU's static archives name their data by this symbol and reach it directly; against
// libicudata.so's definition the linker would resolve that with a copy relocation, copying all
// 31 MB of data into the program at every start. This stand-in, hidden so that no shared ICU a
// module loads can bind to it, takes the reference; ICU is handed the real data before its first
// use and never reads the stand-in. Zeros are no valid data header: were it read, ICU would
// report missing data rather than read past it.
extern "C" __attribute__((visibility("hidden"))) const char U_ICUDATA_ENTRY_POINT[64] = {};

namespace {
#define QUENWICK_STRINGIFY2(x) #x
#define QUENWICK_STRINGIFY(x) QUENWICK_STRINGIFY2(x)
constexpr const char* kDataSymbol = QUENWICK_STRINGIFY(U_ICUDATA_ENTRY_POINT);
}  // namespace
#endif

namespace quenwick::IcuData {

void useSharedData() {
#ifdef QUENWICK_STATIC_ICU
    // The program is linked to libicudata.so, and the next definition of the data symbol after the
    // program's own is that library's.
    if (const void* data = dlsym(RTLD_NEXT, kDataSymbol)) {
        UErrorCode status = U_ZERO_ERROR;
        udata_setCommonData(data, &status);
    }
#endif
}

}  // namespace quenwick::IcuData
