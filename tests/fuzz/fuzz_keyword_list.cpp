// A batch keyword list as pasted by the user: blank lines removed between keywords.

#include <string>

#include "FuzzSupport.h"
#include "market/KeywordAnalysis.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string list = vantrel::fuzz::Bytes(data, size);
    const GbkText cleaned = CleanKeywordList(list);
    FUZZ_CHECK(cleaned.find('\0') == std::string::npos);
    return 0;
}
