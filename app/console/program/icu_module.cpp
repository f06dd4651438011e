// The console program's number formats and plural rules: ICU's formatting library is opened from its module
// on the first number or plural rule a command needs; a download printing no progress needs none.
#include <cstdio>

#include "i18n/icu_formatting.hpp"
#include "platform/runtime/shared_module.hpp"

namespace kzo::i18n {

const IcuFormatting& icu_formatting() {
    static const IcuFormatting* const table = [] {
        auto entry = platform::open_module_symbol(platform::module_places(kIcuModuleFile), kIcuModuleEntry);
        if (!entry) {
            std::fprintf(stderr, "number formats: %s\n", entry.error().c_str());
            return &plain_formatting();
        }
        using Entry = const IcuFormatting* (*)();
        return reinterpret_cast<Entry>(*entry)();
    }();
    return *table;
}

}  // namespace kzo::i18n
