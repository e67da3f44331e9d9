// Puts the process under a comma-decimal locale for the life of the guard: the C locale through
// setlocale when such a locale is installed (de_DE, fr_FR, ... tried in turn), and the C++ global
// locale with a comma decimal point and a dot grouping in every case. Restores both afterwards.
#pragma once

#include <clocale>
#include <locale>
#include <string>

namespace testing_support {

class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // Whether the C library itself now writes and reads a comma (a comma locale was installed).
    bool cLocaleHasComma() const { return cComma_; }

private:
    std::string savedC_;
    std::locale savedCpp_;
    bool cComma_ = false;
};

}  // namespace testing_support
