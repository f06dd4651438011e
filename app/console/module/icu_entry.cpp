// The formatting module of the console program: its one entry hands the program ICU's formatting table.
#include "i18n/icu_formatting.hpp"

extern "C" __attribute__((visibility("default"))) const kzo::i18n::IcuFormatting* kzo_icu_formatting() {
    return &kzo::i18n::linked_icu_formatting();
}
