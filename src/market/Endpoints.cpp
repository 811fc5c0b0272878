/*
 * Builds request addresses on HostOrigin; the keyword is URL-encoded, while the goods id must
 * already be fit for a query.
 */
#include "market/Endpoints.h"

#include "web/UrlCoding.h"

namespace vantrel {

GbkText MakeSearchUrl(const Hosts& hosts, const GbkText& keyword) {
    return HostOrigin(hosts.search) + "/search?q=" + UrlEncode(keyword, true) +
           "&page=1&size=1000&sort=default";
}

GbkText MakeGoodsPageUrl(const Hosts& hosts, const GbkText& goodsId) {
    return HostOrigin(hosts.mobile) + "/goods2.html?goods_id=" + goodsId;
}

}  // namespace vantrel
