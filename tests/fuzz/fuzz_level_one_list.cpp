// The maker's information page: the level-1 category list and its pairs.

#include <string>

#include "FuzzSupport.h"
#include "market/Category.h"
#include "text/TextUtil.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page = vantrel::fuzz::Bytes(data, size);
    const CategoryListText list = LevelOneListFromPage(page);
    const std::vector<CategoryEntry> entries = ParseCategoryList(list);
    FUZZ_CHECK(entries.size() <= static_cast<size_t>(CountLines(list)));
    for (const CategoryEntry& entry : entries) FUZZ_CHECK(!IsBlank(entry.id));
    // The same for a page that is already a list.
    (void)ParseCategoryList(page);
    return 0;
}
