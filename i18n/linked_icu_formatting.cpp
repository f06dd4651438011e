// The formatting table of a program that links ICU's formatting library. Alone in its file: a program that
// brings its own `icu_formatting` (the console program's module) leaves this out and the library with it.
#include "i18n/icu_formatting.hpp"

namespace kzo::i18n {

const IcuFormatting& icu_formatting() {
    return linked_icu_formatting();
}

}  // namespace kzo::i18n
