// A groups answer of the category tree: the sub-category list and its pairs.

#include <string>

#include "FuzzSupport.h"
#include "market/Category.h"
#include "text/TextUtil.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = vantrel::fuzz::Bytes(data, size);
    const CategoryListText list = SubcategoryListFromAnswer(answer);
    if (!list.empty()) FUZZ_CHECK(list.ends_with("\r\n"));
    const std::vector<CategoryEntry> entries = ParseCategoryList(list);
    FUZZ_CHECK(entries.size() <= static_cast<size_t>(CountLines(list)));
    for (const CategoryEntry& entry : entries) FUZZ_CHECK(!IsBlank(entry.id));
    return 0;
}
