// The update offer on the maker's page. Whatever the page offers, only a version above this
// one is taken, and the new executable's name must stay one file name inside the run
// directory. Version comparison is a consistent order.

#include <compare>
#include <string>

#include "FuzzSupport.h"
#include "maintenance/UpdateOffer.h"
#include "text/CodePage.h"

using namespace vantrel;

namespace {

// The name as it becomes a path component (the file system takes UTF-8 names).
void CheckFileName(std::string_view version) {
    const std::string name = GbkToUtf8(NewExecutableName(version));
    FUZZ_CHECK(name.starts_with("Corvane"));
    FUZZ_CHECK(name.find('/') == std::string::npos);
    FUZZ_CHECK(name.find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page = vantrel::fuzz::Bytes(data, size);
    const std::optional<UpdateOffer> offer = ParseUpdateOffer(page);
    if (offer) {
        FUZZ_CHECK(IsNewerThanCurrent(offer->version));
        FUZZ_CHECK(IsUsableVersionText(offer->version));
        CheckFileName(offer->version);
    }
    if (IsUsableVersionText(page)) CheckFileName(page);

    const auto againstCurrent = CompareVersions(page, kCurrentVersion);
    const auto currentAgainst = CompareVersions(kCurrentVersion, page);
    FUZZ_CHECK(againstCurrent.has_value() == IsVersionText(page));
    FUZZ_CHECK(againstCurrent.has_value() == currentAgainst.has_value());
    if (againstCurrent) {
        FUZZ_CHECK((*againstCurrent < 0) == (*currentAgainst > 0));
        FUZZ_CHECK((*againstCurrent == 0) == (*currentAgainst == 0));
        FUZZ_CHECK(CompareVersions(page, page) == std::strong_ordering::equal);
        FUZZ_CHECK(IsUsableVersionText(page));
    }
    return 0;
}
