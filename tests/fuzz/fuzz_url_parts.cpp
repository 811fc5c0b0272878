// The parts of an address: host, path and port. Goods identifiers read from answers go into
// addresses unencoded, so any text can arrive here; whatever it holds, it must not move the
// request to another host or port.

#include <string>

#include "FuzzSupport.h"
#include "market/Endpoints.h"
#include "web/Fetch.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const GbkText text = vantrel::fuzz::Bytes(data, size);
    (void)UrlHost(text);
    const GbkText path = UrlPath(text);
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    FUZZ_CHECK(UrlPort(text) >= 0);

    static const GbkText reference = MakeGoodsPageUrl(Hosts{}, "1");
    static const GbkText host = UrlHost(reference);
    static const int port = UrlPort(reference);
    const GbkText url = MakeGoodsPageUrl(Hosts{}, text);
    FUZZ_CHECK(UrlHost(url) == host);
    FUZZ_CHECK(UrlPort(url) == port);
    FUZZ_CHECK(UrlPath(url).starts_with("/goods2.html?goods_id="));
    return 0;
}
