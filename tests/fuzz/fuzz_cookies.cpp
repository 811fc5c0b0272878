// The cookies of a response header block going into the process-wide cookie store.
// Input: the host (a FuzzedDataProvider string), then the raw header block. The block is taken
// apart the way an exchange does it: lines at CR LF, and for each line that carries
// "Set-Cookie: ", the text after those 12 bytes is stored for the host.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzSupport.h"
#include "text/TextUtil.h"
#include "web/Exchange.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const GbkText host = in.ConsumeRandomLengthString(64);
    const std::string block = in.ConsumeRemainingBytesAsString();

    GbkText returned;
    for (const GbkText& line : SplitLines(block)) {
        if (Find(line, "Set-Cookie: ", 1, true) == -1) continue;
        const GbkText rest = line.substr(12);
        returned += TextBefore(rest, ";");
        returned += ';';
        exchange::StoreCookie(host, rest);
    }
    // Whatever was stored must come back as well-formed lines of the cookie list.
    for (const std::string& stored : exchange::StoredCookies()) {
        size_t tabs = 0;
        for (char c : stored) tabs += c == '\t' ? 1 : 0;
        FUZZ_CHECK(tabs == 6);
    }
    // Each input starts from an empty store, so that runs do not pile up cookies.
    exchange::ForgetStoredCookies();
    return 0;
}
